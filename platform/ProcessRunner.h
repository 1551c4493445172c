#pragma once
// Running another program and waiting for it, without a shell: the arguments reach it exactly as
// given, nothing in them is expanded, split or interpreted.
#include <string>
#include <vector>

namespace platform {

struct ProgramRun {
    bool started = false;
    // The program's exit status; on POSIX 128 + the signal's number when a signal ended it.
    int exitStatus = 0;
    std::string error;   // why it could not be started
};

// Runs arguments[0] (looked up in the PATH when it names no folder) with the other arguments, in
// `workingDirectory` (the current one when empty), and waits for it to end. While it runs, this
// process ignores the terminal's interrupt and quit keys, which reach the program instead.
ProgramRun RunProgram(const std::vector<std::string>& arguments, const std::string& workingDirectory);

} // namespace platform
