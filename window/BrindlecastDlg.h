#pragma once
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/odcombo.h>
#include <wx/dialog.h>
#include <wx/hyperlink.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "commands/RunCommand.h"
#include "operations/CarryOut.h"
#include "operations/OperationService.h"
#include "sharing/ShareCommands.h"
#include "store/ProgramCollection.h"


// The text of a message box from what the sharing code wrote for a terminal.
std::string TrimmedMessage(const std::string& text);
// What a shared configuration with no source on this machine says when chosen or used.
std::string NeedsSourceMessage(const std::string& name);

// The main window: owns the configurations while it is open, shows the selected one and routes
// every button to its operation. Sub-dialogs hand back what the user chose; the window applies it.
class CBrindlecastDlg : public wxDialog {
public:
    explicit CBrindlecastDlg(wxWindow* parent = nullptr);
    ~CBrindlecastDlg() override;

    // Runs the window modally; afterwards saves the configuration file when asked to and frees
    // the collection.
    int DoModal();
    // Builds the state (what opening the window does); DoModal calls it, tests may call it
    // directly on a window they show without a modal loop.
    bool OnInitDialog();
    // What DoModal does after the modal loop: save when asked, free the collection.
    void CloseDown();

    // Shared operations.
    void ShowConfiguration(CProgramElement* record);
    void EnableConfigurationControls(bool enable);
    void FillSelector();
    int FindSelectorIndex(const std::string& name) const;
    // False, after a message, when the extended save path would not fit its field.
    bool EnsureSavePathEndsWithName(CProgramElement* record);
    bool CheckOutsideWindowsFolder(CProgramElement* record);

    // The stored name (its exact bytes) of a selector entry, whatever the entry shows.
    const std::string& SelectorName(unsigned index) const;
    // The selector's current item's stored name ("" when none) and its record (null when none).
    std::string SelectorText() const;
    CProgramElement* FindCurrentConfiguration();
    // Shows a message box with the program's caption and the exclamation icon.
    void ShowMessage(const std::string& text);
    // Ends the window as its close box, Esc and Enter do: the configurations are saved first
    // when asked to; when that fails the user chooses to try again, keep the window open (it
    // then stays) or close without saving.
    void EndWindow(int result);
    // Ends the window for a logout, shutdown or termination signal, as its close box does, but
    // without asking anything: nobody may be there to answer. Dialogs open above it end as their
    // close box would.
    void EndForEndOfSession();
    // Where RunCommand reports a failed command: a message box of this window.
    MessageSink CommandMessages();
    // Inserts a name at its sorted place in the selector, keeping its bytes; returns its index.
    int AddToSelector(const std::string& name);

    // Button handlers (each in the file of its operation).
    void OnSelectorChanged(wxCommandEvent&);
    void OnSaveOnExit(wxCommandEvent&);
    void OnBackup(wxCommandEvent&);
    void OnRestore(wxCommandEvent&);
    void OnImport(wxCommandEvent&);
    void OnCreate(wxCommandEvent&);
    void OnRename(wxCommandEvent&);
    void OnDelete(wxCommandEvent&);
    void OnChooseSource(wxCommandEvent&);
    void OnAddPreconfigured(wxCommandEvent&);     // window/PresetButton.cpp
    void OnInstallShortcuts(wxCommandEvent&);     // window/ShellButtons.cpp
    void OnHelp(wxCommandEvent&);                 // window/ShellButtons.cpp
    void OnDonate(wxCommandEvent&);               // window/ShellButtons.cpp
    void OnBanner(wxCommandEvent&);               // window/ShellButtons.cpp
    void OnAbout(wxCommandEvent&);                // window/ShellButtons.cpp

    // True (after saying why) when the named configuration had a value cut as it was read.
    bool RefuseCutConfiguration(const std::string& name);

    // Shared configurations (window/SharedConfigurations.cpp).
    // "Share configurations...": the folder chosen becomes this working folder's shared folder.
    void OnShareConfigurations();
    // "Share NAME with the other machines": the selected configuration of this machine becomes a
    // shared one of the same name, through the same sharing code as the command line.
    void OnShareSelected();
    void OnPerDeviceFiles();
    void OnDeviceGroup();
    // Reads and merges the catalogue again and shows its configurations, keeping the selection
    // where its name is still listed; false after a message when it cannot be used.
    bool RefreshShared(bool sayWhenGone = true);
    // True (after saying so) when the named configuration is shared and has no source here.
    bool RefuseNeedsSource(const std::string& name);
    // The shared configuration of that name (null when none), whether or not it has a source here.
    CProgramElement* SharedRecord(const std::string& name);

private:
    // Tests look at and set the window's state through this, and only tests.
    friend class MainWindowTestAccess;

    ProgramCollection* m_Collection = nullptr;
    std::string m_WorkingDirectory;
    std::string m_IniPath;
    int m_SaveOnExit = 1;

    wxOwnerDrawnComboBox* m_Selector = nullptr;
    wxButton* m_RenameButton = nullptr;
    wxCheckBox* m_SaveOnExitCheck = nullptr;
    wxButton* m_AddPreconfiguredButton = nullptr;
    wxButton* m_DeleteButton = nullptr;
    wxButton* m_RestoreButton = nullptr;
    wxButton* m_BackupButton = nullptr;
    wxTextCtrl* m_SourcePathField = nullptr;
    wxStaticText* m_SavePathLabel = nullptr;
    wxButton* m_ChooseSourceButton = nullptr;
    wxButton* m_ImportButton = nullptr;
    wxBitmapButton* m_Banner = nullptr;
    wxBitmap m_BannerPicture;   // decoded once, when the window is made
    wxStaticText* m_StatusLine = nullptr;
    wxHyperlinkCtrl* m_StatusUndo = nullptr;

    // What the last operation did, shown under the selector until the next one: the line, and
    // what its "Undo" puts back (as the window menu's entry of that configuration does).
    struct OperationStatus {
        std::string lead, path;
        std::string operation, configuration;
        operations::UndoTarget undo = operations::UndoTarget::LiveSettings;
    };
    std::optional<OperationStatus> m_Status;
    void SetOperationStatus(std::optional<OperationStatus> status);
    // After BACKUP, RESTORE or IMPORT (of `from`) succeeded: says so on the status line.
    void ShowFinished(rules::OperationKind operation, const CProgramElement& record, const std::string& from);
    // Fits the line to its place: the middle of the path gives way first.
    void FitStatusLine();
    void OnStatusUndo(wxHyperlinkEvent& event);
    // Shows a path whole where its display cuts it: as a tooltip and to screen readers.
    void ShowWholePaths();

    void CreateControls(class TemplateLayout& layout);
    void FocusFirstControl();
    void OnSelectorKey(wxKeyEvent& event);
    // Esc closes the window, Enter too unless a push button has the focus (then the button is
    // pressed); F1 opens the About box, the menu key and Shift+F10 the window menu.
    void OnCharHook(wxKeyEvent& event);
    // The window menu with "About Brindlecast...", the undo of the selected configuration and
    // "Share configurations...".
    void OnWindowMenu(wxContextMenuEvent& event);
    // Puts back the selected configuration's live settings from their newest safety copy.
    // Puts back the selected configuration's live settings or save folder from its safety copy.
    void Undo(operations::UndoTarget target);
    // "Undo the last Delete" (window/ConfigurationButtons.cpp): the entry, enabled when there is
    // a deleted configuration to bring back, and what it does.
    void AppendUndoDelete(class wxMenu& menu);
    void UndoDelete();
    // Runs a button's or menu entry's handler, then puts the focus back on a control of the
    // window when the operation left it nowhere (a disabled button, a closed dialog).
    void KeepingFocus(const std::function<void()>& operation);
    // Saves the configurations before the window closes; false when the user keeps it open.
    bool SaveBeforeClosing();
    // Carries the operation out through the service, with a progress display, and shows its
    // message. The service works on m_Collection, which the window writes back as it closes.
    operations::OperationResult Carry(const operations::OperationRequest& request);
    operations::ServiceSetting ServiceSetting() const;
    // What the service tells the window while an operation runs.
    class OperationReporter;
    void CopyBetweenPaths(bool backup);
    // Runs the picker from the record's source; the accepted path and whether it is a folder.
    std::optional<std::pair<std::string, bool>> PickPath(const CProgramElement& record);

    // The configurations were saved (or the user chose not to) as the window began to close.
    bool m_ClosingSaveDone = false;
    // The recovery file beside the configuration file, what that file holds (as it would be
    // written) and what the recovery file was last written with. It stays after an end whose save
    // failed, so the next start can offer the changes again.
    std::string m_RecoveryPath;
    std::string m_SavedContent;
    std::string m_RecoveryWritten;
    bool m_KeepRecoveryFile = false;
    // The list has been read (OnInitDialog has run); an end requested before waits for it.
    bool m_Opened = false;
    bool m_EndRequested = false;
    // Asks, when the last run ended without saving its changes, whether to bring them back.
    bool OfferRecovery();
    // Writes the recovery file when the list differs from the configuration file, removes it
    // when not (or when the changes are not to be kept: "Save Settings On Exit" unticked).
    // `content`, when given, is the list's content already made.
    void KeepRecoveryCurrent(const std::string* content = nullptr);
    // Configurations one of whose values was too long and read cut: nothing that acts on their
    // folders runs, and the file is not written back, so the full entry stays for the user to mend.
    std::vector<std::string> m_CutNames;
    std::string m_CutMessage;
    // Configurations kept in the shared folder's catalogue, never in Brindlecast.ini.
    sharing::SharedConfigurations m_Shared;
    void ShowNeedingSource(CProgramElement* record);
    void ChooseSharedSource(CProgramElement* record);
    void RenameShared(const std::string& name);
    void DeleteShared(const std::string& name);
};
