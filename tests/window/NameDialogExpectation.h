/*
 * Plays the user in the two name dialogs: an expectation holds the names to type, and its
 * OnInvoked hands them to TypeNamesAndPressOK, whose return value becomes the dialog's result. A
 * message box opened by a refused name needs its own expectation in the same wxTEST_DIALOG, after
 * the dialog's and in the order of the refusals.
 */
#pragma once
// Answers the two name dialogs: types each name in turn and presses OK, as a user would while
// the dialog refuses names; closes the dialog when every name was refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/testing.h>

#include "ui/TextConversion.h"
#include "window/NameDialogs.h"

inline int TypeNamesAndPressOK(NameDialogBase* dialog, const std::vector<std::string>& names) {
    // Zero stands for "not closed yet"; a leftover result would end the loop after the first name.
    dialog->SetReturnCode(0);
    for (const std::string& name : names) {
        dialog->m_NameEdit->SetValue(FromBytes(name));
        wxWindow* ok = dialog->FindWindow(wxID_OK);
        wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
        click.SetEventObject(ok);
        // The handler runs to its end here, so the result can be read right after.
        ok->GetEventHandler()->ProcessEvent(click);
        if (dialog->GetReturnCode() != 0)
            return dialog->GetReturnCode();
    }
    // An empty list comes straight here, which is how a test closes the dialog without a name.
    return wxID_CANCEL;
}

template <>
class wxExpectModal<NewProgramDialog> : public wxExpectModalBase<NewProgramDialog> {
public:
    explicit wxExpectModal(std::vector<std::string> names) : m_Names(std::move(names)) {}

protected:
    int OnInvoked(NewProgramDialog* dialog) const override {
        EXPECT_EQ(dialog->GetTitle(), "Enter name of new configuration");
        EXPECT_EQ(dialog->m_NameEdit->GetValue(), "");
        return TypeNamesAndPressOK(dialog, m_Names);
    }
    std::vector<std::string> m_Names;
};

template <>
class wxExpectModal<RenameConfigDialog> : public wxExpectModalBase<RenameConfigDialog> {
public:
    explicit wxExpectModal(std::vector<std::string> names) : m_Names(std::move(names)) {}

protected:
    int OnInvoked(RenameConfigDialog* dialog) const override {
        EXPECT_EQ(dialog->GetTitle(), "Enter new configuration name");
        return TypeNamesAndPressOK(dialog, m_Names);
    }
    std::vector<std::string> m_Names;
};
