#include "store/ProgramElement.h"

#include <algorithm>
#include <cstring>

namespace {

bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u;
}

// Length of the UTF-8 sequence a lead byte opens; 0 for bytes that open none.
std::size_t SequenceLength(char c) {
    auto b = static_cast<unsigned char>(c);
    if ((b & 0xE0u) == 0xC0u)
        return 2;
    if ((b & 0xF0u) == 0xE0u)
        return 3;
    if ((b & 0xF8u) == 0xF0u)
        return 4;
    return 0;
}

unsigned char FoldAscii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

bool HoldsLineBreak(std::string_view text) {
    if (text.empty())
        return false;
    return std::memchr(text.data(), '\n', text.size()) != nullptr ||
           std::memchr(text.data(), '\r', text.size()) != nullptr;
}

// Copies `text` into a fixed field of `capacity` bytes, terminator included. The field is a C
// string, so the text ends at its first NUL; a longer text is cut at a character boundary.
template <std::size_t capacity>
bool StoreText(char (&field)[capacity], std::string_view text) {
    // A line break could not be written to the configuration file as one value.
    if (HoldsLineBreak(text))
        return false;
    if (const void* nul = text.empty() ? nullptr : std::memchr(text.data(), '\0', text.size()))
        text = text.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
    std::string_view kept = CutAtCharacterBoundary(text, capacity - 1);
    if (!kept.empty())
        std::memcpy(field, kept.data(), kept.size());
    field[kept.size()] = '\0';
    return true;
}

template <std::size_t capacity>
std::string_view ViewText(const char (&field)[capacity]) {
    return std::string_view(field, ::strnlen(field, capacity));
}

template <std::size_t capacity>
std::string ReadText(const char (&field)[capacity]) {
    return std::string(ViewText(field));
}

} // namespace

std::string_view CutAtCharacterBoundary(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes)
        return text;
    std::size_t cut = maxBytes;
    if (IsContinuationByte(text[cut])) {
        // Find the lead byte of the character the cut falls into (at most 3 bytes back).
        std::size_t start = cut;
        while (start > 0 && cut - start < 3 && IsContinuationByte(text[start]))
            --start;
        std::size_t length = SequenceLength(text[start]);
        if (length != 0 && start + length > cut)
            cut = start;
        // Otherwise the byte is a stray continuation byte: the text is not UTF-8 there, and a
        // plain byte cut splits nothing.
    }
    return text.substr(0, cut);
}

int CompareIgnoreAsciiCase(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        unsigned char ca = FoldAscii(static_cast<unsigned char>(a[i]));
        unsigned char cb = FoldAscii(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

CProgramElement::CProgramElement() : m_IsDirectory(0) {
    m_RestorePath[0] = '\0';
    m_SavePath[0] = '\0';
    m_SingleFileName[0] = '\0';
    m_OptionName[0] = '\0';
}

CProgramElement::~CProgramElement() = default;

int CProgramElement::Compare(const CElement* first, const CElement* second) const {
    const auto* a = dynamic_cast<const CProgramElement*>(first);
    const auto* b = dynamic_cast<const CProgramElement*>(second);
    if (!a || !b)
        return (a != nullptr) - (b != nullptr);
    return CompareIgnoreAsciiCase(a->GetOptionName(), b->GetOptionName());
}

std::string CProgramElement::GetOptionName() const { return ReadText(m_OptionName); }
bool CProgramElement::SetOptionName(std::string_view text) { return StoreText(m_OptionName, text); }

std::string CProgramElement::GetRestorePath() const { return ReadText(m_RestorePath); }
bool CProgramElement::SetRestorePath(std::string_view text) { return StoreText(m_RestorePath, text); }

std::string CProgramElement::GetSavePath() const { return ReadText(m_SavePath); }
bool CProgramElement::SetSavePath(std::string_view text) { return StoreText(m_SavePath, text); }

std::string CProgramElement::GetSingleFileName() const {
    if (m_IsDirectory != 0)
        return std::string();
    return ReadText(m_SingleFileName);
}

bool CProgramElement::SetSingleFileName(std::string_view text) { return StoreText(m_SingleFileName, text); }

std::string_view CProgramElement::ViewOptionName() const { return ViewText(m_OptionName); }
std::string_view CProgramElement::ViewRestorePath() const { return ViewText(m_RestorePath); }
std::string_view CProgramElement::ViewSavePath() const { return ViewText(m_SavePath); }

std::string_view CProgramElement::ViewSingleFileName() const {
    if (m_IsDirectory != 0)
        return std::string_view(m_SingleFileName, 0);
    return ViewText(m_SingleFileName);
}

std::int32_t CProgramElement::GetIsDirectory() const { return m_IsDirectory; }

void CProgramElement::SetIsDirectory(std::int32_t flag) {
    m_IsDirectory = flag;
    if (flag != 0)
        m_SingleFileName[0] = '\0';
}
