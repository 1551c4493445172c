// The progress display of long copies: nothing for a short copy, a progress dialog that follows a
// long one and goes away with it.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/display.h>
#include <wx/progdlg.h>
#include <wx/stattext.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include "tests/support/GuiTest.h"
#include "window/CopyProgress.h"

namespace {

wxGenericProgressDialog* OpenProgressDialog() {
    for (wxWindow* window : wxTopLevelWindows) {
        if (auto* dialog = dynamic_cast<wxGenericProgressDialog*>(window); dialog && dialog->IsShown())
            return dialog;
    }
    return nullptr;
}

} // namespace

TEST(CopyProgressDisplay, AppearsOnlyForLongCopiesAndFollowsThem) {
    {
        CopyProgressDisplay display(nullptr);
        const ProgressCallback report = display.Callback();
        report({1, 4, 100, 400, "/saves/a.cfg"});
        EXPECT_EQ(OpenProgressDialog(), nullptr);   // a short copy shows nothing

        wxMilliSleep(500);
        report({2, 4, 200, 400, "/saves/b.cfg"});
        wxGenericProgressDialog* dialog = OpenProgressDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->GetValue(), 500);
        EXPECT_NE(dialog->GetMessage().Find("/saves/b.cfg"), wxNOT_FOUND);

        wxMilliSleep(150);
        report({4, 4, 400, 400, "/saves/d.cfg"});
        EXPECT_EQ(OpenProgressDialog(), dialog);    // still open at the end: the copy closes it
    }
    testing_support::PumpEvents();
    EXPECT_EQ(OpenProgressDialog(), nullptr);
}

// Cancel on the progress dialog tells the copy to stop: the callback answers false from then on.
TEST(CopyProgressDisplay, CancelStopsTheCopy) {
    CopyProgressDisplay display(nullptr);
    const ProgressCallback report = display.Callback();
    wxMilliSleep(500);
    EXPECT_TRUE(report({1, 100, 100, 10000, "/saves/a.cfg"}));
    wxGenericProgressDialog* dialog = OpenProgressDialog();
    ASSERT_NE(dialog, nullptr);
    auto* cancel = dynamic_cast<wxButton*>(dialog->FindWindow(wxID_CANCEL));
    ASSERT_NE(cancel, nullptr) << "the progress dialog has no Cancel button";
    wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
    click.SetEventObject(cancel);
    cancel->GetEventHandler()->ProcessEvent(click);
    testing_support::PumpEvents();
    EXPECT_FALSE(report({2, 100, 200, 10000, "/saves/b.cfg"}));
    EXPECT_FALSE(report({3, 100, 300, 10000, "/saves/c.cfg"}));
}

// A path of any length is shortened in its middle, as file managers do, so that the dialog stays
// well inside the screen and every line of it can be read whole.
TEST(CopyProgressDisplay, LongPathsAreShortenedInTheMiddleToFitTheScreen) {
    std::string longPath = "/home/player/.wine/drive_c/users/player/Documents/My Games/";
    while (longPath.size() < 600)
        longPath += "Long Folder Name " + std::to_string(longPath.size()) + "/";
    longPath += "player & friends.cfg";
    const std::string shortPath = "/saves/b.cfg";

    CopyProgressDisplay display(nullptr);
    const ProgressCallback report = display.Callback();
    wxMilliSleep(500);
    report({1, 3, 100, 300, longPath});
    testing_support::PumpEvents();
    wxGenericProgressDialog* dialog = OpenProgressDialog();
    ASSERT_NE(dialog, nullptr);

    const wxRect screen = wxDisplay(wxDisplay::GetFromWindow(dialog) == wxNOT_FOUND
                                        ? 0u
                                        : static_cast<unsigned>(wxDisplay::GetFromWindow(dialog)))
                              .GetClientArea();
    for (const std::string& path : {longPath, shortPath, longPath}) {
        wxMilliSleep(150);
        report({2, 3, 200, 300, path});
        testing_support::PumpEvents();
        const wxString message = dialog->GetMessage();
        if (path == shortPath) {
            EXPECT_NE(message.Find(wxString::FromUTF8(shortPath)), wxNOT_FOUND) << message;
        } else {
            // Its beginning and its end are shown, the middle gives way to an ellipsis, and the
            // '&' is shown as itself.
            EXPECT_NE(message.Find("/home/player/"), wxNOT_FOUND) << message;
            EXPECT_TRUE(message.EndsWith("player && friends.cfg")) << message;
            EXPECT_NE(message.Find("..."), wxNOT_FOUND) << message;
            EXPECT_LT(message.length(), 200u) << message;
        }
        const wxRect frame = dialog->GetRect();
        EXPECT_LE(frame.width, screen.width * 3 / 4) << "dialog of " << frame.width << " px on a screen of " << screen.width;
        EXPECT_TRUE(screen.Contains(frame)) << frame.x << "," << frame.y << " " << frame.width << "x" << frame.height;
        // Every text of the dialog lies whole inside it: nothing is cut off at its edge.
        const wxSize client = dialog->GetClientSize();
        for (wxWindow* child : dialog->GetChildren()) {
            if (auto* text = dynamic_cast<wxStaticText*>(child); text && text->IsShown()) {
                const wxRect r = text->GetRect();
                EXPECT_GE(r.x, 0) << text->GetLabel();
                EXPECT_LE(r.GetRight(), client.x) << text->GetLabel();
                EXPECT_GE(r.width, text->GetBestSize().x) << text->GetLabel();
            }
        }
    }
}
