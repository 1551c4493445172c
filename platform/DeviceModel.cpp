/*
 * Cuts blanks and line ends from both ends of a text: " A B\n" gives "A B", blanks alone give an
 * empty string.
 */
#include "platform/DeviceModel.h"

namespace platform {

std::string ProductNameFromText(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

} // namespace platform
