#include "ui/TextConversion.h"

#include <algorithm>
#include <iterator>

wxString FromBytes(const std::string& bytes) {
    // Plain ASCII, the usual name and path, reads the same in every encoding: no decoder needed.
    const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b != 0 && b < 0x80;
    });
    if (ascii) {
        // Widened on the stack when it fits, so the string is made once: thousands of names are
        // converted as the window opens. Names and paths are at most 259 bytes.
        wchar_t wide[512];
        if (bytes.size() <= std::size(wide)) {
            std::copy(bytes.begin(), bytes.end(), wide);
            return wxString(wide, bytes.size());
        }
        return wxString(std::wstring(bytes.begin(), bytes.end()));
    }
    wxString text = wxString::FromUTF8(bytes.data(), bytes.size());
    // A name that is not valid UTF-8 is still shown, byte by byte, rather than as nothing.
    if (text.empty() && !bytes.empty())
        text = wxString::From8BitData(bytes.data(), bytes.size());
    return text;
}

std::string ToBytes(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return std::string(utf8.data(), utf8.length());
}
