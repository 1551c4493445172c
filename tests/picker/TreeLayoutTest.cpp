/*
 * Checks how the picker's tree is laid out, how paths are compared, and how the history of
 * selections moves back and forward. Layout tests fill in a DesktopLayout, pass it to
 * DesktopChildren and turn the nodes into text with Describe, so one vector comparison covers
 * order, kind, path and label. The path tests are tables of inputs and expected answers.
 * Expectations tied to drive letters, backslashes or Linux mount points sit in _WIN32 blocks;
 * tests outside them must hold on both platforms. The paths are plain strings, and no test here
 * creates files.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picker/SelectionHistory.h"
#include "picker/TreeLayout.h"

using namespace picker;

namespace {

// What a kind leaves out is not compared: a wrong label on a drive or the desktop, or a wrong path
// on the computer node, passes unnoticed through this text.
std::string Describe(const LayoutNode& node) {
    switch (node.kind) {
    case NodeKind::Desktop: return "desktop " + node.path;
    case NodeKind::Profile: return "profile " + node.path + " [" + node.label + "]";
    case NodeKind::Documents: return "documents " + node.path + " [" + node.label + "]";
    case NodeKind::Computer: return "computer [" + node.label + "]";
    case NodeKind::Drive: return "drive " + node.path;
    case NodeKind::Folder: return "folder " + node.path + " [" + node.label + "]";
    case NodeKind::File: return "file " + node.path + " [" + node.label + "]";
    }
    // The switch has no default, so a compiler that warns about unhandled enumerators can point
    // out a newly added kind.
    return "?";
}

// Keeps the nodes' order, so a comparison with an expected vector fails on a wrong order as well
// as on a missing or extra node.
std::vector<std::string> Describe(const std::vector<LayoutNode>& nodes) {
    std::vector<std::string> lines;
    for (const LayoutNode& node : nodes)
        lines.push_back(Describe(node));
    return lines;
}

#ifndef _WIN32
// Leaves the three node flags at their defaults; a test that depends on other values sets them
// itself.
DesktopLayout SampleLayout() {
    DesktopLayout layout;
    layout.desktop = "/home/ann/Desktop";
    layout.profile = "/home/ann";
    layout.documents = "/home/ann/Docs";
    // Not in sorted order, so the expected "/", "/data", "/media/ann/STICK" shows that the layout
    // sorts them.
    layout.volumes = {"/", "/media/ann/STICK", "/data"};
    // "a.txt" is expected before "B.cfg", which needs an order that ignores case: by byte value
    // 'B' (0x42) would come before 'a' (0x61).
    layout.desktopEntries = {{"!urgent", true}, {".hidden", true}, {"Games", true},
                             {"zeta", true},    {"a.txt", false},  {"B.cfg", false}};
    return layout;
}
#endif

} // namespace

#ifndef _WIN32
// Linux paths: "/" and mount points are the drives.
TEST(TreeLayout, DesktopChildrenWithDrivesAmongTheDesktopFolders) {
    DesktopLayout layout = SampleLayout();
    layout.profileNode = true;
    layout.documentsNode = true;
    layout.computerNode = false;
    // Expected order: user folders, then Desktop folders and drives in one run, then files. The
    // drives' place fits sorting them by path among the folder names: '/' (0x2F) comes after '!'
    // (0x21) and '.' (0x2E) but before the letters.
    EXPECT_EQ(Describe(DesktopChildren(layout)),
              (std::vector<std::string>{
                  "profile /home/ann [ann]",
                  "documents /home/ann/Docs [Documents]",
                  "folder /home/ann/Desktop/!urgent [!urgent]",
                  "folder /home/ann/Desktop/.hidden [.hidden]",
                  "drive /",
                  "drive /data",
                  "drive /media/ann/STICK",
                  "folder /home/ann/Desktop/Games [Games]",
                  "folder /home/ann/Desktop/zeta [zeta]",
                  "file /home/ann/Desktop/a.txt [a.txt]",
                  "file /home/ann/Desktop/B.cfg [B.cfg]",
              }));
}

TEST(TreeLayout, DesktopChildrenWithAComputerNode) {
    // The flags stay at their defaults here, so this also pins those: a computer node, and no
    // profile or documents node although both paths are set.
    DesktopLayout layout = SampleLayout();
    layout.desktopEntries = {{"Games", true}, {"a.txt", false}};
    EXPECT_EQ(Describe(DesktopChildren(layout)),
              (std::vector<std::string>{"computer [Computer]", "folder /home/ann/Desktop/Games [Games]",
                                        "file /home/ann/Desktop/a.txt [a.txt]"}));
    // With a computer node the drives are absent from the Desktop's children above; DriveNodes
    // lists them separately, sorted.
    EXPECT_EQ(Describe(DriveNodes(layout.volumes)),
              (std::vector<std::string>{"drive /", "drive /data", "drive /media/ann/STICK"}));
}

#endif // _WIN32

TEST(TreeLayout, UserFolderPathsEndInNoSeparator) {
    DesktopLayout layout;
    layout.profile = "/home/ann/";
    layout.documents = "/home/ann/Docs//";
    // The desktop path, volumes and entries stay empty, so just the user folders and the default
    // computer node can appear.
    layout.profileNode = layout.documentsNode = true;
    EXPECT_EQ(Describe(DesktopChildren(layout)),
              (std::vector<std::string>{"profile /home/ann [ann]", "documents /home/ann/Docs [Documents]",
                                        "computer [Computer]"}));
    // A user folder that is not known has no node.
    layout.profile.clear();
    layout.documents.clear();
    // Both flags are still true, so it is the empty path that drops each node.
    EXPECT_EQ(Describe(DesktopChildren(layout)), (std::vector<std::string>{"computer [Computer]"}));
    // The root consists of a separator, so one has to stay: "//" shrinks to "/", not to an empty
    // string.
    EXPECT_EQ(WithoutTrailingSeparators("/"), "/");
    EXPECT_EQ(WithoutTrailingSeparators("//"), "/");
    EXPECT_EQ(WithoutTrailingSeparators("/a/"), "/a");
}

TEST(TreeLayout, FolderEntriesAreTheFoldersAndMountPointsButNotTheRoot) {
    struct Case {
        NodeKind kind;
        const char* path;
        bool folderEntry;
    };
    // For a drive the path decides: "/" is no folder entry, while a mount point such as "/home" is
    // one, being a folder inside another.
    const Case cases[] = {
        {NodeKind::Desktop, "/home/ann/Desktop", true},
        {NodeKind::Profile, "/home/ann", true},
        {NodeKind::Documents, "/home/ann/Documents", true},
        {NodeKind::Folder, "/home/ann/Games", true},
        {NodeKind::Drive, "/", false},
        {NodeKind::Drive, "/home", true},
        {NodeKind::Drive, "/media/u/USB", true},
        {NodeKind::Drive, "/run/media/u/Games", true},
        {NodeKind::Computer, "", false},
        {NodeKind::File, "/home/ann/notes.txt", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsFolderEntry(c.kind, c.path), c.folderEntry) << static_cast<int>(c.kind) << " " << c.path;
}

#ifndef _WIN32
TEST(TreeLayout, VolumeHoldingPicksTheDeepestRoot) {
    // The expected numbers are indexes into this list. "/media/usb/inner/a" lies under entries 0,
    // 1 and 2, and the deepest root, 2, must win whatever the list's order.
    const std::vector<std::string> volumes{"/", "/media/usb", "/media/usb/inner", "/home"};
    // "/media/usbx/file" falls back to 0 because "usbx" is another component than "usb", despite
    // the common prefix. Doubled separators in "//home//ann/" do not matter, and a relative or
    // empty path belongs to no volume, hence -1.
    const std::pair<std::string, int> cases[] = {
        {"/", 0},
        {"/etc/passwd", 0},
        {"/media/usb", 1},
        {"/media/usb/Games/x.cfg", 1},
        {"/media/usbx/file", 0},
        {"/media/usb/inner/a", 2},
        {"//home//ann/", 3},
        {"home/ann", -1},
        {"", -1},
    };
    for (const auto& [path, index] : cases)
        EXPECT_EQ(VolumeHolding(path, volumes), index) << path;
}

#else
// Windows: one node per drive, "C:\\" and the like, among the Desktop's folders; backslashes.
TEST(TreeLayout, WindowsDrivesStandAmongTheDesktopFolders) {
    DesktopLayout layout;
    layout.desktop = "C:\\Users\\ann\\Desktop";
    layout.profile = "C:\\Users\\ann";
    layout.documents = "C:\\Users\\ann\\Documents\\";
    layout.volumes = {"D:\\", "C:\\"};
    layout.desktopEntries = {{"Games", true}, {"a.txt", false}, {"Backup", true}};
    layout.profileNode = true;
    layout.documentsNode = true;
    layout.computerNode = false;
    // Drives are sorted in with the folders, so C: and D: land between Backup and Games although
    // the volumes were given in reverse. The trailing backslash of the documents path is gone from
    // its node.
    EXPECT_EQ(Describe(DesktopChildren(layout)),
              (std::vector<std::string>{
                  "profile C:\\Users\\ann [ann]",
                  "documents C:\\Users\\ann\\Documents [Documents]",
                  "folder C:\\Users\\ann\\Desktop\\Backup [Backup]",
                  "drive C:\\",
                  "drive D:\\",
                  "folder C:\\Users\\ann\\Desktop\\Games [Games]",
                  "file C:\\Users\\ann\\Desktop\\a.txt [a.txt]",
              }));
}

TEST(TreeLayout, WindowsPathsFindTheirDrive) {
    const std::vector<std::string> volumes{"C:\\", "D:\\"};
    // Drive letters match in either case and with either slash. A drive that is not listed, a
    // network share, a relative path and an empty one give -1.
    const std::pair<std::string, int> cases[] = {
        {"C:\\", 0}, {"c:\\games\\x.cfg", 0}, {"D:\\Cfg", 1}, {"D:/Cfg/a", 1},
        {"E:\\x", -1}, {"\\\\server\\share", -1}, {"Games\\x", -1}, {"", -1},
    };
    for (const auto& [path, index] : cases)
        EXPECT_EQ(VolumeHolding(path, volumes), index) << path;
    // A drive root keeps its backslash, because on Windows "C:" alone means the current folder of
    // that drive.
    EXPECT_EQ(WithoutTrailingSeparators("C:\\"), "C:\\");
    EXPECT_EQ(WithoutTrailingSeparators("C:\\Games\\"), "C:\\Games");
    // The root already ends in a separator, so joining must not add a second one.
    EXPECT_EQ(ChildPath("C:\\", "Games"), "C:\\Games");
    EXPECT_EQ(ChildPath("C:\\Games", "Cfg"), "C:\\Games\\Cfg");
    EXPECT_EQ(PathComponents("C:\\Games/Cfg"), (std::vector<std::string>{"C:", "Games", "Cfg"}));
    // Windows names compare without regard to case, yet whole components still count: "Gamesx" is
    // not inside "Games".
    EXPECT_TRUE(PathIsSameOrInside("c:\\GAMES\\cfg", "C:\\Games"));
    EXPECT_FALSE(PathIsSameOrInside("C:\\Gamesx", "C:\\Games"));
}
#endif // _WIN32

#ifndef _WIN32
TEST(TreeLayout, PathIsSameOrInsideGoesByComponents) {
    // A plain prefix test would wrongly put "/ab" inside "/a". A folder counts as inside itself, a
    // trailing separator changes nothing, and an empty folder contains nothing, not even an
    // absolute path.
    const std::tuple<std::string, std::string, bool> cases[] = {
        {"/a/b", "/a", true}, {"/a", "/a", true},    {"/ab", "/a", false},
        {"/a", "/a/b", false}, {"/x", "/", true},    {"/a/", "/a", true},
        {"a/b", "/a", false},  {"/a", "", false},
    };
    for (const auto& [path, folder, inside] : cases)
        EXPECT_EQ(PathIsSameOrInside(path, folder), inside) << path << " in " << folder;
}

#endif // _WIN32

TEST(TreeLayout, RemovableVolumes) {
    // The depth matters: a volume needs a name below "/media", or a user and a name below
    // "/run/media", so "/media" and "/run/media/ann" themselves do not count.
    const std::pair<std::string, bool> cases[] = {
        {"/media/usb", true},       {"/run/media/ann/STICK", true}, {"/media", false},
        {"/run/media/ann", false},  {"/data", false},               {"/", false},
    };
    for (const auto& [root, removable] : cases)
        EXPECT_EQ(IsRemovableVolume(root), removable) << root;
}

TEST(TreeLayout, ProfileLabelIsTheFolderName) {
    EXPECT_EQ(ProfileLabel("/home/ann"), "ann");
    EXPECT_EQ(ProfileLabel("/home/ann/"), "ann");
    // The root has no folder name to show, so its path serves as the label instead of an empty
    // text.
    EXPECT_EQ(ProfileLabel("/"), "/");
}

TEST(SelectionHistory, BackAndForwardThroughEarlierSelections) {
    SelectionHistory<std::string> history;
    EXPECT_EQ(history.Back(), std::nullopt);
    history.Visit("a");
    history.Visit("b");
    history.Visit("b");  // the same node again is no new step
    history.Visit("c");
    EXPECT_EQ(history.Back(), "b");
    EXPECT_EQ(history.Back(), "a");
    // A Back with nothing earlier must leave the position at "a"; otherwise the Forward below
    // would not give "b".
    EXPECT_EQ(history.Back(), std::nullopt);
    EXPECT_EQ(history.Forward(), "b");
    history.Visit("d");  // a new selection drops what lay ahead
    EXPECT_EQ(history.Forward(), std::nullopt);
    // The failed Forward left the position at "d", so one step back reaches "b"; the dropped "c"
    // is gone for good.
    EXPECT_EQ(history.Back(), "b");
    EXPECT_EQ(history.Forward(), "d");
}

TEST(SelectionHistory, KeepsOnlyTheLatestSelections) {
    // With room for 3, visiting 1 to 5 leaves 3, 4 and 5 with 5 current, so Back gives 4, then 3,
    // then nothing.
    SelectionHistory<int> history(3);
    for (int i = 1; i <= 5; ++i)
        history.Visit(i);
    EXPECT_EQ(history.Back(), 4);
    EXPECT_EQ(history.Back(), 3);
    EXPECT_EQ(history.Back(), std::nullopt);
}
