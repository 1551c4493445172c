#pragma once
// Every command the program runs, as a value: the operation, its operands, and the exact
// Windows command-interpreter text. On Windows the text is what runs; elsewhere the in-process
// interpreter carries out the operation on the operands, so no path can change what runs.
#include <string>
#include <vector>

enum class CommandOp {
    XCopy,           // operands: from folder, to folder (xcopy /E /I /H /R /Y)
    CopyFile,        // operands: from file, to file or existing folder (copy /Y)
    CopyNoReplace,   // operands: from file, to file that must not exist (copy without /Y)
    RemoveTree,      // operands: folder (rmdir /s /q)
    Move,            // operands: from folder, to path that does not exist yet (move)
    SetReadOnly,     // operands: file (attrib +r)
    InstallLauncher, // operands: launcher file path, its content (the shortcut script step)
};

struct CommandLine {
    CommandOp op;
    std::vector<std::string> operands;
    std::string text;   // the Windows command line, byte for byte
};

// Builders, one per line the program runs. `sep` is the separator the line joins a folder and a
// file name with (the host's; '\\' on Windows).
CommandLine BackupDirectoryCommand(const std::string& source, const std::string& save);
CommandLine BackupFileCommand(const std::string& source, const std::string& file,
                              const std::string& save, char sep);
CommandLine RestoreDirectoryCommand(const std::string& save, const std::string& source);
CommandLine RestoreFileCommand(const std::string& save, const std::string& file,
                               const std::string& source, char sep);
CommandLine ImportDirectoryCommand(const std::string& chosen, const std::string& source);
CommandLine ImportFileCommand(const std::string& chosen, const std::string& target);
CommandLine DeleteCommand(const std::string& save);
CommandLine RenameCommand(const std::string& oldSave, const std::string& workingDirectory,
                          const std::string& newName, char sep);
CommandLine ProtectHelpFileCommand();         // attrib Brindlecast_Help.txt +r
CommandLine FirstStartMarkerCommand();        // copy Brindlecast.ico Brindlecast.Read
// "cscript //nologo //B Brindlecast.vbs": on Windows the script runs to its end; elsewhere the
// launcher is written.
CommandLine InstallShortcutCommand(const std::string& launcherPath, const std::string& launcherContent);

// The buffer limits of the Windows lines (with terminator): a longer line is refused, not cut.
inline constexpr std::size_t kCopyLineCapacity = 780;
inline constexpr std::size_t kDeleteLineCapacity = 260;
inline constexpr std::size_t kRenameLineCapacity = 520;
// True when the command's Windows text fits the buffer of its kind.
bool FitsLineBuffer(const CommandLine& command);
