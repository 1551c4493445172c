#include "platform/DeviceModel.h"

#include "platform/RegularFile.h"

namespace platform {

std::string ProductName(const std::string& dmiProductNameFile) {
    // A line of a few bytes; sysfs gives its files the size of a page.
    const auto text = ReadRegularFile(dmiProductNameFile, 4096);
    return text ? ProductNameFromText(*text) : std::string();
}

} // namespace platform
