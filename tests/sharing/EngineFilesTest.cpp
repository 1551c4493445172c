/*
 * Checks, from tables of bare file names, how a sync engine's temporaries are told from ordinary
 * files and how a conflict copy's name is taken apart into the original name, the device and the
 * time. No file is opened: both functions work on the name alone. A wrong row prints its name, so
 * a failure points at the row.
 */
#include <gtest/gtest.h>

#include "sharing/EngineFiles.h"

namespace {

using sharing::IsEngineTemporaryName;
using sharing::ParseConflictName;

TEST(EngineFiles, TemporaryNames) {
    // A temporary name needs a known start, the ".tmp" end and some text between them. The near
    // misses below lack one of these and must count as ordinary files.
    struct Case {
        const char* name;
        bool temporary;
    } const cases[] = {
        {".syncthing.config.cfg.tmp", true},
        {"~syncthing~config.cfg.tmp", true},
        {".syncthing.Brindlecast.catalogue.tmp", true},
        {"config.cfg", false},
        {".syncthing.tmp", false},          // nothing between the marks: not a received file
        {"syncthing.config.cfg.tmp", false},
        {".syncthing.config.cfg", false},
        {"config.tmp", false},
        {".stfolder", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsEngineTemporaryName(c.name), c.temporary) << c.name;
}

TEST(EngineFiles, ConflictNames) {
    // The original is the text before the conflict mark joined to the extension after it: "a.b"
    // and ".c" give "a.b.c". A form that names no device leaves device empty but is still a
    // conflict.
    struct Case {
        const char* name;
        bool conflict;
        const char* original;
        const char* device;
        const char* when;
    } const cases[] = {
        {"config.sync-conflict-20261215-132001-ABCDEF7.cfg", true, "config.cfg", "ABCDEF7", "20261215-132001"},
        {"Brindlecast.sync-conflict-20261215-132001-Q2W3E4R.catalogue", true, "Brindlecast.catalogue", "Q2W3E4R",
         "20261215-132001"},
        {"Makefile.sync-conflict-20261215-132001-ABCDEF7", true, "Makefile", "ABCDEF7", "20261215-132001"},
        {"a.b.sync-conflict-20261215-132001-ABCDEF7.c", true, "a.b.c", "ABCDEF7", "20261215-132001"},
        {"config.sync-conflict-2026121-132001-ABCDEF7.cfg", false, "", "", ""},   // a digit short
        {"config.sync-conflict-20261215-132001-.cfg", false, "", "", ""},          // no device
        {".sync-conflict-20261215-132001-ABCDEF7.cfg", false, "", "", ""},         // no name before it
        {"config (conflicted copy 2026-12-15 132001).cfg", true, "config.cfg", "", "2026-12-15 132001"},
        {"config (Deck's conflicted copy 2026-12-15).cfg", true, "config.cfg", "Deck", "2026-12-15"},
        {"Brindlecast (conflicted copy 2026-12-15 132001).catalogue", true, "Brindlecast.catalogue", "",
         "2026-12-15 132001"},
        {"config_conflict-20261215-132001.cfg", true, "config.cfg", "", "20261215-132001"},
        {"config_conflict-.cfg", false, "", "", ""},
        {"config.cfg", false, "", "", ""},
        {"my conflicted copy notes.txt", false, "", "", ""},   // no " (" before the words
        {"config (copy).cfg", false, "", "", ""},
    };
    for (const Case& c : cases) {
        const auto parsed = ParseConflictName(c.name);
        ASSERT_EQ(parsed.has_value(), c.conflict) << c.name;
        // Rows that are no conflict hold empty strings, so there is nothing further to compare.
        if (!parsed)
            continue;
        EXPECT_EQ(parsed->original, c.original) << c.name;
        EXPECT_EQ(parsed->device, c.device) << c.name;
        EXPECT_EQ(parsed->when, c.when) << c.name;
    }
}

} // namespace
