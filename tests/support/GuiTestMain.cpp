// main() of every GUI test executable: starts wx once for the whole run, turns wx asserts into
// test failures and sends wx logging to stderr, then runs the GoogleTest cases. A modal dialog
// that nothing in the test answers fails the test at once instead of waiting for a user.
#include <set>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>

#include "tests/support/GuiTest.h"
#include "ui/ToolkitStart.h"

// Suites that need the program's own application class define this without "weak".
__attribute__((weak)) wxApp* CreateTestApplication() {
    return new wxApp;
}

namespace {

void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg) {
    ADD_FAILURE_AT(file.utf8_str().data(), line)
        << "wx assert in " << func.utf8_str().data() << ": " << cond.utf8_str().data() << " "
        << msg.utf8_str().data();
}

// The dialogs a test runs modally itself (ModalRunByTest).
std::set<const wxDialog*>& DialogsRunByTests() {
    static std::set<const wxDialog*> dialogs;
    return dialogs;
}

void AddLabels(const wxWindow* window, wxString& text) {
    for (const wxWindow* child : window->GetChildren()) {
        if (const auto* label = dynamic_cast<const wxStaticText*>(child))
            if (!label->GetLabelText().empty())
                text += " \"" + label->GetLabelText() + "\"";
        AddLabels(child, text);
    }
}

// What the user would read in the dialog: a message box's message, otherwise the caption and
// every label.
std::string Describe(wxDialog* dialog) {
    wxString text;
    if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
        text = "message box \"" + box->GetMessage() + "\"";
        if (!box->GetExtendedMessage().empty())
            text += " \"" + box->GetExtendedMessage() + "\"";
    } else {
        text = "dialog \"" + dialog->GetTitle() + "\"";
        AddLabels(dialog, text);
    }
    return text.utf8_string();
}

// Registered first, so it is asked last: after every wxTEST_DIALOG hook has passed the dialog on.
class UnexpectedDialogGuard : public wxModalDialogHook {
protected:
    int Enter(wxDialog* dialog) override {
        if (DialogsRunByTests().count(dialog))
            return wxID_NONE;
        ADD_FAILURE() << "unexpected modal " << Describe(dialog) << " (closed with Cancel)";
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

} // namespace

namespace testing_support {

ModalRunByTest::ModalRunByTest(const wxDialog& dialog) : m_Dialog(&dialog) {
    DialogsRunByTests().insert(m_Dialog);
}

ModalRunByTest::~ModalRunByTest() {
    DialogsRunByTests().erase(m_Dialog);
}

int RunModal(wxDialog& dialog, const std::function<int()>& show, const std::function<void()>& actions) {
    ModalRunByTest byTest(dialog);
    dialog.CallAfter([&dialog, actions] {
        Settle();   // the dialog is mapped and has the keyboard
        actions();
        if (dialog.IsModal())
            dialog.CallAfter([&dialog] {
                if (dialog.IsModal())
                    dialog.EndModal(wxID_ABORT);
            });
    });
    return show();
}

} // namespace testing_support

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    wxApp::SetInstance(CreateTestApplication());
    if (!StartToolkit(argc, argv)) {
        fprintf(stderr, "cannot start wx (is there a display?)\n");
        return 1;
    }
    wxTheApp->CallOnInit();
    wxInitAllImageHandlers();
    wxSetAssertHandler(FailOnAssert);
    delete wxLog::SetActiveTarget(new wxLogStderr);
    UnexpectedDialogGuard guard;
    guard.Register();
    int result = 0;
    {
        // Dialogs and the tree need an active event loop even outside ShowModal.
        wxEventLoopGuarantor loop;
        result = RUN_ALL_TESTS();
    }
    guard.Unregister();
    wxEntryCleanup();
    return result;
}
