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
    // A signal ended it (then `signal` is its number): it did not finish its work, whatever
    // the status looks like.
    bool endedBySignal = false;
    int signal = 0;
    std::string error;   // why it could not be started
};

// Runs arguments[0] (looked up in the PATH when it names no folder) with the other arguments, in
// `workingDirectory` (the current one when empty), and waits for it to end. A file without "#!"
// that the system cannot start is run by /bin/sh, as a shell would. While it runs, this process
// ignores the terminal's interrupt and quit keys, which reach the program instead, and passes a
// termination, hang-up or interrupt sent to it on to the program, so the program never outlives
// this process's wait.
ProgramRun RunProgram(const std::vector<std::string>& arguments, const std::string& workingDirectory);

} // namespace platform
