/*
 * Runs a command line and turns its report into text for the user. RunCommandReporting sends at
 * most one message per run: the failure text when the status is not 0, otherwise the list of
 * left-out entries if there is one. Entry names in both texts go through QuotedPath, while `what`
 * and the cause are inserted unchanged.
 */
#include "commands/RunCommand.h"

#include <cstdio>

namespace {

// Enough names to recognise what was left out, few enough for a message box.
constexpr std::size_t kSkippedNamesShown = 5;

} // namespace

std::string CommandFailureMessage(int status, const std::string& what) {
    return "Error #" + std::to_string(status) + " occured. Operation not successful. " + what;
}

std::string CommandFailureMessage(const CommandReport& report, const std::string& what) {
    std::string message = CommandFailureMessage(report.status, what);
    if (!report.failedPath.empty()) {
        message += "\n" + QuotedPath(report.failedPath);
        if (!report.cause.empty())
            message += ": " + report.cause;
    } else if (!report.cause.empty()) {
        message += "\n" + report.cause;
    }
    return message;
}

std::string SkippedEntriesMessage(const std::vector<std::string>& skipped) {
    if (skipped.empty())
        return {};
    std::string message = skipped.size() == 1
                              ? "This was left out because it is not an ordinary file (a pipe, socket or device):"
                              : "These were left out because they are not ordinary files (pipes, sockets or devices):";
    // One name over the limit is still listed, since an "and 1 more" line would take the same
    // room. Six entries show six names; seven show five and "and 2 more".
    const std::size_t shown = skipped.size() <= kSkippedNamesShown + 1 ? skipped.size() : kSkippedNamesShown;
    for (std::size_t i = 0; i < shown; ++i)
        message += "\n" + QuotedPath(skipped[i]);
    if (shown < skipped.size())
        message += "\nand " + std::to_string(skipped.size() - shown) + " more";
    return message;
}

std::string QuotedPath(const std::string& path) {
    std::string quoted = "\"";
    for (const char c : path) {
        // Where char is signed, bytes from 0x80 up are negative and would compare below 0x20; as
        // unsigned char they do not, so UTF-8 names pass through unescaped.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"') {
            quoted += "\\\"";
        } else if (byte < 0x20 || byte == 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            quoted += escape;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

CommandReport RunCommandReporting(const CommandLine& command, const std::string& what, const MessageSink& report,
                                  const ProgressCallback& progress) {
    CommandReport result = ExecuteCommandReporting(command, progress);
    // Calling an empty std::function throws, so without a sink the command still runs and the
    // caller has only the returned report.
    if (report) {
        if (result.status != 0)
            report(CommandFailureMessage(result, what));
        else if (!result.skipped.empty())
            report(SkippedEntriesMessage(result.skipped));
    }
    return result;
}

int RunCommand(const CommandLine& command, const std::string& what, const MessageSink& report,
               const ProgressCallback& progress) {
    return RunCommandReporting(command, what, report, progress).status;
}
