#include "commands/RunCommand.h"

std::string CommandFailureMessage(int status, const std::string& what) {
    return "Error #" + std::to_string(status) + " occured. Operation not successful. " + what;
}

int RunCommand(const CommandLine& command, const std::string& what, const MessageSink& report,
               const ProgressCallback& progress) {
    const int status = ExecuteCommand(command, progress);
    if (status != 0 && report)
        report(CommandFailureMessage(status, what));
    return status;
}
