#pragma once
// BACKUP without a half-written save folder: the new state is built beside the old one (the live
// settings copied by the same command, then what only the old save folder holds added as hard
// links), and the two trade places in one step; the old state then becomes the save folder's
// safety copy. A one-file configuration's saved file is written beside and renamed over.
// A BACKUP killed at any moment leaves the save folder as it was or as a finished BACKUP leaves
// it; what it left beside it is finished or removed by the next operation on that save folder.
#include <string>

#include "commands/Interpreter.h"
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

// Finishes or takes back what a killed BACKUP left beside the record's save folder. The caller
// holds the save folder's lock.
void RecoverSaveFolder(const std::string& workingDirectory, const CProgramElement& record);

struct BackupOutcome {
    CommandReport report;   // the copy's report; status 0 when the save folder holds the new state
    std::string refusal;    // set when the previous state could not be kept: nothing was written
};

// BACKUP of the record's live settings into its save folder, as described above. The caller holds
// the locks of both folders. `command` is the plan's BACKUP command (run as it is, after a safety
// copy of the save folder, when the folder beside cannot take the copy's command line).
BackupOutcome BackupBesideAndSwap(const std::string& workingDirectory, const CProgramElement& record,
                                  const CommandLine& command, const ProgressCallback& progress);

} // namespace operations
