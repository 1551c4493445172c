#pragma once
// The system's command interpreter, where there is the Windows one (CommandInterpreter_win32.cpp);
// other systems carry the commands out in-process and have no use for it.
#include <string>

namespace platform {

// Runs `line` through the command interpreter and waits for it to end. Returns the interpreter's
// exit status (the error level of the command that ran), -1 when it cannot be started.
int RunCommandInterpreter(const std::string& line);

} // namespace platform
