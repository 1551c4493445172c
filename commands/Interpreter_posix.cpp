// The in-process interpreter: carries out each command line's operation on its operands, with
// the effects and error levels of the Windows commands. No shell is involved.
#include "commands/Interpreter.h"

#include <chrono>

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
        m_Callback(m_State);
    }

    const ProgressCallback& m_Callback;
    CopyProgress m_State;
    Clock::time_point m_LastReport;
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

int XCopy(const std::string& from, const std::string& to, const ProgressCallback& progress) {
    return XCopyStatus(WithProgress(progress, from, [&](platform::CopyObserver* observer) {
        return platform::CopyTreeContents(from, to, observer);
    }));
}

int Copy(const std::string& from, const std::string& to, platform::ExistingTarget existing,
         const ProgressCallback& progress) {
    FileResult result = WithProgress(progress, from, [&](platform::CopyObserver* observer) {
        return platform::CopySingleFile(from, to, existing, observer);
    });
    return result.ok() ? 0 : kCopyFailed;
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

} // namespace

int ExecuteCommand(const CommandLine& command, const ProgressCallback& progress) {
    const std::vector<std::string>& operands = command.operands;
    switch (command.op) {
    case CommandOp::XCopy:
        if (operands.size() != 2)
            return kXCopyCannotStart;
        return XCopy(operands[0], operands[1], progress);
    case CommandOp::CopyFile:
        if (operands.size() != 2)
            return kCopyFailed;
        return Copy(operands[0], operands[1], platform::ExistingTarget::ReplaceUnlessReadOnly, progress);
    case CommandOp::CopyNoReplace:
        if (operands.size() != 2)
            return kCopyFailed;
        return Copy(operands[0], operands[1], platform::ExistingTarget::Fail, progress);
    case CommandOp::RemoveTree:
        if (operands.size() != 1)
            return kRemoveFailed;
        return RemoveTreeStatus(platform::RemoveTree(operands[0]));
    case CommandOp::Move:
        if (operands.size() != 2)
            return kMoveFailed;
        return platform::MovePath(operands[0], operands[1]).ok() ? 0 : kMoveFailed;
    case CommandOp::SetReadOnly:
        if (operands.size() != 1)
            return kAttribFailed;
        return platform::MakeReadOnly(operands[0]).ok() ? 0 : kAttribFailed;
    case CommandOp::InstallLauncher:
        if (operands.size() != 2)
            return kLauncherFailed;
        return platform::ReplaceFileContents(operands[0], operands[1], 0755).ok() ? 0 : kLauncherFailed;
    }
    return kCopyFailed;
}

CommandReport ExecuteCommandReporting(const CommandLine& command, const ProgressCallback& progress) {
    CommandReport report;
    report.status = ExecuteCommand(command, progress);
    return report;
}
