// What a RESTORE would change: the save folder compared with the live settings, entry by entry,
// as a table of what each side holds and what the preview says.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "operations/RestorePreview.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using operations::LiveSettings;
using operations::PreviewChange;
using operations::PreviewEntry;
using operations::PreviewRestore;
using operations::RestorePreview;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// A folder as the preview names it: with the separator of this system after it.
std::string Folder(const std::string& name) {
    // The cast is needed on Windows, where preferred_separator is a wchar_t and cannot be appended
    // to a std::string. Folder("b") + "y.cfg" gives b/y.cfg on Linux and b\y.cfg on Windows.
    return name + static_cast<char>(fs::path::preferred_separator);
}

// Call it once both files are written: a later write would move the time again, and
// last_write_time throws if either file is missing. Without it, two files written one after the
// other may differ in time and show up as a Time entry.
void SameTime(const fs::path& from, const fs::path& to) {
    fs::last_write_time(to, fs::last_write_time(from));
}

// Moves the file an hour back from its own time, far more than the coarsest timestamp step of a
// file system, so the difference does not depend on how fast the two files were written.
void OtherTime(const fs::path& file) {
    fs::last_write_time(file, fs::last_write_time(file) - std::chrono::hours(1));
}

// One case: how to fill the two folders, and what the preview must then report. Matching entries
// appear only in the `unchanged` count, not in `entries`.
struct PreviewRow {
    const char* what;
    // Fills the save folder and the live folder (both exist, empty, when it starts).
    std::function<void(const fs::path& saved, const fs::path& live)> make;
    // Compared as a vector, position by position, so the order is part of the expectation, and a
    // missing or extra entry fails the row.
    std::vector<PreviewEntry> entries;
    std::size_t unchanged;
};

} // namespace

// Found by argument-dependent lookup, for comparing and printing lists of entries.
namespace operations {

// It has to live in the namespace of PreviewEntry: the comparison is made inside std::vector's own
// operator==, which would not find an operator declared in this file's unnamed namespace.
bool operator==(const PreviewEntry& a, const PreviewEntry& b) {
    return a.change == b.change && a.path == b.path;
}

// GoogleTest calls this when a comparison fails, so a mismatch prints as the lines a user would
// read instead of as raw bytes.
void PrintTo(const PreviewEntry& entry, std::ostream* out) {
    *out << PreviewLine(entry);
}

} // namespace operations

// Each row builds a pair of folders on disk and compares the whole result. Rows that are not about
// time even it out with SameTime wherever a file exists on both sides, so that only the difference
// under test can produce an entry.
TEST(RestorePreviewTest, EachEntryIsComparedByKindBytesPermissionsAndTime) {
    const PreviewRow rows[] = {
        {"the same bytes and time",
         [](const fs::path& s, const fs::path& l) {
             WriteFile(s / "a.cfg", "same");
             WriteFile(l / "a.cfg", "same");
             SameTime(s / "a.cfg", l / "a.cfg");
         },
         {}, 1},
        {"only the time differs",
         [](const fs::path& s, const fs::path& l) {
             WriteFile(s / "a.cfg", "same");
             WriteFile(l / "a.cfg", "same");
             OtherTime(l / "a.cfg");
         },
         {{PreviewChange::Time, "a.cfg"}}, 0},
        {"the same size and time, other bytes",
         [](const fs::path& s, const fs::path& l) {
             // Four bytes on each side and equal times: a comparison that stopped at size and time
             // would call these unchanged, so the preview has to read the contents.
             WriteFile(s / "a.cfg", "cccc");
             WriteFile(l / "a.cfg", "dddd");
             SameTime(s / "a.cfg", l / "a.cfg");
         },
         {{PreviewChange::Replace, "a.cfg"}}, 0},
        {"another size",
         [](const fs::path& s, const fs::path& l) {
             WriteFile(s / "a.cfg", "longer");
             WriteFile(l / "a.cfg", "long");
             SameTime(s / "a.cfg", l / "a.cfg");
         },
         {{PreviewChange::Replace, "a.cfg"}}, 0},
        {"a file only in the save folder",
         [](const fs::path& s, const fs::path&) { WriteFile(s / "new.cfg", "new"); },
         {{PreviewChange::Add, "new.cfg"}}, 0},
        {"a folder only in the save folder, with what it holds",
         [](const fs::path& s, const fs::path&) { WriteFile(s / "new" / "n.cfg", "new"); },
         {{PreviewChange::Add, Folder("new")}, {PreviewChange::Add, Folder("new") + "n.cfg"}}, 0},
        {"a file and a folder only in the live settings",
         [](const fs::path&, const fs::path& l) {
             // Live-only entries are reported but do not count as unchanged, hence the 0. The
             // folder carries its separator even though it is empty.
             WriteFile(l / "old.cfg", "kept");
             fs::create_directories(l / "oldfolder");
         },
         {{PreviewChange::LiveOnly, "old.cfg"}, {PreviewChange::LiveOnly, Folder("oldfolder")}}, 0},
        {"a saved folder where the live settings have a file: nothing below it is looked at",
         [](const fs::path& s, const fs::path& l) {
             // The single entry stands for the whole subtree: x/inner.cfg is neither listed nor
             // counted. The path ends in a separator because the saved side is the folder.
             WriteFile(s / "x" / "inner.cfg", "inner");
             WriteFile(l / "x", "file");
         },
         {{PreviewChange::Conflict, Folder("x")}}, 0},
        {"a saved file where the live settings have a folder",
         [](const fs::path& s, const fs::path& l) {
             // The reverse clash: the saved side is a file here, so the path has no separator,
             // although the live x is a folder.
             WriteFile(s / "x", "file");
             fs::create_directories(l / "x");
         },
         {{PreviewChange::Conflict, "x"}}, 0},
        {"entries in name order, folder by folder, the live-only ones after",
         [](const fs::path& s, const fs::path& l) {
             // Traced: a.cfg is saved only, so it is added. b exists on both sides and is entered:
             // z.cfg matches and makes the count 1, then y.cfg is listed as live-only before b is
             // left. 0.cfg sorts before a.cfg by name, yet comes last because the live-only
             // entries of a folder follow its saved ones. The folder b itself is neither listed
             // nor counted.
             WriteFile(s / "b" / "z.cfg", "z");
             WriteFile(s / "a.cfg", "a");
             WriteFile(l / "b" / "y.cfg", "y");
             WriteFile(l / "b" / "z.cfg", "z");
             SameTime(s / "b" / "z.cfg", l / "b" / "z.cfg");
             WriteFile(l / "0.cfg", "0");
         },
         {{PreviewChange::Add, "a.cfg"},
          {PreviewChange::LiveOnly, Folder("b") + "y.cfg"},
          {PreviewChange::LiveOnly, "0.cfg"}},
         1},
    };
    for (const PreviewRow& row : rows) {
        SCOPED_TRACE(row.what);
        // A new directory for each row, so that files of an earlier row cannot turn up as extra
        // entries.
        TempDir dir;
        const fs::path saved = dir / "saved", live = dir / "live";
        fs::create_directories(saved);
        fs::create_directories(live);
        row.make(saved, live);
        // With an empty file name the whole folder is compared; a name there limits the preview to
        // that one file, as OneFileIsComparedAloneAndAMissingSavedFileIsAFailure does.
        const RestorePreview preview = PreviewRestore(saved.string(), LiveSettings{live.string(), ""});
        EXPECT_EQ(preview.entries, row.entries);
        EXPECT_EQ(preview.unchanged, row.unchanged);
        EXPECT_FALSE(preview.failure.has_value());
    }
}

#ifndef _WIN32
// Left out on Windows, where std::filesystem maps permissions to little more than a read-only flag
// and creating links may need a special privilege.
TEST(RestorePreviewTest, PermissionBitsAndLinksAreComparedToo) {
    const PreviewRow rows[] = {
        {"only the permission bits differ",
         [](const fs::path& s, const fs::path& l) {
             WriteFile(s / "a.cfg", "mode");
             WriteFile(l / "a.cfg", "mode");
             // Replaces all the bits, leaving 0400. The owner can still read the file, so its
             // bytes can be compared and the mode remains the only difference.
             fs::permissions(l / "a.cfg", fs::perms::owner_read);
             SameTime(s / "a.cfg", l / "a.cfg");
         },
         {{PreviewChange::Mode, "a.cfg"}}, 0},
        {"links to the same place",
         [](const fs::path& s, const fs::path& l) {
             // target.cfg exists on neither side, so both links dangle. They still count as
             // unchanged, which works only if the link text is compared and the link is not
             // followed.
             fs::create_symlink("target.cfg", s / "link");
             fs::create_symlink("target.cfg", l / "link");
         },
         {}, 1},
        {"links to other places",
         [](const fs::path& s, const fs::path& l) {
             fs::create_symlink("one.cfg", s / "link");
             fs::create_symlink("two.cfg", l / "link");
         },
         {{PreviewChange::Replace, "link"}}, 0},
        {"a link where the live settings have a file with the bytes it names",
         [](const fs::path& s, const fs::path& l) {
             // The two target.cfg files match and give the 1 in the count. Following the saved
             // link would find the same byte "t" as in the live file, but a link and a regular
             // file are different kinds, so `link` is a Replace.
             WriteFile(s / "target.cfg", "t");
             WriteFile(l / "target.cfg", "t");
             SameTime(s / "target.cfg", l / "target.cfg");
             fs::create_symlink("target.cfg", s / "link");
             WriteFile(l / "link", "t");
         },
         {{PreviewChange::Replace, "link"}}, 1},
    };
    for (const PreviewRow& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        const fs::path saved = dir / "saved", live = dir / "live";
        fs::create_directories(saved);
        fs::create_directories(live);
        row.make(saved, live);
        const RestorePreview preview = PreviewRestore(saved.string(), LiveSettings{live.string(), ""});
        EXPECT_EQ(preview.entries, row.entries);
        EXPECT_EQ(preview.unchanged, row.unchanged);
    }
}
#endif

TEST(RestorePreviewTest, OneFileIsComparedAloneAndAMissingSavedFileIsAFailure) {
    struct FileRow {
        const char* what;
        const char* saved;   // nullptr: missing
        const char* live;    // nullptr: missing
        std::vector<PreviewEntry> entries;
        std::size_t unchanged;
        // Expected of both preview.failure and WouldFail().
        bool fails;
    };
    const FileRow rows[] = {
        {"the same", "x", "x", {}, 1, false},
        {"other bytes", "x", "y", {{PreviewChange::Replace, "one.cfg"}}, 0, false},
        {"no live file yet", "x", nullptr, {{PreviewChange::Add, "one.cfg"}}, 0, false},
        {"no saved file", nullptr, "x", {}, 0, true},
    };
    for (const FileRow& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        const fs::path saved = dir / "saved", live = dir / "live";
        fs::create_directories(saved);
        fs::create_directories(live);
        // A missing file is just not written; its folder still exists, so the row tests the absent
        // file and not an absent folder.
        if (row.saved)
            WriteFile(saved / "one.cfg", row.saved);
        if (row.live)
            WriteFile(live / "one.cfg", row.live);
        // Only when both files exist, since SameTime throws on a missing one. It keeps the row
        // "the same" from becoming a Time entry.
        if (row.saved && row.live)
            SameTime(saved / "one.cfg", live / "one.cfg");
        const RestorePreview preview = PreviewRestore(saved.string(), LiveSettings{live.string(), "one.cfg"});
        EXPECT_EQ(preview.entries, row.entries);
        EXPECT_EQ(preview.unchanged, row.unchanged);
        EXPECT_EQ(preview.failure.has_value(), row.fails);
        EXPECT_EQ(preview.WouldFail(), row.fails);
        // This shortcut holds because the rows expect only Add and Replace entries. A LiveOnly
        // entry would fill the list without being a change.
        EXPECT_EQ(preview.WouldChange(), !row.entries.empty());
    }
}

// An entry of the preview list: as it is unless it holds a control character, then quoted with
// escapes that read back unambiguously (a backslash doubled, a line break as \n).
TEST(RestorePreviewTest, PreviewPathIsPlainUnlessALineBreakCouldHideInIt) {
    // The strings are escaped twice, once for C++ and once by PreviewPath. The fourth path is a,
    // backslash, n, line break, b. It is shown in quotes with the backslash doubled and the break
    // as \n, so the two stay distinguishable. Quotes and backslashes alone, as in a Windows path,
    // do not trigger quoting.
    const struct {
        const char* path;
        const char* shown;
    } rows[] = {
        {"a.cfg", "a.cfg"},
        {"sub dir/a \"q\".cfg", "sub dir/a \"q\".cfg"},
        {"C:\\game\\a.cfg", "C:\\game\\a.cfg"},
        {"a\\n\nb", "\"a\\\\n\\nb\""},
        {"cr\rdel\x7f", "\"cr\\rdel\\x7f\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(operations::PreviewPath(row.path), row.shown);
    }
}

TEST(RestorePreviewTest, LinesAndSummarySayWhatEachEntryIs) {
    // The word is padded to eight characters plus a space, so the paths line up. An unescaped line
    // break in a file name would start a new line that reads like a separate "replace" entry; the
    // quoted form keeps one entry on one line.
    const struct {
        PreviewEntry entry;
        std::string line;
    } rows[] = {
        {{PreviewChange::Add, "a.cfg"}, "add      a.cfg"},
        {{PreviewChange::Replace, "a.cfg"}, "replace  a.cfg"},
        {{PreviewChange::Mode, "a.cfg"}, "mode     a.cfg"},
        {{PreviewChange::Time, "a.cfg"}, "time     a.cfg"},
        {{PreviewChange::LiveOnly, "a.cfg"}, "keep     a.cfg"},
        {{PreviewChange::Conflict, "x"}, "conflict x (a folder on one side, a file on the other: RESTORE would fail here)"},
        {{PreviewChange::Add, "line\nreplace forged.cfg"}, "add      \"line\\nreplace forged.cfg\""},
        {{PreviewChange::Add, "tab\there \"q\" \\ \x01"}, "add      \"tab\\there \\\"q\\\" \\\\ \\x01\""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(operations::PreviewLine(row.entry), row.line);

    RestorePreview preview;
    // Built by hand, without files. The summary prints "0 to replace" even though there is none,
    // while the absent Mode and Time entries are not mentioned. The Conflict alone makes
    // WouldFail() true, with no `failure` set.
    preview.entries = {{PreviewChange::Add, "a"}, {PreviewChange::Add, "b"}, {PreviewChange::Conflict, "c"},
                       {PreviewChange::LiveOnly, "d"}};
    preview.unchanged = 4;
    EXPECT_EQ(operations::PreviewSummary(preview),
              "2 to add, 0 to replace, 1 in conflict, 1 only in the live settings (left alone), 4 unchanged");
    EXPECT_TRUE(preview.WouldChange());
    EXPECT_TRUE(preview.WouldFail());
    // With only a live-only entry left there is nothing to do and nothing to fail, whatever the
    // count of unchanged entries.
    preview.entries = {{PreviewChange::LiveOnly, "d"}};
    EXPECT_FALSE(preview.WouldChange());
    EXPECT_FALSE(preview.WouldFail());
}
