#include "platform/CommandInterpreter.h"

#include <cstdlib>

namespace platform {

int RunCommandInterpreter(const std::string& line) {
    return std::system(line.c_str());
}

} // namespace platform
