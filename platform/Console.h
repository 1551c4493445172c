#pragma once
// The terminal a command-line run talks to.
namespace platform {

// A windowed program (the Windows build) starts without a console: attach to the console of the
// program that started it, so what the command line prints reaches that terminal. Streams already
// redirected to a file or a pipe stay where they are. Nothing to do where every program has its
// parent's terminal.
void AttachParentConsole();

// True when standard error is a terminal, where a progress line that rewrites itself makes sense.
bool StandardErrorIsTerminal();

} // namespace platform
