#pragma once
// The command line: with arguments the program runs one command and ends, without opening a
// window or starting the toolkit. It reads the working folder's configuration file and uses the
// window's rules, messages and commands; refusals go to standard error.
//
// Exit status: 0 success, 1 refused or failed (and --diff: a RESTORE would change something),
// 2 bad usage, 3 (--diff only) a RESTORE would be refused or would fail; the launch wrapper ends
// with the status of the command it ran (127 when it could not be started).
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/DeviceModel.h"

namespace cli {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitRefused = 3;   // --diff: RESTORE would be refused or fail
inline constexpr int kExitCannotStart = 127;

struct Environment {
    std::string workingDirectory;   // where Brindlecast.ini, the save folders and Brindlecast.undo are
    std::string windowLockName;     // the window's single-copy lock
    std::ostream* out = nullptr;
    std::ostream* err = nullptr;
    bool progressOnTerminal = false;   // standard error is a terminal: show a progress line
    // Where the firmware's product name is read (a Steam Deck proposes its own device group).
    std::string dmiProductNameFile = platform::kDmiProductNameFile;
};

// Runs one command line; arguments[0] is the program's name. Returns the exit status.
int Run(const std::vector<std::string>& arguments, const Environment& environment);

// The entry from main(): the process's folder and streams; `windowLockName` is the window's
// single-copy lock, whose holder must not have its configuration file written under it.
int Main(int argc, char** argv, const std::string& windowLockName);

} // namespace cli
