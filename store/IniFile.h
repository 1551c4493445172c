#pragma once
// The profile-string behaviour the configuration file relies on: absent entry gives the default,
// values cut to 259 bytes, section and key names without regard to ASCII case, new sections at
// the end, new keys at the end of their section, existing keys replaced in place; CR LF written,
// CR LF or LF read. Values are kept byte for byte (no trimming) between '=' and the line end.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CIniFile {
public:
    // Reads the whole file once; a missing file gives an empty document. False only when the
    // file exists but cannot be read; LoadError() then says why.
    bool Load(const std::string& path);
    const std::string& LoadError() const { return m_LoadError; }
    // False when the file read holds bytes no text file holds (NUL).
    bool IsText() const { return m_IsText; }
    // Value of section/key, cut to 259 bytes; nullopt when absent.
    std::optional<std::string> Get(std::string_view section, std::string_view key) const;
    // The same value whole, however long: to tell a value that was cut.
    std::optional<std::string> GetWhole(std::string_view section, std::string_view key) const;
    // The value whole, without a copy: a view into the document, valid until it next changes.
    std::optional<std::string_view> Find(std::string_view section, std::string_view key) const;
    // A section found once, to read several of its keys; valid until the document next changes.
    struct SectionRef {
        std::size_t index;
    };
    std::optional<SectionRef> FindSectionRef(std::string_view section) const;
    std::optional<std::string_view> Find(SectionRef section, std::string_view key) const;
    // Sets one entry; false (and nothing changed) when a name or the value holds CR or LF, or a
    // name could not be read back as written: a section name with ']', a key that is empty,
    // holds '=', starts with '[' or ';', or a name with blanks at either end.
    bool Set(std::string_view section, std::string_view key, std::string_view value);
    // The document as the file's bytes.
    std::string Serialize() const;
    // Writes the document beside `path` and renames it over `path` in one step. False when the
    // write failed or the existing file is read-only; the old file is then untouched.
    bool SaveAtomically(const std::string& path) const;

private:
    // The document is one text: what was read, with the lines that Set makes appended behind it.
    // Lines and names refer to it by offset, so a file of thousands of sections is read with a
    // handful of allocations, and each line is split into key and value once, as it is read.
    static constexpr std::size_t kNoEntry = static_cast<std::size_t>(-1);
    struct Line {
        std::size_t begin, length;           // the line, without its line end
        std::size_t keyBegin, keyLength;     // the key, blanks trimmed
        std::size_t valueBegin;              // behind the first '='; kNoEntry for no "key=value"
    };
    struct Section {
        std::size_t nameBegin, nameLength;   // as written between the brackets, blanks trimmed
        std::size_t firstLine, lineCount;    // its lines in m_Lines, after the header
    };
    std::string_view TextAt(std::size_t begin, std::size_t length) const {
        return std::string_view(m_Text.data() + begin, length);
    }
    std::string_view LineText(const Line& line) const { return TextAt(line.begin, line.length); }
    std::string_view NameOf(const Section& section) const { return TextAt(section.nameBegin, section.nameLength); }
    Line MakeLine(std::size_t begin, std::size_t length) const;
    // Index of the first section of that name; kNoEntry when there is none.
    std::size_t FindSection(std::string_view name) const;
    // The slot of m_SectionSlots that holds the section of that name (whose folded name hashes
    // to `hash`), or the free slot where it would go. The table must have a free slot.
    std::size_t SectionSlot(std::string_view name, std::size_t hash) const;
    void RehashSections(std::size_t slots);
    void AddSection(std::size_t nameBegin, std::size_t nameLength);
    // Index in m_Lines of the section's first entry of that key; kNoEntry when there is none.
    std::size_t FindLine(const Section& section, std::string_view key) const;

    std::string m_LoadError;
    bool m_IsText = true;
    std::string m_Text;
    std::vector<Line> m_Lines;            // the lines before the first header, then each section's
    std::size_t m_PreambleLines = 0;
    std::vector<Section> m_Sections;      // in file order
    // The first section of each name without regard to ASCII case, so a lookup does not scan
    // the whole file (a file can hold thousands of sections): an open-addressed table of indices
    // into m_Sections (kNoEntry when free) with their names' hashes, hashed on the folded name
    // in place, so that neither reading nor a lookup makes a string. At most half full; its size
    // a power of two.
    struct SectionSlotEntry {
        std::size_t hash, section;
    };
    std::vector<SectionSlotEntry> m_SectionSlots;
    std::size_t m_NamedSections = 0;      // slots in use
};

// Windows-style profile-string calls over a file path, on top of CIniFile.
std::string GetProfileString(std::string_view section, std::string_view key,
                             std::string_view defaultText, const std::string& path);
// Sets one entry and nothing else: every other byte of the file (other sections, comments, keys
// the program does not know, line ends) stays as it was; the entry's line is replaced where it
// is, or added at the end of its section, or the section at the end of the file. The file is
// replaced in one step. False (file untouched) when it cannot be read or written, is read-only,
// or the entry could not be read back as written (see CIniFile::Set).
bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value,
                        const std::string& path);
// The same change on a file's bytes: nullopt when the entry could not be read back as written.
std::optional<std::string> WithProfileString(std::string content, std::string_view section, std::string_view key,
                                             std::string_view value);
