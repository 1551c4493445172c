#pragma once
// UTF-8 bytes <-> wx strings, at the boundary between the store and the controls.
#include <string>

#include <wx/string.h>

wxString FromBytes(const std::string& bytes);
std::string ToBytes(const wxString& text);
