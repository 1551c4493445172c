#pragma once
// The terminal a command-line run talks to, and the words it was started with.
#include <string>
#include <vector>

namespace platform {

// A windowed program (the Windows build) starts without a console: attach to the console of the
// program that started it, so what the command line prints reaches that terminal. Streams already
// redirected to a file or a pipe stay where they are and get the program's UTF-8 bytes; text for
// a console goes to it as UTF-16, so every name shows whatever the console's code page. Nothing
// to do where every program has its parent's terminal.
void AttachParentConsole();

// True when standard error is a terminal, where a progress line that rewrites itself makes sense.
bool StandardErrorIsTerminal();

// The program's arguments as UTF-8, argv[0] first. On Windows they are read from the wide command
// line: the runtime's argv is in the 8-bit code page, which need not hold every name.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

} // namespace platform
