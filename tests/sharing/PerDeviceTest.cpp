// Per-device files: the device group a machine proposes, the marks as typed and as kept, the
// merge of marks made on two machines, and what RESTORE and BACKUP copy where, on real folders.
#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/DeviceModel.h"
#include "sharing/Catalogue.h"
#include "sharing/CatalogueMerge.h"
#include "sharing/PerDevice.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using sharing::CatalogueEntry;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// The path of the product name file is passed in, so no real firmware is needed. Blanks and line
// ends are trimmed and the rest must match exactly; otherwise the proposal falls back to the
// machine name given first.
TEST(PerDeviceGroup, ASteamDeckIsRecognisedFromTheFirmwaresProductName) {
    struct Case {
        const char* file;   // the product name file's bytes; nullptr: no file
        const char* group;
    };
    const Case cases[] = {
        {"Jupiter\n", "Deck"},                // the LCD model
        {"Galileo\n", "Deck"},                // the OLED model
        {"  Jupiter \r\n", "Deck"},           // blanks and line end around it
        {"Jupiter", "Deck"},                  // no line end
        {"jupiter\n", "PC-1"},                // the firmware's exact spelling only
        {"Jupiter 2\n", "PC-1"},
        {"To Be Filled By O.E.M.\n", "PC-1"},
        {"\n", "PC-1"},
        {nullptr, "PC-1"},                    // a machine without DMI (or Windows without the file)
    };
    for (const Case& c : cases) {
        // A new folder for each row, so the row without a file cannot find one written by an
        // earlier row.
        TempDir dir;
        const fs::path file = dir / "product_name";
        if (c.file)
            WriteFile(file, c.file);
        EXPECT_EQ(sharing::ProposedDeviceGroup("PC-1", file.string()), c.group) << (c.file ? c.file : "(none)");
    }
}

TEST(PerDeviceGroup, ProductNameReadsTheFileGiven) {
    TempDir dir;
    WriteFile(dir / "product_name", "Galileo\n");
    // The text comes back without its line end, and a missing file gives an empty string, so a
    // caller needs no separate error path.
    EXPECT_EQ(platform::ProductName((dir / "product_name").string()), "Galileo");
    EXPECT_EQ(platform::ProductName((dir / "missing").string()), "");
}

TEST(PerDeviceGroup, AGroupMustBeAFolderNameOnEveryMachine) {
    // Some rows are names Windows cannot hold: "CON" and "nul" are reserved there in either case,
    // and a trailing dot is not kept. They are refused on each system, because the same group name
    // has to work on all machines that share the folder. "=", brackets and "Brindlecast.ini" are
    // refused too, although a file system would take them.
    const struct {
        const char* group;
        bool accepted;
    } cases[] = {
        {"Deck", true},      {"Desktop PC", true}, {"Living-room 2", true},
        {"", false},         {"a:b", false},       {"a/b", false},        {"a\\b", false},
        {"what?", false},    {"a*", false},        {"x|y", false},        {"CON", false},
        {"nul", false},      {"trailing.", false}, {"..", false},         {"a=b", false},
        {"[x]", false},      {"Brindlecast.ini", false},
    };
    // The function returns a reason to refuse, so an empty result means the group is accepted.
    for (const auto& c : cases)
        EXPECT_EQ(!sharing::DeviceGroupRefusal(c.group).has_value(), c.accepted) << c.group;
}

TEST(PerDeviceMarks, TypedPathsBecomeMarksOrAreRefused) {
    // Accepted paths are brought to one form: "/" between the parts, with "." parts, doubled
    // separators and a trailing separator removed, so "./cfg//video.cfg/" becomes "cfg/video.cfg".
    // "cfg/../../x" goes down one folder and up two, so it ends above the live folder and is
    // refused.
    const struct {
        const char* typed;
        const char* mark;   // nullptr: refused
    } cases[] = {
        {"graphics.ini", "graphics.ini"},
        {"cfg/video.cfg", "cfg/video.cfg"},
        {"cfg\\video.cfg", "cfg/video.cfg"},      // typed on Windows
        {"./cfg//video.cfg/", "cfg/video.cfg"},
        {"/home/p/game/graphics.ini", nullptr},   // absolute
        {"\\graphics.ini", nullptr},
        {"C:\\game\\graphics.ini", nullptr},
        {"../graphics.ini", nullptr},             // out of the live folder
        {"cfg/../../x", nullptr},
        {"", nullptr},
        {".", nullptr},
        {"a:b.ini", nullptr},                     // not a Windows file name
        {"x|y.ini", nullptr},
        {"cfg/con", nullptr},
        {"video.cfg.", nullptr},
    };
    for (const auto& c : cases) {
        // A new string for each row, so a message from an earlier refusal cannot satisfy the check
        // that this one gave a reason.
        std::string problem;
        const auto mark = sharing::MarkFromTyped(c.typed, problem);
        if (c.mark) {
            ASSERT_TRUE(mark) << c.typed << ": " << problem;
            EXPECT_EQ(*mark, c.mark) << c.typed;
        } else {
            // The message reads *mark only when the check fails, which is when there is a mark to
            // read.
            EXPECT_FALSE(mark) << c.typed << " became " << *mark;
            EXPECT_FALSE(problem.empty()) << c.typed;
        }
    }
}

TEST(PerDeviceMarks, AFileIsMarkedByItselfOrByAFolderAboveIt) {
    // Marks count from the live folder's root and match whole path parts, ignoring case. "video"
    // covers "video/a/b.cfg" but not "videos/res.cfg", and "graphics.ini" does not cover
    // "cfg/graphics.ini".
    const std::vector<std::string> marks{"graphics.ini", "video"};
    const struct {
        const char* file;
        bool marked;
    } cases[] = {
        {"graphics.ini", true}, {"Graphics.INI", true},   // one model on both systems
        {"video/res.cfg", true}, {"video/a/b.cfg", true}, {"video", true},
        {"videos/res.cfg", false}, {"graphics.ini.bak", false}, {"cfg/graphics.ini", false}, {"keys.cfg", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sharing::IsMarked(c.file, marks), c.marked) << c.file;
}

TEST(PerDeviceMarks, KeptMarksReadBackAndBadOnesFromAnotherMachineAreRefused) {
    CatalogueEntry entry;
    entry.name = "Game";
    sharing::SetPerDeviceMarks(entry, {"graphics.ini", "cfg/video.cfg"});
    const auto marks = sharing::PerDeviceMarks(entry);
    ASSERT_TRUE(marks);
    // The marks are read back in the order they were set.
    EXPECT_EQ(*marks, (std::vector<std::string>{"graphics.ini", "cfg/video.cfg"}));
    // Through the catalogue's text, as another machine reads it.
    entry.id = "e1";
    entry.saveFolder = "Game";
    entry.source.kind = sharing::PortableSource::Kind::MachineOnly;
    entry.changedBy = "PC";
    entry.changedAt = "2026-12-18T05:00:00Z";
    entry.versions["m1"] = 1;
    sharing::Catalogue catalogue;
    catalogue.entries.push_back(entry);
    const auto read = sharing::ParseCatalogue(sharing::FormatCatalogue(catalogue));
    ASSERT_TRUE(read);
    // The marks live among the entry's other keys, so this shows that those keys survive being
    // written and parsed.
    EXPECT_EQ(sharing::PerDeviceMarks(read->entries.at(0)), marks);
    // No marks is a valid state: the result holds an empty list, whereas unusable marks give no
    // result at all.
    sharing::SetPerDeviceMarks(entry, {});
    EXPECT_EQ(sharing::PerDeviceMarks(entry), std::vector<std::string>());

    // "a||b" has an empty mark between its separators. "cfg\video.cfg" is fine when typed, because
    // MarkFromTyped turns the backslash round, but a kept mark must already have "/".
    for (const char* bad : {"../etc/passwd", "/etc/passwd", "a||b", "C:\\x", "cfg\\video.cfg", "a/./b"}) {
        CatalogueEntry written = entry;
        // The value is put under the key directly, past SetPerDeviceMarks, as it would arrive in
        // text written by another machine.
        written.otherKeys.emplace_back(sharing::kPerDeviceKey, bad);
        std::string problem;
        EXPECT_FALSE(sharing::PerDeviceMarks(written, &problem)) << bad;
        EXPECT_NE(problem.find("cannot be used"), std::string::npos) << bad << ": " << problem;
    }
}

// An entry of the merge tables: `marks` as "a.ini|b.ini", `versions` as "A2 B1".
CatalogueEntry Marked(const std::string& by, const std::string& at, const std::string& versions,
                      const std::vector<std::string>& marks, const std::string& name = "Game") {
    CatalogueEntry entry;
    entry.id = "e1";
    entry.name = name;
    // The folder stays "Game" whatever name is passed, so entries with different names still start
    // out sharing one save folder.
    entry.saveFolder = "Game";
    entry.source.kind = sharing::PortableSource::Kind::MachineOnly;
    entry.changedBy = by;
    entry.changedAt = at;
    // Three characters per machine, so "A2 B1" gives A=2 and B=1; counts are limited to one digit.
    for (std::size_t i = 0; i + 1 < versions.size(); i += 3)
        entry.versions[std::string(1, versions[i])] = static_cast<std::uint64_t>(versions[i + 1] - '0');
    sharing::SetPerDeviceMarks(entry, marks);
    return entry;
}

// The marks in text order: their order means nothing.
std::vector<std::string> MarksOfEntry(const sharing::Catalogue& merged, const std::string& name) {
    for (const CatalogueEntry& entry : merged.entries) {
        if (entry.name == name) {
            // Unusable marks become a visible word instead of an exception, so the comparison
            // fails with a readable difference.
            auto marks = sharing::PerDeviceMarks(entry).value_or(std::vector<std::string>{"(unusable)"});
            std::sort(marks.begin(), marks.end());
            return marks;
        }
    }
    // A name that is not in the catalogue also gives a word of its own, which cannot be mistaken
    // for an entry without marks.
    return {"(missing)"};
}

TEST(PerDeviceMerge, MarksMadeOnTwoMachinesMerge) {
    using Marks = std::vector<std::string>;
    // If one side has seen the other, its list replaces the other's, even when it is empty: "A1
    // B2" has seen "A1 B1", so its unmark wins. If the versions cross, as "A2 B1" and "A1 B2" do,
    // the lists are joined, so a mark made on either side stays.
    const struct {
        const char* what;
        CatalogueEntry a, b;
        Marks merged;
    } cases[] = {
        {"a mark made after the other side's version wins as any change",
         Marked("A", "2026-12-18T05:00:02Z", "A2 B1", {"graphics.ini"}), Marked("B", "2026-12-18T05:00:01Z", "A1 B1", {}),
         {"graphics.ini"}},
        {"an unmark that has seen the mark wins",
         Marked("A", "2026-12-18T05:00:01Z", "A1 B1", {"graphics.ini"}), Marked("B", "2026-12-18T05:00:02Z", "A1 B2", {}),
         {}},
        {"marks made on both sides at once are both kept",
         Marked("A", "2026-12-18T05:00:01Z", "A2 B1", {"graphics.ini"}),
         Marked("B", "2026-12-18T05:00:02Z", "A1 B2", {"video.cfg"}), {"graphics.ini", "video.cfg"}},
        {"a mark is not lost to a BACKUP made at the same time elsewhere",
         Marked("A", "2026-12-18T05:00:01Z", "A2 B1", {"graphics.ini"}), Marked("B", "2026-12-18T05:00:09Z", "A1 B2", {}),
         {"graphics.ini"}},
        {"an unmark made at the same time as a mark elsewhere keeps the file per-device",
         Marked("A", "2026-12-18T05:00:01Z", "A2 B1", {}),
         Marked("B", "2026-12-18T05:00:02Z", "A1 B2", {"graphics.ini", "video.cfg"}), {"graphics.ini", "video.cfg"}},
    };
    for (const auto& c : cases) {
        // Each pair is merged in both read orders, since machines may not end up with different
        // marks.
        for (bool reversed : {false, true}) {
            sharing::Catalogue first, second;
            first.entries.push_back(reversed ? c.b : c.a);
            second.entries.push_back(reversed ? c.a : c.b);
            const sharing::Catalogue merged = sharing::MergeCatalogues({first, second});
            // Differing marks alone must not split the configuration into two entries.
            ASSERT_EQ(merged.entries.size(), 1u) << c.what;
            EXPECT_EQ(MarksOfEntry(merged, "Game"), c.merged) << c.what << (reversed ? " (read the other way)" : "");
        }
    }
}

// The versions cross and the names differ too, so the entry is split. The marks are then not
// joined: each half keeps the list its own machine wrote.
TEST(PerDeviceMerge, AConfigurationSplitByTwoChangesKeepsTheMarksOfEachSide) {
    sharing::Catalogue first, second;
    first.entries.push_back(Marked("A", "2026-12-18T05:00:01Z", "A2 B1", {"graphics.ini"}, "Ranked"));
    second.entries.push_back(Marked("B", "2026-12-18T05:00:02Z", "A1 B2", {"video.cfg"}, "Casual"));
    const sharing::Catalogue merged = sharing::MergeCatalogues({first, second});
    ASSERT_EQ(merged.entries.size(), 2u);
    EXPECT_EQ(MarksOfEntry(merged, "Ranked"), std::vector<std::string>{"graphics.ini"});
    // Both sides used the save folder "Game", so the later one needs a folder of its own and is
    // named after its machine.
    EXPECT_EQ(MarksOfEntry(merged, "Casual (from B)"), std::vector<std::string>{"video.cfg"});
}

TEST(PerDeviceMerge, TheCompanionFolderAvoidsOtherConfigurationsFolders) {
    sharing::Catalogue catalogue;
    catalogue.entries.push_back(Marked("A", "2026-12-18T05:00:01Z", "A1", {}));
    CatalogueEntry other = Marked("A", "2026-12-18T05:00:01Z", "A1", {}, "Game.devices");
    // Marked gives each entry the id "e1" and the folder "Game", so both are replaced to make this
    // a separate configuration that occupies the wanted folder name.
    other.id = "e2";
    other.saveFolder = "Game.devices";
    catalogue.entries.push_back(other);
    // The number goes before the suffix, so the folder still ends in ".devices".
    EXPECT_EQ(sharing::ChooseDevicesFolder(catalogue, catalogue.entries[0]), "Game 2.devices");
    // With the other entry gone, the plain name is free and is chosen again.
    catalogue.entries.pop_back();
    EXPECT_EQ(sharing::ChooseDevicesFolder(catalogue, catalogue.entries[0]), "Game.devices");
}

// A folder's files as "path=bytes", sorted.
std::vector<std::string> Contents(const fs::path& root) {
    std::vector<std::string> files;
    // Walking a missing folder would throw, so it counts as empty. A result of no files therefore
    // does not show whether the folder exists.
    if (!fs::exists(root))
        return files;
    // Only regular files are listed, with "/" between the parts on both systems, so empty folders
    // do not appear and need a check of their own.
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files.push_back(entry.path().lexically_relative(root).generic_string() + "=" + ReadFile(entry.path()));
    std::sort(files.begin(), files.end());
    return files;
}

void Fill(const fs::path& root, const std::vector<std::string>& files) {
    // The root is made even for an empty list, which gives the rows a group folder that exists but
    // holds no copies.
    fs::create_directories(root);
    for (const std::string& file : files) {
        // The split is at the first "=", so the contents may hold more of them but the path may
        // not.
        const auto equals = file.find('=');
        WriteFile(root / file.substr(0, equals), file.substr(equals + 1));
    }
}

TEST(PerDeviceCopies, RestoreTakesTheGroupsCopiesOverTheCommonFiles) {
    using Files = std::vector<std::string>;
    // In each row, staged is the folder RESTORE would put in place, fromGroup the marked files
    // taken from the group, and fromCommon the marked files for which only the common copy exists.
    // With "graphics.ini=pc" in common and "graphics.ini=deck" in the group, staged holds "deck"
    // and only fromGroup names the file.
    const struct {
        const char* what;
        Files common, group, staged, fromGroup, fromCommon;
    } cases[] = {
        {"the group's copy goes over the common one", {"graphics.ini=pc", "keys.cfg=k"}, {"graphics.ini=deck"},
         {"graphics.ini=deck", "keys.cfg=k"}, {"graphics.ini"}, {}},
        {"a group without a copy yet gets the common file, and is told", {"graphics.ini=pc", "keys.cfg=k"}, {},
         {"graphics.ini=pc", "keys.cfg=k"}, {}, {"graphics.ini"}},
        {"a copy of a file no longer marked is not used", {"keys.cfg=k"}, {"graphics.ini=deck", "old.ini=x"},
         {"graphics.ini=deck", "keys.cfg=k"}, {"graphics.ini"}, {}},
        {"a marked folder's files come from the group", {"video/a.cfg=pc", "keys.cfg=k"},
         {"video/a.cfg=deck", "video/b.cfg=deck"}, {"graphics.ini=g", "keys.cfg=k", "video/a.cfg=deck", "video/b.cfg=deck"},
         {"video/a.cfg", "video/b.cfg"}, {"graphics.ini"}},
        {"the engine's conflict copies and temporaries in the group's copies are never restored",
         {"keys.cfg=k"}, {"graphics.ini=deck", "graphics.sync-conflict-20261218-050000-ABCDEFG.ini=other",
                          ".syncthing.graphics.ini.tmp=part"},
         {"graphics.ini=deck", "keys.cfg=k"}, {"graphics.ini"}, {}},
        {"no common files yet: the group's copies alone", {}, {"graphics.ini=deck"}, {"graphics.ini=deck"},
         {"graphics.ini"}, {}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        Files common = c.common;
        // The row is picked by its text, and its expected lists rely on this additional common
        // file. Rewording the row without changing this test would make it fail.
        if (std::string(c.what).find("marked folder") != std::string::npos)
            common.push_back("graphics.ini=g");
        // The last row leaves the common folder out entirely, so a missing folder must be accepted
        // and not reported as a problem.
        if (!common.empty())
            Fill(dir / "common", common);
        Fill(dir / "group", c.group);
        // No row expects this file, so staging must be cleared before it is filled.
        WriteFile(dir / "staging" / "stale.txt", "from an earlier run");
        // The marks are the same for all rows, which is why "old.ini" in the group's folder is
        // left out of the result.
        const sharing::StagedRestore staged = sharing::StageRestore(
            (dir / "common").string(), (dir / "group").string(), {"graphics.ini", "video"}, (dir / "staging").string());
        ASSERT_EQ(staged.problem, "") << c.what;
        EXPECT_EQ(Contents(dir / "staging"), c.staged) << c.what;
        EXPECT_EQ(staged.fromGroup, c.fromGroup) << c.what;
        EXPECT_EQ(staged.fromCommon, c.fromCommon) << c.what;
        // Both sources are read, never written.
        EXPECT_EQ(Contents(dir / "group").size(), c.group.size()) << c.what;
    }
}

TEST(PerDeviceCopies, BackupSplitsTheLiveFolderIntoCommonAndPerDeviceFiles) {
    TempDir dir;
    // "cfg/graphics.ini" has a marked name but lies in another folder, and "Graphics.bak" only
    // begins like a marked one, so both belong with the common files.
    Fill(dir / "live", {"graphics.ini=deck", "keys.cfg=k", "video/a.cfg=v", "cfg/graphics.ini=not marked",
                        "Graphics.bak=b"});
    fs::create_directories(dir / "live" / "empty");
    // Left over in the target, this must be gone afterwards; otherwise an old file would be shared
    // as part of the new BACKUP.
    WriteFile(dir / "common" / "stale.txt", "from an earlier run");
    const std::string problem = sharing::StageBackup((dir / "live").string(), {"graphics.ini", "video"},
                                                     (dir / "common").string(), (dir / "device").string());
    ASSERT_EQ(problem, "");
    // Sorting is by byte, so the capital in "Graphics.bak" puts it first.
    EXPECT_EQ(Contents(dir / "common"),
              (std::vector<std::string>{"Graphics.bak=b", "cfg/graphics.ini=not marked", "keys.cfg=k"}));
    // Contents does not list empty folders, so this one is looked for directly.
    EXPECT_TRUE(fs::is_directory(dir / "common" / "empty"));
    // All files in "video" are per-device, so not even an empty folder of that name may remain
    // among the common files.
    EXPECT_FALSE(fs::exists(dir / "common" / "video"));
    // Per-device files keep their path from the live folder's root, which is what lets
    // StageRestore lay them over the common files.
    EXPECT_EQ(Contents(dir / "device"), (std::vector<std::string>{"graphics.ini=deck", "video/a.cfg=v"}));
}

} // namespace
