// The in-process interpreter: carries out each command line's operation on its operands, with
// the effects and error levels of the Windows commands. No shell is involved.
#include "commands/Interpreter.h"

#include <chrono>
#include <system_error>
#include <utility>

#include "platform/AtomicFile.h"
#include "platform/FileOps.h"

namespace {

using platform::FileError;
using platform::FileResult;

// Error levels, modelled on what the Windows commands return:
//   xcopy   4  failed before anything was written (its "initialization error"): no source
//              folder, the target cannot be made or is a file, the target lies inside the
//              source, or the first entry could not be copied
//           5  failed after part of the copy was written (its "disk write error"); that part stays
//   copy    1  any failure: missing source, a folder as source, an existing target (without /Y),
//              a read-only target (with /Y), a pipe or device as source
//   rmdir   the system error numbers cmd passes on: 2 not found, 5 access denied,
//           145 folder not empty, 267 not a folder ("The directory name is invalid"), 1 otherwise
//   move    1  any failure (the target exists, the source is missing, ...)
//   attrib  1  any failure
//   the launcher step  1  when the launcher cannot be written
constexpr int kXCopyCannotStart = 4;
constexpr int kXCopyFailedWhileCopying = 5;
constexpr int kCopyFailed = 1;
constexpr int kRemoveNotFound = 2;
constexpr int kRemoveAccessDenied = 5;
constexpr int kRemoveNotEmpty = 145;
constexpr int kRemoveNotAFolder = 267;
constexpr int kRemoveFailed = 1;
constexpr int kMoveFailed = 1;
constexpr int kAttribFailed = 1;
constexpr int kLauncherFailed = 1;

// Hands progress to the caller at most every 50 ms, and once at the start and the end.
class ThrottledProgress final : public platform::CopyObserver {
public:
    ThrottledProgress(const ProgressCallback& callback, const platform::CopyTotals& totals)
        : m_Callback(callback) {
        m_State.filesTotal = totals.files;
        m_State.bytesTotal = totals.bytes;
        Report(Clock::now());
    }
    void FileStarted(const std::string& sourcePath) override {
        m_State.currentPath = sourcePath;
        ReportIfDue();
    }
    void BytesCopied(std::uint64_t bytes) override {
        m_State.bytesDone += bytes;
        ReportIfDue();
    }
    void FileFinished() override {
        ++m_State.filesDone;
        ReportIfDue();
    }
    void Finish() { Report(Clock::now()); }
    bool StopRequested() override { return m_Stop; }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr auto kInterval = std::chrono::milliseconds(50);

    void ReportIfDue() {
        const auto now = Clock::now();
        if (now - m_LastReport >= kInterval)
            Report(now);
    }
    void Report(Clock::time_point now) {
        m_LastReport = now;
        if (!m_Callback(m_State))
            m_Stop = true;
    }

    const ProgressCallback& m_Callback;
    CopyProgress m_State;
    Clock::time_point m_LastReport;
    bool m_Stop = false;   // the caller asked to stop; the copy stops before its next entry
};

// Runs `copy` (which takes an observer or null), with progress when the caller asked for it.
template <typename Copy>
FileResult WithProgress(const ProgressCallback& progress, const std::string& source, Copy copy) {
    if (!progress)
        return copy(nullptr);
    // Totals first, so the display can say how far it is; unknown totals (0) when counting fails.
    platform::CopyTotals totals;
    if (!platform::MeasureCopy(source, totals).ok())
        totals = {};
    ThrottledProgress observer(progress, totals);
    FileResult result = copy(&observer);
    observer.Finish();
    return result;
}

int XCopyStatus(const FileResult& result) {
    if (result.ok())
        return 0;
    return result.partial ? kXCopyFailedWhileCopying : kXCopyCannotStart;
}

int RemoveTreeStatus(const FileResult& result) {
    switch (result.error) {
    case FileError::None: return 0;
    case FileError::NotFound: return kRemoveNotFound;
    case FileError::AccessDenied: return kRemoveAccessDenied;
    case FileError::NotEmpty: return kRemoveNotEmpty;
    case FileError::NotADirectory: return kRemoveNotAFolder;
    default: return kRemoveFailed;
    }
}

// The system's words for why `result` failed, as a user reads them ("Permission denied").
std::string Cause(const FileResult& result) {
    switch (result.error) {
    case FileError::None: return {};
    case FileError::Unsupported: return "not an ordinary file (a pipe, socket or device)";
    case FileError::Cyclic: return "the target lies inside the folder being copied";
    case FileError::SameFile: return "the source and the target are the same file";
    case FileError::Stopped: return "stopped before this entry, as asked";
    default: break;
    }
    if (result.systemCode != 0)
        return std::generic_category().message(result.systemCode);
    return "the operation failed";
}

CommandReport Report(int status, FileResult&& result, bool changedOnSuccess) {
    CommandReport report;
    report.status = status;
    if (!result.ok()) {
        report.failedPath = result.path;
        report.cause = Cause(result);
    }
    report.changed = result.changed || result.partial || (result.ok() && changedOnSuccess);
    report.stopped = result.error == FileError::Stopped;
    report.skipped = std::move(result.skipped);
    return report;
}

// Failure of a command line the program never builds: its operands do not fit the operation.
CommandReport Malformed(int status) {
    CommandReport report;
    report.status = status;
    report.cause = "the command line is incomplete";
    return report;
}

} // namespace

CommandReport ExecuteCommandReporting(const CommandLine& command, const ProgressCallback& progress) {
    return ExecuteCommandReporting(command, progress, CommandOptions{});
}

CommandReport ExecuteCommandReporting(const CommandLine& command, const ProgressCallback& progress,
                                      const CommandOptions& options) {
    const std::vector<std::string>& operands = command.operands;
    switch (command.op) {
    case CommandOp::XCopy: {
        if (operands.size() != 2)
            return Malformed(kXCopyCannotStart);
        FileResult result = WithProgress(progress, operands[0], [&](platform::CopyObserver* observer) {
            return platform::CopyTreeContents(operands[0], operands[1], observer,
                                              options.targetUnreadUntilDone ? platform::TargetReaders::NoneUntilDone
                                                                            : platform::TargetReaders::Anyone);
        });
        const int status = XCopyStatus(result);
        return Report(status, std::move(result), false);
    }
    case CommandOp::CopyFile:
    case CommandOp::CopyNoReplace: {
        if (operands.size() != 2)
            return Malformed(kCopyFailed);
        const platform::ExistingTarget existing = command.op == CommandOp::CopyFile
                                                      ? platform::ExistingTarget::ReplaceUnlessReadOnly
                                                      : platform::ExistingTarget::Fail;
        FileResult result = WithProgress(progress, operands[0], [&](platform::CopyObserver* observer) {
            return platform::CopySingleFile(operands[0], operands[1], existing, observer);
        });
        const int status = result.ok() ? 0 : kCopyFailed;
        return Report(status, std::move(result), false);
    }
    case CommandOp::RemoveTree: {
        if (operands.size() != 1)
            return Malformed(kRemoveFailed);
        FileResult result = platform::RemoveTree(operands[0]);
        const int status = RemoveTreeStatus(result);
        // A removal that failed part way has removed something, but which is not known.
        result.partial = !result.ok() && result.error != FileError::NotFound &&
                         result.error != FileError::NotADirectory;
        return Report(status, std::move(result), true);
    }
    case CommandOp::Move: {
        if (operands.size() != 2)
            return Malformed(kMoveFailed);
        FileResult result = platform::MovePath(operands[0], operands[1]);
        const int status = result.ok() ? 0 : kMoveFailed;
        return Report(status, std::move(result), true);
    }
    case CommandOp::SetReadOnly: {
        if (operands.size() != 1)
            return Malformed(kAttribFailed);
        FileResult result = platform::MakeReadOnly(operands[0]);
        const int status = result.ok() ? 0 : kAttribFailed;
        return Report(status, std::move(result), true);
    }
    case CommandOp::InstallLauncher: {
        if (operands.size() != 2)
            return Malformed(kLauncherFailed);
        FileResult result;
        if (const int error = platform::InstallFileAtomically(operands[0], operands[1], 0755)) {
            result.error = FileError::Other;
            result.path = operands[0];
            result.systemCode = error;
        }
        const int status = result.ok() ? 0 : kLauncherFailed;
        return Report(status, std::move(result), true);
    }
    }
    return Malformed(kCopyFailed);
}

int ExecuteCommand(const CommandLine& command, const ProgressCallback& progress) {
    return ExecuteCommandReporting(command, progress).status;
}
