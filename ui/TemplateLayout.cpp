/*
 * Turns a dialog template into pixel positions. Controls are added or reserved first, each with
 * the natural size it has at that moment; Apply then solves the horizontal and the vertical axis
 * separately, sizes the dialog, places the controls from the two results and centres the window.
 * The solved axes stay attached to the dialog, so that TemplateRect and PlaceLater put later
 * controls on the same grid. An item added after Apply has no effect until Apply runs again.
 */
#include "ui/TemplateLayout.h"

#include <algorithm>
#include <cmath>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/clntdata.h>
#include <wx/display.h>
#include <wx/stattext.h>

namespace {

// How far an axis may shrink below the font's unit to fit the screen: the controls keep their
// natural sizes, only the room between them goes.
constexpr double kSmallestScale = 0.5;
constexpr double kScaleStep = 0.02;

// The mapping a laid-out dialog keeps, for controls created later and for tests.
class TemplateMapping : public wxClientData {
public:
    TemplateMapping(TemplateLayout::Axis x, TemplateLayout::Axis y) : x(std::move(x)), y(std::move(y)) {}
    TemplateLayout::Axis x, y;
};

int Round(double value) {
    return static_cast<int>(std::lround(value));
}

wxRect Cell(const TemplateLayout::Axis& x, const TemplateLayout::Axis& y, DialogUnits rect) {
    // Both edges are mapped and rounded, and the size is their difference, so cells that touch in
    // the template still touch in pixels. At 1.75 pixels a unit, x 10 and width 11 give 18 to 37,
    // and a neighbour at 21 starts at 37.
    const int left = Round(x.Map(rect.x)), top = Round(y.Map(rect.y));
    return wxRect(left, top, Round(x.Map(rect.x + rect.width)) - left, Round(y.Map(rect.y + rect.height)) - top);
}

void Place(wxWindow* control, const wxRect& cell, TemplateLayout::Fit fit, wxSize natural) {
    using Fit = TemplateLayout::Fit;
    switch (fit) {
    case Fit::Natural:
        // A label takes no more than its text: templates draw labels wider than their text,
        // sometimes into the buttons beside them.
        if (dynamic_cast<wxStaticText*>(control) && natural.x < cell.width)
            control->SetSize(cell.x, cell.y, natural.x, cell.height);
        else
            control->SetSize(cell);
        break;
    case Fit::Fill:
    case Fit::Text:
        control->SetSize(cell);
        break;
    case Fit::Picture:
        // Half the spare room goes on each side: a 60 pixel picture in a 100 pixel cell starts 20
        // pixels in.
        control->SetSize(cell.x + (cell.width - natural.x) / 2, cell.y + (cell.height - natural.y) / 2,
                         natural.x, natural.y);
        break;
    case Fit::PictureAtCorner:
        control->SetSize(cell.x, cell.y, natural.x, natural.y);
        break;
    }
}

wxDisplay DisplayOf(const wxWindow* window) {
    const int index = window ? wxDisplay::GetFromWindow(window) : wxNOT_FOUND;
    // With no window, or one that is on no display, this is the primary display.
    return index == wxNOT_FOUND ? wxDisplay() : wxDisplay(static_cast<unsigned>(index));
}

// The window a dialog belongs to: its parent, else the application's main window while shown.
wxWindow* OwnerOf(const wxWindow* window) {
    if (wxWindow* parent = window->GetParent())
        return parent;
    wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    // The window itself may be the application's top window; it must not become its own owner.
    return top && top != window && top->IsShown() ? top : nullptr;
}

} // namespace

double TemplateLayout::Axis::Map(double dlu) const {
    double pixels = unit * dlu;
    for (const auto& [where, amount] : extra) {
        // The entries are sorted by place, so the first one at or past dlu ends the sum. Room let
        // in exactly at dlu does not move that point, only what lies beyond it.
        if (where >= dlu)
            break;
        pixels += amount;
    }
    return pixels;
}

TemplateLayout::TemplateLayout(wxDialog* dialog, int widthDlu, int heightDlu)
    : m_Dialog(dialog), m_Width(widthDlu), m_Height(heightDlu) {}

void TemplateLayout::Add(wxWindow* control, DialogUnits rect, Fit fit) {
    // The size is measured now: text or font set on the control later is not taken into account.
    m_Items.push_back({control, rect, fit, NaturalSize(control, fit)});
}

void TemplateLayout::Reserve(DialogUnits rect, wxSize natural, Fit fit) {
    // The null control still claims room in Solve, but Apply places nothing for it.
    m_Items.push_back({nullptr, rect, fit, natural});
}

wxSize TemplateLayout::NaturalSize(wxWindow* control, Fit fit) const {
    switch (fit) {
    case Fit::Fill:
        return wxSize(0, 0);
    case Fit::Text:
        // Width 0 asks for no extra room, so a long text never widens the dialog.
        return wxSize(0, control->GetBestSize().y);
    case Fit::Natural:
        if (auto* button = wxDynamicCast(control, wxButton))
            return ButtonTextSize(button);
        return control->GetBestSize();
    case Fit::Picture:
    case Fit::PictureAtCorner:
        break;
    }
    return control->GetBestSize();
}

TemplateLayout::Axis TemplateLayout::Solve(double unit, const std::vector<Item>& items, bool vertical) {
    std::vector<const Item*> order;
    for (const Item& item : items)
        order.push_back(&item);
    const auto middle = [vertical](const Item* item) {
        return vertical ? item->rect.y + item->rect.height / 2.0 : item->rect.x + item->rect.width / 2.0;
    };
    // Going by middles, each item already counts the room let in for earlier ones inside its span,
    // so two equal buttons in one column widen the dialog once, not twice.
    std::stable_sort(order.begin(), order.end(), [&](const Item* a, const Item* b) { return middle(a) < middle(b); });

    Axis axis;
    axis.unit = unit;
    for (const Item* item : order) {
        const double start = vertical ? item->rect.y : item->rect.x;
        const double length = vertical ? item->rect.height : item->rect.width;
        const double natural = vertical ? item->natural.y : item->natural.x;
        // With unit 2, a control at 10 of length 50 spans 100 pixels. If it needs 120, then 20
        // pixels go in at 35, and its edges map to 20 and 140.
        const double span = axis.Map(start + length) - axis.Map(start);
        // Whole pixels: a control must not lose its last pixel to rounding.
        const double missing = std::ceil(natural - span);
        // A natural size of 0, as Fill gives, never asks for room.
        if (natural <= 0 || missing <= 0)
            continue;
        const double where = middle(item);
        // The huge second value places the entry after those at the same spot, which keeps the
        // list sorted as Map needs it.
        const auto at = std::upper_bound(axis.extra.begin(), axis.extra.end(), std::make_pair(where, 1e300));
        axis.extra.insert(at, {where, missing});
    }
    return axis;
}

void TemplateLayout::Apply() {
    // The font's dialog units, unrounded.
    const wxSize hundred = m_Dialog->ConvertDialogToPixels(wxSize(400, 800));
    // Dividing a large converted size keeps the fraction: if 400 units give 700 pixels, unitX is
    // 1.75, where converting a single unit would give a whole number.
    const double unitX = hundred.x / 400.0, unitY = hundred.y / 800.0;

    // Room on the screen, less the frame. Before the window manager has framed the window its
    // frame is unknown: allow a title bar of two lines of text.
    wxWindow* owner = OwnerOf(m_Dialog);
    const wxRect area = DisplayOf(owner).GetClientArea();
    const wxSize frame = m_Dialog->GetSize() - m_Dialog->GetClientSize();
    const int frameWidth = std::max(frame.x, 8);
    const int frameHeight = std::max(frame.y, 2 * m_Dialog->GetCharHeight() + 8);

    const auto fit = [&](double unit, bool vertical, int room, int templateSize) {
        Axis axis;
        for (double scale = 1.0;; scale -= kScaleStep) {
            // The extra room is solved anew at each scale, since a smaller unit leaves more
            // controls short of their natural size. The clamp keeps the last step from going below
            // half.
            axis = Solve(unit * std::max(scale, kSmallestScale), m_Items, vertical);
            // At the smallest scale the axis is returned even if it is still larger than the room.
            if (axis.Map(templateSize) <= room || scale <= kSmallestScale)
                return axis;
        }
    };
    // Each axis shrinks on its own: a dialog that is only too tall keeps its full width.
    const Axis x = fit(unitX, false, area.width - frameWidth, m_Width);
    const Axis y = fit(unitY, true, area.height - frameHeight, m_Height);

    m_Dialog->SetClientSize(Round(x.Map(m_Width)), Round(y.Map(m_Height)));
    for (const Item& item : m_Items) {
        if (item.control)
            Place(item.control, Cell(x, y, item.rect), item.fit, item.natural);
    }
    // The dialog owns this object and deletes it, also when another Apply replaces it.
    m_Dialog->SetClientObject(new TemplateMapping(x, y));
    // Must follow SetClientSize, because centring uses the window's final size.
    CentreOnOwner(m_Dialog);
}

wxRect TemplateRect(const wxWindow* dialog, DialogUnits rect) {
    const auto* mapping = dynamic_cast<const TemplateMapping*>(dialog->GetClientObject());
    // A dialog that was never laid out gets the toolkit's plain conversion.
    if (!mapping)
        return wxRect(dialog->ConvertDialogToPixels(wxPoint(rect.x, rect.y)),
                      dialog->ConvertDialogToPixels(wxSize(rect.width, rect.height)));
    return Cell(mapping->x, mapping->y, rect);
}

void PlaceLater(wxWindow* dialog, wxWindow* control, DialogUnits rect, TemplateLayout::Fit fit) {
    // Nothing grows here: a control larger than its cell fits only if Reserve claimed the room
    // before Apply.
    Place(control, TemplateRect(dialog, rect), fit, control->GetBestSize());
}

void CentreOnOwner(wxWindow* window) {
    const wxWindow* owner = OwnerOf(window);
    const wxRect area = DisplayOf(owner ? owner : window).GetClientArea();
    const wxSize size = window->GetSize();
    const wxRect around = owner ? owner->GetScreenRect() : area;
    wxPoint place(around.x + (around.width - size.x) / 2, around.y + (around.height - size.y) / 2);
    // Kept on the owner's screen, its top-left corner first.
    place.x = std::max(area.x, std::min(place.x, area.GetRight() + 1 - size.x));
    // GetBottom is the last row inside the area, hence the + 1. The outer max wins when the window
    // is larger than the area, so its title bar stays reachable and the far edge runs off.
    place.y = std::max(area.y, std::min(place.y, area.GetBottom() + 1 - size.y));
    window->Move(place);
}

wxSize ButtonTextSize(wxButton* button) {
    const long style = button->GetWindowStyleFlag();
    button->SetWindowStyleFlag(style | wxBU_EXACTFIT);
    // The best size is cached, so it is dropped after each style change; otherwise the old style's
    // size would be returned here, or the exact-fit size to later callers.
    button->InvalidateBestSize();
    const wxSize size = button->GetBestSize();
    button->SetWindowStyleFlag(style);
    button->InvalidateBestSize();
    return size;
}
