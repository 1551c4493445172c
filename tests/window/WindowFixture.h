#pragma once
// A main window opened on a configuration file in a temporary working directory, with the home
// folder and the desktop opener pointed away from the user's own.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <wx/button.h>

#include "ui/TextConversion.h"
#include "ui/Opener.h"
#include "tests/support/ConfigFileText.h"
#include "tests/support/GuiTest.h"
#include "tests/support/TempDir.h"
#include "tests/window/MainWindowTestAccess.h"
#include "window/BrindlecastDlg.h"
#include "window/ControlIds.h"
#include "rules/MainWindowRules.h"
#include "tests/support/MessageExpectation.h"

class WindowTest : public ::testing::Test {
protected:
    testing_support::TempDir dir;      // the program's working directory
    testing_support::TempDir home;     // stands for the user's home folder
    std::optional<testing_support::ScopedWorkingDirectory> cwd;
    std::optional<testing_support::ScopedEnv> homeEnv;
    std::vector<std::string> opened;   // what the window handed to the desktop
    CBrindlecastDlg* window = nullptr;

    void SetUp() override {
        cwd.emplace(dir.path());
        homeEnv.emplace("HOME", home.str().c_str());
        testing_support::WriteFile(dir / "Brindlecast.Read", "");   // not a first start
        SetOpenerForTesting([this](const std::string& target) { opened.push_back(target); });
    }

    void TearDown() override {
        CloseWindow();
        SetOpenerForTesting({});
    }

    void Open(const std::string& iniText) {
        testing_support::WriteFile(dir / "Brindlecast.ini", iniText);
        OpenWithoutFile();
    }

    void OpenWithoutFile() {
        window = new CBrindlecastDlg(nullptr);
        window->OnInitDialog();
        window->Show();
        testing_support::PumpEvents();
    }

    // What closing the window does after its modal run: save when asked, free the collection.
    void CloseWindow() {
        if (!window)
            return;
        window->CloseDown();
        window->Destroy();
        window = nullptr;
        testing_support::PumpEvents();
    }

    void Click(int id) {
        wxWindow* control = window->FindWindow(id);
        ASSERT_NE(control, nullptr) << id;
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(control);
        control->GetEventHandler()->ProcessEvent(event);
    }

    void Select(const std::string& name) {
        const int index = window->FindSelectorIndex(name);
        ASSERT_LT(index, static_cast<int>(Inside(window).Selector()->GetCount())) << name;
        Inside(window).Selector()->SetSelection(index);
        wxCommandEvent event(wxEVT_COMBOBOX, IDC_SELECTOR);
        event.SetEventObject(Inside(window).Selector());
        event.SetInt(index);
        Inside(window).Selector()->GetEventHandler()->ProcessEvent(event);
    }

    std::vector<std::string> SelectorItems() const {
        std::vector<std::string> items;
        for (unsigned i = 0; i < Inside(window).Selector()->GetCount(); ++i)
            items.push_back(ToBytes(Inside(window).Selector()->GetString(i)));
        return items;
    }

    std::string SourceText() const { return ToBytes(Inside(window).SourcePathField()->GetValue()); }
    std::string SaveText() const { return ToBytes(Inside(window).SavePathLabel()->GetLabelText()); }
    CProgramElement* Record(const std::string& name) const { return Inside(window).Collection()->FindByName(name); }
    std::string Path(const std::string& leaf) const { return (dir / leaf).string(); }
};
