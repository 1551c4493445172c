#pragma once
// Delete without loss: the deleted configuration's save folder goes aside as a safety copy of that
// folder (moved when on the same disk, otherwise copied and then removed; never removed before it
// is kept), and its record goes into a list beside the safety copies, so that the last Delete (or
// the last of one name) can be undone:
//
//   Brindlecast.undo/deleted.ini   the deleted configurations' records, each with its safety copy
//
// The list is rewritten whole in one step; the newest entry is the last Delete.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/Interpreter.h"
#include "store/ProgramElement.h"

namespace operations {

inline constexpr const char* kDeletedListName = "deleted.ini";
// How many deleted configurations the list remembers; the oldest goes first.
inline constexpr std::size_t kRememberedDeletions = 50;

struct DeletedConfiguration {
    std::uint64_t sequence = 0;   // the order of the deletions
    std::string name, restorePath, savePath, singleFileName;
    std::int32_t isDirectory = 1;
    std::string safetyCopy;       // the kept save folder's safety copy; empty when none was kept
    std::string deleted;          // when, for people

    void Into(CProgramElement& record) const;
};

// The deleted configurations, newest first. A list that cannot be read is empty.
std::vector<DeletedConfiguration> ListDeletedConfigurations(const std::string& workingDirectory);
// The newest entry of that name (ASCII letters without regard to case), or the newest of all when
// `name` is empty.
std::optional<DeletedConfiguration> FindDeletedConfiguration(const std::string& workingDirectory,
                                                             const std::string& name);

struct KeepDeletedResult {
    bool ok = false;
    std::string message;   // why nothing was deleted; the save folder is then where it was
};

// Delete's step on the disk: with `keepSaveFolder`, the save folder becomes a safety copy (under
// the save folder's lock, so no other copy of the program is copying into it meanwhile); then the
// record is added to the list. On failure the save folder is where it was and the list unchanged.
KeepDeletedResult KeepDeletedConfiguration(const std::string& workingDirectory, const CProgramElement& record,
                                           bool keepSaveFolder);

struct BringBackResult {
    bool ok = false;
    std::string message;   // what was done, or why nothing was
    bool folderBack = false;   // the save folder came back too (false: there was none kept)
};

// Undoes a Delete: puts the kept save folder back at its save path and takes the entry off the
// list. The caller adds the configuration to its list once this succeeded (it first checks that
// no configuration bears the name now). Refused, with nothing changed, when something is at the
// save path now or the safety copy is gone.
BringBackResult BringBackDeleted(const std::string& workingDirectory, const DeletedConfiguration& deleted,
                                 const ProgressCallback& progress = {});

// The message when a configuration of that name exists again.
std::string NameTakenSinceMessage(const std::string& name);

} // namespace operations
