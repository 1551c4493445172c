#pragma once
// The safety copy: before RESTORE or IMPORT writes over a configuration's live settings, the live
// settings as they are go aside into Brindlecast.undo in the working folder (no configuration name
// can hold its dot), the last three for each live settings location. Undo puts the newest back.
// A save folder's previous state is kept the same way when BACKUP writes over it.
//
//   Brindlecast.undo/<location>/<sequence>/copy.ini    what was copied, when, before what
//   Brindlecast.undo/<location>/<sequence>/settings/   the folder's contents, or the one file
//   Brindlecast.undo/<location>/sequence.ini           the last sequence number given
//
// Copies are ordered by their sequence number, never by the clock, which may be set back.
// Whoever makes, lists or puts back copies of a location first deals with what a killed run left
// there: a ".<sequence>.partial" folder that holds a whole copy (its copy.ini is written once the
// copy is complete, or just before a folder is moved in by one rename) takes its place among the
// copies, since it may be the only place its state is left; other ".<sequence>.partial" and
// ".<sequence>.removing" folders, and copies without copy.ini, are removed. Sequence numbers past
// the largest kept are never used: the copies are then numbered again from 1, in their order.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "commands/Interpreter.h"
#include "rules/OperationKind.h"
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
    std::string operation;       // the name of what came after it (rules::OperationName): "RESTORE", ...
    std::string configuration;   // the configuration it was made for
    std::string made;            // when, "YYYY-MM-DD hh:mm:ss UTC"; for people only
    std::uint64_t sequence = 0;  // the order of the copies; 0 for copies named by time
    std::string undoes;          // an undo's own copy: the folder name of the copy it puts back
    bool finished = true;        // false: that undo has not yet finished
};

// The safety copies of a location, newest first. Leftovers of killed runs are removed first when
// no other copy of the program is working on that location.
std::vector<SafetyCopyInfo> ListSafetyCopies(const std::string& workingDirectory, const LiveSettings& live);

struct SafetyCopyResult {
    bool ok = false;
    std::string message;   // why it failed; nothing may be overwritten then
    std::string folder;    // the new copy; empty when the newest copy already held this state
};

// Copies the live settings aside before `operation` overwrites them. A copy that fails leaves
// nothing behind. No copy is made when the newest copy holds exactly what the live settings hold
// (kinds, names, sizes, modes, times and bytes). After a new copy, only the newest
// kKeptSafetyCopies of the location stay. A live single file that is a link is copied as the link.
SafetyCopyResult MakeSafetyCopy(const std::string& workingDirectory, const LiveSettings& live,
                                rules::OperationKind operation, const std::string& configuration,
                                const ProgressCallback& progress = {});

// True when the live settings hold exactly what the copy in `copyFolder` holds.
bool LiveSettingsMatchCopy(const std::string& copyFolder, const LiveSettings& live);

// Removes the copy `copyFolder` made by MakeSafetyCopy when the live settings still hold exactly
// what it holds: the operation it was made for wrote nothing. True when it was removed.
bool DropUnusedSafetyCopy(const std::string& workingDirectory, const LiveSettings& live,
                          const std::string& copyFolder);

// Makes the folder `previous` (on the same disk: moved by rename, otherwise copied and removed)
// the newest safety copy of `place`, as if MakeSafetyCopy had copied it there before `operation`.
// When the newest copy holds the same already, `previous` is only removed. Killed at any moment,
// the state stays whole somewhere the next lister or maker of copies of `place` finds: at
// `previous`, or as a copy. When it fails, `previous` is where it was and `message` says why.
// Once copied elsewhere, `previous` is renamed to DiscardNameOf(previous) and removed; its owner
// removes a leftover of that name.
SafetyCopyResult KeepAsSafetyCopy(const std::string& workingDirectory, const LiveSettings& place,
                                  const std::string& previous, rules::OperationKind operation,
                                  const std::string& configuration);
std::string DiscardNameOf(const std::string& folder);

// Makes the folder `target` hold what `source` holds: what `source` lacks is removed, the rest
// copied over. Used where a folder cannot be replaced by a rename (a mount point). The text of
// the failure, empty on success.
std::string ReplaceFolderContents(const std::string& source, const std::string& target);

// Finishes an undo of `place` that was stopped before it finished (killed, failed), so nothing
// reads a mix of two states; false when there was none or it could not be finished (then
// `message` says why). The caller holds the folder's lock.
bool FinishStoppedUndo(const std::string& workingDirectory, const LiveSettings& place,
                       const std::string& configuration, std::string& message);

// After a rename moved a configuration's save folder from `before` to `after`, its safety copies
// follow it, so the undo of the BACKUP made under the old name still reaches them. Copies that
// the new place had already stay, older than the ones that came.
void FollowRename(const std::string& workingDirectory, const LiveSettings& before, const LiveSettings& after);

struct UndoResult {
    UndoResult() = default;
    UndoResult(bool ok_, std::string message_, bool partWay_ = false)
        : ok(ok_), message(std::move(message_)), partWay(partWay_) {}

    bool ok = false;
    std::string message;    // what was done, or why nothing was
    bool partWay = false;   // failed after it had begun to put things back
};

// Puts the live settings back as the newest safety copy holds them: files added since are
// removed, replaced files come back, with their modes and times. What the live settings hold
// before that is copied aside first, so the undo can itself be undone; that copy names the copy
// being put back until the undo has finished, so an undo that failed or was killed is finished
// by the next one instead of being undone.
UndoResult UndoLastOverwrite(const std::string& workingDirectory, const LiveSettings& live,
                             const std::string& configuration, const ProgressCallback& progress = {});

// Where a configuration's save folder (or saved file) is, as a place that has safety copies.
LiveSettings SaveFolderOf(const CProgramElement& record);
bool HasSafetyCopy(const std::string& workingDirectory, const LiveSettings& place);
// The same undo for the save folder (or saved file) `place`, as it was before the last BACKUP
// wrote over it. The undo of a BACKUP first deals with what a killed BACKUP left beside the save
// folder: UndoLastBackup (SaveFolderSwap.h) does both.
UndoResult UndoLastSaveFolderCopy(const std::string& workingDirectory, const LiveSettings& place,
                                  const std::string& configuration, const ProgressCallback& progress = {});

// True when both files can be read and hold the same bytes.
bool SameFileBytes(const std::filesystem::path& a, const std::filesystem::path& b);

} // namespace operations
