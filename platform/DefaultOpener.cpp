#include "platform/DefaultOpener.h"

namespace platform {

std::string OpenFailureMessage(const std::string& target, const OpenOutcome& outcome) {
    // The target in quotes: a path may end in blanks, or hold any character at all.
    return "Could not open \"" + target + "\": " + OpenFailureReason(outcome) + ".";
}

} // namespace platform
