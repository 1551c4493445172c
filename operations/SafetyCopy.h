#pragma once
// The safety copy: before RESTORE or IMPORT writes over a configuration's live settings, the live
// settings as they are go aside into Brindlecast.undo in the working folder (no configuration name
// can hold its dot), the last three for each live settings location. Undo puts the newest back.
//
//   Brindlecast.undo/<location>/<time>/copy.ini    what was copied, when, before what
//   Brindlecast.undo/<location>/<time>/settings/   the folder's contents, or the one file
#include <cstddef>
#include <string>
#include <vector>

#include "commands/Interpreter.h"
#include "store/ProgramElement.h"

namespace operations {

inline constexpr const char* kUndoFolderName = "Brindlecast.undo";
inline constexpr std::size_t kKeptSafetyCopies = 3;

// Where a configuration's live settings are: a folder, or one file in it.
struct LiveSettings {
    std::string folder;
    std::string file;   // empty: the whole folder

    std::string Path() const;   // the folder, or the folder and the file
};
LiveSettings LiveSettingsOf(const CProgramElement& record);

std::string UndoFolder(const std::string& workingDirectory);
// The folder that holds the safety copies of one location; every spelling of the location
// (relative, through links) has the same one.
std::string SafetyCopyFolder(const std::string& workingDirectory, const LiveSettings& live);

struct SafetyCopyInfo {
    std::string folder;          // the copy's own folder
    std::string livePath;        // what was copied
    bool existed = true;         // false: there were no live settings yet
    std::string operation;       // what came after it: "RESTORE", "IMPORT" or "UNDO"
    std::string configuration;   // the configuration it was made for
    std::string made;            // when, "YYYY-MM-DD hh:mm:ss UTC"
};

// The safety copies of a location, newest first.
std::vector<SafetyCopyInfo> ListSafetyCopies(const std::string& workingDirectory, const LiveSettings& live);

struct SafetyCopyResult {
    bool ok = false;
    std::string message;   // why it failed; nothing may be overwritten then
};

// Copies the live settings aside before `operation` overwrites them. A copy that fails leaves
// nothing behind. After a new copy, only the newest kKeptSafetyCopies of the location stay.
SafetyCopyResult MakeSafetyCopy(const std::string& workingDirectory, const LiveSettings& live,
                                const std::string& operation, const std::string& configuration,
                                const ProgressCallback& progress = {});

struct UndoResult {
    bool ok = false;
    std::string message;   // what was done, or why nothing was
};

// Puts the live settings back as the newest safety copy holds them: files added since are
// removed, replaced files come back, with their modes and times. What the live settings hold
// before that is copied aside first, so the undo can itself be undone.
UndoResult UndoLastOverwrite(const std::string& workingDirectory, const LiveSettings& live,
                             const std::string& configuration, const ProgressCallback& progress = {});

} // namespace operations
