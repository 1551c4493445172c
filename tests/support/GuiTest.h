#pragma once
// Helpers for GUI tests: let pending events run, find controls by id.
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/window.h>

// Creates the application object of a GUI test run; a suite may define its own (for example
// the program's CBrindlecastApp), otherwise a plain wxApp serves.
wxApp* CreateTestApplication();

namespace testing_support {

// Processes pending events and idle handlers, as the main loop would between two user actions.
inline void PumpEvents() {
    for (int i = 0; i < 5; ++i) {
        wxTheApp->ProcessPendingEvents();
        while (wxTheApp->Pending())
            wxTheApp->Dispatch();
        wxTheApp->ProcessIdle();
    }
}

template <class T>
T* FindChild(wxWindow* parent, int id) {
    return dynamic_cast<T*>(parent->FindWindow(id));
}

} // namespace testing_support
