#pragma once
// Lays a dialog out from its template: every control at its rectangle in dialog units, converted
// with the dialog's own font, in the same order and the same places relative to each other.
//
// Desktop controls need more room than the template gives them (a button's padding, a label in a
// wider font), and a template drawn for a small font can be taller than the screen. So each axis
// maps dialog units to pixels as unit * d plus extra pixels let in where a control needs them:
// a control whose cell is smaller than its natural size widens (or heightens) the dialog at its
// own middle, moving everything beyond that line and stretching what spans it. Nothing overlaps
// that did not overlap in the template, and every text fits. When the result is taller or wider
// than the screen's work area (less a title bar), the unit of that axis shrinks, down to half
// the font's, while the controls keep their natural sizes.
#include <vector>

#include <wx/dialog.h>
#include <wx/gdicmn.h>

#include "ui/DialogTemplate.h"

class wxButton;

class TemplateLayout {
public:
    enum class Fit {
        Natural,         // fills its cell, which grows to the control's natural size
        Fill,            // exactly its cell, whatever the control would like (tree, frame)
        Text,            // a text that changes while shown: its lines' height, the cell's width
        Picture,         // the picture's own size, centred on the cell
        PictureAtCorner, // the picture's own size, its top-left corner at the cell's
    };

    TemplateLayout(wxDialog* dialog, int widthDlu, int heightDlu);

    void Add(wxWindow* control, DialogUnits rect, Fit fit = Fit::Natural);
    // Room for a control created later (the main window's banner), of the given natural size.
    void Reserve(DialogUnits rect, wxSize natural, Fit fit);
    // Sizes the dialog, places every control and centres the dialog on its owner: its parent,
    // or the application's main window, or, with neither, the screen. The mapping stays with
    // the dialog (TemplateRect) for controls created later.
    void Apply();

    // One axis: dialog units to pixels.
    struct Axis {
        double unit = 1;
        std::vector<std::pair<double, double>> extra;   // (where, how many pixels), by place
        double Map(double dlu) const;
    };

private:
    struct Item {
        wxWindow* control;
        DialogUnits rect;
        Fit fit;
        wxSize natural;
    };
    static Axis Solve(double unit, const std::vector<Item>& items, bool vertical);
    wxSize NaturalSize(wxWindow* control, Fit fit) const;

    wxDialog* m_Dialog;
    int m_Width, m_Height;
    std::vector<Item> m_Items;
};

// A template rectangle of a laid-out dialog, in the dialog's client pixels.
wxRect TemplateRect(const wxWindow* dialog, DialogUnits rect);
// Places a control created after the layout at its template rectangle (see Fit).
void PlaceLater(wxWindow* dialog, wxWindow* control, DialogUnits rect, TemplateLayout::Fit fit);
// Moves a top-level window to the middle of its owner (see Apply), kept on that screen.
void CentreOnOwner(wxWindow* window);

// What a button needs to show its whole text with its padding, not the toolkit's usual minimum
// width.
wxSize ButtonTextSize(wxButton* button);
