/*
 * Turns section/key/value text into an index of offsets and writes changes back, by two routes. In
 * CIniFile, Load fills m_Text, m_Lines, m_Sections and the hash table m_SectionSlots; Find goes
 * from the table to a section's run of lines, while Set appends new text to m_Text and points the
 * index at it. Serialize then rebuilds the bytes from that index, not from m_Text as it lies.
 * WithProfileString instead patches the raw bytes, finding the place with the same line parsers.
 * Both routes refuse entries through ValidEntry and save through WriteFileAtomically.
 */
#include "store/IniFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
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

// Bytes outside A-Z, those of UTF-8 sequences included, pass unchanged, so the result does not
// depend on the locale.
unsigned char FoldAscii(char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b >= 'A' && b <= 'Z') ? static_cast<unsigned char>(b - 'A' + 'a') : b;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    if (a == b)
        return true;   // the usual case: written as it is asked for
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    }
    return true;
}

// FNV-1a over the name folded to lower case: names equal without regard to ASCII case hash alike.
std::size_t FoldedHash(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (char c : text) {
        hash ^= FoldAscii(c);
        hash *= 1099511628211ull;
    }
    // SectionSlot takes the low bits as the table position; the shift lets the high bits influence
    // them too.
    return static_cast<std::size_t>(hash ^ (hash >> 29));
}

bool HoldsLineBreak(std::string_view text) {
    // Two scans of the bytes: find_first_of would test each byte against the set one at a time,
    // and a save checks every value of every configuration.
    return !text.empty() && (std::memchr(text.data(), '\n', text.size()) != nullptr ||
                             std::memchr(text.data(), '\r', text.size()) != nullptr);
}

// A line that opens a section gives its name.
std::optional<std::string_view> SectionHeaderName(std::string_view line) {
    // The result is a view into the line, even for an empty name, because Load turns its data
    // pointer into an offset. "[ Main ] x" gives "Main", "[Main" without a bracket does too, and
    // "[]" gives an empty name, which still opens a section.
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
    // Only the key is trimmed: " Path = a=b" gives key "Path" and value " a=b", split at the first
    // '='. A line "=x" is an entry with an empty key. Both views point into the line, which
    // MakeLine relies on.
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

// Closes the file on ReadWhole's early returns as well; unique_ptr does not call it for a null
// pointer.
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
    // Cleared so that an error left by an earlier call is not reported as the reason here.
    errno = 0;
    std::unique_ptr<std::FILE, FileCloser> file(platform::OpenFile(path, "rb"));
    if (!file) {
        why = errno != 0 ? std::strerror(errno) : "it cannot be opened";
        return std::nullopt;
    }
    std::string content;
    // Sized once where the size can be told, so a large file is not copied as it grows.
    if (std::fseek(file.get(), 0, SEEK_END) == 0) {
        const long size = std::ftell(file.get());
        if (size > 0)
            content.reserve(static_cast<std::size_t>(size));
        // Back to the start, or the loop below would read nothing after the seek to the end. The
        // size was only a hint for the reservation; the loop reads until the data ends.
        std::rewind(file.get());
    }
    char block[65536];
    for (;;) {
        // A short block means end of file or an error; ferror tells them apart after the loop.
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

// Refuses what the parsers would read back differently: a ']' ends a section name early, an '='
// ends a key early, a leading '[' makes the line a header, a leading ';' a comment, and outer
// blanks are trimmed away. An empty section name passes, since "[]" reads back as one; blanks in
// the value pass because they are kept.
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
    // All state is reset before reading, so a failed load leaves an empty document rather than the
    // previous one.
    m_Text.clear();
    m_Lines.clear();
    m_PreambleLines = 0;
    m_Sections.clear();
    m_SectionSlots.clear();
    m_NamedSections = 0;
    m_LoadError.clear();
    m_IsText = true;

    auto read = ReadWhole(path, m_LoadError);
    if (!read)
        return false;
    m_Text = std::move(*read);
    m_IsText = m_Text.find('\0') == std::string::npos;

    // m_Text stays unchanged during the loop, so this pointer and the views made from it hold
    // until the end.
    const char* const text = m_Text.data();
    const std::size_t size = m_Text.size();
    // Room for most files' lines at once, without a pass to count them: a line of a
    // configuration file is rarely shorter than this.
    m_Lines.reserve(size / 24 + 1);
    std::size_t start = 0;
    while (start < size) {
        const auto* lineFeed = static_cast<const char*>(std::memchr(text + start, '\n', size - start));
        const std::size_t end = lineFeed != nullptr ? static_cast<std::size_t>(lineFeed - text) : size;
        const std::size_t next = lineFeed != nullptr ? end + 1 : size;
        std::size_t textEnd = end;
        // Drops one CR before the line end, so CR LF and LF files give the same lines.
        if (textEnd > start && text[textEnd - 1] == '\r')
            --textEnd;
        const std::string_view line(text + start, textEnd - start);

        // Headers are kept in m_Sections and not in m_Lines. Other lines are appended in file
        // order, so each section's lines form one unbroken run that starts at its firstLine.
        if (auto name = SectionHeaderName(line)) {
            AddSection(static_cast<std::size_t>(name->data() - text), name->size());
        } else {
            m_Lines.push_back(MakeLine(start, textEnd - start));
            if (m_Sections.empty())
                ++m_PreambleLines;
            else
                ++m_Sections.back().lineCount;
        }
        start = next;
    }
    return true;
}

// Stores offsets rather than views because a later append in Set can move m_Text's memory. For
// "key=value" at offset 10: keyBegin 10, keyLength 3, valueBegin 14. Any other line keeps kNoEntry
// as its valueBegin, which FindLine skips.
CIniFile::Line CIniFile::MakeLine(std::size_t begin, std::size_t length) const {
    Line line{begin, length, 0, 0, kNoEntry};
    if (auto entry = ParseEntry(TextAt(begin, length))) {
        line.keyBegin = static_cast<std::size_t>(entry->key.data() - m_Text.data());
        line.keyLength = entry->key.size();
        line.valueBegin = static_cast<std::size_t>(entry->value.data() - m_Text.data());
    }
    return line;
}

void CIniFile::AddSection(std::size_t nameBegin, std::size_t nameLength) {
    // A section with a repeated name is recorded too, so Serialize still writes it, though lookups
    // by name do not reach it.
    m_Sections.push_back(Section{nameBegin, nameLength, m_Lines.size(), 0});
    // Grows before the probe, since SectionSlot needs a table with a free slot. 64 slots take 32
    // names; with 32 in use, 2 * 33 = 66 exceeds 64 and the table doubles to 128.
    if (2 * (m_NamedSections + 1) > m_SectionSlots.size())
        RehashSections(std::max<std::size_t>(64, 2 * m_SectionSlots.size()));
    // The first section of a name is the one that counts.
    const std::string_view name = TextAt(nameBegin, nameLength);
    const std::size_t hash = FoldedHash(name);
    SectionSlotEntry& slot = m_SectionSlots[SectionSlot(name, hash)];
    if (slot.section == kNoEntry) {
        slot = SectionSlotEntry{hash, m_Sections.size() - 1};
        ++m_NamedSections;
    }
}

std::size_t CIniFile::SectionSlot(std::string_view name, std::size_t hash) const {
    // With a power-of-two size the mask replaces a modulo. Probing moves on by one slot and wraps
    // around; a free slot ends it, so the table must not fill up. Comparing the stored hash first
    // avoids most name comparisons.
    const std::size_t mask = m_SectionSlots.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const SectionSlotEntry& entry = m_SectionSlots[slot];
        if (entry.section == kNoEntry ||
            (entry.hash == hash && EqualIgnoringAsciiCase(NameOf(m_Sections[entry.section]), name)))
            return slot;
    }
}

void CIniFile::RehashSections(std::size_t slots) {
    std::vector<SectionSlotEntry> old(slots, SectionSlotEntry{0, kNoEntry});
    // After the swap m_SectionSlots is the new empty table and old holds the former entries, whose
    // stored hashes save hashing the names again.
    old.swap(m_SectionSlots);
    const std::size_t mask = slots - 1;
    // The names in the table differ from each other: each goes to the first free slot.
    for (const SectionSlotEntry& entry : old) {
        if (entry.section == kNoEntry)
            continue;
        std::size_t slot = entry.hash & mask;
        while (m_SectionSlots[slot].section != kNoEntry)
            slot = (slot + 1) & mask;
        m_SectionSlots[slot] = entry;
    }
}

std::size_t CIniFile::FindSection(std::string_view name) const {
    // Before the first section there is no table, and the mask in SectionSlot would be computed
    // from size 0.
    if (m_SectionSlots.empty())
        return kNoEntry;
    return m_SectionSlots[SectionSlot(name, FoldedHash(name))].section;
}

std::size_t CIniFile::FindLine(const Section& section, std::string_view key) const {
    for (std::size_t i = section.firstLine; i < section.firstLine + section.lineCount; ++i) {
        const Line& line = m_Lines[i];
        if (line.valueBegin != kNoEntry && EqualIgnoringAsciiCase(TextAt(line.keyBegin, line.keyLength), key))
            return i;
    }
    return kNoEntry;
}

std::optional<CIniFile::SectionRef> CIniFile::FindSectionRef(std::string_view section) const {
    const std::size_t index = FindSection(section);
    if (index == kNoEntry)
        return std::nullopt;
    return SectionRef{index};
}

std::optional<std::string_view> CIniFile::Find(std::string_view section, std::string_view key) const {
    if (auto found = FindSectionRef(section))
        return Find(*found, key);
    return std::nullopt;
}

std::optional<std::string_view> CIniFile::Find(SectionRef section, std::string_view key) const {
    const std::size_t found = FindLine(m_Sections[section.index], key);
    if (found == kNoEntry)
        return std::nullopt;
    const Line& line = m_Lines[found];
    // The value runs from behind '=' to the line's end: for "key=value" at offset 10, 10 + 9 - 14
    // = 5 bytes.
    return TextAt(line.valueBegin, line.begin + line.length - line.valueBegin);
}

std::optional<std::string> CIniFile::Get(std::string_view section, std::string_view key) const {
    auto whole = Find(section, key);
    if (!whole)
        return std::nullopt;
    // Can be shorter than 259 bytes: a three-byte UTF-8 character starting at byte 258 would be
    // split, so the cut moves back to 258.
    return std::string(CutAtCharacterBoundary(*whole, kMaxValueBytes));
}

std::optional<std::string> CIniFile::GetWhole(std::string_view section, std::string_view key) const {
    auto whole = Find(section, key);
    if (!whole)
        return std::nullopt;
    return std::string(*whole);
}

bool CIniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
    // Checked before anything is touched, so a refused entry leaves the document as it was.
    if (!ValidEntry(section, key, value))
        return false;

    std::size_t target = FindSection(section);
    if (target == kNoEntry) {
        // The name needs a place in m_Text because sections refer to it by offset; the offset is
        // taken before the append. AddSection puts the section last, with no lines yet.
        const std::size_t nameBegin = m_Text.size();
        m_Text.append(section);
        AddSection(nameBegin, section.size());
        target = m_Sections.size() - 1;
    }

    const std::size_t begin = m_Text.size();
    m_Text.append(key).append("=").append(value);
    const Line newLine = MakeLine(begin, m_Text.size() - begin);

    // Taken after AddSection, whose push_back can move the sections and would leave an earlier
    // reference dangling.
    Section& into = m_Sections[target];
    const std::size_t found = FindLine(into, key);
    if (found != kNoEntry) {
        // The whole line is replaced at its position, including any blanks around the old key. The
        // old text remains in m_Text, but no line refers to it any more.
        m_Lines[found] = newLine;
        return true;
    }
    // A new key goes behind the section's last non-blank line, ahead of any blank lines that
    // separate it from the next section.
    std::size_t insertAt = into.firstLine + into.lineCount;
    // With firstLine 5 and lines "a=1", "b=2" and a blank one, insertAt goes from 8 to 7. It stops
    // at firstLine, so a section without entries takes the new line right behind its header.
    while (insertAt > into.firstLine && TrimBlanks(LineText(m_Lines[insertAt - 1])).empty())
        --insertAt;
    m_Lines.insert(m_Lines.begin() + static_cast<std::ptrdiff_t>(insertAt), newLine);
    ++into.lineCount;
    // The insertion moved the lines of all later sections by one; without this their ranges would
    // start a line too early.
    for (std::size_t later = target + 1; later < m_Sections.size(); ++later)
        ++m_Sections[later].firstLine;
    return true;
}

std::string CIniFile::Serialize() const {
    // Each line takes 2 more bytes for CR LF, each header 4 for the brackets and CR LF, so the
    // reserved size is exact and the text is not copied as it grows.
    std::size_t total = 0;
    for (const Line& line : m_Lines)
        total += line.length + 2;
    for (const Section& section : m_Sections)
        total += section.nameLength + 4;

    std::string out;
    out.reserve(total);
    for (std::size_t i = 0; i < m_PreambleLines; ++i)
        out.append(LineText(m_Lines[i])).append("\r\n");
    for (const Section& section : m_Sections) {
        // The header is rebuilt from the trimmed name, so blanks inside the brackets and text
        // behind them are not written again.
        out.append("[").append(NameOf(section)).append("]\r\n");
        for (std::size_t i = section.firstLine; i < section.firstLine + section.lineCount; ++i)
            out.append(LineText(m_Lines[i])).append("\r\n");
    }
    return out;
}

bool CIniFile::SaveAtomically(const std::string& path) const {
    return platform::WriteFileAtomically(path, Serialize()) == platform::AtomicWriteResult::Written;
}

std::string GetProfileString(std::string_view section, std::string_view key, std::string_view defaultText,
                             const std::string& path) {
    CIniFile file;
    // Reads the file anew on each call. An entry with an empty value returns that empty value; the
    // default, cut to the same length, is for an absent entry or a file that cannot be read.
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
    // The first line feed decides for the whole file: CR LF when a CR precedes it, LF otherwise.
    // Content without any line feed gets CR LF.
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
            // The next header ends the section without the key having been found; insertAt already
            // marks the place for it.
            if (inSection)
                break;
            if (!sectionSeen && CompareIgnoreAsciiCase(*name, section) == 0) {
                inSection = sectionSeen = true;
                // Until a non-blank line follows, the place is right behind the header.
                insertAt = next;
            }
        } else if (inSection) {
            auto entry = ParseEntry(line);
            if (entry && CompareIgnoreAsciiCase(entry->key, key) == 0) {
                // Replaces the text up to textEnd, so the line keeps its own line end. The views
                // into content are no longer valid afterwards, hence the immediate return.
                content.replace(start, textEnd - start, newLine);
                return content;
            }
            if (!TrimBlanks(line).empty())
                insertAt = next;
        }
        start = next;
    }
    // Returns the position to insert at, which moves when a line end is added. Adding y=2 to
    // "[A]\nx=1": insertAt is 7, the content's size, so a "\n" is appended, 8 comes back, and the
    // result ends in "x=1\ny=2\n".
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
    // The returned position is not needed, as the new section is appended at the end. Empty
    // content gets no line end first and starts with the header.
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
