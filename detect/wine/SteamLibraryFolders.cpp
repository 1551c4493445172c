/*
 * Turns Steam's KeyValues text into a tree and picks the library paths out of it. VdfReader::Next
 * cuts the text into tokens, ReadPairs builds nodes from them and calls itself for each block, and
 * ParseSteamLibraryFolders walks the finished tree. A fault at any level travels up as false, so a
 * file cut off halfway gives no libraries rather than some of them.
 */
#include "detect/wine/SteamLibraryFolders.h"

#include <algorithm>

namespace detect {
namespace {

// Plain comparisons accept any byte; std::isspace is undefined for a negative char.
bool IsAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

bool IsAllDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Steam's KeyValues text: "key" "value" pairs and "key" { ... } blocks, // comments.

struct VdfNode {
    std::string key;
    std::string value;
    std::vector<VdfNode> children;
    bool isBlock = false;
};

class VdfReader {
public:
    // Keeps a view, so the text must outlive the reader. The position only moves forward, which
    // makes a reader good for one ReadAll.
    explicit VdfReader(std::string_view text) : m_Text(text) {}

    // The top-level pairs; empty when the text is malformed anywhere.
    std::vector<VdfNode> ReadAll() {
        std::vector<VdfNode> nodes;
        if (!ReadPairs(nodes, 0, false)) return {};
        return nodes;
    }

private:
    enum class Token { String, Open, Close, End, Bad };
    // The top level is depth 0, so 32 nested blocks are read and a 33rd fails the whole text; this
    // bounds the recursion of ReadPairs.
    static constexpr int kMaxDepth = 32;

    Token Next(std::string& text) {
        for (;;) {
            while (m_Pos < m_Text.size() && IsAsciiSpace(m_Text[m_Pos])) ++m_Pos;
            // m_Pos never passes the end of the text, which substr requires. After a comment the
            // loop starts again, since more blanks or comments may follow.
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
                    // An escaped quote or backslash stands for itself, so it neither ends the
                    // string nor stays doubled.
                    ch = e == 'n' ? '\n' : e == 't' ? '\t' : e;
                }
                text += ch;
            }
            if (m_Pos >= m_Text.size()) return Token::Bad;
            ++m_Pos;
            return Token::String;
        }
        // A bare word runs to the next blank, brace or quote. Its first character is none of
        // these, so each call moves on by at least one.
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
            // The end is right only at the top level and a closing brace only inside a block;
            // either one in the other place is malformed.
            if (token == Token::End) return !inBlock;
            if (token == Token::Close) return inBlock;
            if (token != Token::String) return false;
            VdfNode node;
            node.key = text;
            token = Next(text);
            if (token == Token::String) {
                node.value = text;
            } else if (token == Token::Open) {
                node.isBlock = true;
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

} // namespace

std::vector<std::string> ParseSteamLibraryFolders(std::string_view vdf) {
    std::vector<std::string> libraries;
    // The nodes own their strings, so they stay valid after the temporary reader is gone.
    for (const VdfNode& top : VdfReader(vdf).ReadAll()) {
        if (!top.isBlock || !EqualsIgnoringCase(top.key, "libraryfolders")) continue;
        for (const VdfNode& entry : top.children) {
            // Only numbered entries name libraries. The newer format has a block here, such as "0"
            // { "path" "/games" }.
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

} // namespace detect
