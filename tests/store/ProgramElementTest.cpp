/*
 * Checks the text fields and directory flag of a CProgramElement, together with the free functions
 * that compare names and shorten text. The record tests run the same checks over the rows of
 * TextFields, so a new text field needs only a new row there. Expected lengths are computed from
 * each row's maxBytes and count bytes, not characters. The last two tests call the free functions
 * directly with small inputs.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "store/ProgramElement.h"

namespace {

// One row per text field: how to set it, how to read it back, and how many bytes it keeps.
struct Field {
    const char* name;
    std::function<bool(CProgramElement&, std::string_view)> set;
    std::function<std::string(const CProgramElement&)> get;
    std::size_t maxBytes;
};

// The member function pointers become std::function objects that take the record as their first
// argument, so one loop can drive every field.
std::vector<Field> TextFields() {
    return {
        {"OptionName", &CProgramElement::SetOptionName, &CProgramElement::GetOptionName, 79},
        {"RestorePath", &CProgramElement::SetRestorePath, &CProgramElement::GetRestorePath, 259},
        {"SavePath", &CProgramElement::SetSavePath, &CProgramElement::GetSavePath, 259},
        {"SingleFileName", &CProgramElement::SetSingleFileName, &CProgramElement::GetSingleFileName, 259},
    };
}

const std::string kEAcute = "\xC3\xA9";           // 2 bytes
const std::string kEuro = "\xE2\x82\xAC";         // 3 bytes
const std::string kEmoji = "\xF0\x9F\x8E\xAE";    // 4 bytes

} // namespace

TEST(ProgramElement, NewRecordIsEmpty) {
    CProgramElement record;
    EXPECT_EQ(record.GetIsDirectory(), 0);
    for (const auto& field : TextFields())
        EXPECT_EQ(field.get(record), "") << field.name;
}

TEST(ProgramElement, TextsUpToTheFieldAreKeptExactly) {
    for (const auto& field : TextFields()) {
        CProgramElement record;
        // One record takes all the texts in turn, so each set must fully replace the text before
        // it; the final empty string shows that a field can be cleared. Bytes that are not valid
        // UTF-8 are kept unchanged as long as they fit.
        for (const std::string& text : {std::string("x"), std::string("  blanks around  "),
                                        std::string(field.maxBytes, 'a'), kEAcute + kEuro + kEmoji,
                                        std::string("\xFF\xFE\x80 latin-1 \xE9"), std::string()}) {
            EXPECT_TRUE(field.set(record, text)) << field.name;
            EXPECT_EQ(field.get(record), text) << field.name;
        }
    }
}

TEST(ProgramElement, LongTextsAreCutAtACharacterBoundary) {
    for (const auto& field : TextFields()) {
        const std::size_t n = field.maxBytes;
        struct Case {
            std::string text;
            std::string kept;
        };
        // For OptionName n is 79: 78 letters plus the two-byte character make 80 bytes, and a cut
        // at 79 would leave half of that character, so 78 bytes remain. With 77 letters, the same
        // character and a z, the character ends exactly at 79 and stays.
        const std::vector<Case> cases = {
            {std::string(n + 1, 'a'), std::string(n, 'a')},
            {std::string(n + 500, 'b'), std::string(n, 'b')},
            // A character that would straddle the end goes as a whole.
            {std::string(n - 1, 'a') + kEAcute, std::string(n - 1, 'a')},
            {std::string(n - 2, 'a') + kEuro, std::string(n - 2, 'a')},
            {std::string(n - 1, 'a') + kEuro, std::string(n - 1, 'a')},
            {std::string(n - 3, 'a') + kEmoji + "z", std::string(n - 3, 'a')},
            {std::string(n - 2, 'a') + kEAcute + "z", std::string(n - 2, 'a') + kEAcute},
            // Not UTF-8: plain bytes are cut at the field.
            {std::string(n + 5, '\x80'), std::string(n, '\x80')},
            {std::string(n + 5, '\xE9'), std::string(n, '\xE9')},
        };
        for (const auto& c : cases) {
            CProgramElement record;
            // A setter returns true even when it had to shorten the text; only the stored value
            // shows the cut.
            EXPECT_TRUE(field.set(record, c.text)) << field.name;
            EXPECT_EQ(field.get(record), c.kept) << field.name << " from " << c.text.size() << " bytes";
        }
    }
}

TEST(ProgramElement, LineBreaksAreRefusedAndTheFieldKept) {
    for (const auto& field : TextFields()) {
        // The last text has its line break at byte 401, past the end of even the 259-byte fields,
        // so a break is refused even where cutting would have dropped it.
        for (const std::string& text : {std::string("a\rb"), std::string("a\nb"), std::string("a\r\n"),
                                        std::string("\n"), std::string(400, 'x') + "\n"}) {
            CProgramElement record;
            ASSERT_TRUE(field.set(record, "before"));
            EXPECT_FALSE(field.set(record, text)) << field.name;
            EXPECT_EQ(field.get(record), "before") << field.name;
        }
    }
}

TEST(ProgramElement, TextEndsAtANulByte) {
    for (const auto& field : TextFields()) {
        CProgramElement record;
        // The length of 5 is given explicitly, because a string_view made from the bare literal
        // would itself end at the NUL and the setter would never see it.
        EXPECT_TRUE(field.set(record, std::string_view("ab\0cd", 5))) << field.name;
        EXPECT_EQ(field.get(record), "ab") << field.name;
    }
}

TEST(ProgramElement, DirectoryFlagHidesAndEmptiesTheSingleFileName) {
    CProgramElement record;
    record.SetSingleFileName("config.cfg");
    record.SetIsDirectory(1);
    EXPECT_EQ(record.GetSingleFileName(), "");
    record.SetIsDirectory(0);
    EXPECT_EQ(record.GetSingleFileName(), "");   // emptied, not just hidden

    // Here the flag is set before the name, the reverse of the order above: a name set while the
    // flag is on survives, and clearing the flag reveals it.
    record.SetIsDirectory(1);
    record.SetSingleFileName("later.cfg");
    EXPECT_EQ(record.GetSingleFileName(), "");   // stored but not shown while a directory
    record.SetIsDirectory(0);
    EXPECT_EQ(record.GetSingleFileName(), "later.cfg");

    record.SetIsDirectory(-7);                   // any nonzero flag counts
    EXPECT_EQ(record.GetIsDirectory(), -7);
    EXPECT_EQ(record.GetSingleFileName(), "");
}

TEST(ProgramElement, CompareUsesItsArgumentsIgnoringAsciiCase) {
    CProgramElement self, a, b;
    // This name sorts after both others, so a Compare that used its own record in place of the
    // first argument would fail the first expectation.
    self.SetOptionName("zzz");
    a.SetOptionName("Alpha");
    b.SetOptionName("beta");
    EXPECT_LT(self.Compare(&a, &b), 0);
    EXPECT_GT(self.Compare(&b, &a), 0);
    b.SetOptionName("ALPHA");
    EXPECT_EQ(self.Compare(&a, &b), 0);
}

TEST(CompareIgnoreAsciiCase, FoldsOnlyAToZ) {
    struct Case {
        std::string a;
        std::string b;
        int sign;
    };
    // The underscore (0x5F) sorts before 'a' (0x61) but would sort after 'A' (0x41), so that row
    // fails if letters fold to upper case. Byte 0xE9 is 233 unsigned and beats 'a' at 97; as a
    // signed char it would be negative and reverse the result.
    const std::vector<Case> cases = {
        {"default", "DEFAULT", 0},
        {"Team", "team", 0},
        {"a", "b", -1},
        {"B", "a", 1},
        {"", "", 0},
        {"", "a", -1},
        {"team", "team1", -1},
        // Letters fold to lower case: 'Z' becomes 'z' (0x7A), which sorts after '[' (0x5B).
        {"Z", "[", 1},
        {"_", "a", -1},
        // Bytes above 127 compare by unsigned value, without folding.
        {kEAcute, "\xC3\x89", 1},
        {"\xE9", "a", 1},
        {"\xC9", "\xE9", -1},
    };
    for (const auto& c : cases) {
        int result = CompareIgnoreAsciiCase(c.a, c.b);
        // Reduces the result to -1, 0 or 1, since only its sign matters: 5 gives 1 - 0 = 1 and -3
        // gives 0 - 1 = -1.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " / " << c.b;
    }
}

TEST(CutAtCharacterBoundary, KeepsWholeCharacters) {
    struct Case {
        std::string text;
        std::size_t maxBytes;
        std::string kept;
    };
    // The letter and the emoji take 5 bytes, so a limit of 4 falls inside the emoji and backs up
    // to 1 byte. Stray continuation bytes belong to no character, so there the cut stays at the
    // limit of 3.
    const std::vector<Case> cases = {
        {"abc", 5, "abc"},
        {"abc", 3, "abc"},
        {"abc", 2, "ab"},
        {"abc", 0, ""},
        {kEAcute, 1, ""},
        {"a" + kEmoji, 4, "a"},
        {"a" + kEmoji, 5, "a" + kEmoji},
        {kEmoji + kEmoji, 7, kEmoji},
        {"a\x80\x80\x80\x80\x80", 3, "a\x80\x80"},   // stray continuation bytes
        {"\xC3", 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CutAtCharacterBoundary(c.text, c.maxBytes), c.kept) << c.text << " at " << c.maxBytes;
}
