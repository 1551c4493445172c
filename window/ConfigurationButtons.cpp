// BACKUP, RESTORE, IMPORT, Create, Rename, Delete and ". . .": the window finds the
// configuration, asks the rules what to do and shows or runs it.
#include <memory>
#include <optional>

#include <wx/menu.h>

#include "operations/CarryOut.h"
#include "operations/DeletedConfigurations.h"
#include "operations/OperationService.h"
#include "platform/FileSystem.h"
#include "picker/SelectDirFileDlg.h"
#include "ui/MessageBoxes.h"
#include "ui/TextConversion.h"
#include "window/BrindlecastDlg.h"
#include "window/ControlIds.h"
#include "window/CopyProgress.h"
#include "window/NameDialogs.h"
#include "rules/ConfigurationEdits.h"
#include "rules/ConfigurationRules.h"
#include "rules/OperationTexts.h"

namespace {

// After a copy that changed the live settings in part: where the window puts them back. The entry
// is named from the safety copy, which this operation made.
std::string UndoHint(rules::OperationKind operation) {
    // Empty for an operation that leaves the live settings alone, so such a run carries no hint
    // about putting them back.
    if (!rules::OverwritesLiveSettings(operation))
        return {};
    return "Choose \"" + rules::UndoEntryText(rules::OperationName(operation), "NAME") +
           "\" in the window menu (a right click, the Menu key or Shift+F10) to put them back.";
}

// The window menu's entry that brings back the last deleted configuration.
constexpr const char* kUndoDeleteMenuText = "Undo the last Delete";

} // namespace

// The progress display follows the operation's passes; the status line, which spoke of the state
// before, goes as the operation begins.
class CBrindlecastDlg::OperationReporter : public operations::Reporter {
public:
    // Keeps a reference to the window, so a reporter must not outlive it. The handlers here make
    // it a local variable for one operation.
    explicit OperationReporter(CBrindlecastDlg& window) : m_Window(window) {}
    void Note(const std::string& message) override { m_Window.ShowMessage(message); }
    void SavePathChanged(CProgramElement& record) override { m_Window.ShowConfiguration(&record); }
    void CarryingOut(rules::OperationKind kind, const CProgramElement& record) override {
        m_Window.SetOperationStatus(std::nullopt);
        // Kept beyond this call because PassBegins(false) needs it: the safety copy puts its own
        // text over the stage, and the main pass then takes this one back.
        m_Pass = rules::OperationPass(kind, record.GetOptionName());
        // A fresh display starts its own stopwatch, so the short wait before a dialog appears
        // counts from here and not from the reporter's construction.
        m_Progress.emplace(&m_Window);
        m_Progress->SetStage(m_Pass);
    }
    // RESTORE and IMPORT copy the live settings aside first: each pass is named, so the second
    // does not look like the first starting again.
    void PassBegins(bool safetyCopy) override {
        if (m_Progress)
            m_Progress->SetStage(safetyCopy ? std::string(rules::kSafetyCopyPass) : m_Pass);
    }
    // Empty until CarryingOut has made the display. The callback holds a bare pointer to that
    // display, so it must not be called after EndProgress or after a second CarryingOut has
    // replaced it.
    ProgressCallback Progress() override { return m_Progress ? m_Progress->Callback() : ProgressCallback(); }
    // The leading :: picks the free function above; without it the member would call itself
    // without end.
    std::string UndoHint(rules::OperationKind kind) override { return ::UndoHint(kind); }
    void EndProgress() { m_Progress.reset(); }

private:
    CBrindlecastDlg& m_Window;
    std::string m_Pass;
    // Holds a value from CarryingOut to EndProgress; outside that span PassBegins does nothing and
    // Progress hands out an empty callback.
    std::optional<CopyProgressDisplay> m_Progress;
};

operations::ServiceSetting CBrindlecastDlg::ServiceSetting() const {
    // The window keeps the list and writes it whole as it closes: no entry is written meanwhile.
    operations::ServiceSetting setting{m_WorkingDirectory, rules::ProcessPlaces(), m_IniPath, {}, std::nullopt};
    // The cut names share one message. The setting is built anew for each service, so it follows
    // the window's present list.
    for (const std::string& name : m_CutNames)
        setting.cut.push_back({name, m_CutMessage});
    return setting;
}

// Runs a request through the service and shows its message, whatever the outcome. The status line
// is left to the caller, which knows the record and, for IMPORT, the chosen path.
operations::OperationResult CBrindlecastDlg::Carry(const operations::OperationRequest& request) {
    OperationReporter reporter(*this);
    operations::OperationService service(*m_Collection, ServiceSetting());
    const operations::OperationResult result = service.Carry(request, reporter);
    // The progress dialog is application modal, so it has to be gone before the message box below
    // opens.
    reporter.EndProgress();
    if (!result.message.empty())
        ShowMessage(result.message);
    return result;
}

// BACKUP and RESTORE share this path. A shared configuration first passes the save folder check,
// then is offered to the per-device copy; if that does not take it on, it goes through Carry like
// one of this machine's own.
void CBrindlecastDlg::CopyBetweenPaths(bool backup) {
    CProgramElement* record = FindCurrentConfiguration();
    if (!record) {
        RefuseNeedsSource(SelectorText());
        return;
    }
    const rules::OperationKind operation = backup ? rules::OperationKind::Backup : rules::OperationKind::Restore;
    operations::OperationRequest request = backup ? operations::BackupRequest(record->GetOptionName())
                                                  : operations::RestoreRequest(record->GetOptionName());
    const bool shared = m_Shared.Owns(record);
    if (shared) {
        request.sharedRecord = record;
        // A save folder with a file in two versions, or one still arriving, is used only once the
        // user has chosen: neither version goes over the live settings silently, and a BACKUP, which
        // replaces the save folder whole, would drop the other machine's version.
        std::vector<std::string> arrivalNotes;
        // The third argument collects notes that do not stop the operation; they are shown even
        // when no problem is found. The returned problems do stop it.
        const auto problems = m_Shared.SaveFolderProblems(*record, !backup, &arrivalNotes);
        for (const std::string& note : arrivalNotes)
            ShowMessage(note);
        if (!problems.empty()) {
            // Each problem is followed by a blank line, then one closing sentence: problems "A"
            // and "B" give A, B and "RESTORE of X was not done; the live settings were left as
            // they are."
            std::string text;
            for (const std::string& problem : problems)
                text += problem + "\n\n";
            ShowMessage(text + (backup ? "BACKUP" : "RESTORE") + " of " + record->GetOptionName() + " was not done; " +
                        (backup ? "the save folder was left as it is." : "the live settings were left as they are."));
            return;
        }
        // Per-device files: the common files and this device group's own copies, as on the command line.
        std::string notes;
        // Stays empty when the per-device copy does not apply; control then falls through to the
        // ordinary Carry below.
        std::optional<operations::Outcome> done;
        {
            // The inner block ends the reporter, and with it the progress dialog, before a result
            // is shown. The context is declared after the reporter because its callbacks point
            // into it.
            OperationReporter reporter(*this);
            // Has to come before the context is built: until then Progress() would give an empty
            // callback and the copy would run without a display.
            reporter.CarryingOut(operation, *record);
            operations::OperationContext context{m_WorkingDirectory, CommandMessages(), reporter.Progress(),
                                                 reporter.UndoHint(operation)};
            context.passBegins = [&reporter](bool safetyCopy) { reporter.PassBegins(safetyCopy); };
            // Notes are joined by single line breaks with none in front: "a" and "b" become
            // "a\nb".
            done = m_Shared.CopyPerDevice(*record, backup, context,
                                          [&notes](const std::string& note) { notes += (notes.empty() ? "" : "\n") + note; });
        }
        if (done) {
            // The shared side is told of a backup only when it ran to Done; another outcome leaves
            // its record of the last backup alone.
            if (backup && *done == operations::Outcome::Done)
                m_Shared.BackedUp(*record);
            if (*done == operations::Outcome::Done)
                ShowFinished(operation, *record, "");
            // Shown whatever the outcome was, so the notes of a copy that failed are not lost.
            if (!notes.empty())
                ShowMessage(notes);
            return;
        }
    }
    const operations::OperationResult result = Carry(request);
    if (shared && backup && result.Succeeded())
        m_Shared.BackedUp(*record);
    if (result.kind == operations::ResultKind::Done)
        ShowFinished(operation, *record, "");
}

void CBrindlecastDlg::ShowFinished(rules::OperationKind operation, const CProgramElement& record,
                                   const std::string& from) {
    const bool backup = operation == rules::OperationKind::Backup;
    // BACKUP writes into the save folder, the other operations into the live settings. The undo
    // target below follows the same split, so the status line's Undo acts on the side that was
    // written.
    const std::string target = backup ? record.GetSavePath() : operations::LiveSettingsOf(record).Path();
    const rules::StatusLine line =
        rules::FinishedOperationLine(operation, record.GetOptionName(), target, from, platform::HomeDirectory());
    SetOperationStatus(OperationStatus{line.lead, line.path, rules::OperationName(operation), record.GetOptionName(),
                                       backup ? operations::UndoTarget::SaveFolder
                                              : operations::UndoTarget::LiveSettings});
}

void CBrindlecastDlg::OnBackup(wxCommandEvent&) {
    CopyBetweenPaths(true);
}

void CBrindlecastDlg::OnRestore(wxCommandEvent&) {
    CopyBetweenPaths(false);
}

// Empty both when the start path is refused and when the user cancels. The refusal has been shown
// by then, so a caller just stops. The bool tells whether a folder was picked.
std::optional<std::pair<std::string, bool>> CBrindlecastDlg::PickPath(const CProgramElement& record) {
    const auto start = rules::PickerStartPath(record);
    if (start.IsRefused()) {
        ShowMessage(start.Refusal());
        return std::nullopt;
    }
    CSELECTDIRFILEDLG picker(nullptr);
    picker.m_Path = start.Result();
    if (picker.ShowModal() != wxID_OK)
        return std::nullopt;
    return std::make_pair(picker.m_Path, picker.m_IsFolder);
}

void CBrindlecastDlg::OnImport(wxCommandEvent&) {
    CProgramElement* record = FindCurrentConfiguration();
    if (!record) {
        RefuseNeedsSource(SelectorText());
        return;
    }
    // Made with an empty path at first, so that the service can refuse by configuration before the
    // user is asked to pick anything; the choice is filled in afterwards.
    operations::OperationRequest request = operations::ImportRequest(record->GetOptionName(), {}, false);
    if (m_Shared.Owns(record))
        request.sharedRecord = record;
    // No picker for a configuration the operation would refuse anyway.
    if (const auto refused = operations::OperationService(*m_Collection, ServiceSetting()).LookupRefusal(request)) {
        ShowMessage(refused->message);
        return;
    }
    if (auto picked = PickPath(*record)) {
        request.chosen = picked->first;
        request.chosenIsFolder = picked->second;
        if (Carry(request).kind == operations::ResultKind::Done)
            ShowFinished(rules::OperationKind::Import, *record, picked->first);
    }
}

void CBrindlecastDlg::OnChooseSource(wxCommandEvent&) {
    const std::string name = SelectorText();
    CProgramElement* record = m_Collection->FindByName(name);
    if (!record) {
        // This machine's own list is searched first and the shared records second; a name found in
        // neither does nothing.
        if (CProgramElement* shared = SharedRecord(name))
            ChooseSharedSource(shared);
        return;
    }
    // Unlike IMPORT, ". . ." always opens: it is how a source too long for its field is mended.
    CSELECTDIRFILEDLG picker(nullptr);
    if (std::optional<std::string> start = rules::SourcePickerStart(*record))
        picker.m_Path = *start;
    if (picker.ShowModal() != wxID_OK)
        return;
    // Planning leaves the record untouched, so a refused choice changes nothing; ApplySourceChoice
    // is the step that writes to it.
    const auto choice = rules::PlanSourceChoice(picker.m_Path, picker.m_IsFolder, name, m_WorkingDirectory);
    if (choice.IsRefused()) {
        ShowMessage(choice.Refusal());
        return;
    }
    rules::ApplySourceChoice(choice.Result(), *record);
    ShowConfiguration(record);
}

void CBrindlecastDlg::OnCreate(wxCommandEvent&) {
    // The dialog runs this check each time OK is pressed and stays open with the text intact while
    // it refuses. Names of both this machine's list and the shared configurations count as taken.
    NewProgramDialog dialog(
        [this](const std::string& name) -> rules::Refusal {
            if (auto refusal = rules::CreateRefusal(*m_Collection, name, m_WorkingDirectory))
                return refusal;
            return m_Shared.NameRefusal(rules::CleanConfigName(name));
        },
        this);
    if (dialog.ShowModal() != wxID_OK)
        return;
    // Can still refuse although the dialog's check passed, so the result is tested again before it
    // is used.
    const auto created = rules::CreateConfiguration(*m_Collection, dialog.Name(), m_WorkingDirectory);
    if (created.IsRefused()) {
        ShowMessage(created.Refusal());
        return;
    }
    // A collection that could not take the record changes nothing.
    if (CProgramElement* record = created.Result().record) {
        m_Selector->SetSelection(AddToSelector(created.Result().name));
        ShowConfiguration(record);
    }
}

void CBrindlecastDlg::OnRename(wxCommandEvent&) {
    // Shared configurations have their own rename; what follows deals with this machine's list
    // alone.
    if (SharedRecord(SelectorText())) {
        RenameShared(SelectorText());
        return;
    }
    RenameConfigDialog dialog(
        [this](const std::string& name) -> rules::Refusal {
            if (auto refusal = rules::RenameRefusal(*m_Collection, name, m_WorkingDirectory))
                return refusal;
            return m_Shared.NameRefusal(rules::CleanConfigName(name));
        },
        this);
    if (dialog.ShowModal() != wxID_OK)
        return;
    const std::string oldName = SelectorText();
    CProgramElement* record = m_Collection->FindByName(oldName);
    if (!record) {
        ShowMessage(rules::kRenameInvalid);
        return;
    }
    // No progress display: the save folder is moved, not copied.
    OperationReporter reporter(*this);
    const operations::OperationResult result =
        operations::OperationService(*m_Collection, ServiceSetting())
            .Rename(operations::RenameRequest(record->GetOptionName(), dialog.Name()), reporter);
    if (!result.message.empty())
        ShowMessage(result.message);
    if (result.kind != operations::ResultKind::Done)
        return;
    SetOperationStatus(std::nullopt);   // it named the old name
    // Read back from the record, which the service has renamed, so the selector shows the name as
    // stored and not as typed.
    const std::string newName = record->GetOptionName();
    AddToSelector(newName);
    // Both indexes are looked up at the moment of use because adding and deleting shift entries:
    // with the old name at 0 and the new one at 2, the new one stands at 1 after this line.
    m_Selector->Delete(FindSelectorIndex(oldName));
    m_Selector->SetSelection(FindSelectorIndex(newName));
    ShowConfiguration(record);
}

void CBrindlecastDlg::OnDelete(wxCommandEvent&) {
    const int index = m_Selector->GetSelection();
    if (index == wxNOT_FOUND)
        return;
    const std::string name = SelectorText();
    // Comes before the shared branch, so a cut name is refused for either kind and before any
    // question is asked.
    if (RefuseCutConfiguration(name))
        return;
    if (SharedRecord(name)) {
        DeleteShared(name);
        return;
    }
    if (!AskProgramQuestion(this, FromBytes(rules::kDeleteQuestion + name)))
        return;

    // A name without a record skips the operation, and its entry is still taken out of the
    // selector below.
    if (CProgramElement* record = m_Collection->FindByName(name)) {
        // No progress display: the save folder is moved aside, not copied.
        OperationReporter reporter(*this);
        const operations::OperationResult result =
            operations::OperationService(*m_Collection, ServiceSetting())
                .Delete(operations::DeleteRequest(record->GetOptionName()), reporter);
        if (!result.message.empty())
            ShowMessage(result.message);
        // After a failure the entry stays in the selector, as the configuration was not deleted.
        if (!result.Succeeded())
            return;
        EnableConfigurationControls(false);
    }
    m_Selector->Delete(index);

    if (m_Selector->GetCount() > 0) {
        m_RenameButton->Enable();
        m_Selector->SetSelection(0);
        // Setting the selection from code sends no selection event, so the fields have to be
        // filled by hand.
        ShowConfiguration(FindCurrentConfiguration());
    } else {
        m_RenameButton->Disable();
        m_Selector->Clear();
    }
}

void CBrindlecastDlg::AppendUndoDelete(wxMenu& menu) {
    const auto last = operations::FindDeletedConfiguration(m_WorkingDirectory, "");
    wxString text = kUndoDeleteMenuText;
    if (last) {
        wxString name = FromBytes(last->name);
        name.Replace("&", "&&");   // a name's "&" is shown, not taken for a mnemonic
        text += " (" + name + ")";
    }
    menu.AppendSeparator();
    // The entry is appended even with nothing to bring back, and then greyed. For a configuration
    // "A&B" the text is "Undo the last Delete (A&&B)", which the menu draws with a single "&".
    menu.Append(IDM_UNDO_DELETE, text);
    menu.Enable(IDM_UNDO_DELETE, last.has_value());
}

void CBrindlecastDlg::UndoDelete() {
    const auto last = operations::FindDeletedConfiguration(m_WorkingDirectory, "");
    if (!last || !m_Collection)
        return;
    // Asked before any file is moved: the name may have been given to another configuration since
    // the Delete.
    if (m_Collection->FindByName(last->name) || SharedRecord(last->name)) {
        ShowMessage(operations::NameTakenSinceMessage(last->name));
        return;
    }
    operations::BringBackResult back;
    {
        // The block closes the progress dialog before a message is shown. No stage is set, so the
        // dialog has no line above its count.
        CopyProgressDisplay progress(this);
        back = operations::BringBackDeleted(m_WorkingDirectory, *last, progress.Callback());
    }
    if (!back.ok) {
        ShowMessage(back.message);
        return;
    }
    auto record = std::make_unique<CProgramElement>();
    last->Into(*record);
    m_Collection->Add(record.get());
    // Status 0 means that the list did not take the record. The unique_ptr still owns it and frees
    // it on return; the files are back by now, so the message says both.
    if (m_Collection->GetStatus() == 0) {
        ShowMessage(back.message + "\nIt could not be added to the list of configurations.");
        return;
    }
    // Ownership is given up only after the list has accepted the record; releasing earlier would
    // leak it on the failure path above.
    CProgramElement* added = record.release();
    m_Selector->SetSelection(AddToSelector(added->GetOptionName()));
    // OnDelete disables this button when the last entry goes, so it has to be enabled again here.
    m_RenameButton->Enable();
    ShowConfiguration(added);
    ShowMessage(back.message);
}
