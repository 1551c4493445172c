#include "commands/CommandLine.h"

namespace {

constexpr char kQuote = '"';
// The switches every tree copy runs with: subfolders, empty ones too (/E); the target is a folder
// (/I); hidden and system files (/H); read-only targets replaced (/R); no questions (/Y).
constexpr const char* kXCopyTail = "\" /E /I /H /R /Y";

std::string Quoted(const std::string& text) {
    return kQuote + text + kQuote;
}

// "xcopy " + " " + quote from quote + " " + quote to + tail: two blanks after xcopy.
CommandLine XCopyLine(const std::string& from, const std::string& to) {
    return {CommandOp::XCopy, {from, to}, std::string("xcopy ") + ' ' + Quoted(from) + ' ' + kQuote + to + kXCopyTail};
}

// `head` + " " + quote from quote + " " + quote to quote; the copy /Y heads differ by a blank.
CommandLine CopyLine(const char* head, const std::string& from, const std::string& to) {
    return {CommandOp::CopyFile, {from, to}, std::string(head) + ' ' + Quoted(from) + ' ' + Quoted(to)};
}

std::string Joined(const std::string& folder, char sep, const std::string& name) {
    return folder + sep + name;
}

} // namespace

CommandLine BackupDirectoryCommand(const std::string& source, const std::string& save) {
    return XCopyLine(source, save);
}

CommandLine BackupFileCommand(const std::string& source, const std::string& file, const std::string& save, char sep) {
    return CopyLine("copy /Y ", Joined(source, sep, file), save);
}

CommandLine RestoreDirectoryCommand(const std::string& save, const std::string& source) {
    return XCopyLine(save, source);
}

CommandLine RestoreFileCommand(const std::string& save, const std::string& file, const std::string& source, char sep) {
    return CopyLine("copy /Y", Joined(save, sep, file), source);
}

CommandLine ImportDirectoryCommand(const std::string& chosen, const std::string& source) {
    return XCopyLine(chosen, source);
}

CommandLine ImportFileCommand(const std::string& chosen, const std::string& target) {
    return CopyLine("copy /Y ", chosen, target);
}

CommandLine DeleteCommand(const std::string& save) {
    return {CommandOp::RemoveTree, {save}, std::string("rmdir /s /q ") + ' ' + Quoted(save)};
}

CommandLine RenameCommand(const std::string& oldSave, const std::string& workingDirectory, const std::string& newName,
                          char sep) {
    const std::string target = Joined(workingDirectory, sep, newName);
    return {CommandOp::Move, {oldSave, target}, "move " + Quoted(oldSave) + "  " + Quoted(target)};
}

CommandLine ProtectHelpFileCommand() {
    // The line names the help file in other letter case; Windows does not mind, so on other
    // systems the operand is the file as it ships.
    return {CommandOp::SetReadOnly, {"Brindlecast_HELP.txt"}, "attrib Brindlecast_Help.txt +r"};
}

CommandLine FirstStartMarkerCommand() {
    return {CommandOp::CopyNoReplace, {"Brindlecast.ico", "Brindlecast.Read"}, "copy Brindlecast.ico Brindlecast.Read"};
}

CommandLine InstallShortcutCommand(const std::string& launcherPath, const std::string& launcherContent) {
    // The script host's console runner, waited for: the caller rewrites and removes the script
    // right after, so it must have run to its end (a bare script name would return at once).
    // //B: no message boxes of its own; //nologo: no banner.
    return {CommandOp::InstallLauncher, {launcherPath, launcherContent}, "cscript //nologo //B Brindlecast.vbs"};
}

bool FitsLineBuffer(const CommandLine& command) {
    std::size_t capacity = 0;
    switch (command.op) {
    case CommandOp::XCopy:
    case CommandOp::CopyFile: capacity = kCopyLineCapacity; break;
    case CommandOp::RemoveTree: capacity = kDeleteLineCapacity; break;
    case CommandOp::Move: capacity = kRenameLineCapacity; break;
    case CommandOp::CopyNoReplace:
    case CommandOp::SetReadOnly:
    case CommandOp::InstallLauncher: return true;   // fixed lines
    }
    return command.text.size() + 1 <= capacity;   // the terminator takes a byte too
}
