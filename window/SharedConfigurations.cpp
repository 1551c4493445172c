// Configurations shared between machines in the window: "Share configurations...", the shared
// ones in the selector, and their Rename, Delete and ". . ." through the same sharing code as the
// command line. They live in the shared folder's catalogue and never in Brindlecast.ini.
#include <algorithm>
#include <sstream>

#include <wx/dirdlg.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>

#include "picker/SelectDirFileDlg.h"
#include "platform/FileSystem.h"
#include "platform/MachineName.h"
#include "rules/ConfigurationRules.h"
#include "ui/MessageBoxes.h"
#include "sharing/PerDevice.h"
#include "sharing/ShareExisting.h"
#include "ui/TextConversion.h"
#include "window/BrindlecastDlg.h"
#include "window/NameDialogs.h"

namespace {

constexpr const char* kShareMenuTextForAdvice = "Share configurations...";
constexpr const char* kShareFolderPrompt = "Choose the folder your sync engine keeps in step between machines";
constexpr const char* kMachineNamePrompt =
    "The name of this machine, as the other machines will list it (its network name when left as it is):";
// Where the sharing code's text tells a terminal which option to type next.
constexpr const char* kCommandLineAdvice = "\nTo share one, run ";
constexpr const char* kWindowAdvice =
    "\nTo share one, select it and choose \"Share NAME with the other machines\" in the window menu.";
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
    if (advice != std::string::npos) {
        text.erase(advice);
        text += kWindowAdvice;
    }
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
        // This machine's own configurations never depend on the catalogue.
        return m_Collection && !current.empty() && m_Collection->FindByName(current);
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

// What sharing the configuration did, for the window.
std::string SharedSelectedMessage(const std::string& name, const sharing::ExistingShared& shared) {
    std::string text = name + " is shared now: every machine that shares " + shared.sharedFolder +
                       " lists it, and it is no longer one of this machine's own configurations.\n\nIts saved "
                       "settings are in " + shared.saveFolder + ".\n\n";
    if (shared.machineOnly)
        text += "Its settings are in a folder of this machine only, so each other machine chooses its own place "
                "for them with \". . .\".";
    else if (shared.source.kind == sharing::PortableSource::Kind::Known)
        text += "Each machine finds its settings in its own " + sharing::KnownFolderTitle(shared.source.folder) +
                " folder" + (shared.source.rest.empty() ? "" : ", under " + shared.source.rest) + ".";
    else
        text += "Each machine finds its settings itself, through " + shared.sourceText + ".";
    if (!shared.leftOver.empty())
        text += "\n\nThe old save folder " + shared.leftOver + " stays as it was.";
    return text;
}

void CBrindlecastDlg::OnShareSelected() {
    CProgramElement* record = m_Collection ? m_Collection->FindByName(SelectorText()) : nullptr;
    if (!record || m_Shared.Owns(record))
        return;
    // Written back, Brindlecast.ini would lose the full values read cut.
    if (!m_CutNames.empty()) {
        ShowMessage(m_CutMessage);
        return;
    }
    const std::string name = record->GetOptionName();
    const CProgramElement local = *record;
    sharing::ExistingShared shared;
    {
        wxBusyCursor busy;
        shared = sharing::ShareExisting(m_WorkingDirectory, local, [this, &name]() -> std::optional<std::string> {
            // This window holds Brindlecast.ini: the file on disk loses the record now, and the
            // window's list too, so its save on closing does not bring it back.
            if (auto why = sharing::ForgetInConfigFile(m_WorkingDirectory, name))
                return why;
            if (CProgramElement* own = m_Collection->FindByName(name))
                m_Collection->Remove(m_Collection->IndexOf(own), true);
            return std::nullopt;
        });
    }
    if (shared.refused == sharing::ExistingShared::Refused::NothingShared)
        ShowMessage("No folder is shared yet: choose \"" + std::string(kShareMenuTextForAdvice) + "\" in the window "
                    "menu first.");
    else if (!shared.ok())
        ShowMessage(shared.problem);
    else
        ShowMessage(SharedSelectedMessage(name, shared));
    RefreshShared(false);
    const int index = FindSelectorIndex(name);
    if (index < static_cast<int>(m_Selector->GetCount())) {
        m_Selector->SetSelection(index);
        if (CProgramElement* now = FindCurrentConfiguration())
            ShowConfiguration(now);
        else
            ShowNeedingSource(SharedRecord(name));
    }
}

void CBrindlecastDlg::OnPerDeviceFiles() {
    CProgramElement* record = FindCurrentConfiguration();
    if (!record || !m_Shared.Owns(record))
        return;
    const std::string name = record->GetOptionName();
    const std::vector<std::string> before = m_Shared.PerDeviceFiles(*record);
    std::string listed;
    for (const std::string& mark : before)
        listed += (listed.empty() ? "" : "\n") + mark;
    const std::string prompt =
        "The files of " + name + " that each device group keeps for itself\n(graphics settings, for example), one "
        "a line, as paths below its live folder.\nThe other files are the same on every machine.\n\n"
        "This machine's device group: " + m_Shared.DeviceGroup() + ".";
    wxTextEntryDialog ask(this, FromBytes(prompt), ProgramCaption(), FromBytes(listed), wxTextEntryDialogStyle | wxTE_MULTILINE);
    ask.SetName("PerDeviceFiles");
    // Room for several paths at once, so that none is hidden behind a scroll bar.
    for (wxWindow* child : ask.GetChildren()) {
        if (auto* text = wxDynamicCast(child, wxTextCtrl)) {
            text->SetMinSize(ask.FromDIP(wxSize(420, 140)));
            ask.GetSizer()->SetSizeHints(&ask);
            break;
        }
    }
    if (ask.ShowModal() != wxID_OK)
        return;
    std::vector<std::string> after;
    std::istringstream lines(ToBytes(ask.GetValue()));
    for (std::string line; std::getline(lines, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        line.erase(0, line.find_first_not_of(" \t"));
        if (!line.empty())
            after.push_back(line);
    }
    // The same two commands as the command line: the files taken away, then the ones added.
    std::vector<std::string> removed, added;
    for (const std::string& mark : before)
        if (std::find(after.begin(), after.end(), mark) == after.end())
            removed.push_back(mark);
    for (const std::string& mark : after)
        if (std::find(before.begin(), before.end(), mark) == before.end())
            added.push_back(mark);
    if (removed.empty() && added.empty())
        return;
    // What the last one says is the list as it now is.
    std::ostringstream out, err;
    bool ok = true;
    if (!removed.empty())
        ok = sharing::MarkPerDevice(m_WorkingDirectory, name, removed, true, out, err) == 0;
    if (ok && !added.empty()) {
        out.str("");
        sharing::MarkPerDevice(m_WorkingDirectory, name, added, false, out, err);
    }
    ShowMessage(StreamsText(out, err));
    RefreshShared();
}

void CBrindlecastDlg::OnDeviceGroup() {
    if (!m_Shared.Active())
        return;
    const std::string prompt =
        "The device group of this machine. Machines of one group (two Steam Decks, say)\nshare their per-device "
        "files; each other group keeps its own:";
    wxTextEntryDialog ask(this, FromBytes(prompt), ProgramCaption(), FromBytes(m_Shared.DeviceGroup()));
    ask.SetName("DeviceGroup");
    if (ask.ShowModal() != wxID_OK)
        return;
    const std::string group = ToBytes(ask.GetValue().Strip(wxString::both));
    if (group == m_Shared.DeviceGroup())
        return;
    std::ostringstream out, err;
    sharing::ShareFolder(m_WorkingDirectory, m_Shared.SharedFolder(), "", {out, err, {}}, group);
    ShowMessage(ForTheWindow(StreamsText(out, err)));
    RefreshShared();
}
