// Windows: the command line's text runs through the system's command interpreter.
#include "commands/Interpreter.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "platform/CommandInterpreter.h"
#include "platform/Utf8.h"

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
// What a stopped tree copy returns: xcopy's own level for a copy that ended after part of it was
// written ("disk write error"), as the in-process interpreter gives for a copy stopped part-way.
constexpr int kXCopyStopped = 5;
// xcopy's level for a copy that could not start ("initialization error").
constexpr int kXCopyCannotStart = 4;

std::string TooLongPath(const std::string& from, const std::string& to);

} // namespace

int ExecuteCommand(const CommandLine& command, const ProgressCallback&) {
    // The launcher step runs a fixed script name; its operands are the caller's business.
    if (command.op != CommandOp::InstallLauncher) {
        for (const std::string& operand : command.operands) {
            if (!SafeInsideQuotes(operand))
                return kRefused;
        }
    }
    if (command.op == CommandOp::XCopy && command.operands.size() == 2 &&
        !TooLongPath(command.operands[0], command.operands[1]).empty())
        return kXCopyCannotStart;
    return platform::RunCommandInterpreter(command.text);
}

namespace {

// Files and bytes under `folder`, for a display that says how far the copy is; zero (unknown)
// where the tree cannot be read.
void MeasureTree(const std::string& folder, CopyProgress& state) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::recursive_directory_iterator it(platform::PathFromUtf8(folder), error), end;
    std::uint64_t files = 0, bytes = 0;
    for (; !error && it != end; it.increment(error)) {
        if (it->is_regular_file(error)) {
            ++files;
            bytes += it->file_size(error);
        }
    }
    if (!error) {
        state.filesTotal = files;
        state.bytesTotal = 0;   // xcopy tells files, not bytes: the display goes by files
    }
}

// The start of `path` up to its first non-ASCII byte: what xcopy's printed names begin with,
// whatever code page it printed them in.
std::string AsciiHead(const std::string& path) {
    std::size_t n = 0;
    while (n < path.size() && static_cast<unsigned char>(path[n]) < 0x80)
        ++n;
    return path.substr(0, n);
}

bool StartsWithIgnoringCase(const std::string& text, const std::string& head) {
    if (text.size() < head.size())
        return false;
    for (std::size_t i = 0; i < head.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(head[i])))
            return false;
    }
    return true;
}

// xcopy copies no path longer than the system's classic limit (Windows' xcopy stops with an error
// part-way, Wine's crashes). A folder copy that would meet one is refused before it starts,
// naming the first such path; nothing is cut or copied in part.
constexpr std::size_t kLongestPath = 259;   // UTF-16 units, without the terminator

std::size_t PathLength(const std::string& path) {
    return platform::WidenUtf8(path).size();
}

// The first path of the copy, source or target, that is too long; empty when there is none.
std::string TooLongPath(const std::string& from, const std::string& to) {
    namespace fs = std::filesystem;
    if (PathLength(from) > kLongestPath)
        return from;
    if (PathLength(to) > kLongestPath)
        return to;
    std::error_code error;
    fs::recursive_directory_iterator it(platform::PathFromUtf8(from), error), end;
    for (; !error && it != end; it.increment(error)) {
        const std::string source = platform::Utf8FromPath(it->path());
        if (!source.starts_with(from))
            continue;
        if (PathLength(source) > kLongestPath)
            return source;
        const std::string target = to + source.substr(from.size());
        if (PathLength(target) > kLongestPath)
            return target;
    }
    return {};
}

CommandReport TooLong(const std::string& path) {
    CommandReport report;
    report.status = kXCopyCannotStart;
    report.failedPath = path;
    report.cause = "this path is longer than the " + std::to_string(kLongestPath) +
                   " characters xcopy can copy, so nothing was copied. Choose a shorter folder";
    return report;
}

// Copies again, whole, the file xcopy was copying when it was ended, so a stopped copy leaves no
// file part-written, as a copy stopped between files would. Only where the printed name is the
// file's exact name (a code page that could not hold it prints '?').
bool FinishFile(const std::string& from, const std::string& to, const std::string& printed) {
    namespace fs = std::filesystem;
    if (printed.size() <= from.size() + 1 || !StartsWithIgnoringCase(printed, from) || printed[from.size()] != '\\')
        return false;
    const std::string file = from + printed.substr(from.size());
    std::error_code error;
    if (!fs::is_regular_file(platform::PathFromUtf8(file), error))
        return false;
    const std::string relative = printed.substr(from.size());
    const std::string folder = to + relative.substr(0, relative.rfind('\\'));
    if (!SafeInsideQuotes(file) || !SafeInsideQuotes(folder) ||
        !fs::is_directory(platform::PathFromUtf8(folder), error))
        return false;
    // The target folder exists (xcopy made it), so xcopy copies the file into it without asking.
    return platform::RunCommandInterpreter("xcopy \"" + file + "\" \"" + folder + "\" /H /R /Y") == 0;
}

// xcopy names each file as it starts copying it (the source path) and ends with its count; that
// gives the progress, one file at a time. Stopping ends xcopy where it is: a stopped BACKUP throws
// its new folder away, and a stopped RESTORE or IMPORT is undone from its safety copy.
CommandReport TreeCopyWatched(const CommandLine& command, const ProgressCallback& progress) {
    CommandReport report;
    CopyProgress state;
    MeasureTree(command.operands[0], state);
    const std::string head = AsciiHead(command.operands[0]);
    std::uint64_t named = 0;   // files xcopy has started
    bool stoppedByCaller = false;
    auto tell = [&] {
        if (!progress(state))
            stoppedByCaller = true;
        return !stoppedByCaller;
    };
    platform::InterpreterWatcher watcher;
    watcher.line = [&](const std::string& line) {
        if (line.empty() || !StartsWithIgnoringCase(line, head))
            return true;   // its count at the end, or a message
        state.filesDone = named;   // the ones before this are complete
        ++named;
        state.currentPath = line;
        // After a stop, the names xcopy printed before it ended only say where it was.
        return stoppedByCaller ? false : tell();
    };
    watcher.tick = tell;
    if (!tell()) {
        report.status = kXCopyStopped;
        report.stopped = true;
        return report;
    }
    const platform::WatchedRun run = platform::RunCommandInterpreterWatched(command.text, watcher);
    report.status = run.status;
    report.changed = named > 0;
    if (run.ended) {
        report.status = kXCopyStopped;
        report.stopped = stoppedByCaller;
        if (named > 0 && !FinishFile(command.operands[0], command.operands[1], state.currentPath)) {
            report.failedPath = state.currentPath;
            report.cause = "stopped while copying this file, which may be left part-written";
        }
        return report;
    }
    if (run.status == 0) {
        state.filesDone = named;
        progress(state);
    }
    return report;
}

} // namespace

CommandReport ExecuteCommandReporting(const CommandLine& command, const ProgressCallback& progress) {
    if (command.op == CommandOp::XCopy && command.operands.size() == 2) {
        const std::string tooLong = TooLongPath(command.operands[0], command.operands[1]);
        if (!tooLong.empty())
            return TooLong(tooLong);
    }
    if (progress && command.op == CommandOp::XCopy && command.operands.size() == 2 &&
        SafeInsideQuotes(command.operands[0]) && SafeInsideQuotes(command.operands[1]))
        return TreeCopyWatched(command, progress);
    CommandReport report;
    report.status = ExecuteCommand(command, progress);
    return report;
}

// xcopy writes as it always does: the options concern the in-process copy only.
CommandReport ExecuteCommandReporting(const CommandLine& command, const ProgressCallback& progress,
                                      const CommandOptions&) {
    return ExecuteCommandReporting(command, progress);
}
