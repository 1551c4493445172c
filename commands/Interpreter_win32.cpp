// Windows: the command line's text runs through the system's command interpreter.
#include "commands/Interpreter.h"

#include "platform/CommandInterpreter.h"

namespace {

// Every path stands between double quotes, but inside quotes cmd still expands %NAME% and a quote
// ends the quoting; a line break ends the command. A path holding any of them could change what
// runs, so such a line is refused with the error level cmd gives a line it cannot run.
bool SafeInsideQuotes(const std::string& operand) {
    for (char c : operand) {
        if (c == '%' || c == '"' || c == '\r' || c == '\n' || c == '\0')
            return false;
    }
    return true;
}

constexpr int kRefused = 1;

} // namespace

int ExecuteCommand(const CommandLine& command, const ProgressCallback&) {
    // The launcher step runs a fixed script name; its operands are the caller's business.
    if (command.op != CommandOp::InstallLauncher) {
        for (const std::string& operand : command.operands) {
            if (!SafeInsideQuotes(operand))
                return kRefused;
        }
    }
    return platform::RunCommandInterpreter(command.text);
}

CommandReport ExecuteCommandReporting(const CommandLine& command, const ProgressCallback& progress) {
    CommandReport report;
    report.status = ExecuteCommand(command, progress);
    return report;
}
