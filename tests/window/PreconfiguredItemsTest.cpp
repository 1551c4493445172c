// The preconfigured options dialog: its controls, and its flows from the main window's button
// with the programs installed in fixture Wine prefixes.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/testing.h>

#include "app/BrindlecastApp.h"
#include "window/PreconfiguredItems.h"
#include "ui/Resources.h"
#include "tests/support/WinePrefixFixture.h"
#include "tests/window/WindowFixture.h"

namespace fs = std::filesystem;
using testing_support::FakePrefix;
using testing_support::Touch;
using testing_support::ScopedEnv;

// The tests run inside the program's own application class; the new object goes to the caller as a
// plain pointer.
wxApp* CreateTestApplication() {
    return new CBrindlecastApp;
}

namespace {

// One radio button the dialog must show, with its exact label and the ids of the icon beside it. A
// 0 in `iconControl` makes the icon checks skip the row, and a 0 in `picture` leaves it out of the
// picture comparison.
struct RadioRow {
    int id;
    const char* text;
    int iconControl;   // 0: none
    int picture;
};

// The order of the rows matters: ControlsOfTheTemplate compares it with the order of the dialog's
// children, so it follows the layout and not the ids (1020 comes after 1037). Labels are compared
// character by character, including the two spaces in the 1034 row.
const RadioRow kRadios[] = {
    {1017, "TeamSpeak", 1041, 141},
    {1018, "Ventrilo", 1042, 142},
    {1019, "Call of Duty 4 - Modern Warfare", 1043, 143},
    {1021, "Medal Of Honor - Allied Assault - CONFIGS ONLY", 1044, 144},
    {1033, "Medal of Honor - Spearhead - CONFIGS ONLY", 1045, 146},
    {1035, "Titan Quest", 1046, 147},
    {1037, "Titan Quest - Immortal Throne", 1047, 148},
    {1020, "Call of Duty - World at War", 1048, 149},
    {1034, "Modern Warfare 2  NEVER SUPPORTED", 0, 0},
    {1056, "Diablo II / Lord of Destruction", 1055, 166},
};

wxRadioButton* Radio(wxWindow* dialog, int id) {
    return testing_support::FindChild<wxRadioButton>(dialog, id);
}

// Collects every checked button and not just the first, so a test can tell "none" from "one" and
// from "several at once". The ids come back in table order, whatever order they were clicked in.
std::vector<int> CheckedRadios(wxWindow* dialog) {
    std::vector<int> checked;
    for (const RadioRow& expected : kRadios)
        if (Radio(dialog, expected.id)->GetValue()) checked.push_back(expected.id);
    return checked;
}

// Sends a made-up click through the button's own event handler. A command event that the button
// does not handle travels up to its parent, so the dialog's handlers see it. ProcessEvent returns
// after the handlers have run, so callers can read the dialog's state straight away. The assertion
// leaves only this function, not the calling test.
void ClickButton(wxWindow* dialog, int id) {
    wxWindow* button = dialog->FindWindow(id);
    ASSERT_NE(button, nullptr) << id;
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

// Compares size and colour bytes; wxImage keeps alpha and masks apart from these, so a difference
// there goes unnoticed. A bitmap that failed to load equals nothing, not even another failed one.
bool SameImage(const wxBitmap& a, const wxBitmap& b) {
    if (!a.IsOk() || !b.IsOk() || a.GetSize() != b.GetSize()) return false;
    const wxImage x = a.ConvertToImage(), y = b.ConvertToImage();
    // Three bytes per pixel, red, green and blue: a 32 by 32 picture compares 3072 bytes. The size
    // check above keeps the second buffer from being read past its end.
    return std::equal(x.GetData(), x.GetData() + x.GetWidth() * x.GetHeight() * 3, y.GetData());
}

} // namespace

// Answers the dialog opened by the main window's button: checks that nothing is chosen, chooses
// `radioId` (0: nothing) and presses "Continue" as the user would; when the dialog stays open
// the user then closes it with "None of the above".
class ChooseProgram : public wxExpectModalBase<PreconfiguredItems, ChooseProgram> {
public:
    // `stayedOpen` must outlive the expectation: OnInvoked is const and reports its result through
    // this pointer.
    ChooseProgram(int radioId, bool* stayedOpen) : m_RadioId(radioId), m_StayedOpen(stayedOpen) {}

protected:
    // Runs in place of the real modal loop, and its return value is what the main window gets from
    // ShowModal. Any message the click brings up needs an expectation of its own, listed after
    // this one.
    int OnInvoked(PreconfiguredItems* dialog) const override {
        EXPECT_EQ(dialog->GetTitle(), "Preconfigured Options");
        EXPECT_EQ(dialog->GetParent(), nullptr);
        EXPECT_EQ(dialog->GetCheckedRadioButton(), 0);
        if (m_RadioId) Radio(dialog, m_RadioId)->SetValue(true);
        // Clears the return code so that it can serve as a signal: still 0 after the click means
        // "Continue" did not close the dialog, while wxID_OK or any other nonzero code means it
        // did.
        dialog->SetReturnCode(0);
        ClickButton(dialog, wxID_OK);
        *m_StayedOpen = dialog->GetReturnCode() == 0;
        // A dialog that stayed open has no result of its own, so the user's closing it is reported
        // as wxID_CANCEL.
        return *m_StayedOpen ? wxID_CANCEL : dialog->GetReturnCode();
    }
    wxString GetDefaultDescription() const override {
        return wxString::Format("preconfigured options choosing %d", m_RadioId);
    }

private:
    int m_RadioId;
    bool* m_StayedOpen;
};

// Builds the dialog without showing it and compares its controls with kRadios.
TEST(PreconfiguredItemsDialog, ControlsOfTheTemplate) {
    PreconfiguredItems dialog(nullptr);
    EXPECT_EQ(dialog.GetId(), 131);
    EXPECT_EQ(dialog.GetTitle(), "Preconfigured Options");
    EXPECT_EQ(dialog.GetParent(), nullptr);

    std::vector<int> tabOrder;
    // wxWidgets keeps children in tab order, so walking them gives the order the Tab and arrow
    // keys follow. A shown radio button missing from kRadios also makes the comparison below fail.
    for (wxWindow* child : dialog.GetChildren())
        if (dynamic_cast<wxRadioButton*>(child) && child->IsShown()) tabOrder.push_back(child->GetId());
    std::vector<int> expectedOrder;
    for (const RadioRow& expected : kRadios) expectedOrder.push_back(expected.id);
    EXPECT_EQ(tabOrder, expectedOrder);

    for (const RadioRow& expected : kRadios) {
        wxRadioButton* radio = Radio(&dialog, expected.id);
        // Stops the test here, because the lines below use the pointer.
        ASSERT_NE(radio, nullptr) << expected.id;
        EXPECT_EQ(ToBytes(radio->GetLabel()), expected.text);
        EXPECT_EQ(radio->IsEnabled(), expected.id != 1034) << expected.id;
        // wxRB_GROUP starts a new group. With the flag on the first button alone, all ten belong
        // to one group and exclude each other.
        EXPECT_EQ(radio->HasFlag(wxRB_GROUP), expected.id == 1017) << expected.id;
        if (!expected.iconControl) continue;
        auto* icon = testing_support::FindChild<wxStaticBitmap>(&dialog, expected.iconControl);
        ASSERT_NE(icon, nullptr) << expected.iconControl;
        EXPECT_TRUE(SameImage(icon->GetBitmap(), ResourceBitmap(expected.picture))) << expected.picture;
        // Beside its radio button: to its left, closer than its own width, on the same line.
        const wxRect iconRect = icon->GetRect(), radioRect = radio->GetRect();
        EXPECT_LE(iconRect.GetRight(), radioRect.GetLeft()) << expected.id;
        // With an icon 32 pixels wide whose right edge is at 40, the radio button may start
        // anywhere from 40 to 71.
        EXPECT_LT(radioRect.GetLeft() - iconRect.GetRight(), iconRect.width) << expected.id;
        // The middle of the radio button must lie within the icon's height: a button at 20 with
        // height 20 has its middle at 30, which an icon from 10 to 41 covers.
        EXPECT_TRUE(iconRect.GetTop() <= radioRect.GetTop() + radioRect.height / 2 &&
                    radioRect.GetTop() + radioRect.height / 2 <= iconRect.GetBottom())
            << expected.id;
    }
    // Every picture is a different one.
    for (const RadioRow& a : kRadios)
        for (const RadioRow& b : kRadios)
            if (a.picture && b.picture && a.picture < b.picture) {
                // The `<` takes each pair once and never a picture with itself, which gives 36
                // pairs for nine pictures. SameImage is also false for a picture that did not
                // load; the icon loop above rules that out by requiring a match for each one.
                EXPECT_FALSE(SameImage(ResourceBitmap(a.picture), ResourceBitmap(b.picture))) << a.picture << " " << b.picture;
            }

    auto* proceed = testing_support::FindChild<wxButton>(&dialog, wxID_OK);
    auto* none = testing_support::FindChild<wxButton>(&dialog, wxID_CANCEL);
    ASSERT_TRUE(proceed && none);
    EXPECT_EQ(proceed->GetLabel(), "Continue");
    EXPECT_EQ(none->GetLabel(), "None of the above");
    // The default item is the button that Enter presses.
    EXPECT_EQ(dialog.GetDefaultItem(), proceed);

    wxStaticBox* frame = nullptr;
    for (wxWindow* child : dialog.GetChildren())
        if (auto* box = dynamic_cast<wxStaticBox*>(child)) frame = box;
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetLabel(), "Programs");
}

TEST(PreconfiguredItemsDialog, NothingOverlapsOrIsCutAndEverythingFits) {
    PreconfiguredItems dialog(nullptr);
    const wxSize client = dialog.GetClientSize();
    // Stays empty if no static box is shown, and then the containment check below fails for the
    // controls.
    wxRect frame;
    std::vector<wxWindow*> controls;
    for (wxWindow* child : dialog.GetChildren()) {
        if (!child->IsShown()) continue;
        // The frame is kept out of `controls` because it surrounds them and would count as
        // overlapping each one.
        if (dynamic_cast<wxStaticBox*>(child)) frame = child->GetRect();
        else controls.push_back(child);
        // Child rectangles are relative to the client area, so they are compared with a rectangle
        // of the client size at (0, 0).
        EXPECT_TRUE(wxRect(client).Contains(child->GetRect())) << child->GetId();
    }
    for (wxWindow* control : controls) {
        // Radio buttons and buttons show their whole text.
        if (dynamic_cast<wxRadioButton*>(control) || dynamic_cast<wxButton*>(control)) {
            // The best size is what the control needs for its whole label; anything narrower would
            // cut the text.
            EXPECT_GE(control->GetSize().x, control->GetBestSize().x) << control->GetId();
        }
        if (!dynamic_cast<wxButton*>(control)) {
            EXPECT_TRUE(frame.Contains(control->GetRect())) << control->GetId();
        }
        for (wxWindow* other : controls) {
            if (other != control) {
                EXPECT_FALSE(control->GetRect().Intersects(other->GetRect())) << control->GetId() << " " << other->GetId();
            }
        }
    }
}

// The flows from the main window, with every place the search looks pointed into temporary folders.
class PreconfiguredFlowTest : public WindowTest {
protected:
    // Optional so that SetUp can fill them after the base fixture is ready; they then last as long
    // as the test object.
    std::optional<ScopedEnv> configEnv, dataEnv, prefixEnv, userEnv;
    // Empty until Install runs, so a test must call Install before it uses `*prefix`.
    std::optional<FakePrefix> prefix;

    void SetUp() override {
        WindowTest::SetUp();
        configEnv.emplace("XDG_CONFIG_HOME", nullptr);
        dataEnv.emplace("XDG_DATA_HOME", nullptr);
        prefixEnv.emplace("WINEPREFIX", nullptr);
        userEnv.emplace("USER", "player");
    }

    // A prefix in ~/.wine with what `install` puts there.
    void Install(const std::function<void(FakePrefix&)>& install) {
        // A second call would replace the earlier prefix. Save comes after the callback, once all
        // the files and registry keys have been added.
        prefix.emplace(home / ".wine");
        install(*prefix);
        prefix->Save();
    }

    // Presses "Add Preconfigured Options", chooses and presses "Continue"; true when the dialog
    // stayed open.
    bool Choose(int radioId, std::initializer_list<std::string> messages = {}) {
        bool stayedOpen = false;
        if (messages.size() == 0) {
            wxTEST_DIALOG(Click(IDC_ADD_PRECONFIGURED), ChooseProgram(radioId, &stayedOpen));
        } else {
            // The expectations are met in the order given: first the dialog, then the message its
            // "Continue" brings up. Only the first entry of `messages` is used.
            wxTEST_DIALOG(Click(IDC_ADD_PRECONFIGURED), ChooseProgram(radioId, &stayedOpen),
                          ExpectMessage(*messages.begin()));
        }
        return stayedOpen;
    }

    // Compares the record held by the program, not the texts in the window, with the row the test
    // started from.
    void ExpectUnchanged(const std::string& name, const ConfigRow& config) {
        CProgramElement* record = Record(name);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->GetRestorePath(), config.restore);
        EXPECT_EQ(record->GetSavePath(), config.save);
        EXPECT_EQ(record->GetIsDirectory(), config.isDirectory ? 1 : 0);
        EXPECT_EQ(record->GetSingleFileName(), config.singleFile);
        EXPECT_EQ(record->GetOptionName(), name);
    }
};

TEST_F(PreconfiguredFlowTest, NothingChosen) {
    const ConfigRow clan{"Clan", "/games/old", "/saves/Clan", true, ""};
    Open(IniText({clan}));
    EXPECT_TRUE(Choose(0, {"Please choose an item or close the window."}));
    ExpectUnchanged("Clan", clan);
    EXPECT_EQ(SourceText(), "/games/old");
}

TEST_F(PreconfiguredFlowTest, NotInstalledKeepsTheDialogOpenAndTheConfiguration) {
    const ConfigRow clan{"Clan", "/games/old", "/saves", false, "old.cfg"};
    Open(IniText({clan}));
    // A TeamSpeak folder without its settings file does not count.
    Install([](FakePrefix& p) { Touch(p.AppData() / "teamspeak2/other.ini"); });
    // The messages use shorter program names than the radio buttons: 1019 is labelled "Call of
    // Duty 4 - Modern Warfare" but reported as "Call of Duty 4".
    const std::pair<int, const char*> cases[] = {
        {1017, "Program TeamSpeak is not installed."},
        {1019, "Program Call of Duty 4 is not installed."},
        {1056, "Program Diablo II / LOD is not installed."},
    };
    // The message says where the program was looked for.
    const std::string searched = "\n\nLooked in:\n" + (home / ".wine").string();
    for (const auto& [id, message] : cases) {
        EXPECT_TRUE(Choose(id, {message + searched})) << id;
        ExpectUnchanged("Clan", clan);
    }
    // The source field joins folder and file name. The save path is still "/saves", without
    // "/Clan", because only a successful detection extends it.
    EXPECT_EQ(SourceText(), "/games/old/old.cfg");
    EXPECT_EQ(SaveText(), "/saves");
}

TEST_F(PreconfiguredFlowTest, WithoutAnyPrefixTheMessageSaysWhereOneWasLookedFor) {
    const ConfigRow clan{"Clan", "/games/old", "/saves", true, ""};
    Open(IniText({clan}));
    // Install is not called here, so there is no prefix to list and the message explains the
    // search instead of ending in "Looked in:".
    EXPECT_TRUE(Choose(1018, {"Program Ventrilo is not installed.\n\nNo Wine prefix was found to look in. Brindlecast "
                              "looks for prefixes in $WINEPREFIX, in ~/.wine, among Steam's Proton prefixes and the "
                              "games of Lutris, Heroic and Bottles (the help file lists every place)."}));
    ExpectUnchanged("Clan", clan);
}

TEST_F(PreconfiguredFlowTest, DetectedSetsTheSourceAndExtendsTheSavePath) {
    Open(IniText({{"Alpha", "/a", "/sa/Alpha", true, ""}, {"Clan", "/games/old", "/saves", true, ""}}));
    // The prefix is made after the window has opened, so the programs must be looked for when the
    // button is used, not at startup.
    Install([](FakePrefix& p) {
        Touch(p.AppData() / "teamspeak2/TeamSpeak.Conf");
        // The value is a Windows path with a closing backslash. The result expected below is the
        // matching folder under the prefix's drive C, with forward slashes and no separator at the
        // end.
        p.user.Key("Software\\Blizzard Entertainment\\Diablo II").String("Save Path", "C:\\D2\\Save\\");
    });
    Select("Clan");

    // A file row turns the folder configuration into a single-file one.
    EXPECT_FALSE(Choose(1017));
    // Fetched once and read again after the second choice, so the record has to be changed in
    // place and not replaced.
    CProgramElement* clan = Record("Clan");
    const std::string teamspeak = (prefix->AppData() / "teamspeak2").string();
    EXPECT_EQ(clan->GetRestorePath(), teamspeak);
    EXPECT_EQ(clan->GetIsDirectory(), 0);
    EXPECT_EQ(clan->GetSingleFileName(), "TeamSpeak.Conf");
    EXPECT_EQ(clan->GetSavePath(), "/saves/Clan");
    EXPECT_EQ(clan->GetOptionName(), "Clan");
    EXPECT_EQ(SourceText(), teamspeak + "/TeamSpeak.Conf");
    EXPECT_EQ(SaveText(), "/saves/Clan");
    EXPECT_EQ(window->SelectorText(), "Clan");

    // A folder row turns it back and empties the file; the save path already ends in the name.
    EXPECT_FALSE(Choose(1056));
    EXPECT_EQ(clan->GetRestorePath(), (prefix->DriveC() / "D2/Save").string());
    EXPECT_EQ(clan->GetIsDirectory(), 1);
    EXPECT_EQ(clan->GetSingleFileName(), "");
    EXPECT_EQ(clan->GetSavePath(), "/saves/Clan");
    EXPECT_EQ(SourceText(), (prefix->DriveC() / "D2/Save").string());
    // Only the selected configuration may change; Alpha comes first in the list and would show a
    // change made to the wrong one.
    ExpectUnchanged("Alpha", ConfigRow{"Alpha", "/a", "/sa/Alpha", true, ""});
}

// Real modal runs of the dialog: nothing is chosen when it opens, even once it is shown and its
// first button has the focus; "Continue" hands back where the chosen program keeps its settings,
// "None of the above" hands back nothing.
TEST_F(PreconfiguredFlowTest, RealModalRuns) {
    struct Row {
        const char* what;
        std::vector<int> choose;              // radio buttons the user clicks, in order
        int button;                           // then the button pressed
        int result;
        // A function and not a string, because the prefix's folder is known only once Install has
        // run.
        std::function<std::string(FakePrefix&)> detected;   // the folder handed back; null: none
    };
    // The first row clicks two buttons: 1035 must be cleared when 1056 is set, leaving {1056}. The
    // last row has a program that is present, so an empty result there comes from the button
    // pressed and not from a failed search.
    const Row rows[] = {
        {"one choice after another, then none of the above", {1035, 1056}, wxID_CANCEL, wxID_CANCEL, nullptr},
        {"Continue with Titan Quest", {1035}, wxID_OK, wxID_OK,
         [](FakePrefix& p) { return (p.Documents() / "my games/titan quest/SaveData").string(); }},
        {"None of the above with Ventrilo installed", {1018}, wxID_CANCEL, wxID_CANCEL, nullptr},
    };
    Install([](FakePrefix& p) {
        // Wow6432Node is where 64-bit Windows, and Wine with it, keeps the registry keys of 32-bit
        // programs.
        p.system.Key("Software\\Wow6432Node\\Iron Lore\\Titan Quest");
        Touch(p.AppData() / "Ventrilo/Ventrilo2.ini");
    });
    const ConfigRow clan{"Clan", "/games/old", "/saves/Clan", true, ""};
    Open(IniText({clan}));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A new dialog for each row, so no choice carries over from the row before.
        PreconfiguredItems dialog(nullptr);
        std::vector<int> whileOpen, afterChoice;
        int afterChoiceId = 0;
        // The second function runs while the dialog is open. It only records what it sees, and its
        // button press comes last because that ends the modal run; the checks follow afterwards.
        const int result = testing_support::RunModal(dialog, [&] { return dialog.ShowModal(); }, [&] {
            whileOpen = CheckedRadios(&dialog);
            for (int id : row.choose)
                Radio(&dialog, id)->SetValue(true);
            afterChoice = CheckedRadios(&dialog);
            afterChoiceId = dialog.GetCheckedRadioButton();
            ClickButton(&dialog, row.button);
        });
        EXPECT_EQ(result, row.result);
        EXPECT_EQ(whileOpen, std::vector<int>{});
        EXPECT_EQ(afterChoice, std::vector<int>{row.choose.back()});
        EXPECT_EQ(afterChoiceId, row.choose.back());
        if (row.detected) {
            // Stops before an empty optional is dereferenced on the next line.
            ASSERT_TRUE(dialog.Detected().has_value());
            EXPECT_EQ(dialog.Detected()->sourcePath, row.detected(*prefix));
        } else {
            EXPECT_FALSE(dialog.Detected().has_value());
        }
        // The dialog itself changes no configuration: the main window applies what it hands back.
        ExpectUnchanged("Clan", clan);
    }
}
