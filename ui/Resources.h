#pragma once
// The program's pictures, compiled into it: the icon (resource 128, also shipped as
// Brindlecast.ico), the banner (bitmap 137) and the icons of the preconfigured programs
// (141-144, 146-149, 166).
#include <wx/bitmap.h>
#include <wx/iconbndl.h>

// Bitmap of a numbered picture (resources/images/<kind><id>.png); an invalid bitmap when unknown.
wxBitmap ResourceBitmap(int id);
// Icon 128 for a window: each size Brindlecast.ico holds up to 64 pixels, at its own size.
wxIconBundle ProgramIcons();
// One size of icon 128: the smallest the file holds at least that large, else its largest.
wxIcon ProgramIcon(int size);
