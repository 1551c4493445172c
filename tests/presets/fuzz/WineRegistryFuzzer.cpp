// libFuzzer target for the Wine registry-file reader: any bytes must parse without a crash,
// hang or out-of-bounds access, and every text read back must be valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/WineRegistry.h"

namespace {

bool IsValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t extra;
        if (lead < 0x80) extra = 0;
        else if (lead >= 0xC2 && lead <= 0xDF) extra = 1;
        else if (lead >= 0xE0 && lead <= 0xEF) extra = 2;
        else if (lead >= 0xF0 && lead <= 0xF4) extra = 3;
        else return false;
        if (extra > text.size() - i - 1) return false;
        for (std::size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

void Exercise(std::string_view bytes) {
    std::optional<platform::WineRegistry> registry = platform::WineRegistry::Parse(bytes);
    if (!registry) return;
    const char* keys[] = {"a", "A\\b", "Software", "Software\\Test", ""};
    const char* names[] = {"a", "", "v", "InstallPath"};
    for (const char* key : keys) {
        (void)registry->HasKey(key);
        for (const char* name : names) {
            if (std::optional<std::string> text = registry->QueryText(key, name); text && !IsValidUtf8(*text))
                std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Exercise(bytes);
    // Most random inputs fail the header check; read them once more as a body behind it.
    Exercise("WINE REGISTRY Version 2\n" + std::string(bytes));
    return 0;
}
