#pragma once
// What the computer says it is: the product name its firmware gives (DMI on Linux, the BIOS
// values on Windows), so that a handheld can be told from a desktop without asking.
#include <string>
#include <string_view>

namespace platform {

// Where Linux publishes the firmware's product name.
inline constexpr const char* kDmiProductNameFile = "/sys/class/dmi/id/product_name";

// The product name read from `dmiProductNameFile`; on Windows, when that file is not there, the
// BIOS's system product name. Empty when neither can be read.
std::string ProductName(const std::string& dmiProductNameFile = kDmiProductNameFile);

// The text of such a file as a name: surrounding blanks and the line end removed.
std::string ProductNameFromText(std::string_view text);

} // namespace platform
