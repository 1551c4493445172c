// The file-system tree as the dialog configures it, on a fixture home folder.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <wx/uiaction.h>

#include "platform/Mounts.h"
#include "tests/picker/PickerTestFixture.h"
#include "tests/support/GuiTest.h"

namespace fs = std::filesystem;
using namespace picker_testing;
using picker::NodeKind;

namespace {

// The dialog shown without a modal loop: its tree as the program uses it.
class TreeTest : public PickerFixture {
protected:
    void Open(const std::string& start) {
        m_Dialog = new CSELECTDIRFILEDLG();
        m_Dialog->m_Path = start;
        m_Dialog->Show();
        Settle();
        m_Tree = m_Dialog->m_Tree;
    }
    ~TreeTest() override {
        if (m_Dialog)
            m_Dialog->Destroy();
        testing_support::PumpEvents();
    }

    std::string Selected() const { return m_Tree->PathOfItem(m_Tree->GetSelection()); }
    wxTreeItemId Desktop() const { return m_Tree->GetRootItem(); }
    wxTreeItemId Select(const std::string& relative) {
        const wxTreeItemId item = m_Tree->SelectPath(Path(relative), false);
        EXPECT_EQ(m_Tree->PathOfItem(item), Path(relative));
        return item;
    }

    CSELECTDIRFILEDLG* m_Dialog = nullptr;
    CFileTreeCtrl* m_Tree = nullptr;
};

const std::string kReplacement = "\xef\xbf\xbd";

} // namespace

TEST_F(TreeTest, DesktopNodeChildrenInOrder) {
    Open("");
    ASSERT_TRUE(Desktop().IsOk());
    EXPECT_EQ(Label(*m_Tree, Desktop()), "Desktop");
    EXPECT_EQ(m_Tree->PathOfItem(Desktop()), m_Desktop);
    EXPECT_TRUE(m_Tree->IsExpanded(Desktop()));

    // The drives sort by their root paths among the desktop's folders: every root starts with
    // "/", which falls between ".hidden-folder" and "Games".
    const std::vector<std::string> volumes = platform::VolumeRoots();
    std::vector<std::string> expected{"home", "Documents", ".hidden-folder"};
    std::vector<std::string> labels = ChildLabels(*m_Tree, Desktop());
    ASSERT_GE(labels.size(), expected.size() + volumes.size());
    std::vector<std::string> drives(labels.begin() + 3, labels.begin() + 3 + volumes.size());
    labels.erase(labels.begin() + 3, labels.begin() + 3 + volumes.size());
    EXPECT_EQ(labels, (std::vector<std::string>{"home", "Documents", ".hidden-folder", "Games",
                                                "link-to-games", "zeta", ".secret", "dangling",
                                                "notes.txt"}));
    EXPECT_EQ(drives.front(), "/");
    std::sort(drives.begin(), drives.end());
    std::vector<std::string> sortedVolumes = volumes;
    std::sort(sortedVolumes.begin(), sortedVolumes.end());
    EXPECT_EQ(drives, sortedVolumes);

    // Kinds and paths of the first nodes.
    wxTreeItemIdValue cookie;
    wxTreeItemId node = m_Tree->GetFirstChild(Desktop(), cookie);
    EXPECT_EQ(m_Tree->KindOfItem(node), NodeKind::Profile);
    EXPECT_EQ(m_Tree->PathOfItem(node), m_Home);
    node = m_Tree->GetNextChild(Desktop(), cookie);
    EXPECT_EQ(m_Tree->KindOfItem(node), NodeKind::Documents);
    EXPECT_EQ(m_Tree->PathOfItem(node), m_Documents);
    node = m_Tree->GetNextChild(Desktop(), cookie);
    EXPECT_EQ(m_Tree->KindOfItem(node), NodeKind::Folder);
    EXPECT_EQ(m_Tree->PathOfItem(node), m_Desktop + "/.hidden-folder");
    node = m_Tree->GetNextChild(Desktop(), cookie);
    EXPECT_EQ(m_Tree->KindOfItem(node), NodeKind::Drive);
    EXPECT_EQ(m_Tree->PathOfItem(node), "/");
    EXPECT_EQ(m_Tree->KindOfItem(ChildByLabel(*m_Tree, Desktop(), "dangling")), NodeKind::File);
    EXPECT_EQ(m_Tree->KindOfItem(ChildByLabel(*m_Tree, Desktop(), "link-to-games")), NodeKind::Folder);
}

TEST_F(TreeTest, FoldersFilledWhenFirstExpandedFoldersFirstHiddenListed) {
    Open("");
    const wxTreeItemId games = ChildByLabel(*m_Tree, Desktop(), "Games");
    ASSERT_TRUE(games.IsOk());
    EXPECT_TRUE(m_Tree->ItemHasChildren(games));
    EXPECT_EQ(m_Tree->GetChildrenCount(games, false), 0u) << "filled before it was expanded";

    m_Tree->Expand(games);
    EXPECT_EQ(ChildLabels(*m_Tree, games),
              (std::vector<std::string>{"back", "Cfg", "saves", "alpha.txt", "readme.txt", "Zeta.txt"}));
    const wxTreeItemId cfg = ChildByLabel(*m_Tree, games, "Cfg");
    m_Tree->Expand(cfg);
    EXPECT_EQ(ChildLabels(*m_Tree, cfg),
              (std::vector<std::string>{".hidden.cfg", "Autoexec.CFG", "player.cfg"}));

    // An empty folder stops offering to expand once it was tried.
    const wxTreeItemId saves = ChildByLabel(*m_Tree, games, "saves");
    m_Tree->Expand(saves);
    EXPECT_FALSE(m_Tree->IsExpanded(saves));
    EXPECT_FALSE(m_Tree->ItemHasChildren(saves));
}

TEST_F(TreeTest, SelectPathExpandsTheWayAndPathOfItemGivesItBack) {
    Open("");
    const std::string file = Path("Desktop/Games/Cfg/player.cfg");
    const wxTreeItemId item = m_Tree->SelectPath(file, false);
    ASSERT_TRUE(item.IsOk());
    EXPECT_EQ(m_Tree->GetSelection(), item);
    EXPECT_EQ(m_Tree->PathOfItem(item), file);
    EXPECT_FALSE(m_Tree->IsFolderEntry(item));
    for (wxTreeItemId above = m_Tree->GetItemParent(item); above.IsOk(); above = m_Tree->GetItemParent(above))
        EXPECT_TRUE(m_Tree->IsExpanded(above)) << m_Tree->PathOfItem(above);
    // Reached from its drive, not through the Desktop node.
    wxTreeItemId top = item;
    while (m_Tree->GetItemParent(top) != Desktop())
        top = m_Tree->GetItemParent(top);
    EXPECT_EQ(m_Tree->KindOfItem(top), NodeKind::Drive);

    const wxTreeItemId folder = m_Tree->SelectPath(Path("Desktop/Games"), true);
    EXPECT_EQ(m_Tree->PathOfItem(folder), Path("Desktop/Games"));
    EXPECT_TRUE(m_Tree->IsExpanded(folder));
    EXPECT_TRUE(m_Tree->IsFolderEntry(folder));
    const wxTreeItemId notExpanded = m_Tree->SelectPath(Path("Desktop/zeta"), false);
    EXPECT_FALSE(m_Tree->IsExpanded(notExpanded));

    // Repeated and trailing separators name the same node.
    EXPECT_EQ(m_Tree->SelectPath(m_Home + "//Desktop/Games/", false), folder);
    EXPECT_EQ(m_Tree->PathOfItem(wxTreeItemId()), "");
    EXPECT_FALSE(m_Tree->IsFolderEntry(wxTreeItemId()));
}

// Deep in the tree a node stands far to the right of the pane: selecting it scrolls sideways too,
// whether the dialog opens there, the path is selected later, or the keyboard moves the selection.
TEST_F(TreeTest, TheSelectedNodeOfADeepFolderStaysInViewSideways) {
    std::string deep = Path("deep");
    for (int level = 0; level < 200; ++level)
        deep += "/d" + std::to_string(level % 10);
    fs::create_directories(deep);
    testing_support::WriteFile(fs::path(deep) / "player.cfg", "p");

    const auto labelInView = [this](const wxTreeItemId& item) {
        wxRect label;
        if (!m_Tree->GetBoundingRect(item, label, true))
            return ::testing::AssertionFailure() << "no rectangle for " << Label(*m_Tree, item);
        const wxSize client = m_Tree->GetClientSize();
        if (label.x < 0 || label.GetRight() >= client.x || label.y < 0 || label.GetBottom() >= client.y)
            return ::testing::AssertionFailure() << Label(*m_Tree, item) << " at " << label.x << "," << label.y
                                                 << " in a pane of " << client.x << "x" << client.y;
        return ::testing::AssertionSuccess();
    };

    Open(deep + "/player.cfg");
    ASSERT_EQ(Selected(), deep + "/player.cfg");
    EXPECT_TRUE(labelInView(m_Tree->GetSelection()));

    // Back at the top, then down again by path.
    ASSERT_TRUE(m_Tree->SelectPath(m_Home, false).IsOk());
    Settle();
    EXPECT_TRUE(labelInView(m_Tree->GetSelection()));
    ASSERT_EQ(m_Tree->PathOfItem(m_Tree->SelectPath(deep, false)), deep);
    Settle();
    EXPECT_TRUE(labelInView(m_Tree->GetSelection()));

    // The keyboard: down to the file, up to its folder, and Backspace to the folder above.
    m_Tree->SetFocus();
    for (int key : {WXK_DOWN, WXK_UP, WXK_BACK}) {
        PressKey(key);
        EXPECT_TRUE(labelInView(m_Tree->GetSelection())) << "after key " << key;
    }
    EXPECT_EQ(Selected(), deep.substr(0, deep.rfind('/')));
}

TEST_F(TreeTest, SelectPathOfAPartlyExistingPathSelectsTheDeepestNode) {
    Open("");
    const std::pair<std::string, std::string> cases[] = {
        {Path("Desktop/Games/NoSuchFolder/x.cfg"), Path("Desktop/Games")},
        {Path("Desktop/Games/Cfg/player.cfg/more"), Path("Desktop/Games/Cfg/player.cfg")},
        {"/NoSuchFolder/x.cfg", "/"},
        {"/", "/"},
    };
    for (const auto& [path, deepest] : cases) {
        const wxTreeItemId item = m_Tree->SelectPath(path, true);
        EXPECT_EQ(m_Tree->PathOfItem(item), deepest) << path;
        EXPECT_EQ(Selected(), deepest) << path;
    }
    // Nothing found at all: no node, and the selection stays where it was.
    for (const std::string& path : {std::string("relative/x.cfg"), std::string()}) {
        EXPECT_FALSE(m_Tree->SelectPath(path, true).IsOk()) << path;
        EXPECT_EQ(Selected(), "/") << path;
    }
}

TEST_F(TreeTest, LinksAreFollowedButALoopNeverExpands) {
    Open("");
    // Through a link the path stays the one that was asked for.
    Select("Desktop/link-to-games/Cfg/player.cfg");

    const wxTreeItemId back = m_Tree->SelectPath(Path("Desktop/Games/back/back/back/Cfg"), false);
    EXPECT_EQ(m_Tree->PathOfItem(back), Path("Desktop/Games/back"));
    EXPECT_FALSE(m_Tree->IsExpanded(back));
    EXPECT_FALSE(m_Tree->ItemHasChildren(back));
    EXPECT_TRUE(m_Tree->IsFolderEntry(back));

    // The link on the desktop shows the folder's content; the loop inside it stops there.
    const wxTreeItemId viaLink = ChildByLabel(*m_Tree, Desktop(), "link-to-games");
    m_Tree->Expand(viaLink);
    const wxTreeItemId innerBack = ChildByLabel(*m_Tree, viaLink, "back");
    ASSERT_TRUE(innerBack.IsOk());
    m_Tree->Expand(innerBack);
    EXPECT_FALSE(m_Tree->IsExpanded(innerBack));

    // Expanding everything below the folder comes to an end.
    const wxTreeItemId games = ChildByLabel(*m_Tree, Desktop(), "Games");
    m_Tree->ExpandAllChildren(games);
    EXPECT_TRUE(m_Tree->IsExpanded(ChildByLabel(*m_Tree, games, "Cfg")));
    EXPECT_FALSE(m_Tree->IsExpanded(ChildByLabel(*m_Tree, games, "back")));
}

TEST_F(TreeTest, OddNamesAreListedAndGivenBackAsTheirBytes) {
    Open("");
    const wxTreeItemId newline = Select("odd/line\nbreak.txt");
    EXPECT_EQ(Label(*m_Tree, newline), "line" + kReplacement + "break.txt");
    const wxTreeItemId latin1 = Select("odd/" + m_NonUtf8Name);
    EXPECT_EQ(Label(*m_Tree, latin1), "caf" + kReplacement + ".cfg");
    const wxTreeItemId ampersand = Select("odd/a&b.txt");
    EXPECT_EQ(Label(*m_Tree, ampersand), "a&b.txt");
    EXPECT_EQ(ChildLabels(*m_Tree, m_Tree->GetItemParent(latin1)).size(), 3u);
}

TEST_F(TreeTest, FoldersThatVanishedOrCannotBeListedShowNothing) {
    fs::create_directories(Path("Desktop/gone/inner"));
    Open("");
    const wxTreeItemId gone = ChildByLabel(*m_Tree, Desktop(), "gone");
    ASSERT_TRUE(gone.IsOk());
    fs::remove_all(Path("Desktop/gone"));
    m_Tree->Expand(gone);
    EXPECT_FALSE(m_Tree->IsExpanded(gone));
    EXPECT_FALSE(m_Tree->ItemHasChildren(gone));
    // A file that vanished is still a node; selecting it does no harm.
    m_Tree->SelectItem(gone);
    EXPECT_EQ(Selected(), Path("Desktop/gone"));
}

TEST_F(TreeTest, OptionsShowAtOnceAndKeepTheSelection) {
    Open(Path("Desktop/Games/Cfg"));
    ASSERT_EQ(Selected(), Path("Desktop/Games/Cfg"));

    m_Tree->SetListFiles(false);
    EXPECT_EQ(Selected(), Path("Desktop/Games/Cfg"));
    const wxTreeItemId games = m_Tree->GetItemParent(m_Tree->GetSelection());
    EXPECT_TRUE(m_Tree->IsExpanded(games)) << "open folders stay open";
    EXPECT_EQ(ChildLabels(*m_Tree, games), (std::vector<std::string>{"back", "Cfg", "saves"}));
    EXPECT_FALSE(m_Tree->IsExpanded(m_Tree->GetSelection())) << "no files: nothing to show";
    EXPECT_FALSE(ChildByLabel(*m_Tree, Desktop(), "notes.txt").IsOk());

    m_Tree->SetFolderHideAttributes(picker::kHideHidden);
    EXPECT_FALSE(ChildByLabel(*m_Tree, Desktop(), ".hidden-folder").IsOk());
    EXPECT_EQ(Selected(), Path("Desktop/Games/Cfg"));

    m_Tree->SetComputerNode(true);
    const wxTreeItemId computer = ChildByLabel(*m_Tree, Desktop(), "Computer");
    ASSERT_TRUE(computer.IsOk());
    EXPECT_EQ(m_Tree->KindOfItem(computer), NodeKind::Computer);
    EXPECT_EQ(m_Tree->PathOfItem(computer), "");
    EXPECT_FALSE(m_Tree->IsFolderEntry(computer));
    EXPECT_EQ(ChildLabels(*m_Tree, computer).front(), "/");
    EXPECT_FALSE(ChildByLabel(*m_Tree, Desktop(), "/").IsOk());
    EXPECT_EQ(Selected(), Path("Desktop/Games/Cfg"));

    m_Tree->SetProfileNode(false);
    m_Tree->SetDocumentsNode(false);
    EXPECT_FALSE(ChildByLabel(*m_Tree, Desktop(), "home").IsOk());
    EXPECT_FALSE(ChildByLabel(*m_Tree, Desktop(), "Documents").IsOk());
}

TEST_F(TreeTest, SpecialNodesListTheirFolders) {
    Open("");
    const wxTreeItemId documents = ChildByLabel(*m_Tree, Desktop(), "Documents");
    m_Tree->Expand(documents);
    EXPECT_EQ(ChildLabels(*m_Tree, documents), (std::vector<std::string>{"report.txt"}));
    EXPECT_EQ(m_Tree->PathOfItem(m_Tree->GetLastChild(documents)), m_Documents + "/report.txt");
    const wxTreeItemId profile = ChildByLabel(*m_Tree, Desktop(), "home");
    m_Tree->Expand(profile);
    EXPECT_EQ(ChildLabels(*m_Tree, profile), (std::vector<std::string>{"Desktop", "Docs", "odd"}));
    // The desktop folder inside the profile is an ordinary folder that expands.
    const wxTreeItemId desktopFolder = ChildByLabel(*m_Tree, profile, "Desktop");
    m_Tree->Expand(desktopFolder);
    EXPECT_TRUE(m_Tree->IsExpanded(desktopFolder));
}

TEST_F(TreeTest, KeysMoveTheSelection) {
    Open(Path("Desktop/Games/Cfg/player.cfg"));
    ASSERT_EQ(wxWindow::FindFocus(), m_Tree);

    PressKey(WXK_UP);
    EXPECT_EQ(Selected(), Path("Desktop/Games/Cfg/Autoexec.CFG"));
    PressKey(WXK_BACK);
    EXPECT_EQ(Selected(), Path("Desktop/Games/Cfg"));
    PressKey(WXK_BACK);
    EXPECT_EQ(Selected(), Path("Desktop/Games"));

    // Back and forward through the selections: player.cfg, Autoexec.CFG, Cfg, Games.
    PressKey(WXK_LEFT, wxMOD_ALT);
    EXPECT_EQ(Selected(), Path("Desktop/Games/Cfg"));
    PressKey(WXK_LEFT, wxMOD_ALT);
    EXPECT_EQ(Selected(), Path("Desktop/Games/Cfg/Autoexec.CFG"));
    PressKey(WXK_LEFT, wxMOD_ALT);
    EXPECT_EQ(Selected(), Path("Desktop/Games/Cfg/player.cfg"));
    PressKey(WXK_RIGHT, wxMOD_ALT);
    EXPECT_EQ(Selected(), Path("Desktop/Games/Cfg/Autoexec.CFG"));
    // A new selection drops the way forward.
    PressKey(WXK_DOWN);
    EXPECT_EQ(Selected(), Path("Desktop/Games/Cfg/player.cfg"));
    PressKey(WXK_RIGHT, wxMOD_ALT);
    EXPECT_EQ(Selected(), Path("Desktop/Games/Cfg/player.cfg"));
    PressKey(WXK_LEFT, wxMOD_ALT);
    EXPECT_EQ(Selected(), Path("Desktop/Games/Cfg/Autoexec.CFG"));
}

TEST_F(TreeTest, F5RefillsKeepingTheSelection) {
    Open(Path("Desktop/Games/Cfg/player.cfg"));
    testing_support::WriteFile(Path("Desktop/Games/Cfg/new.cfg"), "x");
    const wxTreeItemId cfg = m_Tree->GetItemParent(m_Tree->GetSelection());
    EXPECT_FALSE(ChildByLabel(*m_Tree, cfg, "new.cfg").IsOk()) << "the tree does not watch the disk";

    PressKey(WXK_F5);
    EXPECT_EQ(Selected(), Path("Desktop/Games/Cfg/player.cfg"));
    EXPECT_EQ(ChildLabels(*m_Tree, m_Tree->GetItemParent(m_Tree->GetSelection())),
              (std::vector<std::string>{".hidden.cfg", "Autoexec.CFG", "new.cfg", "player.cfg"}));
    EXPECT_EQ(PathText(*m_Dialog), Path("Desktop/Games/Cfg/player.cfg"));

    // A selected file that is gone leaves the selection on its folder.
    fs::remove(Path("Desktop/Games/Cfg/player.cfg"));
    PressKey(WXK_F5);
    EXPECT_EQ(Selected(), Path("Desktop/Games/Cfg"));
}

TEST_F(TreeTest, EditingKeysDoNothing) {
    Open(Path("Desktop/Games/Cfg/player.cfg"));
    for (int key : {WXK_F2, WXK_DELETE}) {
        PressKey(key);
        EXPECT_EQ(m_Tree->GetEditControl(), nullptr) << key;
    }
    PressKey(WXK_RETURN, wxMOD_ALT);
    EXPECT_TRUE(fs::exists(Path("Desktop/Games/Cfg/player.cfg")));
    EXPECT_EQ(Selected(), Path("Desktop/Games/Cfg/player.cfg"));
    EXPECT_EQ(m_Tree->GetEditControl(), nullptr);
}

TEST_F(TreeTest, RightClickSelectsAndOpensNoMenu) {
    Open(Path("Desktop/Games"));
    const wxTreeItemId notes = ChildByLabel(*m_Tree, Desktop(), "notes.txt");
    bool menuShown = false;
    m_Dialog->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent&) { menuShown = true; });
    ClickItem(*m_Tree, notes, wxMOUSE_BTN_RIGHT);
    EXPECT_EQ(Selected(), m_Desktop + "/notes.txt");
    EXPECT_EQ(PathText(*m_Dialog), m_Desktop + "/notes.txt");
    EXPECT_FALSE(menuShown);
}

TEST_F(TreeTest, DoubleClickExpandsAndCollapses) {
    Open("");
    const wxTreeItemId games = ChildByLabel(*m_Tree, Desktop(), "Games");
    ClickItem(*m_Tree, games, wxMOUSE_BTN_LEFT, true);
    EXPECT_TRUE(m_Tree->IsExpanded(games));
    EXPECT_EQ(Selected(), Path("Desktop/Games"));
    wxMilliSleep(1000);  // past the double-click time: two double clicks are not a triple click
    ClickItem(*m_Tree, games, wxMOUSE_BTN_LEFT, true);
    EXPECT_FALSE(m_Tree->IsExpanded(games));
    // On a file: nothing happens, and the dialog is still there.
    const wxTreeItemId notes = ChildByLabel(*m_Tree, Desktop(), "notes.txt");
    wxMilliSleep(1000);
    ClickItem(*m_Tree, notes, wxMOUSE_BTN_LEFT, true);
    EXPECT_EQ(Selected(), m_Desktop + "/notes.txt");
    EXPECT_TRUE(m_Dialog->IsShown());
}

namespace {

// A folder with more entries than the tree makes at first: sub-folders (each holding one file)
// and files, with the names in the order the tree lists them.
std::vector<std::string> MakeBigFolder(const std::string& folder, int folders, int files) {
    std::vector<std::string> names;
    fs::create_directories(folder);
    char name[32];
    for (int i = 0; i < folders; ++i) {
        std::snprintf(name, sizeof name, "%s%04d", i % 2 ? "Sub" : "sub", i);
        fs::create_directories(fs::path(folder) / name);
        std::ofstream(fs::path(folder) / name / "inner.cfg") << "x";
        names.push_back(name);
    }
    for (int i = 0; i < files; ++i) {
        std::snprintf(name, sizeof name, "%s%05d.cfg", i % 3 ? "file" : "File", i);
        std::ofstream(fs::path(folder) / name) << "x";
        names.push_back(name);
    }
    return names;
}

} // namespace

TEST_F(TreeTest, ABigFolderShowsItsFirstEntriesAtOnceAndTheRestInOrderAsItIsScrolled) {
    const std::vector<std::string> names = MakeBigFolder(Path("big"), 300, 1200);
    Open("");
    const wxTreeItemId big = m_Tree->SelectPath(Path("big"), true);
    ASSERT_EQ(m_Tree->PathOfItem(big), Path("big"));
    ASSERT_TRUE(m_Tree->IsExpanded(big));
    Settle();
    const size_t first = m_Tree->GetChildrenCount(big, false);
    EXPECT_GT(first, 0u);
    EXPECT_LT(first, names.size()) << "every entry was made before the folder was shown";
    EXPECT_EQ(ChildLabels(*m_Tree, big), std::vector<std::string>(names.begin(), names.begin() + first));

    // Scrolling the last node made into view brings the next ones, until all are there.
    for (int i = 0; i < 200 && m_Tree->GetChildrenCount(big, false) < names.size(); ++i) {
        m_Tree->EnsureVisible(m_Tree->GetLastChild(big));
        Settle();
    }
    EXPECT_EQ(ChildLabels(*m_Tree, big), names);
    EXPECT_EQ(m_Tree->PathOfItem(m_Tree->GetLastChild(big)), Path("big/" + names.back()));
}

// The children of a folder are always a run of its entries, in order, without gaps.
bool IsRunOf(const std::vector<std::string>& labels, const std::vector<std::string>& names) {
    return !labels.empty() && std::search(names.begin(), names.end(), labels.begin(), labels.end()) != names.end();
}

TEST_F(TreeTest, SelectingAPathDeepInsideABigFolderFindsItAndKeepsTheOrder) {
    const std::vector<std::string> names = MakeBigFolder(Path("big"), 300, 1200);
    Open("");
    // A file inside a sub-folder past the first screens, files further on, the last file, and
    // one back near the start again.
    for (const std::string& relative : {"big/" + names[280] + "/inner.cfg", "big/" + names[1100],
                                        "big/" + names.back(), "big/" + names[5], "big/" + names[700]}) {
        const wxTreeItemId item = m_Tree->SelectPath(Path(relative), false);
        EXPECT_EQ(m_Tree->PathOfItem(item), Path(relative));
        EXPECT_EQ(m_Tree->GetSelection(), item);
        EXPECT_EQ(Selected(), Path(relative));
        Settle();
        const wxTreeItemId big = m_Tree->SelectPath(Path("big"), false);
        EXPECT_TRUE(IsRunOf(ChildLabels(*m_Tree, big), names)) << relative;
        m_Tree->SelectPath(Path(relative), false);
    }

    // The dialog opened on such a path selects it, shows it, and has all the rest in order as the
    // folder is scrolled up and down.
    m_Dialog->Destroy();
    m_Dialog = nullptr;
    Open(Path("big/" + names[1000]));
    EXPECT_EQ(Selected(), Path("big/" + names[1000]));
    EXPECT_EQ(PathText(*m_Dialog), Path("big/" + names[1000]));
    const wxTreeItemId big = m_Tree->GetItemParent(m_Tree->GetSelection());
    EXPECT_LT(m_Tree->GetChildrenCount(big, false), names.size()) << "every entry was made before the folder was shown";
    EXPECT_TRUE(IsRunOf(ChildLabels(*m_Tree, big), names));
    for (int i = 0; i < 200 && m_Tree->GetChildrenCount(big, false) < names.size(); ++i) {
        wxTreeItemIdValue cookie;
        m_Tree->EnsureVisible(i % 2 ? m_Tree->GetLastChild(big) : m_Tree->GetFirstChild(big, cookie));
        Settle();
    }
    EXPECT_EQ(ChildLabels(*m_Tree, big), names);
    EXPECT_EQ(Selected(), Path("big/" + names[1000]));
}

TEST_F(TreeTest, KeyboardReachesTheLastEntryOfABigFolder) {
    const std::vector<std::string> names = MakeBigFolder(Path("big"), 10, 500);
    Open(Path("big/" + names.front()));
    ASSERT_EQ(wxWindow::FindFocus(), m_Tree);
    const wxTreeItemId big = m_Tree->GetItemParent(m_Tree->GetSelection());
    ASSERT_EQ(m_Tree->PathOfItem(big), Path("big"));
    m_Tree->Collapse(m_Tree->GetSelection());

    // Down past the last node made so far goes on to the next entry.
    const size_t made = m_Tree->GetChildrenCount(big, false);
    ASSERT_LT(made, names.size());
    m_Tree->SelectItem(m_Tree->GetLastChild(big));
    Settle();
    PressKey(WXK_DOWN);
    EXPECT_EQ(Selected(), Path("big/" + names[made]));

    // Down, entry by entry, to the last.
    for (size_t i = made + 1; i < names.size() + 5 && Selected() != Path("big/" + names.back()); ++i) {
        wxUIActionSimulator().Char(WXK_DOWN);
        testing_support::PumpEvents();
    }
    Settle();
    EXPECT_EQ(Selected(), Path("big/" + names.back()));
    EXPECT_EQ(ChildLabels(*m_Tree, big), names);
}

TEST_F(TreeTest, EndInABigFolderGoesToItsLastEntryAtOnce) {
    // A big folder as the tree's last node: the desktop's files would come after it.
    for (const char* file : {"notes.txt", ".secret", "dangling"})
        fs::remove(fs::path(m_Desktop) / file);
    const std::vector<std::string> names = MakeBigFolder(m_Desktop + "/zz-big", 10, 3000);
    Open("");
    const wxTreeItemId big = ChildByLabel(*m_Tree, Desktop(), "zz-big");
    ASSERT_EQ(m_Tree->GetLastChild(Desktop()), big);
    m_Tree->SelectItem(big);
    m_Tree->Expand(big);
    Settle();
    PressKey(WXK_END);
    EXPECT_EQ(Selected(), m_Desktop + "/zz-big/" + names.back());
    EXPECT_LT(m_Tree->GetChildrenCount(big, false), names.size()) << "every entry was made to reach the last";
    EXPECT_TRUE(IsRunOf(ChildLabels(*m_Tree, big), names));
    // Up goes on entry by entry, and scrolling back up brings the rest in order.
    PressKey(WXK_UP);
    EXPECT_EQ(Selected(), m_Desktop + "/zz-big/" + names[names.size() - 2]);
    for (int i = 0; i < 200 && m_Tree->GetChildrenCount(big, false) < names.size(); ++i) {
        wxTreeItemIdValue cookie;
        m_Tree->EnsureVisible(m_Tree->GetFirstChild(big, cookie));
        Settle();
    }
    EXPECT_EQ(ChildLabels(*m_Tree, big), names);
    EXPECT_EQ(Selected(), m_Desktop + "/zz-big/" + names[names.size() - 2]);
    // End on the last node, scrolled out of sight, brings it back into view.
    PressKey(WXK_END);
    m_Tree->Scroll(0, 0);
    Settle();
    ASSERT_FALSE(m_Tree->IsVisible(m_Tree->GetSelection()));
    PressKey(WXK_END);
    EXPECT_EQ(Selected(), m_Desktop + "/zz-big/" + names.back());
    EXPECT_TRUE(m_Tree->IsVisible(m_Tree->GetSelection()));
}

TEST_F(TreeTest, ABigDesktopIsMadeInRunsAsABigFolderIs) {
    const std::vector<std::string> names = MakeBigFolder(m_Desktop, 0, 3000);
    // Scrolls to either end of what is made until nothing more comes.
    const auto madeInFull = [this] {
        for (int i = 0, still = 0; i < 200 && still < 2; ++i) {
            const size_t made = m_Tree->GetChildrenCount(Desktop(), false);
            wxTreeItemIdValue cookie;
            m_Tree->EnsureVisible(i % 2 ? m_Tree->GetFirstChild(Desktop(), cookie) : m_Tree->GetLastChild(Desktop()));
            Settle();
            still = m_Tree->GetChildrenCount(Desktop(), false) == made ? still + 1 : 0;
        }
        return ChildLabels(*m_Tree, Desktop());
    };
    const auto bigFiles = [&names](const std::vector<std::string>& labels) {
        std::vector<std::string> files;
        std::copy_if(labels.begin(), labels.end(), std::back_inserter(files), [&names](const std::string& label) {
            return std::binary_search(names.begin(), names.end(), label, [](const std::string& a, const std::string& b) {
                return picker::NameLess(a, b);
            });
        });
        return files;
    };

    // The folders, drives and first files at once; the rest in order as it is scrolled down.
    Open("");
    Settle();
    const std::vector<std::string> first = ChildLabels(*m_Tree, Desktop());
    EXPECT_LT(first.size(), names.size()) << "every entry of the Desktop was made before it was shown";
    EXPECT_TRUE(ChildByLabel(*m_Tree, Desktop(), "Games").IsOk());
    EXPECT_TRUE(ChildByLabel(*m_Tree, Desktop(), "/").IsOk()) << "the drive";
    const std::vector<std::string> all = madeInFull();
    ASSERT_GE(all.size(), first.size());
    EXPECT_TRUE(std::equal(first.begin(), first.end(), all.begin()));
    EXPECT_EQ(bigFiles(all), names);

    // End: the last node at once, and the folders and drives come back in place as it is
    // scrolled back up; a drive is still found for a path on it.
    m_Dialog->Destroy();
    m_Dialog = nullptr;
    Open(m_Desktop + "/" + names[0]);
    PressKey(WXK_END);
    EXPECT_EQ(Selected(), m_Desktop + "/notes.txt");
    EXPECT_LT(m_Tree->GetChildrenCount(Desktop(), false), names.size()) << "every entry was made to reach the last";
    Select("Desktop/Games/Cfg/player.cfg");
    Settle();
    EXPECT_TRUE(IsRunOf(ChildLabels(*m_Tree, Desktop()), all));
    EXPECT_EQ(madeInFull(), all);
}

TEST_F(TreeTest, EntriesMadeAsABigFolderIsScrolledNeverMoveWhatIsShown) {
    const std::vector<std::string> names = MakeBigFolder(Path("big"), 10, 3000);
    const auto topNode = [this] {
        int flags = 0;
        return m_Tree->PathOfItem(m_Tree->HitTest(wxPoint(m_Tree->GetClientSize().x / 2, 2), flags));
    };
    const auto scrollBy = [this](int pixels) {
        int unitX = 0, unitY = 0, viewX = 0, viewY = 0;
        m_Tree->GetScrollPixelsPerUnit(&unitX, &unitY);
        m_Tree->GetViewStart(&viewX, &viewY);
        m_Tree->Scroll(-1, std::max(0, viewY + pixels / unitY));
    };

    // Below the last node made, half a screen down: the entries that come in above what is shown
    // leave it where it is. Folders after the big one keep the view off the end of the tree,
    // where the scroll range itself would move it.
    for (int i = 0; i < 100; ++i)
        fs::create_directories(Path("zz" + std::to_string(100 + i)));
    Open(Path("big/" + names[20]));
    const wxTreeItemId big = m_Tree->GetItemParent(m_Tree->GetSelection());
    ASSERT_EQ(m_Tree->PathOfItem(big), Path("big"));
    Settle();
    wxRect node;
    ASSERT_TRUE(m_Tree->GetBoundingRect(m_Tree->GetLastChild(big), node));
    const size_t made = m_Tree->GetChildrenCount(big, false);
    scrollBy(node.GetBottom() + m_Tree->GetClientSize().y / 2);
    const std::string shown = topNode();
    ASSERT_FALSE(shown.empty());
    for (int i = 0; i < 5; ++i) {
        Settle();
        EXPECT_EQ(topNode(), shown) << "after " << i + 1;
    }
    EXPECT_GT(m_Tree->GetChildrenCount(big, false), made);
    EXPECT_TRUE(IsRunOf(ChildLabels(*m_Tree, big), names));

    // Far above the first node made: nothing comes in there, and the view stays. Folders before
    // the big one make the tree tall enough above it.
    m_Dialog->Destroy();
    m_Dialog = nullptr;
    for (int i = 0; i < 100; ++i)
        fs::create_directories(Path("aa" + std::to_string(100 + i)));
    Open(Path("big/" + names[2500]));
    const wxTreeItemId again = m_Tree->GetItemParent(m_Tree->GetSelection());
    Settle();
    wxTreeItemIdValue cookie;
    ASSERT_TRUE(m_Tree->GetBoundingRect(m_Tree->GetFirstChild(again, cookie), node));
    scrollBy(node.y - 4 * m_Tree->GetClientSize().y);
    Settle();
    ASSERT_TRUE(m_Tree->GetBoundingRect(m_Tree->GetFirstChild(again, cookie), node));
    ASSERT_GT(node.y, 2 * m_Tree->GetClientSize().y) << "the tree does not reach that far above the folder";
    const size_t before = m_Tree->GetChildrenCount(again, false);
    const std::string above = topNode();
    for (int i = 0; i < 5; ++i)
        Settle();
    EXPECT_EQ(topNode(), above);
    EXPECT_EQ(m_Tree->GetChildrenCount(again, false), before);
}
