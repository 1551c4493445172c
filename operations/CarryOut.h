#pragma once
// Carrying out what an operation's rule decided, the same way for the window and the command
// line: the message of a refusal, or the command under the folder locks, after a safety copy of
// the live settings when the command writes over them.
#include <functional>
#include <string>
#include <utility>

#include "commands/RunCommand.h"
#include "operations/SafetyCopy.h"
#include "rules/ConfigurationRules.h"

namespace operations {

struct OperationContext {
    OperationContext(std::string workingDirectory_ = {}, MessageSink report_ = {}, ProgressCallback progress_ = {},
                     std::string undoHint_ = {})
        : workingDirectory(std::move(workingDirectory_)), report(std::move(report_)), progress(std::move(progress_)),
          undoHint(std::move(undoHint_)) {}

    std::string workingDirectory;   // where Brindlecast.undo is
    MessageSink report;             // every message: refusals, failures
    ProgressCallback progress;      // long copies; may be empty
    // Said after a copy that failed and changed the live settings, when a safety copy can put
    // them back ("NAME" stands for the configuration's name); may be empty.
    std::string undoHint;
    // Told as each pass of the operation begins, so that a progress display can say which one
    // runs: the safety copy of the live settings, then the command. May be empty.
    std::function<void(bool safetyCopy)> passBegins;
};

enum class Outcome {
    Done,       // the command ran and succeeded, or there was nothing to do
    Refused,    // a rule's message, a folder another copy holds, or a failed safety copy
    Failed,     // the command ran and failed (RunCommand's message)
};

// The plan's kind says how it is carried out: RESTORE and IMPORT write over the live settings
// after a safety copy of them; BACKUP keeps the save folder's previous state as its safety copy
// and never leaves it half-written; every other command just runs. A failed copy is reported with
// RunCommand's message and a line saying what stopped it and whether the live settings were
// changed.
Outcome CarryOutPlan(const rules::Plan& plan, const CProgramElement& record, const OperationContext& context);

// What an undo puts back: the live settings as before the last RESTORE, IMPORT or undo, or the
// save folder as before the last BACKUP.
enum class UndoTarget { LiveSettings, SaveFolder };

// The undo under the lock of the folder it writes into, so no other copy of the program copies
// there meanwhile; the busy message when another one does.
UndoResult CarryOutUndo(const CProgramElement& record, UndoTarget target, const std::string& workingDirectory,
                        const ProgressCallback& progress = {});

} // namespace operations
