/*
 * Runs both checks through the caller's one CRC object, which works because each CheckFile starts
 * from a reset register.
 */
#include "app/Startup.h"

std::optional<std::string> CheckInstalledFiles(CCrc32& crc, std::uint32_t helpExpected, std::uint32_t iconExpected) {
    if (!crc.CheckFile(kHelpFileName, helpExpected))
        return kHelpFileInvalidMessage;
    if (!crc.CheckFile(kIconFileName, iconExpected))
        return kIconFileMissingMessage;
    return std::nullopt;
}
