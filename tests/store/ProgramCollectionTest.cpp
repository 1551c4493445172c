/*
 * Checks how a ProgramCollection looks up records by option name and what status it reports
 * afterwards. Every test starts with the fixture's empty collection, fills it through Add and
 * compares the pointers that come back, so it matters which record was found and not just its
 * name. GetStatus is read after the lookup it belongs to: 1 for a hit, 0 for a miss.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/ProgramCollection.h"

namespace {

class FindByName : public ::testing::Test {
protected:
    CProgramElement* Add(std::string_view name) {
        auto* record = new CProgramElement();
        record->SetOptionName(name);
        programs.Add(record);
        return record;
    }
    ProgramCollection programs;
};

} // namespace

TEST_F(FindByName, MatchesIgnoringAsciiCaseOnly) {
    CProgramElement* team = Add("Team");
    CProgramElement* upper = Add("DEFAULT");
    CProgramElement* accented = Add("\xC3\x89quipe");   // "Équipe"
    Add("Team1");

    struct Case {
        std::string name;
        CProgramElement* found;
    };
    const std::vector<Case> cases = {
        {"default", upper},
        {"Default", upper},
        {"TEAM", team},
        {"team1", programs.FindByName("TEAM1")},
        {"\xC3\x89QUIPE", accented},
        {"\xC3\xA9quipe", nullptr},   // differs only in a byte above 127 by case
        {"Tea", nullptr},
        {"Team ", nullptr},
        {"", nullptr},
        {std::string(200, 'x'), nullptr},
    };
    // Row 3 takes its expected pointer from a lookup of its own, so without this check it would
    // pass if both lookups found nothing. The row is read by position: keep it fourth.
    ASSERT_NE(cases[3].found, nullptr);
    for (const auto& c : cases) {
        EXPECT_EQ(programs.FindByName(c.name), c.found) << c.name;
        EXPECT_EQ(programs.GetStatus(), c.found != nullptr ? 1 : 0) << c.name;
    }
}

TEST_F(FindByName, EmptyNameFindsTheFirstUnnamedRecord) {
    Add("Named");
    CProgramElement* unnamed = Add("");
    Add("");
    EXPECT_EQ(programs.FindByName(""), unnamed);
    EXPECT_EQ(programs.GetStatus(), 1);
}

TEST_F(FindByName, OfNamesEqualButForCaseTheFirstAddedWins) {
    Add("Other");
    CProgramElement* first = Add("solo");
    CProgramElement* second = Add("SOLO");
    EXPECT_EQ(programs.FindByName("Solo"), first);
    EXPECT_EQ(programs.FindByName("SOLO"), first);
    // The index is looked up right before the removal, and first is not used again after it.
    programs.Remove(programs.IndexOf(first), true);
    EXPECT_EQ(programs.FindByName("solo"), second);
}

TEST_F(FindByName, EmptyCollectionFindsNothing) {
    EXPECT_EQ(programs.FindByName("anything"), nullptr);
    EXPECT_EQ(programs.GetStatus(), 0);
    EXPECT_EQ(programs.FindByName(""), nullptr);
    EXPECT_EQ(programs.GetStatus(), 0);
}

TEST_F(FindByName, FindsTheLastOfManyRecords) {
    for (int i = 0; i < 1000; ++i)
        Add("Config " + std::to_string(i));
    CProgramElement* last = programs.FindByName("config 999");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(programs.IndexOf(last), 999u);
    // A search in the middle of a walk does not disturb the walk.
    CElement* walked = programs.GetFirst();
    walked = programs.GetNext(walked);
    EXPECT_EQ(programs.FindByName("Config 500"), programs.GetAt(500));
    // The walk stood at index 1 before the search for record 500, so its next step must still give
    // index 2.
    EXPECT_EQ(programs.GetNext(walked), programs.GetAt(2));
}
