/*
 * Builds and checks the paths a program record is copied between, returning refusals as text for
 * the caller. CheckOutsideSystemFolders runs the sequence: ExtendSavePathWithName stores what
 * SavePathWithName built, then SystemFolderRefusal tests both paths. An empty optional from these
 * checks means go on; from SavePathWithName it means nothing to append.
 */
#include "window/rules/MainWindowRules.h"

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
    // The length test comes first so the subtraction cannot wrap. With a backslash separator and
    // the name Docs, C:\out gains \Docs, while c:\out\docs is left alone.
    if (save.size() >= suffix.size() &&
        platform::EqualsIgnoreAsciiCase(std::string_view(save).substr(save.size() - suffix.size()), suffix))
        return std::nullopt;
    return save + suffix;
}

std::optional<std::string> SystemFolderRefusal(const std::string& source, const std::string& save) {
    // The source goes first, so its folder is named when both paths are refused.
    for (const std::string* path : {&source, &save}) {
        if (auto folder = platform::SystemFolderHolding(*path))
            return "Directory names cannot include  " + *folder;
    }
    return std::nullopt;
}

std::optional<std::string> ExtendSavePathWithName(CProgramElement& record, bool& changed) {
    const auto extended = SavePathWithName(record);
    if (!extended)
        return std::nullopt;
    // Tested before storing: 259 bytes pass, 260 return the message with `changed` untouched.
    if (!FitsPathField(*extended))
        return std::string(kPathTooLongMessage);
    record.SetSavePath(*extended);
    changed = true;
    return std::nullopt;
}

std::optional<std::string> CheckOutsideSystemFolders(CProgramElement& record, bool& changed) {
    const std::string source = record.GetRestorePath();
    if (auto refusal = ExtendSavePathWithName(record, changed))
        return refusal;
    // Reads the save path afresh, since the step above may have lengthened it.
    return SystemFolderRefusal(source, record.GetSavePath());
}

} // namespace rules
