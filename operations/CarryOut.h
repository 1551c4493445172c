#pragma once
// Carrying out what an operation's rule decided, the same way for the window and the command
// line: the message of a refusal, or the command under the folder locks, after a safety copy of
// the live settings when the command writes over them.
#include <string>

#include "commands/RunCommand.h"
#include "window/rules/ConfigurationRules.h"

namespace operations {

struct OperationContext {
    std::string workingDirectory;   // where Brindlecast.undo is
    MessageSink report;             // every message: refusals, failures
    ProgressCallback progress;      // long copies; may be empty
};

enum class Outcome {
    Done,       // the command ran and succeeded, or there was nothing to do
    Refused,    // a rule's message, a folder another copy holds, or a failed safety copy
    Failed,     // the command ran and failed (RunCommand's message)
};

// `overwrites` names the operation when the command writes over the live settings ("RESTORE",
// "IMPORT"); empty for every other command.
Outcome CarryOutPlan(const rules::Plan& plan, const CProgramElement& record, const std::string& overwrites,
                     const OperationContext& context);

} // namespace operations
