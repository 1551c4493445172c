// Configurations shared between machines in the window: "Share configurations...", the shared
// ones in the selector, and their Rename, Delete and ". . ." through the same sharing code as the
// command line. They live in the shared folder's catalogue and never in Brindlecast.ini.
#include <sstream>

#include <wx/dirdlg.h>
#include <wx/textdlg.h>

#include "picker/SelectDirFileDlg.h"
#include "platform/FileSystem.h"
#include "platform/MachineName.h"
#include "rules/ConfigurationRules.h"
#include "ui/MessageBoxes.h"
#include "ui/TextConversion.h"
#include "window/BrindlecastDlg.h"
#include "window/NameDialogs.h"

namespace {

constexpr const char* kShareFolderPrompt = "Choose the folder your sync engine keeps in step between machines";
constexpr const char* kMachineNamePrompt =
    "The name of this machine, as the other machines will list it (its network name when left as it is):";
// Where the sharing code's text tells a terminal which option to type next.
constexpr const char* kCommandLineAdvice = "\nTo share one, create it in the shared folder";
// Said after Delete's question for a shared configuration.
constexpr const char* kSharedDeleteNote =
    "\n\nThis configuration is shared: it is deleted on every machine that shares it.";

} // namespace

std::string TrimmedMessage(const std::string& text) {
    std::string trimmed = text;
    while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == '\r'))
        trimmed.pop_back();
    return trimmed;
}

namespace {

// What the sharing code wrote for a terminal, as one message box's text.
std::string StreamsText(const std::ostringstream& out, const std::ostringstream& err) {
    return TrimmedMessage(out.str() + err.str());
}

// The sharing code's report without its advice for the command line, which names options a
// window user has no use for.
std::string ForTheWindow(std::string text) {
    const std::size_t advice = text.find(kCommandLineAdvice);
    if (advice != std::string::npos)
        text.erase(advice);
    return text;
}

} // namespace

std::string NeedsSourceMessage(const std::string& name) {
    return name + " is shared, but its settings have no place on this machine yet: choose the folder (or the "
                  "file) that holds them here with \". . .\".";
}

void CBrindlecastDlg::OnShareConfigurations() {
    // The program's picker offers files as well as folders; only a folder can be shared.
    wxDirDialog dialog(this, kShareFolderPrompt, FromBytes(platform::HomeDirectory()),
                       wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK)
        return;
    // The first time, the other machines will know this one by the name asked for here.
    std::string machine;
    if (!m_Shared.Active()) {
        wxTextEntryDialog ask(this, kMachineNamePrompt, ProgramCaption(), FromBytes(platform::MachineName()));
        if (ask.ShowModal() != wxID_OK)
            return;
        machine = ToBytes(ask.GetValue().Strip(wxString::both));
    }
    std::ostringstream out, err;
    sharing::ShareFolder(m_WorkingDirectory, ToBytes(dialog.GetPath()), machine, {out, err, {}});
    ShowMessage(ForTheWindow(StreamsText(out, err)));
    RefreshShared();
}

bool CBrindlecastDlg::RefreshShared(bool sayWhenGone) {
    const bool wasActive = m_Shared.Active();
    const std::string current = SelectorText();
    std::ostringstream problem;
    const bool usable = m_Shared.Load(m_WorkingDirectory, problem);
    // A working folder that shares nothing keeps its selector as it is.
    if (!wasActive && !m_Shared.Active() && usable)
        return true;
    FillSelector();
    const int count = static_cast<int>(m_Selector->GetCount());
    const int index = FindSelectorIndex(current);
    if (count == 0) {
        EnableConfigurationControls(false);
    } else {
        if (index < count)
            m_Selector->SetSelection(index);
        if (CProgramElement* record = FindCurrentConfiguration())
            ShowConfiguration(record);
        else
            ShowNeedingSource(SharedRecord(SelectorText()));
    }
    if (!usable) {
        ShowMessage(TrimmedMessage(problem.str()));
        return false;
    }
    // The configuration the user chose went away on another machine: act on no other one.
    if (sayWhenGone && !current.empty() && index >= count) {
        ShowMessage(current + " is no longer among the configurations: another machine deleted or renamed it.");
        return false;
    }
    return true;
}

CProgramElement* CBrindlecastDlg::SharedRecord(const std::string& name) {
    CProgramElement* record = nullptr;
    if (m_Collection && m_Collection->FindByName(name))
        return nullptr;
    return m_Shared.Find(name, record) == sharing::SharedConfigurations::Lookup::NotShared ? nullptr : record;
}

bool CBrindlecastDlg::RefuseNeedsSource(const std::string& name) {
    CProgramElement* record = nullptr;
    if (m_Collection && m_Collection->FindByName(name))
        return false;
    if (m_Shared.Find(name, record) != sharing::SharedConfigurations::Lookup::NeedsSource)
        return false;
    ShowMessage(NeedsSourceMessage(name));
    return true;
}

void CBrindlecastDlg::ShowNeedingSource(CProgramElement* record) {
    if (!record)
        return;
    EnableConfigurationControls(true);
    m_SourcePathField->ChangeValue("");
    m_SavePathLabel->SetLabelText(FromBytes(record->GetSavePath()));
    ShowWholePaths();
    const int index = FindSelectorIndex(record->GetOptionName());
    if (index < static_cast<int>(m_Selector->GetCount()))
        m_Selector->SetSelection(index);
}

void CBrindlecastDlg::ChooseSharedSource(CProgramElement* record) {
    const std::string name = record->GetOptionName();
    CSELECTDIRFILEDLG picker(nullptr);
    if (std::optional<std::string> start = rules::SourcePickerStart(*record))
        picker.m_Path = *start;
    if (picker.ShowModal() != wxID_OK)
        return;
    // Kept for this machine only, as --source does.
    std::ostringstream out, err;
    sharing::SetSource(m_WorkingDirectory, name, picker.m_Path, {out, err, {}});
    ShowMessage(StreamsText(out, err));
    RefreshShared();
}

void CBrindlecastDlg::RenameShared(const std::string& name) {
    RenameConfigDialog dialog(
        [this, name](const std::string& typed) -> rules::Refusal {
            if (auto refusal = rules::RenameRefusal(*m_Collection, typed, m_WorkingDirectory))
                return refusal;
            // Its own name in another case is a rename too.
            if (platform::EqualsIgnoreAsciiCase(rules::CleanConfigName(typed), name))
                return std::nullopt;
            return m_Shared.NameRefusal(rules::CleanConfigName(typed));
        },
        this);
    if (dialog.ShowModal() != wxID_OK)
        return;
    std::ostringstream out, err;
    const bool renamed = sharing::RenameShared(m_WorkingDirectory, name, dialog.Name(), {out, err, {}}) == 0;
    ShowMessage(StreamsText(out, err));
    RefreshShared(!renamed);
    if (renamed) {
        const int index = FindSelectorIndex(rules::CleanConfigName(dialog.Name()));
        if (index < static_cast<int>(m_Selector->GetCount())) {
            m_Selector->SetSelection(index);
            if (CProgramElement* record = FindCurrentConfiguration())
                ShowConfiguration(record);
            else
                ShowNeedingSource(SharedRecord(SelectorText()));
        }
    }
}

void CBrindlecastDlg::DeleteShared(const std::string& name) {
    // Its save folder and entry go from the shared folder, and so from every machine sharing it.
    if (!AskProgramQuestion(this, FromBytes(rules::kDeleteQuestion + name + kSharedDeleteNote)))
        return;
    std::ostringstream out, err;
    const bool deleted = sharing::DeleteShared(m_WorkingDirectory, name, {out, err, {}}) == 0;
    ShowMessage(StreamsText(out, err));
    RefreshShared(!deleted);
}
