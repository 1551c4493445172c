#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "store/Element.h"

inline constexpr std::size_t kPathCapacity = 260;   // 259 bytes of text + terminator
inline constexpr std::size_t kNameCapacity = 80;    // 79 bytes of text + terminator

// One configuration. Texts are UTF-8 bytes in fixed fields. A setter cuts a text longer than
// its field at a character boundary; it refuses (returns false, field unchanged) a text holding
// CR or LF, which the configuration file could not store.
class CProgramElement : public CElement {
public:
    CProgramElement();
    ~CProgramElement() override;
    int Compare(const CElement* first, const CElement* second) const override;

    std::string GetOptionName() const;
    bool SetOptionName(std::string_view text);
    std::string GetRestorePath() const;
    bool SetRestorePath(std::string_view text);
    std::string GetSavePath() const;
    bool SetSavePath(std::string_view text);
    // Empty while IsDirectory is nonzero, whatever is stored.
    std::string GetSingleFileName() const;
    bool SetSingleFileName(std::string_view text);
    // The same texts without a copy, for walking thousands of records: views into this record,
    // valid while it is unchanged.
    std::string_view ViewOptionName() const;
    std::string_view ViewRestorePath() const;
    std::string_view ViewSavePath() const;
    std::string_view ViewSingleFileName() const;   // empty while IsDirectory is nonzero
    std::int32_t GetIsDirectory() const;
    // A nonzero flag also empties the stored single file name.
    void SetIsDirectory(std::int32_t flag);

private:
    char m_RestorePath[kPathCapacity];
    char m_SavePath[kPathCapacity];
    char m_SingleFileName[kPathCapacity];
    std::int32_t m_IsDirectory;
    char m_OptionName[kNameCapacity];
};

// Comparison of names ignoring the case of A-Z only; other bytes by unsigned value.
int CompareIgnoreAsciiCase(std::string_view a, std::string_view b);
// The longest prefix of `text` of at most `maxBytes` bytes that does not end inside a UTF-8 sequence.
std::string_view CutAtCharacterBoundary(std::string_view text, std::size_t maxBytes);
