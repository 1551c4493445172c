// The guard of every GUI test run: a modal dialog that nothing in the test answers fails the test
// at once with the dialog's text and is closed with Cancel, instead of waiting for a user.
#include <gtest/gtest-spi.h>

#include "tests/window/NameDialogExpectation.h"
#include "tests/window/WindowFixture.h"

namespace {

// The messages of the failures `statement` reports, kept from the running test.
std::vector<std::string> FailuresOf(const std::function<void()>& statement) {
    ::testing::TestPartResultArray failures;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        statement();
    }
    std::vector<std::string> messages;
    for (int i = 0; i < failures.size(); ++i)
        messages.push_back(failures.GetTestPartResult(i).message());
    return messages;
}

bool AnyMentions(const std::vector<std::string>& failures, const std::string& text) {
    for (const std::string& message : failures)
        if (message.find(text) != std::string::npos)
            return true;
    return false;
}

} // namespace

TEST(UnexpectedDialog, FailsTheTestAtOnceWithItsTextAndIsCancelled) {
    struct Case {
        const char* what;
        std::function<int()> show;
        const char* text;
    };
    const Case cases[] = {
        {"message box",
         [] { return wxMessageBox("Surprise!", "Brindlecast", wxOK | wxICON_EXCLAMATION); },
         "message box \"Surprise!\""},
        {"dialog of ours",
         [] { NewProgramDialog dialog; return dialog.ShowModal(); },
         "dialog \"Enter name of new configuration\""},
        {"message box while another dialog is expected",
         [] {
             int result = wxID_NONE;
             wxTEST_DIALOG(result = wxMessageBox("Surprise!", "Brindlecast", wxOK),
                           wxExpectModal<NewProgramDialog>(std::vector<std::string>{}));
             return result;
         },
         "message box \"Surprise!\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int result = wxID_NONE;
        const auto failures = FailuresOf([&] { result = c.show(); });
        EXPECT_FALSE(failures.empty());
        EXPECT_TRUE(AnyMentions(failures, c.text)) << c.text;
        EXPECT_TRUE(result == wxID_CANCEL || result == wxCANCEL) << result;
    }
}
