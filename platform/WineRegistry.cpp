/*
 * Reads a Wine registry text file into a map of keys and values that can be queried by name
 * without regard to ASCII case. Load takes the bytes from disk and passes them to Parse, where
 * WineRegistryParser walks the lines once: a key line selects the current map and value lines fill
 * it. String data is unescaped to UTF-16 and stored as little-endian bytes, the same form as data
 * written as hex, so QueryText can turn either back into UTF-8. Key paths and value names are
 * folded alike when stored and when looked up, and lookups depend on that.
 */
#include "platform/WineRegistry.h"

#include <fstream>
#include <vector>

#include "platform/Utf8.h"

namespace platform {
namespace {

constexpr std::string_view kHeader = "WINE REGISTRY Version 2";
constexpr char16_t kReplacement = 0xFFFD;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// -1 marks a character that is no hex digit; callers test for it before adding the result to a
// number.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void AppendCodePoint(std::u16string& out, char32_t cp) {
    // Code points past the 16-bit range become a surrogate pair: U+1F600 leaves 0xF600, which
    // gives 0xD83D and 0xDE00.
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
        out += static_cast<char16_t>(cp);
    }
}

// Appends the character at text[i] as UTF-16, advancing i; a byte that does not start a valid
// UTF-8 sequence becomes U+FFFD on its own.
void AppendDecoded(std::u16string& out, std::string_view text, std::size_t& i) {
    if (const std::optional<char32_t> cp = DecodeUtf8(text, i)) {
        AppendCodePoint(out, *cp);
    } else {
        AppendCodePoint(out, kReplacement);
        ++i;
    }
}

// With stopAtNul the text ends at its first NUL, as stored string data needs; without it a NUL
// inside a key or value name is kept, so names that differ only behind it stay distinct.
std::string ConvertUtf16(std::u16string_view units, bool stopAtNul) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t cp = units[i];
        if (cp == 0 && stopAtNul) break;
        // A high surrogate counts only with a low one right behind it: 0xD83D 0xDE00 joins to
        // U+1F600. Either half alone falls to the next branch and becomes U+FFFD, since UTF-8 has
        // no form for it.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

// Low byte first, so "A" becomes 41 00 00 00 with the terminator.
std::string Utf16Bytes(std::u16string_view units) {
    std::string bytes;
    bytes.reserve(units.size() * 2 + 2);
    for (char16_t u : units) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    bytes.append(2, '\0');     // the terminator Windows stores with a string
    return bytes;
}

// The inverse of Utf16Bytes, except that a terminator stays in the result as a NUL unit. An odd
// last byte is dropped.
std::u16string Utf16FromBytes(std::string_view bytes) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                       (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return units;
}

// Reads an escaped string from `text` starting at `pos` up to the unescaped `end` character,
// the way Wine writes them. On success `pos` stands behind `end`; nothing when the string is
// not terminated on its line.
std::optional<std::u16string> ParseEscapedString(std::string_view text, std::size_t& pos, char end) {
    std::u16string out;
    std::size_t i = pos;
    while (i < text.size()) {
        const char c = text[i];
        if (c == end) {
            // `pos` moves only on success, so after a failure the caller's position is unchanged.
            pos = i + 1;
            return out;
        }
        if (c != '\\') {
            AppendDecoded(out, text, i);
            continue;
        }
        // A backslash as the last character escapes nothing, and the string has no end on this
        // line.
        if (++i >= text.size()) return std::nullopt;
        const char e = text[i++];
        switch (e) {
        case 'a': out += u'\a'; break;
        case 'b': out += u'\b'; break;
        case 'e': out += u'\x1b'; break;
        case 'f': out += u'\f'; break;
        case 'n': out += u'\n'; break;
        case 'r': out += u'\r'; break;
        case 't': out += u'\t'; break;
        case 'v': out += u'\v'; break;
        case 'x': {
            // Without a hex digit behind it, \x is just the letter x, and the next character is
            // read as usual.
            if (i >= text.size() || HexDigit(text[i]) < 0) {
                out += u'x';
                break;
            }
            unsigned unit = 0;
            // At most four digits, so the value fits one UTF-16 unit: \x00e9 is U+00E9, and a
            // fifth digit would be ordinary text. A character beyond U+FFFF takes two such
            // escapes, which ConvertUtf16 joins later.
            for (int k = 0; k < 4 && i < text.size() && HexDigit(text[i]) >= 0; ++k)
                unit = unit * 16 + HexDigit(text[i++]);
            out += static_cast<char16_t>(unit);
            break;
        }
        case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': {
            // The first digit is already in `unit`, so up to two more follow: \101 is 65, the
            // letter A. The largest, \777, is 511 and fits the unit.
            unsigned unit = e - '0';
            for (int k = 1; k < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++k)
                unit = unit * 8 + (text[i++] - '0');
            out += static_cast<char16_t>(unit);
            break;
        }
        default:
            // Any other escaped character stands for itself (\\, \", \[, \] among them).
            --i;
            AppendDecoded(out, text, i);
            break;
        }
    }
    return std::nullopt;
}

// Parses "type(N):" numbers; nothing on overflow or when no digit is there.
std::optional<std::uint32_t> ParseHexNumber(std::string_view text, std::size_t& pos, int maxDigits) {
    std::uint32_t value = 0;
    int digits = 0;
    while (pos < text.size() && HexDigit(text[pos]) >= 0) {
        // Leading zeros count as digits too. The callers pass 8, the most that 32 bits can hold.
        if (++digits > maxDigits) return std::nullopt;
        value = value * 16 + HexDigit(text[pos++]);
    }
    if (digits == 0) return std::nullopt;
    return value;
}

} // namespace

// Only ASCII letters are folded. The bytes of longer UTF-8 sequences are all 0x80 or above, so
// they pass through unchanged.
std::string FoldRegistryName(std::string_view name) {
    std::string folded(name);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

std::string NormalizeRegistryPath(std::string_view path) {
    std::string normalized;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) {
            if (!normalized.empty()) normalized += '\\';
            normalized += FoldRegistryName(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return normalized;
}

std::string Utf16ToUtf8(std::u16string_view units) {
    return ConvertUtf16(units, true);
}

// The line-by-line reader of one file.
class WineRegistryParser {
public:
    // Only a view is kept, so the bytes must outlive the parser. Run consumes them through m_Pos
    // and is meant for one call.
    explicit WineRegistryParser(std::string_view bytes) : m_Bytes(bytes) {}

    std::optional<WineRegistry> Run() {
        std::string_view line;
        // The whole first line must match, since any other text is not a file this reader
        // understands. Later lines that cannot be read are merely skipped.
        if (!NextLine(line) || line != kHeader) return std::nullopt;
        WineRegistry registry;
        // Null until a key line is read, and again after an unreadable one, so that values below a
        // broken key are dropped instead of landing in the key before it.
        WineRegistry::ValueMap* currentKey = nullptr;
        while (NextLine(line)) {
            std::size_t p = 0;
            while (p < line.size() && IsBlank(line[p])) ++p;
            if (p == line.size()) continue;
            switch (line[p]) {
            case '[':
                currentKey = ReadKeyLine(registry, line.substr(p + 1));
                break;
            case '"':
            case '@':
                if (currentKey) ReadValue(*currentKey, line, p);
                break;
            case '#':
                if (line.substr(p).starts_with("#arch=")) registry.m_Arch = std::string(line.substr(p + 6));
                break;
            default:
                break;        // comments and anything unrecognised
            }
        }
        return registry;
    }

private:
    // Both Run and ReadHexBytes take lines from here, sharing m_Pos. A last line without a line
    // break is still returned.
    bool NextLine(std::string_view& line) {
        if (m_Pos >= m_Bytes.size()) return false;
        std::size_t end = m_Bytes.find('\n', m_Pos);
        if (end == std::string_view::npos) end = m_Bytes.size();
        line = m_Bytes.substr(m_Pos, end - m_Pos);
        m_Pos = end + 1;
        // With CRLF line ends the \r must go, or the header would not match and a continuation
        // backslash would not be the last character.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return true;
    }

    // `rest` starts behind the opening bracket; whatever follows the closing one is ignored.
    // Backslashes are doubled in the file, so Software\\Wine is unescaped before the path is split
    // into parts.
    static WineRegistry::ValueMap* ReadKeyLine(WineRegistry& registry, std::string_view rest) {
        std::size_t pos = 0;
        std::optional<std::u16string> name = ParseEscapedString(rest, pos, ']');
        if (!name) return nullptr;
        std::string path = NormalizeRegistryPath(ConvertUtf16(*name, false));
        if (path.empty()) return nullptr;
        // Creates the entry even when no value follows, so HasKey finds an empty key. A key that
        // appears twice gets the same map, and its values are merged.
        return &registry.m_Keys[path];
    }

    // A value line: "name"=data or @=data; a value that cannot be read is left out.
    void ReadValue(WineRegistry::ValueMap& key, std::string_view line, std::size_t p) {
        // Stays empty for @, the key's default value, which QueryValue therefore finds under an
        // empty name.
        std::string name;
        if (line[p] == '@') {
            ++p;
        } else {
            ++p;
            std::optional<std::u16string> parsed = ParseEscapedString(line, p, '"');
            if (!parsed) return;
            name = FoldRegistryName(ConvertUtf16(*parsed, false));
        }
        if (p >= line.size() || line[p] != '=') return;
        ++p;
        std::string_view data = line.substr(p);
        std::optional<WineRegistry::Value> value = ReadData(data);
        // When a name occurs twice in a key, the last readable value wins.
        if (value) key[name] = std::move(*value);
    }

    // The prefix decides the type and how the rest is read: str(2):"..." is a string of type 2,
    // hex(7):... is bytes of type 7. An unknown prefix yields nothing, and ReadValue then leaves
    // the value out.
    std::optional<WineRegistry::Value> ReadData(std::string_view data) {
        WineRegistry::Value value;
        std::size_t pos = 0;
        if (data.starts_with("\"")) {
            value.type = kRegSz;
            pos = 1;
            return ReadQuoted(data, pos, value);
        }
        if (data.starts_with("str:\"")) {
            value.type = kRegSz;
            pos = 5;
            return ReadQuoted(data, pos, value);
        }
        if (data.starts_with("str(")) {
            pos = 4;
            std::optional<std::uint32_t> type = ParseHexNumber(data, pos, 8);
            if (!type || data.substr(pos, 3) != "):\"") return std::nullopt;
            value.type = *type;
            pos += 3;
            return ReadQuoted(data, pos, value);
        }
        if (data.starts_with("dword:")) {
            pos = 6;
            std::optional<std::uint32_t> number = ParseHexNumber(data, pos, 8);
            if (!number) return std::nullopt;
            value.type = kRegDword;
            // Stored low byte first, as Windows keeps a DWORD: dword:00000010 becomes 10 00 00 00.
            for (int k = 0; k < 4; ++k) value.data += static_cast<char>((*number >> (8 * k)) & 0xFF);
            return value;
        }
        if (data.starts_with("hex:")) {
            value.type = kRegBinary;
            pos = 4;
        } else if (data.starts_with("hex(")) {
            pos = 4;
            std::optional<std::uint32_t> type = ParseHexNumber(data, pos, 8);
            if (!type || data.substr(pos, 2) != "):") return std::nullopt;
            value.type = *type;
            pos += 2;
        } else {
            return std::nullopt;
        }
        // May read on over following lines, so Run continues behind the whole list.
        if (!ReadHexBytes(data.substr(pos), value.data)) return std::nullopt;
        return value;
    }

    // `pos` must stand just behind the opening quote. Anything after the closing quote is ignored.
    static std::optional<WineRegistry::Value> ReadQuoted(std::string_view data, std::size_t pos,
                                                         WineRegistry::Value& value) {
        std::optional<std::u16string> text = ParseEscapedString(data, pos, '"');
        if (!text) return std::nullopt;
        value.data = Utf16Bytes(*text);
        return value;
    }

    // Comma-separated bytes; a trailing backslash continues the list on the next line.
    bool ReadHexBytes(std::string_view chunk, std::string& out) {
        for (;;) {
            std::size_t i = 0;
            while (i < chunk.size() && IsBlank(chunk[i])) ++i;
            bool continued = false;
            while (i < chunk.size()) {
                // Only a backslash at the very end of the line continues the list; elsewhere it
                // makes the value unreadable.
                if (chunk[i] == '\\' && i + 1 == chunk.size()) {
                    continued = true;
                    break;
                }
                int high = HexDigit(chunk[i]);
                if (high < 0) return false;
                ++i;
                int byte = high;
                // One digit is enough for a byte: "a,1b" gives 0A 1B. A third digit in a row is
                // refused by the separator check below.
                if (i < chunk.size() && HexDigit(chunk[i]) >= 0) byte = byte * 16 + HexDigit(chunk[i++]);
                out += static_cast<char>(byte);
                if (i < chunk.size() && chunk[i] == ',') ++i;
                else if (i < chunk.size() && !(chunk[i] == '\\' && i + 1 == chunk.size())) return false;
            }
            if (!continued) return true;
            // The text ended where another line was promised, so the list is incomplete and the
            // value is dropped.
            if (!NextLine(chunk)) return false;
        }
    }

    std::string_view m_Bytes;
    std::size_t m_Pos = 0;
};

// The registry holds its own copies of the strings, so `bytes` may go away once this returns.
std::optional<WineRegistry> WineRegistry::Parse(std::string_view bytes) {
    return WineRegistryParser(bytes).Run();
}

std::optional<WineRegistry> WineRegistry::Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // Read in pieces up to the limit, so that a special file claiming no size still ends.
    std::string bytes;
    std::vector<char> buffer(1 << 16);
    while (in) {
        // The last piece is usually short and sets the stream's failure state; gcount still tells
        // how much arrived, so it is appended before the loop tests the stream again.
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        bytes.append(buffer.data(), static_cast<std::size_t>(in.gcount()));
        // Too large a file is refused outright, not parsed in part.
        if (bytes.size() > kMaxFileSize) return std::nullopt;
    }
    return Parse(bytes);
}

bool WineRegistry::HasKey(std::string_view key) const {
    const std::string wanted = NormalizeRegistryPath(key);
    if (wanted.empty()) return false;
    if (m_Keys.count(wanted)) return true;
    // Parent keys are not written on their own: any key below makes this one exist.
    const std::string prefix = wanted + '\\';
    // The separator in `prefix` keeps siblings apart: software\wine is not found through
    // software\winetricks. As the keys are sorted, the first one not below `prefix` starts with it
    // if any does.
    auto below = m_Keys.lower_bound(prefix);
    return below != m_Keys.end() && below->first.starts_with(prefix);
}

// The pointer leads into this registry's own map, so it must not be used after the registry is
// gone. Null means that the key or the value is absent.
const WineRegistry::Value* WineRegistry::QueryValue(std::string_view key, std::string_view name) const {
    auto found = m_Keys.find(NormalizeRegistryPath(key));
    if (found == m_Keys.end()) return nullptr;
    auto value = found->second.find(FoldRegistryName(name));
    return value == found->second.end() ? nullptr : &value->second;
}

std::optional<std::string> WineRegistry::QueryText(std::string_view key, std::string_view name) const {
    const Value* value = QueryValue(key, name);
    if (!value) return std::nullopt;
    switch (value->type) {
    case kRegSz:
    case kRegExpandSz:
    case kRegMultiSz:
        // Conversion stops at the first NUL, which cuts the terminator off; of a multi-string
        // value only the first string is returned.
        return Utf16ToUtf8(Utf16FromBytes(value->data));
    default:
        return std::nullopt;
    }
}

} // namespace platform
