// The shell buttons of the main window and the About box, on a real display (Xvfb). Nothing is
// really opened: the opener is replaced and only notes its targets.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/testing.h>

#include "BrindlecastVersion.h"
#include "app/BrindlecastApp.h"
#include "ui/MessageBoxes.h"
#include "ui/TextConversion.h"
#include "ui/Opener.h"
#include "ui/Resources.h"
#include "ui/TemplateLayout.h"
#include "shell/AboutDlg.h"
#include "shell/DesktopLauncher.h"
#include "shell/DonationPage.h"
#include "shell/ShellSettings.h"
#include "shell/ShortcutInstaller.h"
#include "tests/support/GuiTest.h"
#include "tests/support/MessageExpectation.h"
#include "tests/support/TempDir.h"
#include "tests/window/MainWindowTestAccess.h"
#include "window/BrindlecastDlg.h"
#include "window/ControlIds.h"

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::ScopedEnv;
using testing_support::ScopedWorkingDirectory;
using testing_support::TempDir;
using testing_support::WriteFile;

// The program's own application object hosts these tests: the window reaches it.
wxApp* CreateTestApplication() {
    // Stands outside the anonymous namespace so that it has external linkage and can be called
    // from another source file.
    return new CBrindlecastApp;
}

namespace {

// Any modal dialog shown while `action` runs fails the test and is dismissed at once.
class FailOnAnyDialog : public wxModalDialogHook {
public:
    // The hook is active exactly as long as the object lives, so its scope decides which dialogs
    // count as unexpected.
    FailOnAnyDialog() { Register(); }
    ~FailOnAnyDialog() override { Unregister(); }

protected:
    // Called by wxWidgets before a modal dialog is shown. A result other than wxID_NONE keeps the
    // dialog from appearing and becomes the result of ShowModal, so a test run without a user does
    // not block here.
    int Enter(wxDialog* dialog) override {
        wxString text = dialog->GetTitle();
        // For a message box the message says more about the failure than the title, which is just
        // a caption.
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
            text = box->GetMessage();
        ADD_FAILURE() << "unexpected dialog: " << text.utf8_str().data();
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

// Runs the action with the hook in place. The hook is a local, so it is removed again even if the
// action throws.
template <class Action>
void NoDialogDuring(Action action) {
    FailOnAnyDialog hook;
    action();
}

// One text of the About box with its control id and its place in template units. The check of the
// shown box uses the id and text; the layout test also turns the four numbers into pixels with
// TemplateRect.
struct AboutLine {
    int id;
    const char* text;
    int x, y, width, height;
};
const AboutLine kAboutLines[] = {
    {IDC_ABOUT_VERSION, "Brindlecast Version " BRINDLECAST_VERSION, 40, 10, 119, 8},
    {IDC_ABOUT_BLANK_TOP, "", 15, 48, 206, 8},
    {IDC_ABOUT_MOTTO, "Always remember... a good console is a DEAD console!", 28, 58, 178, 8},
    {IDC_ABOUT_DISCLAIMER, "DISCLAIMER:", 12, 73, 47, 8},
    {IDC_ABOUT_BLANK_MIDDLE, "", 11, 81, 212, 8},
    {IDC_ABOUT_BLANK_BOTTOM, "", 11, 89, 69, 8},
    {IDC_ABOUT_SUPPORT, "For COMMENTS / SUPPORT register on our website.", 21, 118, 173, 9},
};

// Checks the About box as it is shown, then closes it with OK.
class ExpectAbout : public wxExpectModalBase<CAboutDlg, ExpectAbout> {
public:
    // The parent is kept as a plain pointer for comparison and is not owned, so the window has to
    // outlive the expectation.
    explicit ExpectAbout(wxWindow* expectedParent) : m_Parent(expectedParent) {}

protected:
    int OnInvoked(CAboutDlg* dlg) const override {
        EXPECT_EQ(dlg->GetTitle(), "About Brindlecast");
        EXPECT_EQ(dlg->GetParent(), m_Parent);
        for (const AboutLine& line : kAboutLines) {
            auto* text = dynamic_cast<wxStaticText*>(dlg->FindWindow(line.id));
            // The ASSERT macros return without a value and cannot be used in a function that
            // returns int. Hence an EXPECT followed by a test of the pointer before it is used.
            EXPECT_NE(text, nullptr) << line.text;
            if (text) {
                EXPECT_EQ(ToBytes(text->GetLabel()), line.text);
            }
        }
        return wxID_OK;
    }
    // Names the dialog in the failure text when it was expected but did not appear.
    wxString GetDefaultDescription() const override { return "the About box"; }

private:
    wxWindow* m_Parent;
};

TEST(AboutBox, ShowsItsTextsIconAndButtonWhereTheTemplatePutsThem) {
    // The box is built but never shown, so its layout is examined without running a modal loop.
    CAboutDlg about(nullptr);
    EXPECT_EQ(about.GetTitle(), "About Brindlecast");
    // The expected size goes through the same conversion from template units as the controls do,
    // so the test does not depend on the font of the display.
    EXPECT_EQ(about.GetClientSize(), TemplateRect(&about, {0, 0, 235, 142}).GetSize());

    for (const AboutLine& line : kAboutLines) {
        SCOPED_TRACE(line.text);
        auto* text = dynamic_cast<wxStaticText*>(about.FindWindow(line.id));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(ToBytes(text->GetLabel()), line.text);
        // At its template place, as wide as its text needs (never cut off), never past the
        // box's edge.
        const wxRect place = text->GetRect();
        const wxRect cell = TemplateRect(&about, {line.x, line.y, line.width, line.height});
        EXPECT_EQ(place.GetPosition(), cell.GetPosition());
        EXPECT_EQ(place.height, cell.height);
        // Together with the next check this demands that the text fits its cell. With a cell of
        // 119 pixels, a text needing 100 must be 100 wide; one needing 150 would have to be 119
        // here and at least 150 below, so it fails.
        EXPECT_EQ(place.width, std::min(cell.width, text->GetBestSize().x));
        EXPECT_GE(place.width, text->GetBestSize().x);
        EXPECT_LE(place.GetRight(), about.GetClientSize().x);
    }

    auto* icon = dynamic_cast<wxStaticBitmap*>(about.FindWindow(IDC_ABOUT_ICON));
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->GetBitmap().IsOk());
    EXPECT_EQ(icon->GetBitmap().GetWidth(), 32);
    // The picture at its own size on the middle of its template cell.
    const wxRect cell = TemplateRect(&about, {11, 17, 20, 20});
    EXPECT_EQ(icon->GetSize(), wxSize(32, 32));
    // Half the difference in size is the offset. In a cell of 40 pixels the picture starts 4
    // pixels in; in one of 30 the offset is -1, so it sticks out evenly on both sides.
    EXPECT_EQ(icon->GetPosition(), cell.GetPosition() + (cell.GetSize() - icon->GetSize()) / 2);

    auto* ok = dynamic_cast<wxButton*>(about.FindWindow(wxID_OK));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->GetLabel(), "OK");
    EXPECT_EQ(about.GetDefaultItem(), ok);
    EXPECT_EQ(ok->GetRect(), TemplateRect(&about, {178, 7, 50, 14}));
    EXPECT_EQ(about.GetAffirmativeId(), wxID_OK);
    // Escape has to give the same result as the button, since OK is the way this box is closed.
    EXPECT_EQ(about.GetEscapeId(), wxID_OK);
}

namespace {

// Picture `index` of the shipped icon file, read from the file itself, as a window gets it.
wxImage ShippedIconPicture(int index) {
    // The index is the position of the picture in the file, counted from 0. A failed load returns
    // an invalid image, which SamePixels treats as different from everything, so a missing file
    // cannot pass as a match.
    wxImage picture;
    if (!picture.LoadFile(SHIPPED_ICON, wxBITMAP_TYPE_ICO, index))
        return wxImage();
    // The detour through a bitmap puts the picture through the same conversion as the icons it is
    // compared with, so differences caused by the conversion alone do not count.
    return wxBitmap(picture).ConvertToImage();
}

// Compares validity, size and presence of alpha before any pixel, so both buffers are known to
// have the same length when they are read. Two invalid images do not count as equal.
bool SamePixels(const wxImage& a, const wxImage& b) {
    if (!a.IsOk() || !b.IsOk() || a.GetSize() != b.GetSize() || a.HasAlpha() != b.HasAlpha())
        return false;
    const std::size_t pixels = static_cast<std::size_t>(a.GetWidth()) * static_cast<std::size_t>(a.GetHeight());
    // Colours take three bytes a pixel and alpha one, in separate buffers. A picture of 16 by 16
    // has 256 pixels, so 768 colour bytes and 256 alpha bytes are compared.
    return std::equal(a.GetData(), a.GetData() + 3 * pixels, b.GetData()) &&
           (!a.HasAlpha() || std::equal(a.GetAlpha(), a.GetAlpha() + pixels, b.GetAlpha()));
}

} // namespace

TEST(TextConversion, BytesOfAnyLengthBecomeTheirCharacters) {
    // The lengths 511, 512 and 513 lie on both sides of a power of two, and the differing last
    // character shows a lost or overwritten end. In the last case the byte E9 would begin a longer
    // UTF-8 sequence that never comes, so the text must be read as one character per byte instead
    // of being dropped.
    const struct {
        const char* label;
        std::string bytes;
        std::wstring expected;
    } cases[] = {
        {"empty", "", L""},
        {"ASCII", "Config 07919", L"Config 07919"},
        {"ASCII, 511 bytes", std::string(511, 'x'), std::wstring(511, L'x')},
        {"ASCII, 512 bytes", std::string(511, 'x') + "y", std::wstring(511, L'x') + L"y"},
        {"ASCII, 513 bytes", std::string(512, 'x') + "y", std::wstring(512, L'x') + L"y"},
        {"ASCII, 5000 bytes", std::string(4999, 'x') + "y", std::wstring(4999, L'x') + L"y"},
        {"UTF-8", "Caf\xC3\xA9", L"Caf\u00E9"},
        {"not UTF-8", "Caf\xE9", L"Caf\u00E9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FromBytes(c.bytes).ToStdWstring(), c.expected) << c.label;
}

TEST(ProgramIcons, TheWindowGetsTheFilesPicturesUpTo64PixelsEachAsTheFileDrawsIt) {
    // Brindlecast.ico holds 256, 128, 64, 48, 32, 24 and 16 pixels, in that order.
    const wxIconBundle icons = ProgramIcons();
    std::vector<int> sizes;
    for (std::size_t i = 0; i < icons.GetIconCount(); ++i) {
        const wxIcon icon = icons.GetIconByIndex(i);
        ASSERT_TRUE(icon.IsOk());
        EXPECT_EQ(icon.GetWidth(), icon.GetHeight());
        sizes.push_back(icon.GetWidth());
    }
    // Sorted because the order inside the bundle does not matter. The exact list then rules out
    // duplicates as well as the pictures of 128 and 256 pixels.
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 64}));
    // Pairs each size with its position in the file: 256 and 128 come first, so 64 has index 2.
    for (const auto& [size, index] : {std::pair{64, 2}, {48, 3}, {32, 4}, {24, 5}, {16, 6}}) {
        SCOPED_TRACE(size);
        // Without a fallback the bundle returns an exact match or nothing. Otherwise a
        // neighbouring size could be handed back for a missing one.
        const wxIcon icon = icons.GetIcon(wxSize(size, size), wxIconBundle::FALLBACK_NONE);
        ASSERT_TRUE(icon.IsOk());
        wxBitmap bitmap;
        bitmap.CopyFromIcon(icon);
        EXPECT_TRUE(SamePixels(bitmap.ConvertToImage(), ShippedIconPicture(index)));
    }
}

TEST(ProgramIcons, OneSizeIsTheSmallestPictureAtLeastThatLargeElseTheLargest) {
    // A request of 20 gives 24, because 16 is too small. 65 gives 128, so this lookup is not
    // limited to the 64 pixels of the window's bundle. 300 exceeds every picture and gives the
    // largest, 256.
    const struct {
        int asked, expected, index;
    } cases[] = {{16, 16, 6}, {20, 24, 5}, {32, 32, 4}, {65, 128, 1}, {256, 256, 0}, {300, 256, 0}, {1, 16, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        const wxIcon icon = ProgramIcon(c.asked);
        ASSERT_TRUE(icon.IsOk());
        EXPECT_EQ(icon.GetWidth(), c.expected);
        EXPECT_EQ(icon.GetHeight(), c.expected);
        wxBitmap bitmap;
        bitmap.CopyFromIcon(icon);
        EXPECT_TRUE(SamePixels(bitmap.ConvertToImage(), ShippedIconPicture(c.index)));
    }
}

// A main window in a temporary working directory, with HOME and the XDG settings pointed away
// from the user's own folders.
class ShellButtons : public ::testing::Test {
protected:
    TempDir dir;
    TempDir home;
    std::optional<ScopedWorkingDirectory> cwd;
    std::optional<ScopedEnv> homeEnv, configEnv, dataEnv, launcherEnv, desktopEnv;
    // Filled by the replaced opener with each target in the order of the calls; it stays empty
    // while the real opener is in use.
    std::vector<std::string> opened;
    // A plain pointer, because a wxWidgets window is removed through Destroy and must not be
    // deleted directly.
    CBrindlecastDlg* window = nullptr;

    void SetUp() override {
        // The working directory, environment, files and opener are all in place before the window
        // is created, so anything it reads or opens while starting already meets the test's own.
        cwd.emplace(dir.path());
        homeEnv.emplace("HOME", home.str().c_str());
        configEnv.emplace("XDG_CONFIG_HOME", nullptr);
        dataEnv.emplace("XDG_DATA_HOME", nullptr);
        launcherEnv.emplace("BRINDLECAST_LAUNCHER", nullptr);
        desktopEnv.emplace("XDG_DESKTOP_DIR", nullptr);
        WriteFile(dir / "Brindlecast.Read", "");   // not a first start
        WriteFile(dir / "Brindlecast_HELP.txt", "help\r\n");
        SetOpenerForTesting([this](const std::string& target) { opened.push_back(target); });
        window = new CBrindlecastDlg(nullptr);
        window->OnInitDialog();
        window->Show();
        testing_support::PumpEvents();
    }

    void TearDown() override {
        // The order matters. Destroy on a top-level window puts off the deletion, so the events
        // are pumped to let it happen. The opener is reset last because it refers to this fixture,
        // which is about to go.
        window->CloseDown();
        window->Destroy();
        testing_support::PumpEvents();
        SetOpenerForTesting({});
    }

    // Sends the button event straight to the control, without a mouse, and the handler has run
    // when this returns. A missing control fails the test but ends just this method, not the
    // calling test.
    void Click(int id) {
        wxWindow* control = window->FindWindow(id);
        ASSERT_NE(control, nullptr) << id;
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(control);
        control->GetEventHandler()->ProcessEvent(event);
    }
};

TEST_F(ShellButtons, AboutButtonShowsTheAboutBoxOverTheWindow) {
    // Runs the click with the expectation in place and fails if the box does not appear, so the
    // checks inside ExpectAbout cannot be skipped silently.
    wxTEST_DIALOG(Click(IDC_ABOUT), ExpectAbout(window));
    EXPECT_TRUE(opened.empty());
}

TEST_F(ShellButtons, HelpOpensTheHelpFileAndLeavesItReadOnly) {
    NoDialogDuring([&] { Click(IDC_HELP_BUTTON); });
    EXPECT_EQ(opened, std::vector<std::string>{(dir / "Brindlecast_HELP.txt").string()});
    const fs::perms mode = fs::status(dir / "Brindlecast_HELP.txt").permissions();
    // The mask covers all three write bits. Mode 0444 leaves 0, while 0644 would leave 0200 and
    // fail.
    EXPECT_EQ(mode & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write), fs::perms::none);
}

TEST_F(ShellButtons, AReadOnlyHelpFileOpensNormally) {
    // This is the state in which an earlier click leaves the file, so protecting it again must
    // succeed both times.
    fs::permissions(dir / "Brindlecast_HELP.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    NoDialogDuring([&] { Click(IDC_HELP_BUTTON); });
    NoDialogDuring([&] { Click(IDC_HELP_BUTTON); });
    EXPECT_EQ(opened.size(), 2u);
    for (const std::string& target : opened)
        EXPECT_EQ(target, (dir / "Brindlecast_HELP.txt").string());
}

TEST_F(ShellButtons, DonateWritesThePageAndOpensIt) {
    const fs::path page = dir / kDonationPageFile;
    NoDialogDuring([&] { Click(IDC_DONATE); });
    EXPECT_EQ(ReadFile(page), DonationPageText());
    // A second click finds the page already there. The unchanged text shows that it is written
    // afresh and not added to.
    NoDialogDuring([&] { Click(IDC_DONATE); });
    EXPECT_EQ(ReadFile(page), DonationPageText());
    EXPECT_EQ(opened, (std::vector<std::string>{page.string(), page.string()}));
}

TEST_F(ShellButtons, ADonationPageThatCannotBeWrittenGivesAMessageAndOpensNothing) {
    // A folder in the page's place: no one, root included, can write the page there.
    fs::create_directory(dir / kDonationPageFile);
    class ExpectPageMessage : public wxExpectModalBase<wxMessageDialog, ExpectPageMessage> {
    public:
        explicit ExpectPageMessage(std::string page) : m_Page(std::move(page)) {}
    protected:
        int OnInvoked(wxMessageDialog* dlg) const override {
            EXPECT_EQ(ToBytes(dlg->GetMessage()), "The donation page " + m_Page + " could not be written.");
            EXPECT_EQ(dlg->GetTitle(), ProgramCaption());
            // The style is a set of flags, so the icon is tested with a mask instead of comparing
            // the whole value.
            EXPECT_TRUE(dlg->GetMessageDialogStyle() & wxICON_EXCLAMATION);
            return wxID_OK;
        }
    private:
        std::string m_Page;
    };
    wxTEST_DIALOG(Click(IDC_DONATE), ExpectPageMessage((dir / kDonationPageFile).string()));
    EXPECT_TRUE(opened.empty());
    // The window carries on: the About box still opens.
    wxTEST_DIALOG(Click(IDC_ABOUT), ExpectAbout(window));
}

TEST_F(ShellButtons, TheBannerOpensTheMakersSite) {
    // Stops the test before the click if the window has no banner.
    ASSERT_NE(Inside(window).Banner(), nullptr);
    Click(IDC_BANNER);
    EXPECT_EQ(opened, std::vector<std::string>{shell_settings::kMakersAddress});
}

TEST_F(ShellButtons, InstallShortcutsPutsALauncherOnTheDesktopAndInTheMenu) {
    WriteFile(home / ".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n");
    fs::create_directory(home / "Desktop");
    // Takes the whole way from the button to the files, without naming a style or folder. The
    // expected text therefore shows that the window passes on its working directory, and the
    // second click that existing launchers are no obstacle.
    NoDialogDuring([&] { Click(IDC_INSTALL_SHORTCUTS); });
    NoDialogDuring([&] { Click(IDC_INSTALL_SHORTCUTS); });
    EXPECT_EQ(ReadFile(home / "Desktop" / kLauncherFile), DesktopEntryText(dir.str()));
    EXPECT_EQ(ReadFile(home / ".local/share/applications" / kLauncherFile), DesktopEntryText(dir.str()));
}

// Expects the message of a failed step, recognised by its beginning and end. The part between
// them, which depends on the system's error, is left open so that the test does not rely on a
// certain number.
class ExpectFailedStep : public wxExpectModalBase<wxMessageDialog, ExpectFailedStep> {
public:
    explicit ExpectFailedStep(std::string what) : m_What(std::move(what)) {}
protected:
    int OnInvoked(wxMessageDialog* dlg) const override {
        // The first line; the entry and the cause may follow on the next.
        const std::string message = ToBytes(dlg->GetMessage());
        const std::string text = message.substr(0, message.find('\n'));
        const std::string tail = " occured. Operation not successful. " + m_What;
        // Searching backwards from position 0 can match at the very start or not at all, so this
        // tests for a prefix.
        EXPECT_EQ(text.rfind("Error #", 0), 0u) << text;
        // The length is compared first and the second half is skipped if it fails, which keeps the
        // unsigned subtraction from wrapping.
        EXPECT_TRUE(text.size() > tail.size() && text.substr(text.size() - tail.size()) == tail) << text;
        EXPECT_EQ(dlg->GetTitle(), ProgramCaption());
        return wxID_OK;
    }
    wxString GetDefaultDescription() const override { return "failure of " + m_What; }
private:
    std::string m_What;
};

TEST_F(ShellButtons, AMissingDesktopFolderIsSaidInWordsAndTheMenuLauncherStillMade) {
    WriteFile(home / ".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n");
    wxTEST_DIALOG(Click(IDC_INSTALL_SHORTCUTS),
                  ExpectMessage(MissingDesktopMessage((home / "Desktop").string(), true)));
    EXPECT_TRUE(fs::exists(home / ".local/share/applications" / kLauncherFile));
    EXPECT_FALSE(fs::exists(home / "Desktop"));
}

TEST_F(ShellButtons, AMissingHelpFileNamesTheStep) {
    fs::remove(dir / "Brindlecast_HELP.txt");
    wxTEST_DIALOG(Click(IDC_HELP_BUTTON), ExpectFailedStep("Protect help file"));
    // Protecting the file comes before opening it, so a failure there must leave the opener
    // uncalled.
    EXPECT_TRUE(opened.empty());
}

// The real opener, with stand-ins for xdg-open on PATH: when it cannot show a target the user is
// told which file or address, in full, and the window carries on.
class RealOpener : public ShellButtons {
protected:
    TempDir bin;

    void SetUp() override {
        // The base class installs the noting opener, so it has to run first; the empty function
        // set afterwards brings back the real one.
        ShellButtons::SetUp();
        SetOpenerForTesting({});
    }

    // The body becomes the rest of a small shell script. The test must also put this folder on
    // PATH, as the method leaves the environment alone.
    void UseOpener(const std::string& body) {
        WriteFile(bin / "xdg-open", "#!/bin/sh\n" + body + "\n");
        fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    }

    // Clicks and lets the event loop run until the opening is no longer watched.
    void ClickAndWait(int id) {
        Click(id);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The end of an opening is noticed while events are handled, so they are pumped between
        // short sleeps. A message can therefore appear inside this loop, which is why the dialog
        // checks wrap this method and not just Click. The deadline turns an opening that never
        // ends into a failure instead of a hang.
        while (OpeningsBeingWatched() && std::chrono::steady_clock::now() < deadline) {
            testing_support::PumpEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_FALSE(OpeningsBeingWatched());
    }
};

TEST_F(RealOpener, AFailingOpenerNamesWhatCouldNotBeOpened) {
    const std::string help = (dir / "Brindlecast_HELP.txt").string();
    const std::string page = (dir / kDonationPageFile).string();
    const std::string site = shell_settings::kMakersAddress;
    const struct {
        int button;
        std::string target;
    } cases[] = {{IDC_HELP_BUTTON, help}, {IDC_DONATE, page}, {IDC_BANNER, site}};

    ScopedEnv path("PATH", (bin.str() + ":/usr/bin:/bin").c_str());
    // The exit status is chosen so that it can be recognised in the message, which must repeat the
    // 3.
    UseOpener("exit 3");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        wxTEST_DIALOG(ClickAndWait(c.button),
                      ExpectMessage("Could not open \"" + c.target +
                                    "\": no program to open it was found (xdg-open exit status 3)."));
    }

    ScopedEnv emptyPath("PATH", bin.str().c_str());
    fs::remove(bin / "xdg-open");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        wxTEST_DIALOG(ClickAndWait(c.button),
                      ExpectMessage("Could not open \"" + c.target +
                                    "\": the desktop's opener xdg-open was not found (it comes with the package "
                                    "xdg-utils)."));
    }
    wxTEST_DIALOG(Click(IDC_ABOUT), ExpectAbout(window));
}

TEST_F(RealOpener, AWorkingOpenerGetsTheFullPathAndShowsNothing) {
    ScopedEnv path("PATH", (bin.str() + ":/usr/bin:/bin").c_str());
    const fs::path note = home / "opened";
    // Appends its first argument as a line, so several openings can be read back in order. The
    // path stands in plain single quotes and must not contain one itself.
    UseOpener("printf '%s\\n' \"$1\" >> '" + note.string() + "'");
    NoDialogDuring([&] { ClickAndWait(IDC_HELP_BUTTON); });
    NoDialogDuring([&] { ClickAndWait(IDC_BANNER); });
    // The order of the lines is certain because the first opening is waited for before the second
    // click. The file comes as a full path, the address unchanged.
    EXPECT_EQ(ReadFile(note), (dir / "Brindlecast_HELP.txt").string() + "\n" + shell_settings::kMakersAddress + "\n");
}

} // namespace
