#pragma once
// Answers a message box in a wxTEST_DIALOG and checks its text, caption and icon.
#include <gtest/gtest.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include "ui/MessageBoxes.h"
#include "ui/TextConversion.h"

class ExpectMessage : public wxExpectModalBase<wxMessageDialog, ExpectMessage> {
public:
    // An OK box with the exclamation icon, or (with answer wxID_YES/wxID_NO) the question box.
    explicit ExpectMessage(std::string text, int answer = wxID_OK)
        : m_Text(std::move(text)), m_Answer(answer) {}

protected:
    int OnInvoked(wxMessageDialog* dlg) const override {
        EXPECT_EQ(ToBytes(dlg->GetMessage()), m_Text);
        EXPECT_EQ(dlg->GetTitle(), ProgramCaption());
        const long style = dlg->GetMessageDialogStyle();
        if (m_Answer == wxID_OK) {
            EXPECT_TRUE(style & wxICON_EXCLAMATION) << m_Text;
        } else {
            EXPECT_TRUE(style & wxICON_QUESTION) << m_Text;
            EXPECT_TRUE(style & wxYES_NO) << m_Text;
        }
        return m_Answer;
    }
    wxString GetDefaultDescription() const override {
        return "message box \"" + wxString::FromUTF8(m_Text) + "\"";
    }

private:
    std::string m_Text;
    int m_Answer;
};

// Answers the message box of a failed command: its first line is "Error #<status> occured.
// Operation not successful. " followed by `what`; the entry and the cause may follow on the next.
class ExpectCommandFailure : public wxExpectModalBase<wxMessageDialog, ExpectCommandFailure> {
public:
    explicit ExpectCommandFailure(std::string what) : m_What(std::move(what)) {}

protected:
    int OnInvoked(wxMessageDialog* dlg) const override {
        const std::string message = ToBytes(dlg->GetMessage());
        const std::string text = message.substr(0, message.find('\n'));
        const std::string tail = " occured. Operation not successful. " + m_What;
        EXPECT_EQ(text.rfind("Error #", 0), 0u) << message;
        EXPECT_TRUE(text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0) << message;
        EXPECT_EQ(text.find("Error #0 "), std::string::npos) << text;
        return wxID_OK;
    }
    wxString GetDefaultDescription() const override {
        return "failed command message ending in \"" + wxString::FromUTF8(m_What) + "\"";
    }

private:
    std::string m_What;
};
