#pragma once
// Keeps the window alive during a long copy: after a short moment a progress dialog appears and
// follows the copy, on the same thread. Short copies never show it. A long path is shortened in
// its middle so that the dialog stays well inside the screen. Its Cancel button stops the copy
// before its next file.
#include <memory>
#include <string>

#include <wx/progdlg.h>
#include <wx/stopwatch.h>

#include "commands/Interpreter.h"

class CopyProgressDisplay {
public:
    explicit CopyProgressDisplay(wxWindow* parent);
    ~CopyProgressDisplay();
    ProgressCallback Callback();
    // Names the pass that runs from now on ("Restoring Competitive…"), shown above the count so
    // that a second pass does not look like the first starting again. Empty: no such line.
    void SetStage(const std::string& stage);

private:
    // False once the user pressed Cancel.
    bool Update(const CopyProgress& progress);
    // The path as the dialog shows it: cut in the middle, with an ellipsis, to a line that fits.
    wxString FitPathLine(const std::string& path) const;

    wxWindow* m_Parent;
    wxStopWatch m_Clock;
    long m_LastUpdate = 0;
    std::string m_Stage;
    bool m_StageChanged = false;
    // The generic dialog on every system: Windows' native one (a task dialog run on a thread of its own)
    // lays out the two-line message and the shortened path on its own terms and cuts them.
    std::unique_ptr<wxGenericProgressDialog> m_Dialog;
};
