// The progress display of long copies: nothing for a short copy, a progress dialog that follows a
// long one and goes away with it.
#include <gtest/gtest.h>

#include <wx/progdlg.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include "tests/support/GuiTest.h"
#include "window/CopyProgress.h"

namespace {

wxProgressDialog* OpenProgressDialog() {
    for (wxWindow* window : wxTopLevelWindows) {
        if (auto* dialog = dynamic_cast<wxProgressDialog*>(window); dialog && dialog->IsShown())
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
        wxProgressDialog* dialog = OpenProgressDialog();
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
