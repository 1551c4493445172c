// The rule of names every system can hold, as tables: what is refused and why, what a name is
// made into, and which names of one folder clash when case is ignored.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/ConfigurationRules.h"
#include "rules/PortableNames.h"

namespace {

// Two rules are held against one table: PortableNameProblem must give the exact text of the row,
// and FolderNameRefusal under the Windows path rules must refuse the same names, though its own
// wording is not compared. Changing one rule without the other fails here.
TEST(PortableNamesTest, WhatSomeSystemCannotHold) {
    struct Case {
        const char* name;
        const char* problem;   // nullptr: every system holds it
    };
    // For device names the part before the first dot decides, without regard to case or to a blank
    // in front of that dot: "nul .cfg" is refused as NUL and "Prn.txt.bak" as PRN, while
    // "config.ini.bak" passes.
    const Case cases[] = {
        {"video.cfg", nullptr},
        {"Main (from Deck)", nullptr},
        {"config.ini.bak", nullptr},
        {"console.cfg", nullptr},          // starts like CON, is not CON
        {"COM0", nullptr},                 // only COM1-COM9 are devices
        {"LPT10.txt", nullptr},
        {"auxiliary", nullptr},
        {"ÄÖü.cfg", nullptr},
        {".hidden", nullptr},
        {"aux.cfg", "is a device name on Windows"},
        {"AUX", "is a device name on Windows"},
        {"con", "is a device name on Windows"},
        {"Prn.txt.bak", "is a device name on Windows"},
        {"nul .cfg", "is a device name on Windows"},
        {"COM1", "is a device name on Windows"},
        {"lpt9.log", "is a device name on Windows"},
        {"bind:1.cfg", "has the character :, which Windows does not allow in a name"},
        {"what?.cfg", "has the character ?, which Windows does not allow in a name"},
        {"a*b", "has the character *, which Windows does not allow in a name"},
        {"a<b", "has the character <, which Windows does not allow in a name"},
        {"a>b", "has the character >, which Windows does not allow in a name"},
        {"a|b", "has the character |, which Windows does not allow in a name"},
        {"say \"hi\"", "has the character \", which Windows does not allow in a name"},
        {"back\\slash", "has the character \\, which Windows does not allow in a name"},
        {"a/b", "has the character /, which Windows does not allow in a name"},
        {"tab\there", "has a control character"},
        {"trail.", "ends with a dot, which Windows drops from a name"},
        {"trail ", "ends with a blank, which Windows drops from a name"},
        {"", "is empty"},
        {".", "names a folder itself"},
        {"..", "names a folder itself"},
    };
    for (const Case& c : cases) {
        const auto problem = rules::PortableNameProblem(c.name);
        // value_or turns a missing problem into "(none)", so a name wrongly accepted fails as a
        // readable comparison and no empty optional is read.
        if (c.problem)
            EXPECT_EQ(problem.value_or("(none)"), c.problem) << c.name;
        else
            EXPECT_FALSE(problem) << c.name << ": " << *problem;
        // A save folder made on either system follows the same rule.
        EXPECT_EQ(rules::FolderNameRefusal(c.name, platform::kWindowsPaths).has_value(), c.problem != nullptr)
            << c.name;
    }
}

TEST(PortableNamesTest, NamesMadeSafe) {
    struct Case {
        const char* name;
        const char* made;
    };
    // Refused characters are dropped rather than replaced, dots and blanks go from the end until
    // neither is left, and a device name gets its underscore before the first dot, so the
    // extension stays. When nothing remains, as with "::", the name is "_".
    const Case cases[] = {
        {"Main (from Deck)", "Main (from Deck)"},
        {"Main (from Deck: OLED)", "Main (from Deck OLED)"},
        {"a<b>c:d\"e/f\\g|h?i*j", "abcdefghij"},
        {"trail...", "trail"},
        {"trail . ", "trail"},
        {"aux", "aux_"},
        {"AUX.cfg", "AUX_.cfg"},
        {"com3.log.old", "com3_.log.old"},
        {"::", "_"},
        {"line\nbreak", "linebreak"},
    };
    for (const Case& c : cases) {
        const std::string made = rules::MakePortableName(c.name);
        EXPECT_EQ(made, c.made) << c.name;
        // The made name has to pass the check itself, which ties the two functions together.
        EXPECT_FALSE(rules::PortableNameProblem(made)) << made;
    }
}

TEST(PortableNamesTest, NamesOfOneFolderThatDifferOnlyInCase) {
    using Groups = std::vector<std::vector<std::string>>;
    // Groups and the names in them are compared in order: capitals sort before small letters, so
    // "Video.cfg" comes before "video.cfg" whatever order they arrived in. A name without a
    // partner, such as "c" below, is in no group.
    EXPECT_EQ(rules::CaseClashes({"video.cfg", "keys.cfg", "Video.cfg"}), (Groups{{"Video.cfg", "video.cfg"}}));
    EXPECT_EQ(rules::CaseClashes({"a", "B", "A", "b", "c"}), (Groups{{"A", "a"}, {"B", "b"}}));
    EXPECT_EQ(rules::CaseClashes({"VIDEO.CFG", "video.cfg", "Video.Cfg"}),
              (Groups{{"VIDEO.CFG", "Video.Cfg", "video.cfg"}}));
    EXPECT_TRUE(rules::CaseClashes({"video.cfg", "video.cfg.bak", "keys.cfg"}).empty());
    EXPECT_TRUE(rules::CaseClashes({}).empty());
}

} // namespace
