#pragma once
// Reader for Wine's registry files (system.reg, user.reg) without running Wine. The files are
// outside input: whatever cannot be read is simply absent, the reader never fails otherwise.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace detect {

// Registry value types as Windows numbers them.
enum RegistryType : std::uint32_t {
    kRegNone = 0,
    kRegSz = 1,
    kRegExpandSz = 2,
    kRegBinary = 3,
    kRegDword = 4,
    kRegMultiSz = 7,
};

class WineRegistry {
public:
    // Files larger than this are not read at all (real ones are a few megabytes).
    static constexpr std::size_t kMaxFileSize = 256u << 20;

    // Parses the bytes of a registry file. Nothing when the first line is not Wine's header;
    // lines that cannot be read are skipped.
    static std::optional<WineRegistry> Parse(std::string_view bytes);
    // The same, keeping only `keys` and the keys below them (any case, single backslashes):
    // HasKey and the queries answer for those exactly as after Parse, and know nothing else.
    // A real system.reg holds thousands of keys; a lookup needs a handful.
    static std::optional<WineRegistry> ParseKeys(std::string_view bytes, const std::vector<std::string>& keys);
    // Reads and parses a file; nothing when it is missing, not a regular file (a pipe or a
    // device is never opened in a way that waits), unreadable, too large or not a registry file.
    static std::optional<WineRegistry> Load(const std::string& path);
    static std::optional<WineRegistry> LoadKeys(const std::string& path, const std::vector<std::string>& keys);

    // "win32", "win64" or empty, from the file's #arch line.
    const std::string& Arch() const { return m_Arch; }

    // True when the key exists: written in the file, or the parent of a key that is. `key` is
    // relative to the file's root, components separated by single backslashes, any case.
    bool HasKey(std::string_view key) const;

    // A value as text (UTF-8): string types, including strings Wine stored in hex form, up to
    // their first NUL. Nothing when the key or value is missing or the value is not text
    // (dword, binary, ...). `name` empty means the default value (@).
    std::optional<std::string> QueryText(std::string_view key, std::string_view name) const;

    struct Value {
        std::uint32_t type = kRegNone;
        std::string data;          // raw bytes as Windows would hold them (strings UTF-16LE)
    };
    // The stored value, whatever its type.
    const Value* QueryValue(std::string_view key, std::string_view name) const;

    std::size_t KeyCount() const { return m_Keys.size(); }

private:
    using ValueMap = std::map<std::string, Value>;     // by folded name
    std::map<std::string, ValueMap> m_Keys;            // by folded, normalized path
    std::string m_Arch;

    friend class WineRegistryParser;
};

// Folds ASCII letters to lower case: registry key and value names compare that way.
std::string FoldRegistryName(std::string_view name);
// Key path in the form the reader keys on: folded, single backslashes, no empty components.
std::string NormalizeRegistryPath(std::string_view path);

// UTF-16 code units (as stored in registry data) to UTF-8, stopping at the first NUL; an
// unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view units);

} // namespace detect
