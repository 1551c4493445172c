#pragma once
// Keeps the window alive during a long copy: after a short moment a progress dialog appears and
// follows the copy, on the same thread. Short copies never show it.
#include <memory>

#include <wx/progdlg.h>
#include <wx/stopwatch.h>

#include "commands/Interpreter.h"

class CopyProgressDisplay {
public:
    explicit CopyProgressDisplay(wxWindow* parent);
    ~CopyProgressDisplay();
    ProgressCallback Callback();

private:
    void Update(const CopyProgress& progress);

    wxWindow* m_Parent;
    wxStopWatch m_Clock;
    long m_LastUpdate = 0;
    std::unique_ptr<wxProgressDialog> m_Dialog;
};
