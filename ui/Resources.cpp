#include "ui/Resources.h"

#include <cstddef>

#include <wx/icon.h>
#include <wx/image.h>
#include <wx/mstream.h>

namespace {

struct EmbeddedPicture {
    int id;
    const unsigned char* bytes;
    const std::size_t* size;
};

} // namespace

// The embedded pictures' bytes and the table of them, generated at build time.
#include "ResourceTable.inc"

extern const unsigned char res_program_icon[];
extern const std::size_t res_program_icon_size;

wxBitmap ResourceBitmap(int id) {
    for (const EmbeddedPicture* p = kPictures; p->bytes; ++p) {
        if (p->id == id) {
            wxMemoryInputStream stream(p->bytes, *p->size);
            wxImage image(stream, wxBITMAP_TYPE_PNG);
            return image.IsOk() ? wxBitmap(image) : wxBitmap();
        }
    }
    return wxBitmap();
}

wxIconBundle ProgramIcons() {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_ICO))
        wxImage::AddHandler(new wxICOHandler);
    wxMemoryInputStream stream(res_program_icon, res_program_icon_size);
    return wxIconBundle(stream, wxBITMAP_TYPE_ICO);
}

wxIcon ProgramIcon(int size) {
    return ProgramIcons().GetIcon(wxSize(size, size), wxIconBundle::FALLBACK_NEAREST_LARGER);
}
