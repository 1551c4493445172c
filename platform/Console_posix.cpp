/*
 * Tests standard error with isatty and copies argv's bytes unconverted.
 */
#include "platform/Console.h"

#include <unistd.h>

namespace platform {

void AttachParentConsole() {}

bool StandardErrorIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    // Stops before argv[argc], the null pointer std::string cannot take.
    return std::vector<std::string>(argv, argv + argc);
}

} // namespace platform
