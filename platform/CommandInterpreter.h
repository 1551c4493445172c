#pragma once
// The system's command interpreter, where there is the Windows one (CommandInterpreter_win32.cpp);
// other systems carry the commands out in-process and have no use for it.
#include <functional>
#include <string>

namespace platform {

// Runs `line` through the command interpreter and waits for it to end. Returns the interpreter's
// exit status (the error level of the command that ran), -1 when it cannot be started.
int RunCommandInterpreter(const std::string& line);

// What a watched run hears while the command runs, on the caller's thread: every line the command
// prints (UTF-8; text the console's code page could not hold arrives as it printed it, often '?'),
// and a tick about every 50 ms. Either returning false ends the command and every program it
// started, at once; the lines it printed before it ended are still handed over then (their answers
// no longer count), so the watcher knows the last thing it did.
struct InterpreterWatcher {
    std::function<bool(const std::string& line)> line;
    std::function<bool()> tick;
};

struct WatchedRun {
    int status = -1;      // as RunCommandInterpreter returns it
    bool ended = false;   // the watcher ended it before it finished
};

// Runs `line` as RunCommandInterpreter does, with its output (standard output and error) read
// through a pipe instead of shown, and no input.
WatchedRun RunCommandInterpreterWatched(const std::string& line, const InterpreterWatcher& watcher);

} // namespace platform
