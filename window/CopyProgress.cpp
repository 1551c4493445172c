#include "window/CopyProgress.h"

#include <algorithm>

#include <wx/control.h>
#include <wx/dcscreen.h>
#include <wx/display.h>
#include <wx/settings.h>

#include "ui/MessageBoxes.h"
#include "ui/TextConversion.h"

namespace {
constexpr long kShowAfterMs = 400;
constexpr long kUpdateEveryMs = 100;
constexpr int kRange = 1000;
// A path line of about this many average characters reads at a glance, as in a file manager's
// copy dialog; longer paths lose their middle.
constexpr int kPathLineChars = 64;

wxDisplay DisplayOf(const wxWindow* window) {
    const int index = window ? wxDisplay::GetFromWindow(window) : wxNOT_FOUND;
    return index == wxNOT_FOUND ? wxDisplay() : wxDisplay(static_cast<unsigned>(index));
}
} // namespace

CopyProgressDisplay::CopyProgressDisplay(wxWindow* parent) : m_Parent(parent) {}

CopyProgressDisplay::~CopyProgressDisplay() = default;

ProgressCallback CopyProgressDisplay::Callback() {
    return [this](const CopyProgress& progress) { return Update(progress); };
}

void CopyProgressDisplay::SetStage(const std::string& stage) {
    m_StageChanged = m_StageChanged || stage != m_Stage;
    m_Stage = stage;
}

wxString CopyProgressDisplay::FitPathLine(const std::string& path) const {
    // The dialog grows to its longest line and keeps that size: a path of any length has to fit
    // a line that leaves the dialog well inside the screen.
    wxScreenDC dc;
    dc.SetFont(m_Dialog ? m_Dialog->GetFont() : wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    const int screenWidth = DisplayOf(m_Dialog ? m_Dialog.get() : m_Parent).GetClientArea().GetWidth();
    const int width = std::max(1, std::min(dc.GetCharWidth() * kPathLineChars, screenWidth / 2));
    const wxString line = wxControl::Ellipsize(FromBytes(path), dc, wxELLIPSIZE_MIDDLE, width, wxELLIPSIZE_FLAGS_NONE);
    // The dialog shows its message as a label: '&' would otherwise be taken for a mnemonic.
    return wxControl::EscapeMnemonics(line);
}

bool CopyProgressDisplay::Update(const CopyProgress& progress) {
    const long now = m_Clock.Time();
    if (m_Dialog && m_Dialog->WasCancelled())
        return false;
    // A new pass is shown at once, with its own count.
    if (now < kShowAfterMs || (now - m_LastUpdate < kUpdateEveryMs && !m_StageChanged))
        return true;
    m_LastUpdate = now;
    m_StageChanged = false;
    int value = 0;
    if (progress.bytesTotal > 0)
        value = static_cast<int>(kRange * static_cast<double>(progress.bytesDone) / progress.bytesTotal);
    else if (progress.filesTotal > 0)
        value = static_cast<int>(kRange * static_cast<double>(progress.filesDone) / progress.filesTotal);
    value = std::min(value, kRange - 1);   // reaching the end would close the dialog early

    const wxString stage = m_Stage.empty() ? wxString() : wxControl::EscapeMnemonics(FromBytes(m_Stage)) + "\n";
    const wxString text = stage + wxString::Format("Copying file %llu of %llu\n%s",
                                           static_cast<unsigned long long>(progress.filesDone),
                                           static_cast<unsigned long long>(progress.filesTotal),
                                           FitPathLine(progress.currentPath));
    if (!m_Dialog) {
        m_Dialog = std::make_unique<wxGenericProgressDialog>(ProgramCaption(), text, kRange, m_Parent,
                                                      wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_ELAPSED_TIME |
                                                          wxPD_SMOOTH | wxPD_CAN_ABORT);
    }
    // Update also lets the window repaint and the progress dialog draw, and tells of Cancel.
    return m_Dialog->Update(value, text);
}
