#include "ui/TextConversion.h"

wxString FromBytes(const std::string& bytes) {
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
