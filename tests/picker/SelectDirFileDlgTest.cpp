// The dialog: its template, the opening steps, accept and cancel, the path text.
#include <filesystem>

#include <wx/button.h>

#include "ui/TextConversion.h"
#include "ui/TemplateLayout.h"
#include "tests/picker/PickerTestFixture.h"
#include "tests/support/GuiTest.h"
#include "tests/support/PickerExpectation.h"

namespace fs = std::filesystem;
using namespace picker_testing;

namespace {

using DialogTest = PickerFixture;

// What is left of a run once its dialog has been destroyed.
struct Outcome {
    int result;
    std::string path;
    bool isFolder;
};

// Opens the dialog at `start`, lets `choose` move the selection, then presses ACCEPT.
Outcome AcceptAfter(const std::string& start, std::function<void(CSELECTDIRFILEDLG&)> choose) {
    // m_Path works both ways: it is the starting point when set before the dialog opens and the
    // chosen path once it has been accepted. That is why it is set before RunModal and read after
    // it.
    CSELECTDIRFILEDLG dialog;
    dialog.m_Path = start;
    const int result = RunModal(dialog, [&] {
        choose(dialog);
        ClickButton(dialog, wxID_OK);
    });
    return {result, dialog.m_Path, dialog.m_IsFolder};
}

// The root item is the desktop, so its direct children are both the special nodes such as
// "Documents" and the desktop's own entries such as "notes.txt".
wxTreeItemId SpecialNode(CFileTreeCtrl& tree, const std::string& label) {
    return ChildByLabel(tree, tree.GetRootItem(), label);
}

} // namespace

TEST_F(DialogTest, TemplateControlsAndStartingValues) {
    CSELECTDIRFILEDLG dialog;
    EXPECT_EQ(dialog.m_Path, "/");
    EXPECT_FALSE(dialog.m_IsFolder);
    EXPECT_EQ(dialog.GetTitle(), "Select Directory or File");
    EXPECT_EQ(dialog.GetId(), 165);
    // Template sizes are in dialog units, which depend on the font, so expected values go through
    // TemplateRect rather than being written in pixels.
    EXPECT_EQ(dialog.GetClientSize(), TemplateRect(&dialog, {0, 0, 350, 290}).GetSize());

    // A null label means the label is not checked; an empty string means it has to be empty.
    struct Control {
        int id;
        DialogUnits rect;
        const char* label;
    };
    // Rectangles are x, y, width and height. The right edges line up: 7 + 334 for the tree and the
    // path text, 291 + 50 for Cancel, 341 each time.
    const Control controls[] = {
        {IDC_FILE_TREE, {7, 7, 334, 237}, nullptr},
        {wxID_OK, {231, 269, 50, 14}, "ACCEPT"},
        {wxID_CANCEL, {291, 269, 50, 14}, "Cancel"},
        {IDC_PATH_TEXT, {7, 256, 334, 8}, ""},
    };
    // Template order is tab order.
    const wxWindowList& children = dialog.GetChildren();
    // The loop below steps `child` once per control without testing for the end, so a wrong count
    // has to stop the test here.
    ASSERT_EQ(children.size(), std::size(controls));
    auto child = children.begin();
    for (const Control& c : controls) {
        wxWindow* window = *child++;
        EXPECT_EQ(window->GetId(), c.id);
        // The tree and the path text fill their template places; a button fills its place,
        // which is at least as large as the button needs.
        EXPECT_EQ(window->GetRect(), TemplateRect(&dialog, c.rect)) << c.id;
        EXPECT_GE(window->GetSize().y, window->GetBestSize().y) << c.id;
        if (c.label) {
            EXPECT_EQ(ToBytes(window->GetLabel()), c.label) << c.id;
        }
    }
    // The members must point at the very windows that a search by id finds, since the tests use
    // both ways to reach them.
    EXPECT_EQ(dialog.m_Tree, dialog.FindWindow(IDC_FILE_TREE));
    EXPECT_EQ(dialog.m_PathText, dialog.FindWindow(IDC_PATH_TEXT));
    EXPECT_TRUE(dialog.m_PathText->HasFlag(wxST_ELLIPSIZE_END));
    EXPECT_FALSE(dialog.m_Tree->HasFlag(wxTR_HAS_BUTTONS));
    EXPECT_TRUE(dialog.m_Tree->HasFlag(wxTR_NO_LINES));
    EXPECT_TRUE(dialog.m_Tree->HasFlag(wxHSCROLL));
    auto* accept = wxDynamicCast(dialog.FindWindow(wxID_OK), wxButton);
    ASSERT_NE(accept, nullptr);
    EXPECT_EQ(dialog.GetDefaultItem(), accept);
    // Nothing is in the tree before the dialog opens.
    EXPECT_FALSE(dialog.m_Tree->GetRootItem().IsOk());
}

TEST_F(DialogTest, OpensOnTheStartingFileAndAcceptsIt) {
    const std::string file = Path("Desktop/Games/Cfg/player.cfg");
    CSELECTDIRFILEDLG dialog;
    dialog.m_Path = file;
    const int result = RunModal(dialog, [&] {
        CFileTreeCtrl& tree = *dialog.m_Tree;
        // These checks run inside the modal loop because the tree is filled only when the dialog
        // opens.
        EXPECT_EQ(tree.PathOfItem(tree.GetSelection()), file);
        EXPECT_EQ(PathText(dialog), file);
        EXPECT_EQ(wxWindow::FindFocus(), &tree);
        // Climbs from the selected file to the root, whose parent is invalid and ends the loop. A
        // single collapsed ancestor would hide the selection.
        for (wxTreeItemId above = tree.GetItemParent(tree.GetSelection()); above.IsOk();
             above = tree.GetItemParent(above))
            EXPECT_TRUE(tree.IsExpanded(above));
        ClickButton(dialog, wxID_OK);
    });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(dialog.m_Path, file);
    EXPECT_FALSE(dialog.m_IsFolder);
}

TEST_F(DialogTest, AcceptReturnsThePathAndFolderFlagOfEachKindOfNode) {
    // `select` only has to return a node; the loop below does the selecting, so cases that look a
    // node up and cases that walk to it by path are treated alike.
    struct Case {
        const char* name;
        std::function<wxTreeItemId(CFileTreeCtrl&)> select;
        std::string path;
        bool isFolder;
    };
    const std::string docs = m_Documents;
    // One folder can be reached through two nodes: Documents appears under the desktop and again
    // below its drive, and both must give the same path and flag. The flag means "a folder entry",
    // not "a directory on disk", so the root drive comes back as "/" with false.
    const Case cases[] = {
        {"folder reached through its drive",
         [&](CFileTreeCtrl& t) { return t.SelectPath(Path("Desktop/Games/Cfg"), false); },
         Path("Desktop/Games/Cfg"), true},
        {"file", [&](CFileTreeCtrl& t) { return t.SelectPath(Path("Desktop/Games/readme.txt"), false); },
         Path("Desktop/Games/readme.txt"), false},
        {"hidden file", [&](CFileTreeCtrl& t) { return t.SelectPath(Path("Desktop/Games/Cfg/.hidden.cfg"), false); },
         Path("Desktop/Games/Cfg/.hidden.cfg"), false},
        {"root drive", [&](CFileTreeCtrl& t) { return t.SelectPath("/", false); }, "/", false},
        // The user folders are folders: they come back as folder entries.
        {"documents node", [&](CFileTreeCtrl& t) { return SpecialNode(t, "Documents"); }, docs, true},
        {"documents through its drive", [&](CFileTreeCtrl& t) { return t.SelectPath(docs, false); }, docs, true},
        {"profile node", [&](CFileTreeCtrl& t) { return SpecialNode(t, "home"); }, m_Home, true},
        {"desktop node", [&](CFileTreeCtrl& t) { return t.GetRootItem(); }, m_Desktop, true},
        {"folder on the desktop", [&](CFileTreeCtrl& t) { return SpecialNode(t, ".hidden-folder"); },
         m_Desktop + "/.hidden-folder", true},
        {"file on the desktop", [&](CFileTreeCtrl& t) { return SpecialNode(t, "notes.txt"); },
         m_Desktop + "/notes.txt", false},
        {"name that is not UTF-8", [&](CFileTreeCtrl& t) { return t.SelectPath(Path("odd/" + m_NonUtf8Name), false); },
         Path("odd/" + m_NonUtf8Name), false},
        {"name with a newline", [&](CFileTreeCtrl& t) { return t.SelectPath(Path("odd/line\nbreak.txt"), false); },
         Path("odd/line\nbreak.txt"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new dialog for each case, opened at the desktop, so no selection or expanded folder
        // carries over from the case before.
        const Outcome outcome = AcceptAfter(Path("Desktop"), [&](CSELECTDIRFILEDLG& dialog) {
            const wxTreeItemId node = c.select(*dialog.m_Tree);
            // Leaves only this lambda. AcceptAfter still presses ACCEPT, so the run ends and the
            // checks below report what came back.
            ASSERT_TRUE(node.IsOk());
            dialog.m_Tree->SelectItem(node);
        });
        EXPECT_EQ(outcome.result, wxID_OK);
        EXPECT_EQ(outcome.path, c.path);
        EXPECT_EQ(outcome.isFolder, c.isFolder);
    }
}

TEST_F(DialogTest, MountPointsAreFoldersOnlyTheRootIsADriveRoot) {
    // Folders of the fixture stand for mount points: a test cannot mount anything.
    const std::vector<std::string> volumes{"/", Path("media/u/USB"), Path("run/media/u/Games")};
    for (const std::string& root : volumes)
        fs::create_directories(root + "/saves");
    // Being a drive node does not settle the flag: the first three paths are drive nodes, yet only
    // "/" comes back as no folder.
    const std::pair<std::string, bool> cases[] = {
        {"/", false},
        {volumes[1], true},
        {volumes[2], true},
        {volumes[2] + "/saves", true},
    };
    for (const auto& [path, isFolder] : cases) {
        SCOPED_TRACE(path);
        CSELECTDIRFILEDLG dialog;
        dialog.m_Path = path;
        // Has to come before the dialog opens, because that is when the tree is built from the
        // volumes.
        dialog.m_Tree->SetVolumesForTesting(volumes);
        const int result = RunModal(dialog, [&] {
            const wxTreeItemId node = dialog.m_Tree->GetSelection();
            EXPECT_EQ(dialog.m_Tree->PathOfItem(node), path);
            // The last path lies inside a volume and is not a volume itself, so the check for a
            // drive node leaves it out.
            if (path != volumes[2] + "/saves") {
                EXPECT_EQ(dialog.m_Tree->KindOfItem(node), picker::NodeKind::Drive);
            }
            ClickButton(dialog, wxID_OK);
        });
        EXPECT_EQ(result, wxID_OK);
        EXPECT_EQ(dialog.m_Path, path);
        EXPECT_EQ(dialog.m_IsFolder, isFolder);
    }
}

TEST_F(DialogTest, CancelEscapeAndCloseBoxLeaveThePathAlone) {
    const std::string start = Path("Desktop/Games/Cfg/player.cfg");
    // Three separate routes out: the button's event, a real key press that depends on the focus,
    // and the window's close event.
    const std::pair<const char*, std::function<void(CSELECTDIRFILEDLG&)>> ways[] = {
        {"Cancel", [](CSELECTDIRFILEDLG& d) { ClickButton(d, wxID_CANCEL); }},
        {"Escape", [](CSELECTDIRFILEDLG&) { PressKey(WXK_ESCAPE); }},
        {"close box", [](CSELECTDIRFILEDLG& d) { d.Close(); }},
    };
    for (const auto& [name, dismiss] : ways) {
        SCOPED_TRACE(name);
        CSELECTDIRFILEDLG dialog;
        dialog.m_Path = start;
        const int result = RunModal(dialog, [&] {
            // The selection moves from a file to a folder, so a dismissal that wrote it back would
            // change both the path and the folder flag.
            dialog.m_Tree->SelectPath(Path("Desktop/Games"), false);  // move away first
            dismiss(dialog);
        });
        EXPECT_EQ(result, wxID_CANCEL);
        EXPECT_EQ(dialog.m_Path, start);
        EXPECT_FALSE(dialog.m_IsFolder);
    }
}

TEST_F(DialogTest, PartlyExistingStartSelectsTheDeepestNodeAndShowsTheStartUnchanged) {
    // In the first case Games exists and NoSuchFolder does not, so the walk stops at Games. In the
    // second nothing below the root matches, which leaves the drive itself.
    const std::pair<std::string, std::string> cases[] = {
        {Path("Desktop/Games/NoSuchFolder/x.cfg"), Path("Desktop/Games")},
        {"/NoSuchFolder/x.cfg", "/"},
    };
    for (const auto& [start, deepest] : cases) {
        SCOPED_TRACE(start);
        CSELECTDIRFILEDLG dialog;
        dialog.m_Path = start;
        RunModal(dialog, [&] {
            // Selection and text differ on purpose here: the selection made while opening must not
            // replace the path the caller asked for.
            EXPECT_EQ(dialog.m_Tree->PathOfItem(dialog.m_Tree->GetSelection()), deepest);
            EXPECT_EQ(PathText(dialog), start);
            ClickButton(dialog, wxID_CANCEL);
        });
        EXPECT_EQ(dialog.m_Path, start);
    }
}

TEST_F(DialogTest, EmptyStartSelectsNothingAndAcceptWithoutSelectionStaysOpen) {
    CSELECTDIRFILEDLG dialog;
    dialog.m_Path = "";
    // Lives outside the lambda, as it is set within the modal loop and checked after the loop has
    // ended.
    bool stillOpen = false;
    const int result = RunModal(dialog, [&] {
        EXPECT_FALSE(dialog.m_Tree->GetSelection().IsOk());
        EXPECT_EQ(PathText(dialog), "");
        ClickButton(dialog, wxID_OK);
        // ACCEPT has been handled by now, so IsModal tells whether it ended the dialog. Cancel,
        // pressed further down, is what closes it.
        stillOpen = dialog.IsModal();
        // The moving keys start from the top node.
        PressKey(WXK_DOWN);
        // With nothing selected, Down lands on the top node itself and not on the one below it.
        EXPECT_EQ(PathText(dialog), m_Desktop);
        ClickButton(dialog, wxID_CANCEL);
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_EQ(dialog.m_Path, "");
    EXPECT_FALSE(dialog.m_IsFolder);
}

TEST_F(DialogTest, ArrowKeysUpdateThePathText) {
    CSELECTDIRFILEDLG dialog;
    dialog.m_Path = Path("Desktop/Games/Cfg/.hidden.cfg");
    RunModal(dialog, [&] {
        // Each step starts where the one before ended, so their order matters. Case is ignored and
        // the dot sorts before letters, which puts .hidden.cfg first, then Autoexec.CFG, then
        // player.cfg. Up from the first file therefore reaches its folder.
        const std::vector<std::pair<int, std::string>> steps{
            {WXK_DOWN, Path("Desktop/Games/Cfg/Autoexec.CFG")},
            {WXK_DOWN, Path("Desktop/Games/Cfg/player.cfg")},
            {WXK_UP, Path("Desktop/Games/Cfg/Autoexec.CFG")},
            {WXK_UP, Path("Desktop/Games/Cfg/.hidden.cfg")},
            {WXK_UP, Path("Desktop/Games/Cfg")},
            {WXK_LEFT, Path("Desktop/Games/Cfg")},  // collapses the open folder first
            {WXK_LEFT, Path("Desktop/Games")},
        };
        for (const auto& [key, path] : steps) {
            PressKey(key);
            EXPECT_EQ(PathText(dialog), path) << key;

        }
        ClickButton(dialog, wxID_CANCEL);
    });
}

TEST_F(DialogTest, EnterAndDoubleClickInTheTreeDoNotAccept) {
    CSELECTDIRFILEDLG dialog;
    dialog.m_Path = Path("Desktop/Games");
    bool openAfterEnter = false, openAfterDoubleClick = false;
    const int result = RunModal(dialog, [&] {
        PressKey(WXK_RETURN);
        // Noted right after the key press, since the Cancel that ends the run would make a later
        // look useless.
        openAfterEnter = dialog.IsModal();
        const wxTreeItemId notes = SpecialNode(*dialog.m_Tree, "notes.txt");
        // A file is used because ACCEPT could return it: if a double click accepted, the dialog
        // would close here with a valid choice.
        ClickItem(*dialog.m_Tree, notes, wxMOUSE_BTN_LEFT, true);
        openAfterDoubleClick = dialog.IsModal();
        ClickButton(dialog, wxID_CANCEL);
    });
    EXPECT_TRUE(openAfterEnter);
    EXPECT_TRUE(openAfterDoubleClick);
    EXPECT_EQ(result, wxID_CANCEL);
}

TEST_F(DialogTest, LongPathTextEndsInAnEllipsis) {
    // Twelve parts of 27 characters plus 14 digits add 338 characters. Four horizontal dialog
    // units are about one average character, so the 334 units of the path text hold only some 83
    // and the path is sure to overflow.
    std::string deep = "Desktop";
    for (int i = 0; i < 12; ++i)
        deep += "/a-rather-long-folder-name-" + std::to_string(i);
    fs::create_directories(Path(deep));
    CSELECTDIRFILEDLG dialog;
    dialog.m_Path = Path(deep);
    RunModal(dialog, [&] {
        EXPECT_EQ(PathText(dialog), Path(deep));  // the text is whole; only its showing is cut
        // The control keeps its template size; a static text that fitted itself to its label would
        // grow past the dialog's edge.
        EXPECT_EQ(dialog.m_PathText->GetSize(), TemplateRect(&dialog, {7, 256, 334, 8}).GetSize());
        ClickButton(dialog, wxID_CANCEL);
    });
}

TEST_F(DialogTest, ExpectationAnswersThePickerThroughItsTree) {
    // Calls ShowModal directly instead of the RunModal helper, because wxTEST_DIALOG steps in when
    // a dialog is shown modally and answers it from the expectation.
    const auto run = [](const std::string& start) {
        CSELECTDIRFILEDLG dialog;
        dialog.m_Path = start;
        const int result = dialog.ShowModal();
        return Outcome{result, dialog.m_Path, dialog.m_IsFolder};
    };
    // Declared outside the macros and reused by all three runs, so the checks after each one can
    // read what the dialog returned.
    Outcome outcome{};
    wxTEST_DIALOG(outcome = run(Path("Desktop")),
                  wxExpectModal<CSELECTDIRFILEDLG>::Accept(Path("Desktop/Games"), true)
                      .StartingAt(Path("Desktop")));
    EXPECT_EQ(outcome.result, wxID_OK);
    EXPECT_EQ(outcome.path, Path("Desktop/Games"));
    EXPECT_TRUE(outcome.isFolder);

    // The root is expected with false, matching the rule that a drive root is not a folder entry.
    wxTEST_DIALOG(outcome = run("/"), wxExpectModal<CSELECTDIRFILEDLG>::Accept("/", false));
    EXPECT_EQ(outcome.path, "/");
    EXPECT_FALSE(outcome.isFolder);

    // The run before left "/" in the outcome, so finding the desktop path afterwards shows that it
    // comes from this run and that cancelling kept the start.
    wxTEST_DIALOG(outcome = run(Path("Desktop")), wxExpectModal<CSELECTDIRFILEDLG>::Cancel());
    EXPECT_EQ(outcome.result, wxID_CANCEL);
    EXPECT_EQ(outcome.path, Path("Desktop"));
}
