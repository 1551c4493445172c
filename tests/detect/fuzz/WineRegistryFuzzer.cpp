// libFuzzer target for the Wine registry-file reader: any bytes must parse without a crash,
// hang or out-of-bounds access, and every text read back must be valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "detect/wine/WineRegistry.h"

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
        // The loop condition keeps i below the size, so the subtraction cannot wrap. Checking the
        // length first keeps text[i + k] in range: a lone "\xC3" needs 1 more byte, 0 are left,
        // and it is refused.
        if (extra > text.size() - i - 1) return false;
        for (std::size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

const char* const kKeys[] = {"a", "A\\b", "Software", "Software\\Test", "a]b", "\xC3\xA9", ""};
const char* const kNames[] = {"a", "", "v", "InstallPath"};

// Tells whether a key is a selected key or lies below one, comparing both in normalized form.
bool Covers(const std::vector<std::string>& selection, std::string_view key) {
    const std::string wanted = detect::NormalizeRegistryPath(key);
    for (const std::string& selected : selection) {
        const std::string s = detect::NormalizeRegistryPath(selected);
        // A shared prefix counts only when it ends at a whole path component. A normalized "a"
        // does not cover "a]b", because the character after the prefix is ']' and not a backslash.
        // An empty selection covers nothing.
        if (!s.empty() && wanted.starts_with(s) && (wanted.size() == s.size() || wanted[s.size()] == '\\')) return true;
    }
    return false;
}

// Reading only some keys must answer for them exactly as reading everything does.
void CompareSelective(std::string_view bytes, const detect::WineRegistry& full, const std::vector<std::string>& selection) {
    std::optional<detect::WineRegistry> part = detect::WineRegistry::ParseKeys(bytes, selection);
    // A null part must stop here, since the loops below dereference it.
    if (!part || part->Arch() != full.Arch()) std::abort();
    for (const char* key : kKeys) {
        // Keys outside the selection are skipped, as the two readers may differ on them.
        if (!Covers(selection, key)) continue;
        if (part->HasKey(key) != full.HasKey(key)) std::abort();
        for (const char* name : kNames) {
            const detect::WineRegistry::Value* a = full.QueryValue(key, name);
            const detect::WineRegistry::Value* b = part->QueryValue(key, name);
            // The first test settles presence: past it both pointers are null or both are set, so
            // b can be dereferenced whenever a is set.
            if (!a != !b || (a && (a->type != b->type || a->data != b->data))) std::abort();
        }
    }
}

void Exercise(std::string_view bytes) {
    std::optional<detect::WineRegistry> registry = detect::WineRegistry::Parse(bytes);
    if (!registry) {
        // Both readers must agree on refusal too: bytes that Parse rejects may not yield a
        // registry from ParseKeys.
        if (detect::WineRegistry::ParseKeys(bytes, {"a"})) std::abort();
        return;
    }
    for (const char* key : kKeys) {
        (void)registry->HasKey(key);
        for (const char* name : kNames) {
            if (std::optional<std::string> text = registry->QueryText(key, name); text && !IsValidUtf8(*text))
                std::abort();
        }
    }
    CompareSelective(bytes, *registry, {"a"});
    CompareSelective(bytes, *registry, {"Software\\Test", "a]b"});
    // These selections differ in case from the spellings in kKeys, so Covers relies on
    // normalization to match them.
    CompareSelective(bytes, *registry, {"A\\B", "software", "\xC3\xA9"});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Exercise(bytes);
    // Most random inputs fail the header check; read them once more as a body behind it.
    Exercise("WINE REGISTRY Version 2\n" + std::string(bytes));
    // Failures are reported by aborting, not through the return value.
    return 0;
}
