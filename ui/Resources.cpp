#include "ui/Resources.h"

#include <cstddef>
#include <vector>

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

namespace {

// A window's icon is drawn at most this large from its own pictures; larger places (launchers,
// menus) take the installed icon files. Decoding the file's 128 and 256 pixel pictures would
// cost most of the icon's share of the start.
constexpr int kLargestWindowIcon = 64;

void EnsureIconHandler() {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_ICO))
        wxImage::AddHandler(new wxICOHandler);
}

// The square sizes the icon file's directory lists, in file order (a size byte of 0 is 256).
std::vector<int> IconFileSizes() {
    std::vector<int> sizes;
    const unsigned char* file = res_program_icon;
    const std::size_t size = res_program_icon_size;
    if (size < 6)
        return sizes;
    const std::size_t count = file[4] | (std::size_t{file[5]} << 8);
    for (std::size_t i = 0; i < count && 6 + 16 * (i + 1) <= size; ++i)
        sizes.push_back(file[6 + 16 * i] == 0 ? 256 : file[6 + 16 * i]);
    return sizes;
}

// One picture of the icon file, decoded on its own.
wxIcon IconFileImage(std::size_t index) {
    EnsureIconHandler();
    wxMemoryInputStream stream(res_program_icon, res_program_icon_size);
    wxImage image;
    wxIcon icon;
    if (image.LoadFile(stream, wxBITMAP_TYPE_ICO, static_cast<int>(index)))
        icon.CopyFromBitmap(wxBitmap(image));
    return icon;
}

} // namespace

wxIconBundle ProgramIcons() {
    wxIconBundle icons;
    const std::vector<int> sizes = IconFileSizes();
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        if (sizes[i] <= kLargestWindowIcon) {
            const wxIcon icon = IconFileImage(i);
            if (icon.IsOk())
                icons.AddIcon(icon);
        }
    }
    return icons;
}

wxIcon ProgramIcon(int size) {
    // The smallest picture at least that large, else the largest: only that one is decoded.
    const std::vector<int> sizes = IconFileSizes();
    std::size_t best = sizes.size();
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        if (best == sizes.size())
            best = i;
        else if (sizes[i] >= size ? (sizes[best] < size || sizes[i] < sizes[best]) : (sizes[best] < size && sizes[i] > sizes[best]))
            best = i;
    }
    return best == sizes.size() ? wxIcon() : IconFileImage(best);
}
