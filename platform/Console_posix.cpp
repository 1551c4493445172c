#include "platform/Console.h"

#include <unistd.h>

namespace platform {

void AttachParentConsole() {}

bool StandardErrorIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

} // namespace platform
