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
// window alive with it). It cannot cancel: a copy always runs to its end.
using ProgressCallback = std::function<void(const CopyProgress&)>;

int ExecuteCommand(const CommandLine& command, const ProgressCallback& progress = {});

// What a command did beyond its error level, for messages that say what happened: the entry that
// stopped it and the system's words for why, whether the target had been changed by then, and
// the entries it left out for what they are (pipes, sockets, devices). Through the Windows
// command interpreter only the status is known.
struct CommandReport {
    int status = 0;
    std::string failedPath;
    std::string cause;
    bool changed = false;
    std::vector<std::string> skipped;
};
CommandReport ExecuteCommandReporting(const CommandLine& command, const ProgressCallback& progress = {});
