#pragma once
// BACKUP without a half-written save folder: the new state is built beside the old one (the live
// settings copied by the same command, then what only the old save folder holds added as clones
// or copies, never hard links), and the two trade places in one step; the old state then becomes
// the save folder's safety copy. When it cannot be kept, the swap is taken back. A save folder
// that is a link stays one (the folder it points to is replaced); one that cannot be replaced
// whole (a mount point) has its contents replaced, after a safety copy of them.
// A BACKUP that would write nothing new (its files are what the save folder's manifest, see
// SaveManifest.h, says it holds) changes nothing and keeps no copy.
// A one-file configuration's saved file is written beside and renamed over.
// A BACKUP killed at any moment leaves the save folder as it was or as a finished BACKUP leaves
// it; what it left beside it is finished or kept by the next operation on that save folder, and
// no state that exists nowhere else is removed.
#include <string>

#include "commands/Interpreter.h"
#include "operations/SafetyCopy.h"
#include "store/ProgramElement.h"

namespace operations {

// The names a BACKUP uses beside the save folder `save` (hidden siblings of it).
struct SaveSwapNames {
    std::string building;   // the new state while it is being written
    std::string ready;      // the new state, complete; after the swap, the old state for a moment
    std::string previous;   // the old state, on its way into Brindlecast.undo
    std::string journal;    // which folder was "ready" before the swap
};
SaveSwapNames SwapNamesOf(const std::string& save);

// Finishes or takes back what a killed BACKUP left beside the record's save folder, and finishes
// an undo of it that was stopped, so that what reads the save folder next never meets a mix of
// two states. The caller holds the save folder's lock.
void RecoverSaveFolder(const std::string& workingDirectory, const CProgramElement& record);
// The same without finishing a stopped undo, for the undo itself, which finishes it.
void RecoverSaveFolderForUndo(const std::string& workingDirectory, const CProgramElement& record);

struct BackupOutcome {
    CommandReport report;   // the copy's report; status 0 when the save folder holds the new state
    // Set when the previous state could not be kept: nothing was written, unless `changed`, and
    // then the text says what changed and where the previous state is.
    std::string refusal;
    bool changed = false;
};

// BACKUP of the record's live settings into its save folder, as described above. The caller holds
// the locks of both folders. `command` is the plan's BACKUP command (run as it is, after a safety
// copy of the save folder, when the folder beside cannot take the copy's command line).
BackupOutcome BackupBesideAndSwap(const std::string& workingDirectory, const CProgramElement& record,
                                  const CommandLine& command, const ProgressCallback& progress);

// Puts the record's save folder (or saved file) back as it was before the last BACKUP wrote over
// it, from its newest safety copy, after finishing or taking back what a killed BACKUP left
// beside it. The caller holds the save folder's lock (FolderLocks).
UndoResult UndoLastBackup(const std::string& workingDirectory, const CProgramElement& record,
                          const ProgressCallback& progress = {});

} // namespace operations
