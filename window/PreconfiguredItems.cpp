/*
 * Offers a fixed set of known programs as radio buttons and finds where the chosen one keeps its
 * settings. The constructor builds the controls from one table, places them and binds Continue.
 * Continue passes the checked button's id to the detection code; the outcome either shows a
 * message and leaves the dialog open, or is stored and ends the dialog. The caller reads the
 * stored detection after wxID_OK.
 */
#include "window/PreconfiguredItems.h"

#include <wx/button.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>

#include "detect/WindowsEnvironment.h"
#include "ui/MessageBoxes.h"
#include "ui/TextConversion.h"
#include "ui/TemplateLayout.h"
#include "ui/Resources.h"

namespace {

// One row describes a radio button and its optional icon, both placed in dialog units of the 300
// by 345 template.
struct ProgramChoice {
    int radioId;
    const char* text;
    DialogUnits radio;
    int iconControlId;      // 0: no icon
    int iconPicture;
    DialogUnits icon;
};

// Template order, which is also the tab order.
const ProgramChoice kChoices[] = {
    {IDC_TEAMSPEAK, "TeamSpeak", {58, 32, 57, 10}, 1041, 141, {30, 27, 20, 20}},
    {IDC_VENTRILO, "Ventrilo", {58, 62, 85, 10}, 1042, 142, {30, 57, 20, 20}},
    {IDC_COD4, "Call of Duty 4 - Modern Warfare", {58, 92, 118, 10}, 1043, 143, {30, 87, 20, 20}},
    {IDC_MOHAA, "Medal Of Honor - Allied Assault - CONFIGS ONLY", {58, 122, 170, 10}, 1044, 144, {30, 117, 20, 20}},
    {IDC_MOH_SPEARHEAD, "Medal of Honor - Spearhead - CONFIGS ONLY", {58, 152, 164, 10}, 1045, 146, {30, 147, 20, 20}},
    {IDC_TITAN_QUEST, "Titan Quest", {58, 182, 53, 10}, 1046, 147, {30, 177, 20, 20}},
    {IDC_TITAN_QUEST_IT, "Titan Quest - Immortal Throne", {58, 212, 109, 10}, 1047, 148, {30, 207, 20, 20}},
    {IDC_COD_WAW, "Call of Duty - World at War", {58, 242, 109, 10}, 1048, 149, {30, 237, 20, 20}},
    {IDC_MW2, "Modern Warfare 2  NEVER SUPPORTED", {58, 272, 150, 10}, 0, 0, {}},
    {IDC_DIABLO2, "Diablo II / Lord of Destruction", {164, 32, 105, 10}, 1055, 166, {136, 27, 21, 20}},
};

} // namespace

PreconfiguredItems::PreconfiguredItems(wxWindow* parent) {
    CreateTemplateDialog(this, parent, IDD_PRECONFIGURED_ITEMS, "Preconfigured Options", 300, 345);
    TemplateLayout layout(this, 300, 345);
    CreateControls(layout);
    layout.Apply();
    Bind(wxEVT_BUTTON, &PreconfiguredItems::OnOK, this, wxID_OK);
}

PreconfiguredItems::~PreconfiguredItems() = default;

void PreconfiguredItems::CreateControls(TemplateLayout& layout) {
    // The frame goes first so that it lies beneath the buttons it surrounds; it takes no focus,
    // so the tab order is that of the template.
    auto* frame = new wxStaticBox(this, wxID_ANY, "Programs");
    layout.Add(frame, {15, 7, 270, 292}, TemplateLayout::Fit::Fill);

    for (const ProgramChoice& choice : kChoices) {
        // The TeamSpeak row, first in the table, opens the radio group; the later buttons, the
        // hidden one included, join it, so checking one clears the others. A row placed ahead of
        // it would fall outside the group.
        const long style = choice.radioId == IDC_FIRST_PROGRAM ? wxRB_GROUP : 0;
        auto* radio = new wxRadioButton(this, choice.radioId, choice.text, wxDefaultPosition, wxDefaultSize, style);
        layout.Add(radio, choice.radio);
        if (choice.radioId == IDC_MW2)
            radio->Disable();
        if (choice.radioId == IDC_TEAMSPEAK)
            m_TeamSpeakButton = radio;

        // The Modern Warfare 2 row has 0 here, so its empty icon rectangle is never used.
        if (choice.iconControlId) {
            const wxBitmap picture = ResourceBitmap(choice.iconPicture);
            auto* icon = new wxStaticBitmap(this, choice.iconControlId, picture);
            // An icon control shows the picture at its own size, on the middle of its cell.
            layout.Add(icon, choice.icon, TemplateLayout::Fit::Picture);
        }
    }
    // Created after the others and without wxRB_GROUP, it joins their group. Its automatic id is
    // negative, outside the range GetCheckedRadioButton scans, so that method returns 0 while this
    // button is checked.
    m_NoChoice = new wxRadioButton(this, wxID_ANY, "");
    m_NoChoice->Hide();
    m_NoChoice->SetValue(true);

    auto* none = new wxButton(this, wxID_CANCEL, "None of the above");
    layout.Add(none, {15, 312, 74, 14});
    auto* proceed = new wxButton(this, wxID_OK, "Continue");
    layout.Add(proceed, {220, 310, 50, 14});
    proceed->SetDefault();
}

int PreconfiguredItems::GetCheckedRadioButton() const {
    // The ids from 1017 to 1056 have gaps, and the icon ids 1041 to 1048 and 1055 lie among them.
    // The cast skips both, since a missing window and a static bitmap each give null.
    for (int id = IDC_FIRST_PROGRAM; id <= IDC_LAST_PROGRAM; ++id) {
        if (auto* radio = dynamic_cast<wxRadioButton*>(FindWindow(id)); radio && radio->GetValue())
            return id;
    }
    return 0;
}

void PreconfiguredItems::OnOK(wxCommandEvent&) {
    const int chosen = GetCheckedRadioButton();
    // Cleared first, so that a failed attempt leaves no detection behind.
    m_Detected.reset();

    // The same list serves the detection and the message about the places searched.
    const auto environments = detect::FindWindowsEnvironments();
    const detect::ChoiceResult result = detect::EvaluateChoice(chosen, environments);
    switch (result.outcome) {
    case detect::ChoiceOutcome::NothingChosen:
        ShowProgramMessage(this, FromBytes(std::string(detect::kChooseItemMessage)));
        return;
    case detect::ChoiceOutcome::NotInstalled:
        ReportNotInstalled(std::string(detect::FindPresetRow(chosen)->displayName),
                           detect::SearchedPlacesText(environments));
        return;
    case detect::ChoiceOutcome::PathTooLong:
        ShowProgramMessage(this, FromBytes(result.message));
        return;
    case detect::ChoiceOutcome::Detected:
        break;
    }
    m_Detected = result.detection;
    Finish(wxID_OK);
}

void PreconfiguredItems::ReportNotInstalled(const std::string& displayName, const std::string& searched) {
    const std::string message = detect::NotInstalledMessage(displayName);
    ShowProgramMessage(this, FromBytes(searched.empty() ? message : message + "\n\n" + searched));
}

void PreconfiguredItems::Finish(int result) {
    // EndModal is valid only while ShowModal is running.
    if (IsModal()) {
        EndModal(result);
    } else {
        SetReturnCode(result);
        Hide();
    }
}
