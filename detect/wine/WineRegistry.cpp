#include "detect/wine/WineRegistry.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/RegularFile.h"
#include "platform/Utf8.h"

namespace detect {
namespace {

constexpr std::string_view kHeader = "WINE REGISTRY Version 2";
constexpr char16_t kReplacement = 0xFFFD;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Where escaped text ends up: UTF-16 code units for names, which are converted and compared, or
// the UTF-16LE bytes that a string value keeps, written once without an intermediate copy.
struct Utf16Units {
    std::u16string out;
    void Reserve(std::size_t units) { out.reserve(units); }
    void Append(char16_t unit) { out += unit; }
    void AppendAscii(std::string_view run) { out.append(run.begin(), run.end()); }
};

struct Utf16LeBytes {
    std::string out;
    void Reserve(std::size_t units) { out.reserve(2 * units + 2); }
    void Append(char16_t unit) {
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    }
    void AppendAscii(std::string_view run) {
        const std::size_t at = out.size();
        out.resize(at + 2 * run.size());
        for (std::size_t k = 0; k < run.size(); ++k) {
            out[at + 2 * k] = run[k];
            out[at + 2 * k + 1] = '\0';
        }
    }
};

template <class Sink>
void AppendCodePoint(Sink& sink, char32_t cp) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        sink.Append(static_cast<char16_t>(0xD800 + (cp >> 10)));
        sink.Append(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        sink.Append(static_cast<char16_t>(cp));
    }
}

// Appends the character at text[i] as UTF-16, advancing i; a byte that does not start a valid
// UTF-8 sequence becomes U+FFFD on its own.
template <class Sink>
void AppendDecoded(Sink& sink, std::string_view text, std::size_t& i) {
    if (const std::optional<char32_t> cp = platform::DecodeUtf8(text, i)) {
        AppendCodePoint(sink, *cp);
    } else {
        AppendCodePoint(sink, kReplacement);
        ++i;
    }
}

std::string ConvertUtf16(std::u16string_view units, bool stopAtNul) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t cp = units[i];
        if (cp == 0 && stopAtNul) break;
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;
        }
        platform::AppendUtf8(out, cp);
    }
    return out;
}

std::u16string Utf16FromBytes(std::string_view bytes) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                       (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return units;
}

// Where the escaped string starting at `pos` ends: the position of the unescaped `end`
// character, or npos when the string is not terminated on its line.
std::size_t EscapedStringEnd(std::string_view text, std::size_t pos, char end) {
    for (std::size_t i = pos; i < text.size(); ++i) {
        if (text[i] == end)
            return i;
        if (text[i] == '\\')
            ++i;        // every escape takes at least the one character after its backslash
    }
    return std::string_view::npos;
}

// Reads an escaped string from `text` starting at `pos` up to the unescaped `end` character,
// the way Wine writes them. On success `pos` stands behind `end`; nothing when the string is
// not terminated on its line. The end is found first, so that a long string is neither read
// nor stored when it is not terminated, and its room is set aside once rather than regrown.
template <class Sink>
std::optional<decltype(Sink::out)> ParseEscapedString(std::string_view text, std::size_t& pos, char end) {
    const std::size_t stop = EscapedStringEnd(text, pos, end);
    if (stop == std::string_view::npos)
        return std::nullopt;
    text = text.substr(0, stop);
    Sink sink;
    sink.Reserve(stop - pos);     // never more units than bytes
    std::size_t i = pos;
    while (i < text.size()) {
        const char c = text[i];
        if (c != '\\') {
            // Plain ASCII, most of any string, is taken a run at a time.
            std::size_t run = i;
            while (run < text.size() && text[run] != '\\' && static_cast<unsigned char>(text[run]) < 0x80)
                ++run;
            if (run > i) {
                sink.AppendAscii(text.substr(i, run - i));
                i = run;
            } else {
                AppendDecoded(sink, text, i);
            }
            continue;
        }
        ++i;        // text[i] exists: a backslash never stands just before the end
        const char e = text[i++];
        switch (e) {
        case 'a': sink.Append(u'\a'); break;
        case 'b': sink.Append(u'\b'); break;
        case 'e': sink.Append(u'\x1b'); break;
        case 'f': sink.Append(u'\f'); break;
        case 'n': sink.Append(u'\n'); break;
        case 'r': sink.Append(u'\r'); break;
        case 't': sink.Append(u'\t'); break;
        case 'v': sink.Append(u'\v'); break;
        case 'x': {
            if (i >= text.size() || HexDigit(text[i]) < 0) {
                sink.Append(u'x');
                break;
            }
            unsigned unit = 0;
            for (int k = 0; k < 4 && i < text.size() && HexDigit(text[i]) >= 0; ++k)
                unit = unit * 16 + HexDigit(text[i++]);
            sink.Append(static_cast<char16_t>(unit));
            break;
        }
        case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': {
            unsigned unit = e - '0';
            for (int k = 1; k < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++k)
                unit = unit * 8 + (text[i++] - '0');
            sink.Append(static_cast<char16_t>(unit));
            break;
        }
        default:
            // Any other escaped character stands for itself (\\, \", \[, \] among them).
            --i;
            AppendDecoded(sink, text, i);
            break;
        }
    }
    pos = stop + 1;
    return std::move(sink.out);
}

// Parses "type(N):" numbers; nothing on overflow or when no digit is there.
std::optional<std::uint32_t> ParseHexNumber(std::string_view text, std::size_t& pos, int maxDigits) {
    std::uint32_t value = 0;
    int digits = 0;
    while (pos < text.size() && HexDigit(text[pos]) >= 0) {
        if (++digits > maxDigits) return std::nullopt;
        value = value * 16 + HexDigit(text[pos++]);
    }
    if (digits == 0) return std::nullopt;
    return value;
}

} // namespace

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

// The line-by-line reader of one file. With a selection of keys it keeps only those keys and
// the keys below them, and reads nothing else it need not: the values of other keys are
// skipped, and most key lines are told apart from the selection by their first characters.
class WineRegistryParser {
public:
    WineRegistryParser(std::string_view bytes, const std::vector<std::string>* selection) : m_Bytes(bytes) {
        if (!selection) return;
        m_Selective = true;
        for (const std::string& key : *selection) {
            std::string normalized = NormalizeRegistryPath(key);
            if (normalized.empty()) continue;
            std::string raw;        // as a key line spells it: components joined by an escaped backslash
            for (char c : normalized) {
                if (c == '\\') raw += "\\\\";
                else raw += c;
            }
            m_Selection.push_back(std::move(normalized));
            m_RawSelection.push_back(std::move(raw));
        }
    }

    std::optional<WineRegistry> Run() {
        std::string_view line;
        if (!NextLine(line) || line != kHeader) return std::nullopt;
        WineRegistry registry;
        // The key the lines belong to: none (before any key, or after a key line that cannot be
        // read), a kept one, or one outside the selection.
        WineRegistry::ValueMap* currentKey = nullptr;
        bool inOtherKey = false;
        for (;;) {
            if (m_Selective && !currentKey) PassOverLinesOfNoKey();
            if (!NextLine(line)) break;
            std::size_t p = 0;
            while (p < line.size() && IsBlank(line[p])) ++p;
            if (p == line.size()) continue;
            switch (line[p]) {
            case '[':
                currentKey = ReadKeyLine(registry, line.substr(p + 1), inOtherKey);
                break;
            case '"':
            case '@':
                if (currentKey) {
                    ReadValue(*currentKey, line, p);
                } else if (inOtherKey && line.back() == '\\') {
                    // Not kept, but hex data continued on the next lines is read all the same,
                    // so that those lines are taken as what they are, as a full read takes them.
                    SkipValue(line, p);
                }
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
    // Outside a kept key, only a key line or an #arch line does anything: the lines up to the
    // next line that starts with '[' are passed over without being split, unless one of them
    // may be an #arch line or hex data on the line before it may take that line in, which the
    // line-by-line reading then settles.
    void PassOverLinesOfNoKey() {
        if (m_Pos < m_LineByLineUntil) return;
        const char* const text = m_Bytes.data();
        const std::size_t size = m_Bytes.size();
        std::size_t keyLine = size;
        for (std::size_t from = m_Pos; from < size;) {
            const auto* bracket = static_cast<const char*>(std::memchr(text + from, '[', size - from));
            if (!bracket) break;
            std::size_t start = static_cast<std::size_t>(bracket - text);
            while (start > m_Pos && IsBlank(text[start - 1])) --start;
            if (start == m_Pos || text[start - 1] == '\n') {
                keyLine = start;
                break;
            }
            from = static_cast<std::size_t>(bracket - text) + 1;
        }
        bool plain = !(keyLine < size && keyLine > m_Pos &&
                       (text[keyLine - 2] == '\\' || (keyLine > m_Pos + 2 && text[keyLine - 3] == '\\')));
        for (std::size_t from = m_Pos; plain && from < keyLine;) {
            const auto* hash = static_cast<const char*>(std::memchr(text + from, '#', keyLine - from));
            if (!hash) break;
            from = static_cast<std::size_t>(hash - text) + 1;
            if (m_Bytes.substr(from, 5) == "arch=") plain = false;
        }
        if (plain) m_Pos = keyLine;
        else m_LineByLineUntil = keyLine + 1;
    }

    bool NextLine(std::string_view& line) {
        if (m_Pos >= m_Bytes.size()) return false;
        std::size_t end = m_Bytes.find('\n', m_Pos);
        if (end == std::string_view::npos) end = m_Bytes.size();
        line = m_Bytes.substr(m_Pos, end - m_Pos);
        m_Pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return true;
    }

    // The key a key line opens when it is kept; null otherwise, with `other` telling a key
    // outside the selection from a line that names no key.
    WineRegistry::ValueMap* ReadKeyLine(WineRegistry& registry, std::string_view rest, bool& other) {
        other = false;
        if (m_Selective && !MayBeSelected(rest)) {
            other = NameIsTerminated(rest);
            return nullptr;
        }
        std::size_t pos = 0;
        std::optional<std::u16string> name = ParseEscapedString<Utf16Units>(rest, pos, ']');
        if (!name) return nullptr;
        std::string path = NormalizeRegistryPath(ConvertUtf16(*name, false));
        if (path.empty()) return nullptr;
        if (m_Selective && !IsSelected(path)) {
            other = true;
            return nullptr;
        }
        return &registry.m_Keys[path];
    }

    bool IsSelected(const std::string& path) const {
        for (const std::string& key : m_Selection)
            if (path.starts_with(key) && (path.size() == key.size() || path[key.size()] == '\\')) return true;
        return false;
    }

    // False only when the key line surely names a key outside the selection: it differs from
    // every selected key in a plain ASCII character before any escape. Anything else (a match,
    // an escape, a byte outside ASCII, an unterminated line) is decided by reading it in full.
    //
    // The answer depends only on the characters looked at, and key lines come sorted, so that one
    // key line mostly starts as the one before it: when it does, over every character that
    // decided "no" last time, the answer is "no" again without comparing.
    bool MayBeSelected(std::string_view rest) {
        if (m_LastRefused.size() != 0 && rest.size() >= m_LastRefused.size() &&
            std::memcmp(rest.data(), m_LastRefused.data(), m_LastRefused.size()) == 0)
            return false;
        if (rest.empty() || rest[0] == ']' || rest[0] == '\\') return true;
        std::size_t seen = 0;       // how many characters of `rest` the answer rests on
        for (const std::string& raw : m_RawSelection) {
            std::size_t i = 0;
            for (;;) {
                if (i == raw.size()) {
                    if (i == rest.size() || rest[i] == ']' || rest[i] == '\\') return true;
                    break;
                }
                if (i == rest.size()) return true;
                const char c = rest[i];
                if (c == '\\') {
                    if (raw[i] == '\\' && i + 1 < rest.size() && rest[i + 1] == '\\') {
                        i += 2;
                        continue;
                    }
                    return true;
                }
                if (static_cast<unsigned char>(c) >= 0x80) return true;
                const char folded = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
                if (folded != raw[i]) break;
                ++i;
            }
            seen = std::max(seen, i + 1);
        }
        m_LastRefused = rest.substr(0, seen);
        return false;
    }

    // True when the key name ends on its line: a ']' behind an even run of backslashes (every
    // escape takes the one character after its backslash; hex and octal digits are never ']').
    static bool NameIsTerminated(std::string_view rest) {
        for (std::size_t end = rest.find(']'); end != std::string_view::npos; end = rest.find(']', end + 1)) {
            std::size_t backslashes = 0;
            while (backslashes < end && rest[end - 1 - backslashes] == '\\') ++backslashes;
            if (backslashes % 2 == 0) return true;
        }
        return false;
    }

    // A value line: "name"=data or @=data; a value that cannot be read is left out.
    void ReadValue(WineRegistry::ValueMap& key, std::string_view line, std::size_t p) {
        std::string name;
        if (line[p] == '@') {
            ++p;
        } else {
            ++p;
            std::optional<std::u16string> parsed = ParseEscapedString<Utf16Units>(line, p, '"');
            if (!parsed) return;
            name = FoldRegistryName(ConvertUtf16(*parsed, false));
        }
        if (p >= line.size() || line[p] != '=') return;
        ++p;
        std::string_view data = line.substr(p);
        std::optional<WineRegistry::Value> value = ReadData(data);
        if (value) key[name] = std::move(*value);
    }

    // A value line of a key that is not kept: the lines it takes, as ReadValue takes them, and
    // nothing stored. Only hex data goes on over further lines.
    void SkipValue(std::string_view line, std::size_t p) {
        if (line[p] == '@') {
            ++p;
        } else {
            const std::size_t stop = EscapedStringEnd(line, p + 1, '"');
            if (stop == std::string_view::npos) return;
            p = stop + 1;
        }
        if (p >= line.size() || line[p] != '=') return;
        const std::string_view data = line.substr(p + 1);
        std::size_t pos = 4;
        if (data.starts_with("hex(")) {
            const std::optional<std::uint32_t> type = ParseHexNumber(data, pos, 8);
            if (!type || data.substr(pos, 2) != "):") return;
            pos += 2;
        } else if (!data.starts_with("hex:")) {
            return;
        }
        ReadHexBytes(data.substr(pos), nullptr);
    }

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
        if (!ReadHexBytes(data.substr(pos), &value.data)) return std::nullopt;
        return value;
    }

    static std::optional<WineRegistry::Value> ReadQuoted(std::string_view data, std::size_t pos,
                                                         WineRegistry::Value& value) {
        std::optional<std::string> bytes = ParseEscapedString<Utf16LeBytes>(data, pos, '"');
        if (!bytes) return std::nullopt;
        value.data = std::move(*bytes);
        value.data.append(2, '\0');     // the terminator Windows stores with a string
        return std::move(value);        // not a copy: the text may be hundreds of megabytes
    }

    // Comma-separated bytes; a trailing backslash continues the list on the next line. Without
    // `out` the lines are only taken, as far as a reading would take them.
    bool ReadHexBytes(std::string_view chunk, std::string* out) {
        for (;;) {
            std::size_t i = 0;
            while (i < chunk.size() && IsBlank(chunk[i])) ++i;
            bool continued = false;
            while (i < chunk.size()) {
                if (chunk[i] == '\\' && i + 1 == chunk.size()) {
                    continued = true;
                    break;
                }
                int high = HexDigit(chunk[i]);
                if (high < 0) return false;
                ++i;
                int byte = high;
                if (i < chunk.size() && HexDigit(chunk[i]) >= 0) byte = byte * 16 + HexDigit(chunk[i++]);
                if (out) *out += static_cast<char>(byte);
                if (i < chunk.size() && chunk[i] == ',') ++i;
                else if (i < chunk.size() && !(chunk[i] == '\\' && i + 1 == chunk.size())) return false;
            }
            if (!continued) return true;
            if (!NextLine(chunk)) return false;
        }
    }

    std::string_view m_Bytes;
    std::size_t m_Pos = 0;
    bool m_Selective = false;
    std::vector<std::string> m_Selection;       // normalized
    std::vector<std::string> m_RawSelection;    // the same, as key lines spell them
    std::string_view m_LastRefused;             // what decided the last key line refused
    std::size_t m_LineByLineUntil = 0;          // no passing over lines before this
};

std::optional<WineRegistry> WineRegistry::Parse(std::string_view bytes) {
    return WineRegistryParser(bytes, nullptr).Run();
}

std::optional<WineRegistry> WineRegistry::ParseKeys(std::string_view bytes, const std::vector<std::string>& keys) {
    return WineRegistryParser(bytes, &keys).Run();
}

std::optional<WineRegistry> WineRegistry::Load(const std::string& path) {
    std::optional<std::string> bytes = platform::ReadRegularFile(path, kMaxFileSize);
    if (!bytes) return std::nullopt;
    return Parse(*bytes);
}

std::optional<WineRegistry> WineRegistry::LoadKeys(const std::string& path, const std::vector<std::string>& keys) {
    std::optional<std::string> bytes = platform::ReadRegularFile(path, kMaxFileSize);
    if (!bytes) return std::nullopt;
    return ParseKeys(*bytes, keys);
}

bool WineRegistry::HasKey(std::string_view key) const {
    const std::string wanted = NormalizeRegistryPath(key);
    if (wanted.empty()) return false;
    if (m_Keys.count(wanted)) return true;
    // Parent keys are not written on their own: any key below makes this one exist.
    const std::string prefix = wanted + '\\';
    auto below = m_Keys.lower_bound(prefix);
    return below != m_Keys.end() && below->first.starts_with(prefix);
}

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
        return Utf16ToUtf8(Utf16FromBytes(value->data));
    default:
        return std::nullopt;
    }
}

} // namespace detect
