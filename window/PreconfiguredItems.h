#pragma once
// "Preconfigured Options": the user picks one of nine known programs; "Continue" finds where it
// keeps its settings and hands that back for the main window to make the current configuration's
// source.
#include <optional>
#include <string>

#include <wx/dialog.h>
#include <wx/radiobut.h>

#include "detect/PresetDetection.h"

enum PreconfiguredItemsControl {
    IDD_PRECONFIGURED_ITEMS = 131,
    IDC_TEAMSPEAK = 1017,
    IDC_VENTRILO = 1018,
    IDC_COD4 = 1019,
    IDC_COD_WAW = 1020,
    IDC_MOHAA = 1021,
    IDC_MOH_SPEARHEAD = 1033,
    IDC_MW2 = 1034,
    IDC_TITAN_QUEST = 1035,
    IDC_TITAN_QUEST_IT = 1037,
    IDC_DIABLO2 = 1056,
    IDC_FIRST_PROGRAM = IDC_TEAMSPEAK,   // the range the chosen program is looked up in
    IDC_LAST_PROGRAM = IDC_DIABLO2,
};

class PreconfiguredItems : public wxDialog {
public:
    // Built in full by the constructor; no program is chosen when it opens.
    explicit PreconfiguredItems(wxWindow* parent = nullptr);
    ~PreconfiguredItems() override;

    // The first checked radio button among the program ids; 0 when none is checked.
    int GetCheckedRadioButton() const;

    // "Continue": detects the chosen program and ends the dialog with wxID_OK, or tells why not
    // and stays open.
    void OnOK(wxCommandEvent& event);
    // Where the chosen program keeps its settings, once "Continue" found it; nothing before.
    const std::optional<detect::Detection>& Detected() const { return m_Detected; }
    // "Program <name> is not installed.", then where it was looked for (`searched`, when given).
    void ReportNotInstalled(const std::string& displayName, const std::string& searched = {});

private:
    void CreateControls(class TemplateLayout& layout);
    // Ends the dialog whether it runs modally or not (tests drive it both ways).
    void Finish(int result);

    wxRadioButton* m_TeamSpeakButton = nullptr;   // the first radio of the group
    // GTK always checks one radio of a group: this hidden one holds the check until the user
    // chooses, so that no program is chosen at first.
    wxRadioButton* m_NoChoice = nullptr;
    std::optional<detect::Detection> m_Detected;
};
