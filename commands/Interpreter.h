#pragma once
// Carries out a CommandLine: in-process on POSIX, through the command interpreter on Windows.
// Returns the error level: 0 on success, non-zero on failure, as the Windows command would.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "commands/CommandLine.h"

struct CopyProgress {
    std::uint64_t filesDone = 0;
    std::uint64_t filesTotal = 0;     // 0 while unknown
    std::uint64_t bytesDone = 0;
    std::uint64_t bytesTotal = 0;     // 0 while unknown
    std::string currentPath;
};
// Called now and then from inside a long copy, on the caller's thread (a progress dialog keeps the
// window alive with it). Returning false stops a folder copy before its next entry: what was
// copied until then stays, no file is left half-written, and the report says it was stopped.
// Through the Windows command interpreter only a folder copy calls it, once per file xcopy starts
// and now and then between; stopping ends xcopy at once, so the file it was copying may be left
// part-written (the report names it).
using ProgressCallback = std::function<bool(const CopyProgress&)>;

int ExecuteCommand(const CommandLine& command, const ProgressCallback& progress = {});

// What a command did beyond its error level, for messages that say what happened. Through the
// Windows command interpreter only the status is known.
struct CommandReport {
    int status = 0;                      // the error level, as ExecuteCommand returns it
    std::string failedPath;              // the entry that stopped it; empty on success or when unknown
    std::string cause;                   // the system's words for why ("Permission denied"); empty likewise
    bool changed = false;                // the target had been changed (made, written, removed), also on failure
    std::vector<std::string> skipped;    // entries a folder copy left out for what they are (pipes, sockets,
                                         // devices); the copy succeeds without them
    bool stopped = false;                // the progress callback asked the copy to stop
};
CommandReport ExecuteCommandReporting(const CommandLine& command, const ProgressCallback& progress = {});

// How a command may go about its work beyond what its line says.
struct CommandOptions {
    // The target of a folder copy is a folder no one reads until the caller has put it in place
    // after the copy succeeded (a save folder built beside the old one and swapped in): files may
    // be written under their final names at once, which is faster. A file that fails is still
    // removed. Through the Windows command interpreter this changes nothing.
    bool targetUnreadUntilDone = false;
};
CommandReport ExecuteCommandReporting(const CommandLine& command, const ProgressCallback& progress,
                                      const CommandOptions& options);

// The report of a step around a command that failed on `path` (status 1), for messages that say
// what happened in the same words as the command's own failures.
inline CommandReport FailedStepReport(const std::string& path, const std::string& cause) {
    CommandReport report;
    report.status = 1;
    report.failedPath = path;
    report.cause = cause;
    return report;
}
