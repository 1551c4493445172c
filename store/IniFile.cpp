#include "store/IniFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/AtomicFile.h"
#include "platform/FileStream.h"
#include "platform/FileSystem.h"
#include "store/ProgramElement.h"

namespace {

// The largest value a read returns: a 260-byte buffer with its terminator.
constexpr std::size_t kMaxValueBytes = kPathCapacity - 1;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string LowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

bool HoldsLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// A line that opens a section gives its name.
std::optional<std::string_view> SectionHeaderName(std::string_view line) {
    std::string_view rest = TrimBlanks(line);
    if (rest.empty() || rest.front() != '[')
        return std::nullopt;
    rest.remove_prefix(1);
    std::size_t close = rest.find(']');
    if (close != std::string_view::npos)
        rest = rest.substr(0, close);
    return TrimBlanks(rest);
}

struct Entry {
    std::string_view key;
    std::string_view value;
};

// A line "key=value" of a section; comments (';') and lines without '=' are none.
std::optional<Entry> ParseEntry(std::string_view line) {
    std::size_t start = 0;
    while (start < line.size() && IsBlank(line[start]))
        ++start;
    if (start == line.size() || line[start] == ';')
        return std::nullopt;
    std::size_t equals = line.find('=', start);
    if (equals == std::string_view::npos)
        return std::nullopt;
    return Entry{TrimBlanks(line.substr(start, equals - start)), line.substr(equals + 1)};
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The whole file's bytes; nullopt with the reason when it exists but cannot be read. A missing
// file reads as empty.
std::optional<std::string> ReadWhole(const std::string& path, std::string& why) {
    if (!platform::PathExists(path))
        return std::string();
    if (platform::IsDirectory(path)) {
        why = "it is a folder, not a file";
        return std::nullopt;
    }
    errno = 0;
    std::unique_ptr<std::FILE, FileCloser> file(platform::OpenFile(path, "rb"));
    if (!file) {
        why = errno != 0 ? std::strerror(errno) : "it cannot be opened";
        return std::nullopt;
    }
    std::string content;
    char block[65536];
    for (;;) {
        std::size_t got = std::fread(block, 1, sizeof block, file.get());
        content.append(block, got);
        if (got < sizeof block)
            break;
    }
    if (std::ferror(file.get())) {
        why = errno != 0 ? std::strerror(errno) : "a read failed";
        return std::nullopt;
    }
    return content;
}

bool ValidEntry(std::string_view section, std::string_view key, std::string_view value) {
    if (HoldsLineBreak(section) || HoldsLineBreak(key) || HoldsLineBreak(value))
        return false;
    if (section.find(']') != std::string_view::npos || TrimBlanks(section) != section)
        return false;
    return !(key.empty() || key.find('=') != std::string_view::npos || key.front() == '[' || key.front() == ';' ||
             TrimBlanks(key) != key);
}

} // namespace

bool CIniFile::Load(const std::string& path) {
    m_Preamble.clear();
    m_Sections.clear();
    m_SectionIndex.clear();
    m_LoadError.clear();
    m_IsText = true;

    auto read = ReadWhole(path, m_LoadError);
    if (!read)
        return false;
    const std::string& content = *read;
    m_IsText = content.find('\0') == std::string::npos;

    std::vector<std::string>* current = &m_Preamble;
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        std::size_t next = end == std::string::npos ? content.size() : end + 1;
        if (end == std::string::npos)
            end = content.size();
        std::string_view line(content.data() + start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);

        if (auto name = SectionHeaderName(line)) {
            m_Sections.push_back(Section{std::string(*name), {}});
            m_SectionIndex.emplace(LowerAscii(*name), m_Sections.size() - 1);   // the first one wins
            current = &m_Sections.back().lines;
        } else {
            current->emplace_back(line);
        }
        start = next;
    }
    return true;
}

CIniFile::Section* CIniFile::FindSection(std::string_view name) {
    auto found = m_SectionIndex.find(LowerAscii(name));
    return found == m_SectionIndex.end() ? nullptr : &m_Sections[found->second];
}

const CIniFile::Section* CIniFile::FindSection(std::string_view name) const {
    auto found = m_SectionIndex.find(LowerAscii(name));
    return found == m_SectionIndex.end() ? nullptr : &m_Sections[found->second];
}

std::optional<std::string> CIniFile::Get(std::string_view section, std::string_view key) const {
    auto whole = GetWhole(section, key);
    if (whole && whole->size() > kMaxValueBytes)
        return std::string(CutAtCharacterBoundary(*whole, kMaxValueBytes));
    return whole;
}

std::optional<std::string> CIniFile::GetWhole(std::string_view section, std::string_view key) const {
    const Section* found = FindSection(section);
    if (found == nullptr)
        return std::nullopt;
    for (const std::string& line : found->lines) {
        auto entry = ParseEntry(line);
        if (entry && CompareIgnoreAsciiCase(entry->key, key) == 0)
            return std::string(entry->value);
    }
    return std::nullopt;
}

bool CIniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
    if (!ValidEntry(section, key, value))
        return false;

    Section* target = FindSection(section);
    if (target == nullptr) {
        m_Sections.push_back(Section{std::string(section), {}});
        m_SectionIndex.emplace(LowerAscii(section), m_Sections.size() - 1);
        target = &m_Sections.back();
    }

    std::string newLine;
    newLine.reserve(key.size() + 1 + value.size());
    newLine.append(key).append("=").append(value);

    for (std::string& line : target->lines) {
        auto entry = ParseEntry(line);
        if (entry && CompareIgnoreAsciiCase(entry->key, key) == 0) {
            line = std::move(newLine);
            return true;
        }
    }
    // A new key goes behind the section's last non-blank line, ahead of any blank lines that
    // separate it from the next section.
    std::size_t insertAt = target->lines.size();
    while (insertAt > 0 && TrimBlanks(target->lines[insertAt - 1]).empty())
        --insertAt;
    target->lines.insert(target->lines.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(newLine));
    return true;
}

std::string CIniFile::Serialize() const {
    std::size_t total = 0;
    for (const auto& line : m_Preamble)
        total += line.size() + 2;
    for (const auto& section : m_Sections) {
        total += section.name.size() + 4;
        for (const auto& line : section.lines)
            total += line.size() + 2;
    }

    std::string out;
    out.reserve(total);
    for (const auto& line : m_Preamble)
        out.append(line).append("\r\n");
    for (const auto& section : m_Sections) {
        out.append("[").append(section.name).append("]\r\n");
        for (const auto& line : section.lines)
            out.append(line).append("\r\n");
    }
    return out;
}

bool CIniFile::SaveAtomically(const std::string& path) const {
    return platform::WriteFileAtomically(path, Serialize()) == platform::AtomicWriteResult::Written;
}

std::string GetProfileString(std::string_view section, std::string_view key, std::string_view defaultText,
                             const std::string& path) {
    CIniFile file;
    if (file.Load(path)) {
        if (auto value = file.Get(section, key))
            return *value;
    }
    return std::string(CutAtCharacterBoundary(defaultText, kMaxValueBytes));
}

std::optional<std::string> WithProfileString(std::string content, std::string_view section, std::string_view key,
                                             std::string_view value) {
    if (!ValidEntry(section, key, value))
        return std::nullopt;
    // The file's own line end for what is added.
    const std::size_t firstEnd = content.find('\n');
    const std::string lineEnd = firstEnd == std::string::npos || (firstEnd > 0 && content[firstEnd - 1] == '\r')
                                    ? "\r\n"
                                    : "\n";
    const std::string newLine = std::string(key) + "=" + std::string(value);

    // Walk the lines as Load does: the first section of that name, the first line of the key.
    bool inSection = false, sectionSeen = false;
    std::size_t insertAt = std::string::npos;   // behind the section's last non-blank line
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        const std::size_t next = end == std::string::npos ? content.size() : end + 1;
        if (end == std::string::npos)
            end = content.size();
        std::size_t textEnd = end;
        if (textEnd > start && content[textEnd - 1] == '\r')
            --textEnd;
        const std::string_view line(content.data() + start, textEnd - start);
        if (auto name = SectionHeaderName(line)) {
            if (inSection)
                break;
            if (!sectionSeen && CompareIgnoreAsciiCase(*name, section) == 0) {
                inSection = sectionSeen = true;
                insertAt = next;
            }
        } else if (inSection) {
            auto entry = ParseEntry(line);
            if (entry && CompareIgnoreAsciiCase(entry->key, key) == 0) {
                content.replace(start, textEnd - start, newLine);
                return content;
            }
            if (!TrimBlanks(line).empty())
                insertAt = next;
        }
        start = next;
    }
    auto endLastLine = [&](std::size_t at) {
        // A last line without its line end gets one before anything follows it.
        if (at == content.size() && !content.empty() && content.back() != '\n') {
            content += lineEnd;
            return content.size();
        }
        return at;
    };
    if (sectionSeen) {
        const std::size_t at = endLastLine(insertAt);
        content.insert(at, newLine + lineEnd);
        return content;
    }
    endLastLine(content.size());
    content += "[" + std::string(section) + "]" + lineEnd + newLine + lineEnd;
    return content;
}

bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value,
                        const std::string& path) {
    std::string why;
    // A file that exists but cannot be read is not replaced by one holding only this entry.
    auto content = ReadWhole(path, why);
    if (!content)
        return false;
    auto changed = WithProfileString(std::move(*content), section, key, value);
    if (!changed)
        return false;
    return platform::WriteFileAtomically(path, *changed) == platform::AtomicWriteResult::Written;
}
