#include "window/BrindlecastDlg.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <vector>

#include <wx/control.h>
#include <wx/dcclient.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>

#include "app/BrindlecastApp.h"
#include "commands/Interpreter.h"
#include "operations/FolderLocks.h"
#include "operations/SafetyCopy.h"
#include "platform/FileSystem.h"
#include "platform/MessageBoxPlacement.h"
#include "ui/MessageBoxes.h"
#include "ui/TextConversion.h"
#include "ui/Opener.h"
#include "ui/Resources.h"
#include "ui/ScreenReader.h"
#include "ui/TemplateLayout.h"
#include "store/ConfigFile.h"
#include "store/RecoveryFile.h"
#include "window/ControlIds.h"
#include "window/CopyProgress.h"
#include "rules/MainWindowRules.h"
#include "rules/OperationTexts.h"
#include "rules/SelectorOrder.h"

namespace {

constexpr const char* kFirstStartMarker = "Brindlecast.Read";
constexpr const char* kHelpFile = "Brindlecast_HELP.txt";
constexpr int kBannerPicture = 137;
// The window menu's first entry, the way to the About box; F1 reaches it too.
constexpr const char* kAboutMenuText = "&About Brindlecast...\tF1";
constexpr DialogUnits kBannerPlace = {15, 255, 311, 42};
constexpr const char* kBannerName = "Visit the Brindlecast web site";
constexpr const char* kUndoOverwriteMenuText = "Undo the last RESTORE or IMPORT of ";
constexpr const char* kUndoBackupMenuText = "Undo the last BACKUP of ";
constexpr const char* kShareMenuText = "Share configurations...";
constexpr const char* kShareSelectedMenuText = " with the other machines";
// How the selector marks the configurations kept in the shared folder, as --list does.
constexpr const char* kSharedMark = "  (shared)";
constexpr const char* kNeedsSourceMark = "  (shared, needs a source here)";
// The status line's link, and where the line sits: under the selector's buttons.
constexpr const char* kStatusUndoText = "Undo";
constexpr DialogUnits kStatusLinePlace = {15, 78, 280, 10};
constexpr DialogUnits kStatusUndoPlace = {300, 76, 28, 14};
// The answers when the configurations cannot be saved as the window closes.
constexpr const char* kSaveAgain = "Try Again";
constexpr const char* kCloseWithoutSaving = "Close Without Saving";
constexpr const char* kKeepWindowOpen = "Keep Window Open";
// Asked at start when the last run ended (a crash, a kill, a power cut) with changes not saved.
constexpr const char* kRecoveryQuestion =
    "Brindlecast did not close properly the last time it ran, so the changes made then to the list of "
    "configurations (new, renamed and deleted configurations, chosen folders) were not saved.\n\n"
    "Bring those changes back?\n\n"
    "Yes: the list is as it was when Brindlecast stopped.\n"
    "No: the list stays as it was saved, and those changes are dropped.";
// How far the selector's list drops down.
constexpr int kSelectorListHeight = 253;

// The advertising labels beside "HELP!": the makers' two game servers.
constexpr const char* kServerLabels[] = {
    "Play on our game servers!",
    "Deathmatch: dm.brindlecast.example",
    "Objective: obj.brindlecast.example",
    "Everyone is welcome.",
};

// The exact stored name of a selector entry. A name that is not UTF-8 (a file written on Windows
// in its code page) is shown converted, but its configuration is found by its own bytes.
class StoredName : public wxClientData {
public:
    explicit StoredName(std::string bytes) : m_Bytes(std::move(bytes)) {}
    const std::string& Bytes() const { return m_Bytes; }

private:
    std::string m_Bytes;
};
// The selector's list, which can make room for thousands of names before they are added:
// growing to them one by one copies every name already there at each step.
class SelectorList : public wxVListBoxComboPopup {
public:
    void Reserve(std::size_t count) {
        m_strings.Alloc(m_strings.size() + count);
        m_clientDatas.reserve(m_clientDatas.size() + count);
    }
};

// The banner's picture with a dotted frame inside its edge, for when it has the focus.
wxBitmap WithFocusFrame(const wxBitmap& picture) {
    wxBitmap framed(picture.ConvertToImage());
    wxMemoryDC dc(framed);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT), 2, wxPENSTYLE_SHORT_DASH));
    dc.DrawRectangle(wxRect(wxPoint(0, 0), framed.GetSize()).Deflate(3));
    dc.SelectObject(wxNullBitmap);
    return framed;
}

} // namespace

CBrindlecastDlg::CBrindlecastDlg(wxWindow* parent) {
    CreateTemplateDialog(this, parent, wxID_ANY, "Brindlecast", 350, 305);
    TemplateLayout layout(this, 350, 305);
    CreateControls(layout);
    // The banner is made when the window opens; its place is kept from the start.
    m_BannerPicture = ResourceBitmap(kBannerPicture);
    layout.Reserve(kBannerPlace, m_BannerPicture.IsOk() ? m_BannerPicture.GetSize() : wxSize(0, 0),
                   TemplateLayout::Fit::PictureAtCorner);
    layout.Apply();
    m_Selector->SetPopupMaxHeight(TemplateRect(this, {0, 0, 0, kSelectorListHeight}).height);
    SetIcons(ProgramIcons());
}

CBrindlecastDlg::~CBrindlecastDlg() {
    // DoModal frees the collection; a window destroyed without it (tests) must not leak it.
    delete m_Collection;
    m_Collection = nullptr;
    if (wxGetApp().m_pMainDialog == this)
        wxGetApp().m_pMainDialog = nullptr;
}

void CBrindlecastDlg::CreateControls(TemplateLayout& layout) {
    // Template order is tab order.
    auto button = [&](int id, const char* text, DialogUnits rect) {
        auto* b = new wxButton(this, id, text);
        layout.Add(b, rect);
        return b;
    };
    auto label = [&](int id, const char* text, DialogUnits rect, TemplateLayout::Fit fit = TemplateLayout::Fit::Natural) {
        auto* s = new wxStaticText(this, id, text, wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE);
        layout.Add(s, rect, fit);
        return s;
    };

    // A drawn drop-down list: the native one takes seconds to fill with thousands of names.
    m_Selector = new wxOwnerDrawnComboBox(this, IDC_SELECTOR, "", wxDefaultPosition, wxDefaultSize, 0, nullptr, wxCB_READONLY);
    m_Selector->SetPopupControl(new SelectorList);
    layout.Add(m_Selector, {15, 30, 313, 14});
    m_DeleteButton = button(IDC_DELETE, "Delete Current Configuration", {15, 45, 100, 14});
    button(IDC_CREATE, "Create New Configuration", {120, 45, 100, 14});
    m_AddPreconfiguredButton = button(IDC_ADD_PRECONFIGURED, "Add Preconfigured Options", {120, 60, 100, 14});
    m_RenameButton = button(IDC_RENAME, "Rename Current Configuration", {228, 45, 100, 14});
    // A single line never wraps; wxTE_DONTWRAP would add a horizontal scroll bar on Windows that hides the path.
    m_SourcePathField = new wxTextCtrl(this, IDC_SOURCE_PATH, "");
    layout.Add(m_SourcePathField, {15, 105, 300, 14});
    m_BackupButton = button(IDC_BACKUP, "BACKUP", {15, 165, 100, 14});
    m_RestoreButton = button(IDC_RESTORE, "RESTORE", {120, 165, 100, 14});
    m_SaveOnExitCheck = new wxCheckBox(this, IDC_SAVE_ON_EXIT, "Save Settings On Exit");
    layout.Add(m_SaveOnExitCheck, {15, 180, 85, 10});
    button(IDC_HELP_BUTTON, "HELP!", {15, 195, 197, 54});
    wxStaticText* sourceLabel = label(wxID_ANY, "Source Path:", {15, 95, 46, 8});
    wxStaticText* saveLabel = label(wxID_ANY, "Brindlecast Configuration Save Path:", {15, 125, 131, 8});
    wxStaticText* selectorLabel = label(wxID_ANY, "Configuration Selector Menu Bar", {15, 20, 197, 8});
    for (int i = 0; i < 4; ++i)
        label(wxID_ANY, kServerLabels[i], {218, 199 + i * 12, 128, 10});
    button(IDC_ABOUT, "About this program.", {242, 9, 85, 14});
    button(IDC_INSTALL_SHORTCUTS, "Install Shortcuts", {177, 9, 63, 14});
    m_ChooseSourceButton = button(IDC_CHOOSE_SOURCE, ". . .", {321, 105, 15, 14});
    m_SavePathLabel = label(IDC_SAVE_PATH, "Static", {18, 135, 318, 30}, TemplateLayout::Fit::Text);
    m_ImportButton = button(IDC_IMPORT, "IMPORT", {225, 165, 100, 14});
    button(IDC_DONATE, "DONATE $", {124, 9, 50, 14});
    // Says what the last operation did; shown once there is something to say.
    m_StatusLine = label(IDC_STATUS_LINE, "", kStatusLinePlace, TemplateLayout::Fit::Text);
    m_StatusUndo = new wxHyperlinkCtrl(this, IDC_STATUS_UNDO, kStatusUndoText, "", wxDefaultPosition, wxDefaultSize,
                                       wxHL_ALIGN_LEFT | wxBORDER_NONE);
    layout.Add(m_StatusUndo, kStatusUndoPlace);
    // Read where it is seen: after the buttons that act on the selected configuration.
    m_StatusUndo->MoveAfterInTabOrder(m_RenameButton);
    m_StatusLine->Hide();
    m_StatusUndo->Hide();

    // The paths and the list have no text of their own that says what they are.
    PresentAsComboBoxForScreenReaders(m_Selector);
    LabelForScreenReaders(m_Selector, selectorLabel);
    LabelForScreenReaders(m_SourcePathField, sourceLabel);
    LabelForScreenReaders(m_SavePathLabel, saveLabel);
    NameForScreenReaders(m_ChooseSourceButton, "Choose the source folder or file");
    PresentAsStatusForScreenReaders(m_StatusLine);
    // A drop-down list opens with Space and F4 too, as well as Alt+Down.
    m_Selector->Bind(wxEVT_KEY_DOWN, &CBrindlecastDlg::OnSelectorKey, this);

    Bind(wxEVT_COMBOBOX, &CBrindlecastDlg::OnSelectorChanged, this, IDC_SELECTOR);
    Bind(wxEVT_HYPERLINK, &CBrindlecastDlg::OnStatusUndo, this, IDC_STATUS_UNDO);
    Bind(wxEVT_CHECKBOX, &CBrindlecastDlg::OnSaveOnExit, this, IDC_SAVE_ON_EXIT);
    const std::pair<int, void (CBrindlecastDlg::*)(wxCommandEvent&)> handlers[] = {
        {IDC_BACKUP, &CBrindlecastDlg::OnBackup},
        {IDC_RESTORE, &CBrindlecastDlg::OnRestore},
        {IDC_IMPORT, &CBrindlecastDlg::OnImport},
        {IDC_CREATE, &CBrindlecastDlg::OnCreate},
        {IDC_RENAME, &CBrindlecastDlg::OnRename},
        {IDC_DELETE, &CBrindlecastDlg::OnDelete},
        {IDC_CHOOSE_SOURCE, &CBrindlecastDlg::OnChooseSource},
        {IDC_ADD_PRECONFIGURED, &CBrindlecastDlg::OnAddPreconfigured},
        {IDC_INSTALL_SHORTCUTS, &CBrindlecastDlg::OnInstallShortcuts},
        {IDC_HELP_BUTTON, &CBrindlecastDlg::OnHelp},
        {IDC_DONATE, &CBrindlecastDlg::OnDonate},
        {IDC_BANNER, &CBrindlecastDlg::OnBanner},
        {IDC_ABOUT, &CBrindlecastDlg::OnAbout},
    };
    for (const auto& [id, handler] : handlers) {
        // Another machine may have changed the shared configurations since they were read.
        const bool merges = id == IDC_BACKUP || id == IDC_RESTORE || id == IDC_IMPORT || id == IDC_CREATE ||
                            id == IDC_RENAME || id == IDC_DELETE || id == IDC_CHOOSE_SOURCE;
        Bind(wxEVT_BUTTON,
             [this, handler, merges](wxCommandEvent& event) {
                 KeepingFocus([&] {
                     if (!merges || RefreshShared())
                         (this->*handler)(event);
                 });
             },
             id);
    }

    Bind(wxEVT_CHAR_HOOK, &CBrindlecastDlg::OnCharHook, this);
    Bind(wxEVT_CONTEXT_MENU, &CBrindlecastDlg::OnWindowMenu, this);
    Bind(wxEVT_MENU, [this](wxCommandEvent& event) { KeepingFocus([&] { OnAbout(event); }); }, IDM_ABOUTBOX);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { KeepingFocus([&] { Undo(operations::UndoTarget::LiveSettings); }); },
         IDM_UNDO_OVERWRITE);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { KeepingFocus([&] { OnShareConfigurations(); }); },
         IDM_SHARE_CONFIGURATIONS);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { KeepingFocus([&] { if (RefreshShared()) OnShareSelected(); }); },
         IDM_SHARE_SELECTED);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { KeepingFocus([&] { if (RefreshShared()) OnPerDeviceFiles(); }); },
         IDM_PER_DEVICE);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { KeepingFocus([&] { OnDeviceGroup(); }); }, IDM_DEVICE_GROUP);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { KeepingFocus([&] { Undo(operations::UndoTarget::SaveFolder); }); },
         IDM_UNDO_BACKUP);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { KeepingFocus([&] { UndoDelete(); }); }, IDM_UNDO_DELETE);
    // The close box closes as Esc does.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        if (event.CanVeto())
            EndWindow(wxID_CANCEL);
        else
            event.Skip();
    });
}

void CBrindlecastDlg::KeepingFocus(const std::function<void()>& operation) {
    wxWindow* before = FindFocus();
    operation();
    KeepRecoveryCurrent();
    // A button disabled while it had the focus, or a dialog that closed, leaves the focus nowhere
    // and the window's keys dead. Back to where it was, else the list, else the first control.
    auto usable = [this](wxWindow* control) {
        if (!control || control == this || !control->IsEnabled() || !control->IsShownOnScreen() ||
            !control->CanAcceptFocus())
            return false;
        for (wxWindow* up = control->GetParent(); up; up = up->GetParent())
            if (up == this)
                return true;
        return false;
    };
    if (!IsShown() || usable(FindFocus()))
        return;
    if (usable(before))
        before->SetFocus();
    else if (usable(m_Selector))
        m_Selector->SetFocus();
    else
        FocusFirstControl();
}

void CBrindlecastDlg::OnCharHook(wxKeyEvent& event) {
    // While the selector's list is open, Esc and Enter are the list's.
    if (m_Selector->IsPopupShown()) {
        event.Skip();
        return;
    }
    switch (event.GetKeyCode()) {
    case WXK_ESCAPE:
        EndWindow(wxID_CANCEL);
        return;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
        // Enter presses a push button that has the focus; anywhere else it closes the window.
        if (!dynamic_cast<wxButton*>(FindFocus())) {
            EndWindow(wxID_OK);
            return;
        }
        break;
    case WXK_F1:
        if (!event.HasAnyModifiers()) {
            wxCommandEvent about(wxEVT_MENU, IDM_ABOUTBOX);
            KeepingFocus([&] { OnAbout(about); });
            return;
        }
        break;
    case WXK_MENU:
    case WXK_WINDOWS_MENU:
    case WXK_F10:
        // The keys that open a context menu; GTK gives the window's controls none of their own.
        if (event.GetKeyCode() != WXK_F10 || event.GetModifiers() == wxMOD_SHIFT) {
            wxContextMenuEvent menu(wxEVT_CONTEXT_MENU, GetId(), wxDefaultPosition);
            KeepingFocus([&] { OnWindowMenu(menu); });
            return;
        }
        break;
    default:
        break;
    }
    event.Skip();
}

void CBrindlecastDlg::OnWindowMenu(wxContextMenuEvent&) {
    // GTK windows have no system menu: the window's own menu (right click, the menu key or
    // Shift+F10) holds its entry.
    wxMenu menu;
    menu.Append(IDM_ABOUTBOX, kAboutMenuText);
    if (CProgramElement* record = FindCurrentConfiguration()) {
        // Each entry names what it will put back, from the safety copy itself: two configurations
        // may share one live settings folder, and the newest copy may be the other one's.
        auto entry = [&](int id, const operations::LiveSettings& place, const std::string& usual) {
            const std::vector<operations::SafetyCopyInfo> copies =
                operations::ListSafetyCopies(m_WorkingDirectory, place);
            std::string text = usual + record->GetOptionName();
            if (!copies.empty()) {
                const operations::SafetyCopyInfo* next = &copies.front();
                // An undo that did not finish is finished by the next one: it puts back what it named.
                if (!next->finished && !next->undoes.empty()) {
                    for (const operations::SafetyCopyInfo& copy : copies)
                        if (std::filesystem::path(copy.folder).filename().string() == next->undoes)
                            next = &copy;
                }
                if (!next->operation.empty() && !next->configuration.empty())
                    text = rules::UndoEntryText(next->operation, next->configuration);
            }
            wxString shown = FromBytes(text);
            shown.Replace("&", "&&");   // a name's "&" is shown, not taken for a mnemonic
            menu.Append(id, shown);
            // Only when there is something to put back.
            menu.Enable(id, !copies.empty());
        };
        menu.AppendSeparator();
        entry(IDM_UNDO_OVERWRITE, operations::LiveSettingsOf(*record), kUndoOverwriteMenuText);
        entry(IDM_UNDO_BACKUP, operations::SaveFolderOf(*record), kUndoBackupMenuText);
    }
    AppendUndoDelete(menu);
    menu.AppendSeparator();
    // A shared configuration's files that each device group keeps for itself, and this
    // machine's group.
    if (CProgramElement* record = FindCurrentConfiguration(); record && m_Shared.Owns(record)) {
        wxString shown = FromBytes("Per-device files of " + record->GetOptionName() + "...");
        shown.Replace("&", "&&");
        menu.Append(IDM_PER_DEVICE, shown);
    }
    if (m_Shared.Active()) {
        wxString shown = FromBytes("Device group of this machine: " + m_Shared.DeviceGroup() + "...");
        shown.Replace("&", "&&");
        menu.Append(IDM_DEVICE_GROUP, shown);
    }
    // This machine's own configuration, once a folder is shared.
    if (CProgramElement* record = FindCurrentConfiguration(); record && !m_Shared.Owns(record)) {
        wxString shown = FromBytes("Share " + record->GetOptionName() + kShareSelectedMenuText);
        shown.Replace("&", "&&");
        menu.Append(IDM_SHARE_SELECTED, shown);
        menu.Enable(IDM_SHARE_SELECTED, m_Shared.Active());
    }
    menu.Append(IDM_SHARE_CONFIGURATIONS, kShareMenuText);
    PopupMenu(&menu);
}

void CBrindlecastDlg::Undo(operations::UndoTarget target) {
    CProgramElement* record = FindCurrentConfiguration();
    if (!record)
        return;
    operations::OperationRequest request = operations::UndoRequest(record->GetOptionName(), target);
    // A shared configuration's last BACKUP may have written its device group's copies too.
    if (m_Shared.Owns(record)) {
        request.sharedRecord = record;
        if (target == operations::UndoTarget::SaveFolder) {
            std::optional<operations::UndoResult> perDevice;
            {
                CopyProgressDisplay progress(this);
                progress.SetStage(rules::OperationPass(rules::OperationKind::Undo, record->GetOptionName()));
                perDevice = m_Shared.UndoPerDeviceBackup(*record, progress.Callback());
            }
            if (perDevice) {
                // The line spoke of the state before; the message says what the undo did.
                SetOperationStatus(std::nullopt);
                ShowMessage(perDevice->message);
                return;
            }
        }
    }
    Carry(request);
}

void CBrindlecastDlg::SetOperationStatus(std::optional<OperationStatus> status) {
    m_Status = std::move(status);
    if (!m_Status) {
        m_StatusLine->SetLabelText("");
        m_StatusLine->UnsetToolTip();
        m_StatusLine->Hide();
        m_StatusUndo->Hide();
        return;
    }
    CProgramElement* record = m_Collection ? m_Collection->FindByName(m_Status->configuration) : nullptr;
    if (!record)
        record = FindCurrentConfiguration();
    const bool undoable =
        record && operations::HasSafetyCopy(m_WorkingDirectory, m_Status->undo == operations::UndoTarget::SaveFolder
                                                                    ? operations::SaveFolderOf(*record)
                                                                    : operations::LiveSettingsOf(*record));
    const wxString whole = FromBytes(m_Status->lead + m_Status->path);
    m_StatusLine->Show();
    m_StatusUndo->Show(undoable);
    // What the link does, in the words of the window menu's entry.
    m_StatusUndo->SetToolTip(FromBytes(rules::UndoEntryText(m_Status->operation, m_Status->configuration)));
    m_StatusLine->SetToolTip(whole);
    FitStatusLine();
    AnnounceStatusForScreenReaders(m_StatusLine, undoable ? whole + FromBytes(" \u2014 ") + kStatusUndoText : whole);
}

void CBrindlecastDlg::FitStatusLine() {
    if (!m_Status)
        return;
    wxClientDC dc(m_StatusLine);
    dc.SetFont(m_StatusLine->GetFont());
    const int width = m_StatusLine->GetSize().x;
    const wxString lead = FromBytes(m_Status->lead);
    const wxString path = FromBytes(m_Status->path);
    const int room = width - dc.GetTextExtent(lead).x;
    wxString shown;
    // A path needs room for its start, the ellipsis and its end to say anything; otherwise the
    // whole line is shortened.
    if (room >= dc.GetTextExtent("/home/...game").x)
        shown = lead + wxControl::Ellipsize(path, dc, wxELLIPSIZE_MIDDLE, room, wxELLIPSIZE_FLAGS_NONE);
    else
        shown = wxControl::Ellipsize(lead + path, dc, wxELLIPSIZE_END, width, wxELLIPSIZE_FLAGS_NONE);
    m_StatusLine->SetLabelText(shown);
}

void CBrindlecastDlg::OnStatusUndo(wxHyperlinkEvent&) {
    // The same undo as the window menu's, of the configuration the line speaks of.
    if (!m_Status)
        return;
    const operations::UndoTarget target = m_Status->undo;
    const int index = FindSelectorIndex(m_Status->configuration);
    if (index < static_cast<int>(m_Selector->GetCount()) && SelectorText() != m_Status->configuration) {
        m_Selector->SetSelection(index);
        ShowConfiguration(FindCurrentConfiguration());
    }
    KeepingFocus([&] { Undo(target); });
}

void CBrindlecastDlg::ShowWholePaths() {
    const wxString source = m_SourcePathField->GetValue();
    const wxString save = m_SavePathLabel->GetLabelText();
    for (auto [control, text] : {std::pair<wxWindow*, wxString>{m_SourcePathField, source},
                                 std::pair<wxWindow*, wxString>{m_SavePathLabel, save}}) {
        if (text.empty())
            control->UnsetToolTip();
        else
            control->SetToolTip(text);
        DescribeForScreenReaders(control, text);
    }
}

bool CBrindlecastDlg::OnInitDialog() {
    m_SaveOnExit = 1;

    // The banner sits where the template keeps its place, sized to its picture. A dotted frame
    // on it shows when it has the focus.
    const wxBitmap& banner = m_BannerPicture;
    m_Banner = new wxBitmapButton(this, IDC_BANNER, banner, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
    if (banner.IsOk())
        m_Banner->SetBitmapFocus(WithFocusFrame(banner));
    PlaceLater(this, m_Banner, kBannerPlace, TemplateLayout::Fit::PictureAtCorner);
    NameForScreenReaders(m_Banner, kBannerName);

    delete m_Collection;
    m_Collection = new ProgramCollection;
    wxGetApp().m_pMainDialog = this;

    m_WorkingDirectory = platform::CurrentDirectory();
    m_IniPath = rules::IniPathFor(m_WorkingDirectory);

    m_RecoveryPath = RecoveryPathFor(m_IniPath);

    EnableConfigurationControls(false);
    const bool recover = OfferRecovery();
    ConfigFileReading reading = LoadConfigFileReporting(*m_Collection, m_IniPath);
    m_SavedContent = reading.problem ? std::string() : ConfigFileContent(*m_Collection);
    // The list as read is the list the file holds: its content need not be made again below.
    bool listIsSaved = !reading.problem;
    if (recover) {
        auto recovered = std::make_unique<ProgramCollection>();
        ConfigFileReading fromRecovery = ReadConfigFileReporting(*recovered, m_RecoveryPath);
        if (fromRecovery.problem) {
            CallAfter([this, text = "The unsaved changes could not be read from " + m_RecoveryPath + ": " +
                                    *fromRecovery.problem + ". The configurations are those of " + m_IniPath +
                                    "."] { ShowMessage(text); });
        } else {
            delete m_Collection;
            m_Collection = recovered.release();
            reading = std::move(fromRecovery);
            listIsSaved = false;
        }
    }
    for (const ConfigFileReading::Cut& cut : reading.cut) {
        if (auto* record = static_cast<CProgramElement*>(m_Collection->GetAt(static_cast<unsigned>(cut.index))))
            m_CutNames.push_back(record->GetOptionName());
        if (!m_CutMessage.empty())
            m_CutMessage += '\n';
        m_CutMessage += CutEntryMessage(cut, m_IniPath);
    }
    if (!m_CutMessage.empty()) {
        m_CutMessage += "\nBrindlecast will not write " + m_IniPath + " when this window closes, so the full entry stays.";
        CallAfter([this] { ShowMessage(m_CutMessage); });
    }
    {
        std::ostringstream problem;
        if (!m_Shared.Load(m_WorkingDirectory, problem))
            CallAfter([this, text = problem.str()] { ShowMessage(TrimmedMessage(text)); });
    }
    FillSelector();
    m_SaveOnExitCheck->SetValue(m_SaveOnExit != 0);

    if (m_Selector->GetCount() > 0) {
        if (CProgramElement* record = FindCurrentConfiguration())
            ShowConfiguration(record);
        else
            ShowNeedingSource(SharedRecord(SelectorText()));
    } else {
        EnableConfigurationControls(false);
    }

    KeepRecoveryCurrent(listIsSaved ? &m_SavedContent : nullptr);

    // First start in this folder: mark it, protect the help file and show it, once.
    if (!platform::PathExists(kFirstStartMarker)) {
        ExecuteCommand(FirstStartMarkerCommand());
        ExecuteCommand(ProtectHelpFileCommand());
        OpenWithDefaultApplication(kHelpFile);
    }
    // As a dialog opens: the focus on the first control that takes it.
    FocusFirstControl();
    m_Opened = true;
    if (m_EndRequested)
        CallAfter([this] { EndForEndOfSession(); });
    return true;
}

void CBrindlecastDlg::FocusFirstControl() {
    for (wxWindow* child : GetChildren()) {
        if (child->IsShown() && child->IsEnabled() && child->CanAcceptFocusFromKeyboard()) {
            child->SetFocus();
            return;
        }
    }
}

void CBrindlecastDlg::OnSelectorKey(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if (!m_Selector->IsPopupShown() && !event.HasAnyModifiers() && (key == WXK_SPACE || key == WXK_F4)) {
        m_Selector->Popup();
        return;
    }
    event.Skip();
}

int CBrindlecastDlg::DoModal() {
    OnInitDialog();
    const int result = ShowModal();
    CloseDown();
    return result;
}

void CBrindlecastDlg::EndWindow(int result) {
    if (!m_ClosingSaveDone) {
        bool close = false;
        KeepingFocus([&] { close = SaveBeforeClosing(); });
        if (!close)
            return;
        m_ClosingSaveDone = true;
    }
    EndDialog(result);
}

bool CBrindlecastDlg::RefuseCutConfiguration(const std::string& name) {
    if (std::find(m_CutNames.begin(), m_CutNames.end(), name) == m_CutNames.end())
        return false;
    ShowMessage(m_CutMessage);
    return true;
}

bool CBrindlecastDlg::SaveBeforeClosing() {
    // Writing the list back would store the cut values in place of the full ones.
    if (!m_SaveOnExit || !m_Collection || !m_CutNames.empty())
        return true;
    for (;;) {
        const ConfigSaveResult saved = SaveConfigFileReporting(*m_Collection, m_IniPath);
        if (saved.saved) {
            m_SavedContent = ConfigFileContent(*m_Collection);
            return true;
        }
        const std::string text = "The configurations could not be saved in\n" + m_IniPath + "\nbecause " +
                                 saved.reason +
                                 ".\n\nThat file still holds what it held before. If the window closes now, the "
                                 "changes made since it opened (new, renamed and deleted configurations, chosen "
                                 "folders) are lost.";
        platform::CentreMessageBoxes();
        wxMessageDialog ask(this, FromBytes(text), ProgramCaption(), wxYES_NO | wxCANCEL | wxICON_EXCLAMATION);
        // Esc and the close box keep the window open: nothing is lost by that.
        ask.SetYesNoCancelLabels(kSaveAgain, kCloseWithoutSaving, kKeepWindowOpen);
        switch (ask.ShowModal()) {
        case wxID_YES:
            continue;
        case wxID_NO:
            return true;
        default:
            return false;
        }
    }
}

void CBrindlecastDlg::CloseDown() {
    // Closing the window saved already, or the user chose not to; a window ended otherwise is
    // saved here.
    if (m_SaveOnExit && m_Collection && !m_ClosingSaveDone && m_CutNames.empty())
        m_KeepRecoveryFile = !SaveConfigFileReporting(*m_Collection, m_IniPath).saved;
    // A clean end: the changes were saved, or the user chose not to keep them.
    if (!m_KeepRecoveryFile && !m_RecoveryPath.empty())
        RemoveRecoveryFile(m_RecoveryPath);
    delete m_Collection;
    m_Collection = nullptr;
    if (m_Banner) {
        m_Banner->Destroy();
        m_Banner = nullptr;
    }
}

void CBrindlecastDlg::ShowConfiguration(CProgramElement* record) {
    if (!record)
        return;
    EnableConfigurationControls(true);
    m_SourcePathField->ChangeValue(FromBytes(rules::SourceDisplayText(*record)));
    // A path longer than the field shows its end, where the folder or file it names is.
    m_SourcePathField->SetInsertionPointEnd();
    m_SavePathLabel->SetLabelText(FromBytes(record->GetSavePath()));
    ShowWholePaths();
    const int index = FindSelectorIndex(record->GetOptionName());
    if (index < static_cast<int>(m_Selector->GetCount()))
        m_Selector->SetSelection(index);
}

void CBrindlecastDlg::EnableConfigurationControls(bool enable) {
    if (!enable) {
        m_SavePathLabel->SetLabelText("");
        m_SourcePathField->ChangeValue("");
        ShowWholePaths();
    }
    for (wxWindow* control : std::initializer_list<wxWindow*>{
             m_Selector, m_RenameButton, m_AddPreconfiguredButton, m_RestoreButton, m_BackupButton,
             m_ImportButton, m_DeleteButton, m_ChooseSourceButton})
        control->Enable(enable);
    // The user never types a path: the source path is chosen with ". . .".
    m_SourcePathField->Disable();
    m_SavePathLabel->Disable();
}

void CBrindlecastDlg::FillSelector() {
    m_Selector->Clear();
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(m_Collection->GetCount()));
    for (CElement* e = m_Collection->GetFirst(); e && m_Collection->GetStatus() == 1; e = m_Collection->GetNext(e))
        names.push_back(static_cast<CProgramElement*>(e)->GetOptionName());
    const std::size_t ownCount = names.size();
    for (std::string& name : m_Shared.Names())
        names.push_back(std::move(name));
    // Sorted once and handed over in one go: thousands of configurations open at once.
    std::vector<wxString> items(names.size());
    std::vector<wxClientData*> stored;
    stored.reserve(names.size());
    std::size_t at = 0;
    for (std::size_t index : rules::ListingOrder(names)) {
        // A shared configuration says so in the list, and to a screen reader, which reads the
        // entries' texts; the stored name stays without it.
        wxString item = FromBytes(names[index]);
        if (index >= ownCount) {
            CProgramElement* shared = nullptr;
            const bool needsSource =
                m_Shared.Find(names[index], shared) == sharing::SharedConfigurations::Lookup::NeedsSource;
            item += needsSource ? kNeedsSourceMark : kSharedMark;
        }
        items[at++].swap(item);
        stored.push_back(new StoredName(std::move(names[index])));
    }
    if (!items.empty()) {
        static_cast<SelectorList*>(m_Selector->GetPopupControl())->Reserve(items.size());
        m_Selector->Append(static_cast<unsigned>(items.size()), items.data(), stored.data());
    }
    if (m_Selector->GetCount() > 0)
        m_Selector->SetSelection(0);
}

int CBrindlecastDlg::AddToSelector(const std::string& name) {
    // In the selector's order, whatever order names come in; equal names keep the order they
    // were added in.
    unsigned lo = 0, hi = m_Selector->GetCount();
    while (lo < hi) {
        const unsigned mid = (lo + hi) / 2;
        if (!rules::ListedBefore(name, SelectorName(mid)))
            lo = mid + 1;
        else
            hi = mid;
    }
    return m_Selector->Insert(FromBytes(name), lo, new StoredName(name));
}

int CBrindlecastDlg::FindSelectorIndex(const std::string& name) const {
    const int n = static_cast<int>(m_Selector->GetCount());
    if (n <= 0)
        return 0;
    for (int i = 0; i < n; ++i) {
        if (CompareIgnoreAsciiCase(SelectorName(static_cast<unsigned>(i)), name) == 0)
            return i;
    }
    return n;
}

bool CBrindlecastDlg::EnsureSavePathEndsWithName(CProgramElement* record) {
    const auto extended = rules::ExtendSavePathWithName(*record);
    if (extended.IsRefused()) {
        ShowMessage(extended.Refusal());
        return false;
    }
    if (extended.Result())
        ShowConfiguration(record);
    return true;
}

bool CBrindlecastDlg::CheckOutsideWindowsFolder(CProgramElement* record) {
    const rules::SystemFolderCheck check = rules::CheckOutsideSystemFolders(*record);
    if (check.savePathChanged)
        ShowConfiguration(record);
    if (check.refusal) {
        ShowMessage(*check.refusal);
        return false;
    }
    return true;
}

const std::string& CBrindlecastDlg::SelectorName(unsigned index) const {
    return static_cast<const StoredName*>(m_Selector->GetClientObject(index))->Bytes();
}

std::string CBrindlecastDlg::SelectorText() const {
    const int index = m_Selector->GetSelection();
    return index == wxNOT_FOUND ? std::string() : SelectorName(static_cast<unsigned>(index));
}

CProgramElement* CBrindlecastDlg::FindCurrentConfiguration() {
    if (!m_Collection || m_Selector->GetSelection() == wxNOT_FOUND)
        return nullptr;
    const std::string name = SelectorText();
    if (CProgramElement* record = m_Collection->FindByName(name))
        return record;
    // A shared configuration, when it has its place on this machine.
    CProgramElement* shared = nullptr;
    return m_Shared.Find(name, shared) == sharing::SharedConfigurations::Lookup::Found ? shared : nullptr;
}

void CBrindlecastDlg::ShowMessage(const std::string& text) {
    ShowProgramMessage(this, FromBytes(text));
}

MessageSink CBrindlecastDlg::CommandMessages() {
    return [this](const std::string& message) { ShowMessage(message); };
}

void CBrindlecastDlg::OnSelectorChanged(wxCommandEvent&) {
    if (CProgramElement* record = FindCurrentConfiguration()) {
        ShowConfiguration(record);
    } else if (CProgramElement* shared = SharedRecord(SelectorText())) {
        ShowNeedingSource(shared);
        RefuseNeedsSource(SelectorText());
    }
}

void CBrindlecastDlg::OnSaveOnExit(wxCommandEvent&) {
    m_SaveOnExit = m_SaveOnExitCheck->GetValue() ? 1 : 0;
    KeepRecoveryCurrent();
}

bool CBrindlecastDlg::OfferRecovery() {
    if (!platform::PathExists(m_RecoveryPath))
        return false;
    // Before the window shows: the box stands on its own in the middle of the screen.
    if (AskProgramQuestion(nullptr, FromBytes(kRecoveryQuestion)))
        return true;
    RemoveRecoveryFile(m_RecoveryPath);
    return false;
}

void CBrindlecastDlg::KeepRecoveryCurrent(const std::string* content) {
    if (!m_Collection || m_RecoveryPath.empty())
        return;
    // Unticked, the session's changes are not to be kept; cut values must not replace full ones.
    if (!m_SaveOnExit || !m_CutNames.empty()) {
        m_RecoveryWritten.clear();
        RemoveRecoveryFile(m_RecoveryPath);
        return;
    }
    // Not `content ? *content : ...`: that would copy the whole list's text.
    if (content) {
        KeepRecoveryFile(m_RecoveryPath, *content, m_SavedContent, m_RecoveryWritten);
        return;
    }
    KeepRecoveryFile(m_RecoveryPath, ConfigFileContent(*m_Collection), m_SavedContent, m_RecoveryWritten);
}

void CBrindlecastDlg::EndForEndOfSession() {
    // While the window is still opening, its list is not read yet: saving it now would empty the
    // file. It ends as soon as it is open.
    if (!m_Opened) {
        m_EndRequested = true;
        return;
    }
    if (!m_ClosingSaveDone) {
        m_ClosingSaveDone = true;
        if (m_SaveOnExit && m_Collection && m_CutNames.empty()) {
            m_KeepRecoveryFile = !SaveConfigFileReporting(*m_Collection, m_IniPath).saved;
            if (!m_KeepRecoveryFile)
                m_SavedContent = ConfigFileContent(*m_Collection);
        }
        // The system may end the process as soon as this returns (Windows does after
        // WM_ENDSESSION): no recovery file may stay behind that holds nothing unsaved.
        if (!m_KeepRecoveryFile) {
            m_RecoveryWritten.clear();
            RemoveRecoveryFile(m_RecoveryPath);
        }
    }
    // The innermost first, so each handler that ran one returns before the window ends.
    std::vector<wxDialog*> open;
    for (wxWindow* top : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<wxDialog*>(top); dialog && dialog != this && dialog->IsModal())
            open.push_back(dialog);
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        (*it)->EndModal(wxID_CANCEL);
    if (IsModal())
        EndDialog(wxID_CANCEL);
}
