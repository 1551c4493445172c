/*
 * Finds Wine prefixes by looking where Wine and several game launchers keep them. Each launcher
 * has a function that lists its folders or reads its settings through small tolerant parsers, and
 * hands candidates to one shared collector. The collector drops whatever is not a prefix or was
 * already seen under another path, so the order of the calls decides the order of the result.
 * Missing folders and unreadable or malformed settings add nothing and stop nothing.
 */
#include "platform/WinePrefixSearch.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

#include "platform/Utf8.h"
#include "platform/WinePrefix.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

// Launcher settings files are small; anything larger is not one.
constexpr std::uintmax_t kMaxSettingsFileSize = 16u << 20;

// Gives the bytes of a regular file within the size limit, or nothing; following a link to such a
// file is fine.
std::optional<std::string> ReadSmallFile(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    const std::uintmax_t size = fs::file_size(file, ec);
    // Checked before the buffer is allocated, so the limit also bounds the memory used.
    if (ec || size > kMaxSettingsFileSize) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    // The file may have shrunk since its size was taken; without this the tail would be NULs.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

bool IsAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Folds ASCII letters only, independent of the locale. Texts of different length are never equal,
// since both ends are given to std::equal.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// --- Steam's KeyValues text (libraryfolders.vdf) ---

struct VdfNode {
    std::string key;
    std::string value;
    std::vector<VdfNode> children;
    // Tells an empty block from a pair with an empty value, which otherwise look the same.
    bool isBlock = false;
};

// A recursive reader for nested key/value text. It keeps only a view, so the text must outlive it,
// and the position only moves forward, so one reader serves for one pass.
class VdfReader {
public:
    explicit VdfReader(std::string_view text) : m_Text(text) {}

    // The top-level pairs; empty when the text is malformed anywhere.
    std::vector<VdfNode> ReadAll() {
        std::vector<VdfNode> nodes;
        // Pairs read before an error are dropped as well: a damaged file counts as having none.
        if (!ReadPairs(nodes, 0, false)) return {};
        return nodes;
    }

private:
    enum class Token { String, Open, Close, End, Bad };
    // Bounds the recursion: the top level is depth 0, so 32 nested blocks are read and a 33rd
    // fails the whole text.
    static constexpr int kMaxDepth = 32;

    // Skips blanks and comments, then takes one token. `text` is set only for strings; braces
    // leave the earlier content in place.
    Token Next(std::string& text) {
        for (;;) {
            while (m_Pos < m_Text.size() && IsAsciiSpace(m_Text[m_Pos])) ++m_Pos;
            // Looked for only where a token would start, so "//" inside a quoted string or in the
            // middle of a bare word stays part of it.
            if (m_Text.substr(m_Pos).starts_with("//")) {
                const std::size_t end = m_Text.find('\n', m_Pos);
                m_Pos = end == std::string_view::npos ? m_Text.size() : end + 1;
                continue;
            }
            break;
        }
        if (m_Pos >= m_Text.size()) return Token::End;
        const char c = m_Text[m_Pos];
        if (c == '{') { ++m_Pos; return Token::Open; }
        if (c == '}') { ++m_Pos; return Token::Close; }
        text.clear();
        if (c == '"') {
            ++m_Pos;
            while (m_Pos < m_Text.size() && m_Text[m_Pos] != '"') {
                char ch = m_Text[m_Pos++];
                if (ch == '\\' && m_Pos < m_Text.size()) {
                    const char e = m_Text[m_Pos++];
                    ch = e == 'n' ? '\n' : e == 't' ? '\t' : e;
                }
                text += ch;
            }
            // The text ended before the closing quote.
            if (m_Pos >= m_Text.size()) return Token::Bad;
            ++m_Pos;
            return Token::String;
        }
        // A bare word. Blanks, braces and quotes were dealt with above, so at least one character
        // is taken and the reader always advances.
        while (m_Pos < m_Text.size() && !IsAsciiSpace(m_Text[m_Pos]) && m_Text[m_Pos] != '{' &&
               m_Text[m_Pos] != '}' && m_Text[m_Pos] != '"')
            text += m_Text[m_Pos++];
        return Token::String;
    }

    // Reads key/value pairs up to the closing brace (or the end, at the top).
    bool ReadPairs(std::vector<VdfNode>& nodes, int depth, bool inBlock) {
        if (depth > kMaxDepth) return false;
        std::string text;
        for (;;) {
            Token token = Next(text);
            // The end is right only at the top level and a closing brace only inside a block, so
            // unbalanced braces fail either way.
            if (token == Token::End) return !inBlock;
            if (token == Token::Close) return inBlock;
            if (token != Token::String) return false;
            VdfNode node;
            // Copied now, because the next token overwrites `text`.
            node.key = text;
            token = Next(text);
            if (token == Token::String) {
                node.value = text;
            } else if (token == Token::Open) {
                node.isBlock = true;
                // For "a" { "b" "c" } the inner call reads the pair b = c into the children of a,
                // consumes the brace and returns true.
                if (!ReadPairs(node.children, depth + 1, true)) return false;
            } else {
                return false;
            }
            nodes.push_back(std::move(node));
        }
    }

    std::string_view m_Text;
    std::size_t m_Pos = 0;
};

// --- Small helpers for the launchers' settings ---

std::string Trim(std::string_view text) {
    std::size_t start = 0, end = text.size();
    while (start < end && IsAsciiSpace(text[start])) ++start;
    while (end > start && IsAsciiSpace(text[end - 1])) --end;
    return std::string(text.substr(start, end - start));
}

// Reads a one-line YAML value: single-quoted, double-quoted or plain. Nothing comes back for an
// empty or null value or an unclosed quote. Quoted "null" stays text, since the null test is
// reached by plain values only.
std::optional<std::string> YamlScalar(std::string_view raw) {
    std::string text = Trim(raw);
    if (text.empty()) return std::nullopt;
    if (text.front() == '\'') {
        std::string out;
        for (std::size_t i = 1; i < text.size(); ++i) {
            if (text[i] == '\'') {
                // Inside single quotes a doubled quote is a literal one: 'it''s' gives it's.
                if (i + 1 < text.size() && text[i + 1] == '\'') { out += '\''; ++i; continue; }
                // Whatever follows the closing quote, such as a comment, is ignored.
                return out;
            }
            out += text[i];
        }
        return std::nullopt;
    }
    if (text.front() == '"') {
        std::string out;
        for (std::size_t i = 1; i < text.size(); ++i) {
            if (text[i] == '"') return out;
            if (text[i] == '\\' && i + 1 < text.size()) {
                const char e = text[++i];
                out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
                continue;
            }
            out += text[i];
        }
        return std::nullopt;
    }
    // A plain scalar ends at a comment.
    if (const std::size_t comment = text.find(" #"); comment != std::string::npos) text = Trim(text.substr(0, comment));
    if (text == "~" || text == "null") return std::nullopt;
    return text;
}

// Counts spaces only, so a line indented with a tab has indentation 0.
std::size_t Indentation(std::string_view line) {
    std::size_t n = 0;
    while (n < line.size() && line[n] == ' ') ++n;
    return n;
}

// The four hex digits of a JSON \u escape, or nothing.
std::optional<unsigned> JsonHex4(std::string_view text, std::size_t pos) {
    if (pos + 4 > text.size()) return std::nullopt;
    unsigned value = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        const char c = text[pos + k];
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0) return std::nullopt;
        // Each digit shifts the earlier ones by four bits: "00e9" goes 0, 0, 14, 14 * 16 + 9 =
        // 233.
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return value;
}

// A JSON string starting at the opening quote at `pos`; `pos` ends behind the closing quote.
std::optional<std::string> JsonString(std::string_view text, std::size_t& pos) {
    // `pos` is changed only on success, so after a failure the caller still has its old place.
    if (pos >= text.size() || text[pos] != '"') return std::nullopt;
    std::string out;
    std::size_t i = pos + 1;
    while (i < text.size()) {
        const char c = text[i++];
        if (c == '"') { pos = i; return out; }
        if (c != '\\') { out += c; continue; }
        if (i >= text.size()) return std::nullopt;
        const char e = text[i++];
        switch (e) {
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
            std::optional<unsigned> unit = JsonHex4(text, i);
            if (!unit) return std::nullopt;
            i += 4;
            char32_t cp = *unit;
            // Characters past U+FFFF come as two escapes, a high and a low surrogate.
            if (cp >= 0xD800 && cp <= 0xDBFF && text.substr(i, 2) == "\\u") {
                if (std::optional<unsigned> low = JsonHex4(text, i + 2); low && *low >= 0xDC00 && *low <= 0xDFFF) {
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
                    // Skips the second escape, six characters long. If it was no low surrogate, it
                    // is left in place and read on its own in the next round.
                    i += 6;
                }
            }
            // A surrogate still here has no partner and cannot be written as UTF-8.
            if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
            AppendUtf8(out, cp);
            break;
        }
        default: out += e; break;     // \" \\ \/
        }
    }
    // The text ran out before the closing quote.
    return std::nullopt;
}

// The search itself: candidates are collected in order and kept when they are prefixes.
class PrefixCollector {
public:
    void Add(const fs::path& folder) {
        // The empty path is refused first; other candidates need not exist, as IsWinePrefix sorts
        // them out.
        if (folder.empty() || !IsWinePrefix(folder.string())) return;
        std::error_code ec;
        // Resolves links, so a prefix reached through two paths has one identity. If that fails,
        // the path tidied as text has to do.
        fs::path identity = fs::weakly_canonical(folder, ec);
        if (ec) identity = folder.lexically_normal();
        // The identity serves only for comparing. The result keeps the path as it was first given,
        // with links unresolved.
        if (m_Seen.insert(identity.string()).second) m_Prefixes.push_back(folder.lexically_normal().string());
    }
    // A launcher's prefix, or the Proton prefix kept in its pfx folder.
    void AddWithProtonFolder(const fs::path& folder) {
        // The inner folder wins when it is a prefix; the outer one is then not tried.
        if (IsWinePrefix((folder / "pfx").string())) Add(folder / "pfx");
        else Add(folder);
    }
    // Moves the list out, so it is to be called once, after the last Add.
    std::vector<std::string> Take() { return std::move(m_Prefixes); }

private:
    std::set<std::string> m_Seen;
    std::vector<std::string> m_Prefixes;
};

// Directory iteration has no defined order; sorting makes the result the same from run to run. A
// folder that cannot be opened gives an empty list, and an error midway keeps the entries read so
// far.
std::vector<fs::path> SortedEntries(const fs::path& folder) {
    std::vector<fs::path> entries;
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    std::sort(entries.begin(), entries.end());
    return entries;
}

// `extension` includes the dot and is compared with case, so ".yml" does not match "a.YML".
std::vector<fs::path> FilesWithExtension(const fs::path& folder, std::string_view extension) {
    std::vector<fs::path> files;
    for (const fs::path& entry : SortedEntries(folder))
        if (entry.extension() == extension) files.push_back(entry);
    return files;
}

fs::path ExpandHome(const std::string& path, const std::string& home) {
    if (path == "~") return home;
    // The slash is dropped with the tilde, because appending a path that starts with one would
    // replace the home folder. "~ann/x" is not expanded.
    if (path.starts_with("~/")) return fs::path(home) / path.substr(2);
    return path;
}

bool IsAllDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Works in two steps: first gathers the library folders from the usual install places and the
// listings found there, then offers the pfx folder of every game in each library.
void AddSteamPrefixes(const PrefixSearchInputs& in, PrefixCollector& out) {
    const fs::path home = in.home;
    const std::vector<fs::path> roots = {
        home / ".steam/steam",
        home / ".local/share/Steam",
        fs::path(in.dataHome) / "Steam",
        home / ".var/app/com.valvesoftware.Steam/.local/share/Steam",
        home / ".var/app/com.valvesoftware.Steam/.steam/steam",
    };
    std::vector<fs::path> libraries;
    std::set<std::string> seen;
    // Several of the roots are often links to one another, so libraries are compared by resolved
    // path and each is searched once.
    auto addLibrary = [&](const fs::path& library) {
        std::error_code ec;
        if (!fs::is_directory(library, ec)) return;
        // Resolved only for folders that exist; the plain path is the one kept for the search.
        fs::path identity = fs::weakly_canonical(library, ec);
        if (ec) identity = library.lexically_normal();
        if (seen.insert(identity.string()).second) libraries.push_back(library);
    };
    for (const fs::path& root : roots) {
        addLibrary(root);
        // Both listings are read when present; libraries named in each are merged by addLibrary.
        for (const char* listing : {"steamapps/libraryfolders.vdf", "config/libraryfolders.vdf"}) {
            if (std::optional<std::string> vdf = ReadSmallFile(root / listing))
                for (const std::string& library : ParseSteamLibraryFolders(*vdf))
                    if (!library.empty() && library.front() == '/') addLibrary(library);
        }
    }
    for (const fs::path& library : libraries) {
        std::vector<fs::path> games = SortedEntries(library / "steamapps/compatdata");
        // Numeric app ids in numeric order; anything else after them.
        std::stable_sort(games.begin(), games.end(), [](const fs::path& a, const fs::path& b) {
            const std::string x = a.filename().string(), y = b.filename().string();
            const bool dx = IsAllDigits(x), dy = IsAllDigits(y);
            // Exactly one of the names is numeric, and that one goes first.
            if (dx != dy) return dx;
            // Without leading zeros the shorter number is the smaller, so "90" precedes "100"
            // although it sorts after it as text. Comparing lengths also avoids converting ids
            // that might overflow.
            if (dx && x.size() != y.size()) return x.size() < y.size();
            return x < y;
        });
        for (const fs::path& game : games) out.Add(game / "pfx");
    }
}

void AddLutrisPrefixes(const PrefixSearchInputs& in, PrefixCollector& out) {
    // Game settings may lie under the config or the data folder, so both are read.
    for (const fs::path& folder : {fs::path(in.configHome) / "lutris/games", fs::path(in.dataHome) / "lutris/games"}) {
        for (const fs::path& file : FilesWithExtension(folder, ".yml"))
            if (std::optional<std::string> yaml = ReadSmallFile(file))
                if (std::optional<std::string> prefix = ParseLutrisPrefix(*yaml))
                    out.Add(ExpandHome(*prefix, in.home));
    }
    // Games installed in Lutris' default folder keep their prefix there.
    for (const fs::path& game : SortedEntries(fs::path(in.home) / "Games")) out.Add(game);
}

// Takes the prefixes named in the per-game settings, then those in the default prefix folder,
// which also finds ones no settings file mentions.
void AddHeroicPrefixes(const PrefixSearchInputs& in, PrefixCollector& out) {
    const fs::path home = in.home;
    for (const fs::path& folder : {fs::path(in.configHome) / "heroic/GamesConfig",
                                   home / ".var/app/com.heroicgameslauncher.hgl/config/heroic/GamesConfig"}) {
        for (const fs::path& file : FilesWithExtension(folder, ".json"))
            if (std::optional<std::string> json = ReadSmallFile(file))
                for (const std::string& prefix : ParseHeroicWinePrefixes(*json))
                    out.AddWithProtonFolder(ExpandHome(prefix, in.home));
    }
    for (const fs::path& prefix : SortedEntries(home / "Games/Heroic/Prefixes")) {
        // Tried at both levels, since a folder here may be a prefix itself or only hold some.
        // Those that are neither are dropped by the collector.
        out.AddWithProtonFolder(prefix);
        // Newer Heroic keeps one folder per runner: Prefixes/default/<game>.
        for (const fs::path& inner : SortedEntries(prefix)) out.AddWithProtonFolder(inner);
    }
}

// Each bottle folder is itself offered as a prefix, so no settings need to be read.
void AddBottlesPrefixes(const PrefixSearchInputs& in, PrefixCollector& out) {
    for (const fs::path& folder : {fs::path(in.dataHome) / "bottles/bottles",
                                   fs::path(in.home) / ".var/app/com.usebottles.bottles/data/bottles/bottles"}) {
        for (const fs::path& bottle : SortedEntries(folder)) out.Add(bottle);
    }
}

} // namespace

// Lists the library paths in file order, unfiltered: the caller drops empty and relative ones.
// Both the flat form and the form with a block per library are understood, even mixed in one file.
std::vector<std::string> ParseSteamLibraryFolders(std::string_view vdf) {
    std::vector<std::string> libraries;
    for (const VdfNode& top : VdfReader(vdf).ReadAll()) {
        if (!top.isBlock || !EqualsIgnoringCase(top.key, "libraryfolders")) continue;
        for (const VdfNode& entry : top.children) {
            // Libraries are numbered; entries with other keys are settings of another kind and are
            // skipped.
            if (!IsAllDigits(entry.key)) continue;
            if (!entry.isBlock) {
                libraries.push_back(entry.value);     // the older format: "1" "/path"
                continue;
            }
            for (const VdfNode& field : entry.children)
                if (!field.isBlock && EqualsIgnoringCase(field.key, "path")) libraries.push_back(field.value);
        }
    }
    return libraries;
}

// Scans line by line for `prefix` directly under the top-level `game`, without parsing YAML in
// full. For "game:" followed by "  prefix: /x" it gives /x.
std::optional<std::string> ParseLutrisPrefix(std::string_view yaml) {
    bool inGame = false;
    std::size_t childIndent = 0;
    std::size_t start = 0;
    while (start < yaml.size()) {
        std::size_t end = yaml.find('\n', start);
        if (end == std::string_view::npos) end = yaml.size();
        std::string_view line = yaml.substr(start, end - start);
        // May step past the end after the last line, which ends the loop.
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string content = Trim(line);
        // Blank and comment lines are skipped before indentation is looked at, so a comment at the
        // margin does not end the section.
        if (content.empty() || content.front() == '#') continue;
        const std::size_t indent = Indentation(line);
        // Any other line at the margin starts a new section, which closes `game` unless it opens
        // it.
        if (indent == 0) {
            inGame = content == "game:" || content.starts_with("game: #");
            childIndent = 0;
            continue;
        }
        if (!inGame) continue;
        // The first indented line fixes the level of the direct children. With 2 here, a `prefix:`
        // indented by 4 belongs to something nested and is passed over.
        if (childIndent == 0) childIndent = indent;
        if (indent != childIndent) continue;
        std::string_view rest = std::string_view(line).substr(indent);
        // The first match decides, even if its value is empty or null; later lines are not tried.
        if (rest.starts_with("prefix:")) return YamlScalar(rest.substr(7));
    }
    return std::nullopt;
}

// Searches for the quoted key anywhere in the text instead of parsing the JSON, so the nesting
// around it does not matter and damage elsewhere in the file does no harm.
std::vector<std::string> ParseHeroicWinePrefixes(std::string_view json) {
    std::vector<std::string> prefixes;
    constexpr std::string_view kKey = "\"winePrefix\"";
    std::size_t pos = 0;
    while ((pos = json.find(kKey, pos)) != std::string_view::npos) {
        pos += kKey.size();
        std::size_t p = pos;
        while (p < json.size() && IsAsciiSpace(json[p])) ++p;
        // Without a colon the text was a value or list item, not a key; the search goes on behind
        // it.
        if (p >= json.size() || json[p] != ':') continue;
        ++p;
        while (p < json.size() && IsAsciiSpace(json[p])) ++p;
        // A value that is no string, such as null, gives nothing. `pos` then still stands right
        // behind the key, so the search moves on.
        if (std::optional<std::string> value = JsonString(json, p); value && !value->empty()) {
            prefixes.push_back(*value);
            // Continues behind the value, so its content is not searched for the key.
            pos = p;
        }
    }
    return prefixes;
}

// Earlier places win when two lead to the same prefix, so an explicitly set one comes first and
// the default .wine next.
std::vector<std::string> FindWinePrefixes(const PrefixSearchInputs& inputs) {
    PrefixCollector collector;
    if (!inputs.winePrefix.empty()) collector.Add(inputs.winePrefix);
    // Without a home the places below would turn into paths relative to the working directory, or
    // at the root.
    if (!inputs.home.empty()) {
        collector.Add(fs::path(inputs.home) / ".wine");
        AddSteamPrefixes(inputs, collector);
        AddLutrisPrefixes(inputs, collector);
        AddHeroicPrefixes(inputs, collector);
        AddBottlesPrefixes(inputs, collector);
    }
    return collector.Take();
}

} // namespace platform
