#include "platform/DeviceModel.h"

#include "platform/LiveWindows.h"
#include "platform/RegularFile.h"

namespace platform {

std::string ProductName(const std::string& dmiProductNameFile) {
    if (const auto text = ReadRegularFile(dmiProductNameFile, 4096))
        return ProductNameFromText(*text);
    // Windows keeps what the firmware reports among the hardware descriptions.
    return ProductNameFromText(
        RegistryText(RegistryHive::LocalMachine, "HARDWARE\\DESCRIPTION\\System\\BIOS", "SystemProductName"));
}

} // namespace platform
