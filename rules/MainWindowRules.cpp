/*
 * Builds the paths a configuration works with and checks them ahead of a copy.
 * CheckOutsideSystemFolders ties the steps together: the save path is extended first and the
 * system folders are tested second, so the test sees the path as extended. The functions keep no
 * state; what changes is the record passed in.
 */
#include "rules/MainWindowRules.h"

#include "platform/PathRules.h"
#include "platform/SystemFolders.h"
#include "store/ConfigFile.h"

namespace rules {

std::string IniPathFor(const std::string& workingDirectory) {
    return platform::JoinPath(workingDirectory, kConfigFileName, platform::HostPathStyle());
}

std::string SourceDisplayText(const CProgramElement& record) {
    const std::string file = record.GetSingleFileName();
    if (file.empty())
        return record.GetRestorePath();
    return platform::JoinPath(record.GetRestorePath(), file, platform::HostPathStyle());
}

std::optional<std::string> SavePathWithName(const CProgramElement& record) {
    const std::string save = record.GetSavePath();
    const std::string suffix = platform::HostSeparator() + record.GetOptionName();
    // The size test comes first because the subtraction would otherwise wrap and substr would
    // throw. With "/" and the name "Doom", "/saves/doom" already ends in the suffix, while
    // "/saves/mydoom" becomes "/saves/mydoom/Doom".
    if (save.size() >= suffix.size() &&
        platform::EqualsIgnoreAsciiCase(std::string_view(save).substr(save.size() - suffix.size()), suffix))
        return std::nullopt;
    return save + suffix;
}

std::optional<std::string> SystemFolderRefusal(const std::string& source, const std::string& save) {
    for (const std::string* path : {&source, &save}) {
        if (auto folder = platform::SystemFolderHolding(*path))
            return "Directory names cannot include  " + *folder;
    }
    return std::nullopt;
}

Refusable<bool> ExtendSavePathWithName(CProgramElement& record) {
    const auto extended = SavePathWithName(record);
    if (!extended)
        return false;
    // Tested before the record is written, so a refusal leaves the old path.
    if (!FitsPathField(*extended))
        return Refusable<bool>::Refused(kPathTooLongMessage);
    record.SetSavePath(*extended);
    return true;
}

SystemFolderCheck CheckOutsideSystemFolders(CProgramElement& record) {
    const auto extended = ExtendSavePathWithName(record);
    if (extended.IsRefused())
        return {extended.Refusal(), false};
    return {SystemFolderRefusal(record.GetRestorePath(), record.GetSavePath()), extended.Result()};
}

} // namespace rules
