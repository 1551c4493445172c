#include "window/CopyProgress.h"

#include "resources/DialogTemplate.h"

namespace {
constexpr long kShowAfterMs = 400;
constexpr long kUpdateEveryMs = 100;
constexpr int kRange = 1000;
} // namespace

CopyProgressDisplay::CopyProgressDisplay(wxWindow* parent) : m_Parent(parent) {}

CopyProgressDisplay::~CopyProgressDisplay() = default;

ProgressCallback CopyProgressDisplay::Callback() {
    return [this](const CopyProgress& progress) { Update(progress); };
}

void CopyProgressDisplay::Update(const CopyProgress& progress) {
    const long now = m_Clock.Time();
    if (now < kShowAfterMs || now - m_LastUpdate < kUpdateEveryMs)
        return;
    m_LastUpdate = now;
    int value = 0;
    if (progress.bytesTotal > 0)
        value = static_cast<int>(kRange * static_cast<double>(progress.bytesDone) / progress.bytesTotal);
    else if (progress.filesTotal > 0)
        value = static_cast<int>(kRange * static_cast<double>(progress.filesDone) / progress.filesTotal);
    value = std::min(value, kRange - 1);   // reaching the end would close the dialog early

    const wxString text = wxString::Format("Copying file %llu of %llu\n%s",
                                           static_cast<unsigned long long>(progress.filesDone),
                                           static_cast<unsigned long long>(progress.filesTotal),
                                           FromBytes(progress.currentPath));
    if (!m_Dialog) {
        m_Dialog = std::make_unique<wxProgressDialog>(ProgramCaption(), text, kRange, m_Parent,
                                                      wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_ELAPSED_TIME |
                                                          wxPD_SMOOTH);
    }
    // Update also lets the window repaint and the progress dialog draw.
    m_Dialog->Update(value, text);
}
