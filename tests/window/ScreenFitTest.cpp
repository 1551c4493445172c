// Every dialog on a small screen (run on a 1280x720 display, and at twice the scale on one of
// 2560x1440): it fits the work area with a title bar, nothing is cut off or overlaps, the
// keyboard reaches every control and shows where it is, and screen readers can name the
// controls. Keys are real key presses through the X server.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/tokenzr.h>
#include <wx/uiaction.h>

#include "app/BrindlecastApp.h"
#include "picker/SelectDirFileDlg.h"
#include "window/PreconfiguredItems.h"
#include "ui/TemplateLayout.h"
#include "shell/AboutDlg.h"
#include "tests/window/WindowFixture.h"
#include "window/NameDialogs.h"

wxApp* CreateTestApplication() {
    return new CBrindlecastApp;
}

namespace {

// Room a window manager's title bar and frame take; the work area must hold them too.
constexpr int kTitleBarHeight = 40;
constexpr int kFrameWidth = 8;

// A modal dialog nobody expects fails the test at once, with its text, instead of waiting for
// a click that never comes.
class FailOnUnexpectedDialog : public wxModalDialogHook {
protected:
    int Enter(wxDialog* dialog) override {
        wxString text = dialog->GetTitle();
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
            text += ": " + box->GetMessage();
        ADD_FAILURE() << "unexpected dialog " << text.utf8_str().data();
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

void Settle() {
    for (int i = 0; i < 20; ++i) {
        testing_support::PumpEvents();
        wxMilliSleep(10);
    }
    testing_support::PumpEvents();
}

void Press(int key, int modifiers = 0) {
    wxUIActionSimulator keys;
    keys.Char(key, modifiers);
    Settle();
}

int FocusedId() {
    wxWindow* focus = wxWindow::FindFocus();
    return focus ? focus->GetId() : wxID_NONE;
}

std::string AccessibleName(GtkWidget* widget) {
    if (!widget)
        return "<no widget>";
    const char* name = atk_object_get_name(gtk_widget_get_accessible(widget));
    return name ? name : "";
}

std::string AccessibleName(wxWindow* control) {
    return AccessibleName(static_cast<GtkWidget*>(control->GetHandle()));
}

// A drawn tree's item for its selected node, as a screen reader reads it: its name.
std::string SelectedNodeName(GtkWidget* tree) {
    if (!tree)
        return "<no widget>";
    AtkObject* object = gtk_widget_get_accessible(tree);
    if (atk_object_get_role(object) != ATK_ROLE_TREE || atk_object_get_n_accessible_children(object) != 1)
        return "<no tree item>";
    AtkObject* item = atk_object_ref_accessible_child(object, 0);
    const char* name = atk_object_get_name(item);
    std::string text = atk_object_get_role(item) == ATK_ROLE_TREE_ITEM && name ? name : "<no tree item>";
    g_object_unref(item);
    return text;
}

// The widget the toolkit has given the keyboard focus to in a top-level window.
GtkWidget* FocusedWidget(wxWindow* topLevel) {
    return gtk_window_get_focus(GTK_WINDOW(topLevel->GetHandle()));
}

// What a button needs to show its whole text (its padding included, not the toolkit's usual
// minimum width); other controls' natural size.
wxSize NeededSize(wxWindow* control) {
    if (auto* button = dynamic_cast<wxButton*>(control); button && !dynamic_cast<wxBitmapButton*>(control))
        return ButtonTextSize(button);
    return control->GetBestSize();
}

// Gives a top-level window the keyboard focus, as a window manager would when the user clicks
// it: the toolkit shows focus rings only in the active window.
void Activate(wxWindow* topLevel) {
    topLevel->Raise();
    GdkWindow* window = gtk_widget_get_window(static_cast<GtkWidget*>(topLevel->GetHandle()));
    ASSERT_NE(window, nullptr);
    gdk_window_focus(window, GDK_CURRENT_TIME);
    Settle();
    EXPECT_TRUE(gtk_window_is_active(GTK_WINDOW(topLevel->GetHandle())));
}

// The pixels of a part of the screen, as the X server holds them.
std::vector<unsigned char> Grab(const wxRect& screenRect) {
    GdkPixbuf* pixels = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), screenRect.x, screenRect.y,
                                                   screenRect.width, screenRect.height);
    if (!pixels)
        return {};
    const unsigned char* data = gdk_pixbuf_read_pixels(pixels);
    std::vector<unsigned char> copy(data, data + gdk_pixbuf_get_byte_length(pixels));
    g_object_unref(pixels);
    return copy;
}

} // namespace

class ScreenTest : public WindowTest {
protected:
    std::unique_ptr<FailOnUnexpectedDialog> m_Guard;

    void SetUp() override {
        WindowTest::SetUp();
        m_Guard = std::make_unique<FailOnUnexpectedDialog>();
        m_Guard->Register();
    }
    void TearDown() override {
        m_Guard->Unregister();
        WindowTest::TearDown();
    }

    void OpenAndFocus(const std::string& iniText) {
        Open(iniText);
        wxTheApp->SetTopWindow(window);
        Activate(window);
    }

    // Presses Tab and expects the focus on each control of `ids` in turn, the last being the
    // first again; each control looks different while it has the focus. As on other desktops,
    // focus rings show once the keyboard is used, so the first control is looked at last.
    void ExpectTabOrder(const std::vector<int>& ids) {
        ASSERT_GE(ids.size(), 2u);
        EXPECT_EQ(FocusedId(), ids.front()) << "where the focus starts";
        for (std::size_t i = 1; i <= ids.size(); ++i) {
            wxWindow* before = wxWindow::FindFocus();
            ASSERT_NE(before, nullptr);
            const wxRect place = before->GetScreenRect().Inflate(3);
            const std::vector<unsigned char> focused = Grab(place);
            ASSERT_FALSE(focused.empty());
            Press(WXK_TAB);
            const int expected = i < ids.size() ? ids[i] : ids[1];
            EXPECT_EQ(FocusedId(), expected) << "Tab number " << i;
            if (i > 1) {
                EXPECT_NE(focused, Grab(place)) << "no focus shown on " << before->GetId();
            }
        }
    }
};

namespace {

const std::string kThreeConfigurations = IniText({{"zeta", "/z", "/sz", true, ""}, {"Alpha", "/a", "/sa", true, ""}, {"beta", "/b", "/sb", true, ""}});

struct DialogCase {
    const char* name;
    // Makes the dialog; the main window of the fixture is open and may serve as its owner.
    std::function<wxDialog*(CBrindlecastDlg* main)> make;
};

const DialogCase kDialogs[] = {
    {"main window", [](CBrindlecastDlg* main) { return static_cast<wxDialog*>(main); }},
    {"Enter name of new configuration", [](CBrindlecastDlg*) { return static_cast<wxDialog*>(new NewProgramDialog); }},
    {"Enter new configuration name", [](CBrindlecastDlg*) { return static_cast<wxDialog*>(new RenameConfigDialog); }},
    {"Preconfigured Options", [](CBrindlecastDlg*) { return static_cast<wxDialog*>(new PreconfiguredItems(nullptr)); }},
    {"Select Directory or File",
     [](CBrindlecastDlg* main) {
         auto* picker = new CSELECTDIRFILEDLG(main);
         picker->m_Path = "/usr/share";
         picker->InitDialog();
         return static_cast<wxDialog*>(picker);
     }},
    {"About Brindlecast", [](CBrindlecastDlg* main) { return static_cast<wxDialog*>(new CAboutDlg(main)); }},
};

} // namespace

TEST_F(ScreenTest, EveryDialogFitsTheScreenWithNothingCutOrOverlapping) {
    OpenAndFocus(IniText({{"A configuration with a longer name", "/home/player/.wine/drive_c/users/player/AppData/Roaming/teamspeak2",
                           "/home/player/Brindlecast/A configuration with a longer name", true, ""}}));
    for (const DialogCase& c : kDialogs) {
        SCOPED_TRACE(c.name);
        wxDialog* dialog = c.make(window);
        if (dialog != window)
            dialog->Show();
        Settle();

        const wxRect area = wxDisplay(static_cast<unsigned>(std::max(0, wxDisplay::GetFromWindow(dialog)))).GetClientArea();
        const wxRect outer = dialog->GetScreenRect();
        EXPECT_LE(outer.width + kFrameWidth, area.width) << outer.width;
        EXPECT_LE(outer.height + kTitleBarHeight, area.height) << outer.height;
        // Centred on its owner (the main window for the others), whole on the screen.
        EXPECT_TRUE(area.Contains(outer)) << outer.x << "," << outer.y;
        if (dialog != window) {
            const wxPoint middle = outer.GetPosition() + outer.GetSize() / 2;
            const wxRect owner = window->GetScreenRect();
            const wxPoint ownerMiddle = owner.GetPosition() + owner.GetSize() / 2;
            EXPECT_LE(std::abs(middle.x - ownerMiddle.x), 1);
            EXPECT_LE(std::abs(middle.y - ownerMiddle.y), 1);
        }

        const wxRect client(dialog->GetClientSize());
        std::vector<wxWindow*> shown;
        for (wxWindow* child : dialog->GetChildren())
            if (child->IsShown())
                shown.push_back(child);
        for (wxWindow* child : shown) {
            const wxRect place = child->GetRect();
            const std::string what = std::to_string(child->GetId()) + " " + ToBytes(child->GetLabel());
            EXPECT_TRUE(client.Contains(place)) << what;
            // A frame surrounds controls; everything else stands apart.
            for (wxWindow* other : shown) {
                if (other == child || dynamic_cast<wxStaticBox*>(child))
                    continue;
                if (auto* frame = dynamic_cast<wxStaticBox*>(other)) {
                    EXPECT_TRUE(!place.Intersects(frame->GetRect()) || frame->GetRect().Contains(place)) << what;
                    continue;
                }
                EXPECT_FALSE(place.Intersects(other->GetRect())) << what << " overlaps " << other->GetId();
            }
            // Every text fits its control, measured with the control's own font.
            if (auto* text = dynamic_cast<wxStaticText*>(child)) {
                wxClientDC dc(text);
                dc.SetFont(text->GetFont());
                int lines = 0;
                wxStringTokenizer split(text->GetLabelText(), "\n", wxTOKEN_RET_EMPTY_ALL);
                while (split.HasMoreTokens()) {
                    const wxSize extent = dc.GetTextExtent(split.GetNextToken());
                    EXPECT_LE(extent.x, place.width) << what;
                    ++lines;
                }
                EXPECT_LE(lines * dc.GetCharHeight(), place.height) << what;
            } else if (!dynamic_cast<wxStaticBox*>(child) && !dynamic_cast<wxTreeCtrl*>(child)) {
                const wxSize needed = NeededSize(child);
                EXPECT_GE(place.width, needed.x) << what;
                EXPECT_GE(place.height, needed.y) << what;
            }
            // A screen reader has a name for every control the keyboard reaches.
            if (child->IsEnabled() && child->CanAcceptFocusFromKeyboard()) {
                EXPECT_NE(AccessibleName(child), "") << what;
            }
        }
        if (dialog != window)
            dialog->Destroy();
        Settle();
    }
}

// The line that says what an operation did, with its Undo, fits the window of fixed size at
// any length: inside the window, apart from every other control, its text within its width.
TEST_F(ScreenTest, TheStatusLineAndItsUndoFitBesideEverythingElse) {
    const std::string name(79, 'W');
    testing_support::WriteFile(dir / "saves" / name / "config.cfg", "saved");
    testing_support::WriteFile(dir / "live" / std::string(120, 'L') / "config.cfg", "mine");
    OpenAndFocus(IniText({{name, (dir / "live" / std::string(120, 'L')).string(), Path("saves") + "/" + name}}));
    const wxSize before = window->GetSize();
    Click(IDC_RESTORE);
    Settle();
    EXPECT_EQ(window->GetSize(), before) << "the window keeps its size";
    const wxRect client(window->GetClientSize());
    for (int id : {IDC_STATUS_LINE, IDC_STATUS_UNDO}) {
        wxWindow* control = window->FindWindow(id);
        ASSERT_NE(control, nullptr) << id;
        ASSERT_TRUE(control->IsShown()) << id;
        EXPECT_TRUE(client.Contains(control->GetRect())) << id;
        for (wxWindow* other : window->GetChildren()) {
            if (other != control && other->IsShown()) {
                EXPECT_FALSE(control->GetRect().Intersects(other->GetRect())) << id << " overlaps " << other->GetId();
            }
        }
        EXPECT_GE(control->GetSize().x, id == IDC_STATUS_UNDO ? NeededSize(control).x : 1) << id;
    }
    auto* line = static_cast<wxStaticText*>(window->FindWindow(IDC_STATUS_LINE));
    wxClientDC dc(line);
    dc.SetFont(line->GetFont());
    EXPECT_LE(dc.GetTextExtent(line->GetLabelText()).x, line->GetSize().x) << line->GetLabelText();
    EXPECT_LE(dc.GetCharHeight(), line->GetSize().y);
}

TEST_F(ScreenTest, TabReachesEveryControlInTemplateOrderAndShowsTheFocus) {
    OpenAndFocus(kThreeConfigurations);
    ExpectTabOrder({IDC_SELECTOR, IDC_DELETE, IDC_CREATE, IDC_ADD_PRECONFIGURED, IDC_RENAME, IDC_BACKUP, IDC_RESTORE,
                    IDC_SAVE_ON_EXIT, IDC_HELP_BUTTON, IDC_ABOUT, IDC_INSTALL_SHORTCUTS, IDC_CHOOSE_SOURCE, IDC_IMPORT,
                    IDC_DONATE, IDC_BANNER, IDC_SELECTOR});
    // Backwards too, round the end.
    Press(WXK_TAB, wxMOD_SHIFT);
    EXPECT_EQ(FocusedId(), IDC_SELECTOR);
    Press(WXK_TAB, wxMOD_SHIFT);
    EXPECT_EQ(FocusedId(), IDC_BANNER);
}

TEST_F(ScreenTest, WithoutConfigurationsTabSkipsTheDisabledControls) {
    OpenAndFocus(IniText({}));
    ExpectTabOrder({IDC_CREATE, IDC_SAVE_ON_EXIT, IDC_HELP_BUTTON, IDC_ABOUT, IDC_INSTALL_SHORTCUTS, IDC_DONATE, IDC_BANNER,
                    IDC_CREATE});
}

TEST_F(ScreenTest, SelectorChangesTheConfigurationFromTheKeyboard) {
    OpenAndFocus(kThreeConfigurations);
    ASSERT_EQ(FocusedId(), IDC_SELECTOR);
    ASSERT_EQ(window->SelectorText(), "Alpha");

    // Closed, the arrow keys step through the configurations, showing each.
    Press(WXK_DOWN);
    EXPECT_EQ(window->SelectorText(), "beta");
    EXPECT_EQ(SourceText(), "/b");
    Press(WXK_DOWN);
    EXPECT_EQ(window->SelectorText(), "zeta");
    EXPECT_EQ(SaveText(), "/sz");
    Press(WXK_UP);
    EXPECT_EQ(window->SelectorText(), "beta");
    EXPECT_EQ(SourceText(), "/b");

    // Alt+Down, Space and F4 open the list; Escape closes only the list.
    const struct {
        int key, modifiers;
        const char* name;
    } openers[] = {{WXK_DOWN, wxMOD_ALT, "Alt+Down"}, {WXK_SPACE, 0, "Space"}, {WXK_F4, 0, "F4"}};
    for (const auto& opener : openers) {
        SCOPED_TRACE(opener.name);
        Press(opener.key, opener.modifiers);
        EXPECT_TRUE(Inside(window).Selector()->IsPopupShown());
        Press(WXK_ESCAPE);
        EXPECT_FALSE(Inside(window).Selector()->IsPopupShown());
        EXPECT_TRUE(window->IsShown());
        EXPECT_EQ(window->SelectorText(), "beta");
    }

    // In the open list the arrows move and Enter takes the configuration.
    Press(WXK_SPACE);
    ASSERT_TRUE(Inside(window).Selector()->IsPopupShown());
    Press(WXK_UP);
    Press(WXK_RETURN);
    EXPECT_FALSE(Inside(window).Selector()->IsPopupShown());
    EXPECT_EQ(window->SelectorText(), "Alpha");
    EXPECT_EQ(SourceText(), "/a");
    EXPECT_EQ(SaveText(), "/sa");
}

TEST_F(ScreenTest, ScreenReadersCanNameTheMainWindowsControls) {
    OpenAndFocus(kThreeConfigurations);
    EXPECT_EQ(AccessibleName(Inside(window).SourcePathField()), "Source Path:");
    EXPECT_EQ(AccessibleName(Inside(window).SavePathLabel()), "Brindlecast Configuration Save Path:");
    EXPECT_EQ(AccessibleName(Inside(window).Selector()), "Configuration Selector Menu Bar");
    EXPECT_EQ(AccessibleName(Inside(window).Banner()), "Visit the Brindlecast web site");
    EXPECT_EQ(AccessibleName(Inside(window).ChooseSourceButton()), "Choose the source folder or file");
    EXPECT_EQ(AccessibleName(window->FindWindow(IDC_BACKUP)), "BACKUP");
    // The selector's name is what the focused widget carries.
    EXPECT_EQ(AccessibleName(FocusedWidget(window)), "Configuration Selector Menu Bar");

    // The paths are labelled by their static texts.
    for (wxWindow* control : std::initializer_list<wxWindow*>{Inside(window).SourcePathField(), Inside(window).SavePathLabel()}) {
        AtkObject* object = gtk_widget_get_accessible(static_cast<GtkWidget*>(control->GetHandle()));
        AtkRelationSet* relations = atk_object_ref_relation_set(object);
        AtkRelation* labelledBy = atk_relation_set_get_relation_by_type(relations, ATK_RELATION_LABELLED_BY);
        ASSERT_NE(labelledBy, nullptr) << control->GetId();
        GPtrArray* targets = atk_relation_get_target(labelledBy);
        ASSERT_EQ(targets->len, 1u);
        const char* labelName = atk_object_get_name(ATK_OBJECT(g_ptr_array_index(targets, 0)));
        EXPECT_EQ(std::string(labelName ? labelName : ""), AccessibleName(control));
        g_object_unref(relations);
    }
}

TEST_F(ScreenTest, PickerTreeAnnouncesTheSelectedNode) {
    OpenAndFocus(kThreeConfigurations);
    testing_support::WriteFile(home / "first.txt", "");
    testing_support::WriteFile(home / "second.txt", "");
    auto* picker = new CSELECTDIRFILEDLG(window);
    picker->m_Path = (home / "first.txt").string();
    picker->InitDialog();
    picker->Show();
    Activate(picker);
    ASSERT_EQ(FocusedId(), IDC_FILE_TREE);
    EXPECT_EQ(AccessibleName(FocusedWidget(picker)), "Select Directory or File");
    EXPECT_EQ(SelectedNodeName(FocusedWidget(picker)), "first.txt");

    Press(WXK_DOWN);
    EXPECT_EQ(ToBytes(picker->m_Tree->GetItemText(picker->m_Tree->GetSelection())), "second.txt");
    EXPECT_EQ(SelectedNodeName(FocusedWidget(picker)), "second.txt");

    // Then the buttons, in template order.
    Press(WXK_TAB);
    EXPECT_EQ(FocusedId(), wxID_OK);
    Press(WXK_TAB);
    EXPECT_EQ(FocusedId(), wxID_CANCEL);
    picker->Destroy();
    Settle();
}

TEST_F(ScreenTest, NameBoxesAndPresetsTakeTheKeyboardInTemplateOrder) {
    OpenAndFocus(kThreeConfigurations);
    {
        auto* dialog = new NewProgramDialog;
        dialog->Show();
        Activate(dialog);
        EXPECT_EQ(FocusedId(), IDC_NAME_EDIT);
        EXPECT_EQ(AccessibleName(FocusedWidget(dialog)), "Enter name of new configuration");
        Press(WXK_TAB);
        EXPECT_EQ(FocusedId(), wxID_OK);
        dialog->Destroy();
        Settle();
    }
    {
        auto* dialog = new PreconfiguredItems(nullptr);
        dialog->Show();
        Activate(dialog);
        // The programs, one after the other, then the two buttons.
        std::vector<int> order;
        for (int i = 0; i < 12; ++i) {
            order.push_back(FocusedId());
            Press(WXK_TAB);
        }
        const std::vector<int> expected = {IDC_TEAMSPEAK, IDC_VENTRILO, IDC_COD4, IDC_MOHAA, IDC_MOH_SPEARHEAD,
                                           IDC_TITAN_QUEST, IDC_TITAN_QUEST_IT, IDC_COD_WAW, IDC_DIABLO2,
                                           wxID_CANCEL, wxID_OK, IDC_TEAMSPEAK};
        EXPECT_EQ(order, expected);
        dialog->Destroy();
        Settle();
    }
}
