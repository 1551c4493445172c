#pragma once
// Helpers for GUI tests: let pending events run, find controls by id, run a dialog modally with
// real input from inside its loop.
#include <functional>
#include <optional>
#include <utility>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/modalhook.h>
#include <wx/uiaction.h>
#include <wx/utils.h>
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

// Lets the X server and the toolkit catch up: windows mapped, input delivered and handled.
inline void Settle() {
    for (int i = 0; i < 25; ++i) {
        PumpEvents();
        wxMilliSleep(10);
    }
    PumpEvents();
}

// A real key press through the X server (to the window that has the keyboard), then handled.
inline void PressKey(int key, int modifiers = wxMOD_NONE) {
    wxUIActionSimulator().Char(key, modifiers);
    Settle();
}

inline void TypeText(const char* text) {
    wxUIActionSimulator().Text(text);
    Settle();
}

template <class T>
T* FindChild(wxWindow* parent, int id) {
    return dynamic_cast<T*>(parent->FindWindow(id));
}

// Every modal dialog that no wxTEST_DIALOG expects fails the running test at once, with its
// text, and is answered with wxID_CANCEL. A test that runs a dialog modally itself and drives it
// from inside its loop declares that dialog for as long as this object lives.
class ModalRunByTest {
public:
    explicit ModalRunByTest(const wxDialog& dialog);
    ~ModalRunByTest();
    ModalRunByTest(const ModalRunByTest&) = delete;
    ModalRunByTest& operator=(const ModalRunByTest&) = delete;

private:
    const wxDialog* m_Dialog;
};

// Runs `show` (which shows `dialog` modally: ShowModal, DoModal) as the test's own step and
// returns its result. `actions` run inside the modal loop once the dialog is up; a dialog they
// leave open is ended with wxID_ABORT, so a failing test cannot hang.
int RunModal(wxDialog& dialog, const std::function<int()>& show, const std::function<void()>& actions);

// While it lives, a dialog of type T that the code under test shows modally runs for real:
// `actions` run inside its modal loop once it is up, then a dialog they leave open is ended with
// wxID_ABORT. Shown() tells how many such dialogs were shown.
template <class T>
class DriveModal : public wxModalDialogHook {
public:
    explicit DriveModal(std::function<void(T&)> actions) : m_Actions(std::move(actions)) { Register(); }
    int Shown() const { return m_Shown; }

protected:
    int Enter(wxDialog* dialog) override {
        T* typed = dynamic_cast<T*>(dialog);
        if (!typed || m_ByTest)
            return wxID_NONE;
        ++m_Shown;
        m_ByTest.emplace(*dialog);
        typed->CallAfter([typed, actions = m_Actions] {
            Settle();
            actions(*typed);
            if (typed->IsModal())
                typed->CallAfter([typed] {
                    if (typed->IsModal())
                        typed->EndModal(wxID_ABORT);
                });
        });
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override {
        if (dynamic_cast<T*>(dialog))
            m_ByTest.reset();
    }

private:
    std::function<void(T&)> m_Actions;
    std::optional<ModalRunByTest> m_ByTest;
    int m_Shown = 0;
};

} // namespace testing_support
