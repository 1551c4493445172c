/*
 * Checks the conversion between code points and UTF-8 bytes in both directions, and between UTF-8
 * text and filesystem paths. Tables of boundary values come first: code points pass through
 * AppendUtf8, and byte strings through DecodeUtf8 with a position that moves past a decoded
 * sequence and stays put on failure. A sweep then feeds the output of the first function to the
 * second. The path tests go on to real files in a temporary folder and to text that is not UTF-8.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/Utf8.h"
#include "tests/support/TempDir.h"

using namespace platform;

namespace {

// U+FFFD in UTF-8: its bits 1111 111111 111101 fill the 3-byte pattern as EF BF BD.
const std::string kReplacementBytes = "\xEF\xBF\xBD";

struct EncodeCase {
    const char* name;
    char32_t codePoint;
    std::string bytes;
};

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::size_t start;
    std::optional<char32_t> codePoint;  // nothing: not a character
    // Equal to `start` in the rows that fail. On success it is `start` plus the sequence length,
    // as in 1 + 2 = 3 for the 2-byte character after an "a".
    std::size_t end;                    // where `pos` stands afterwards
};

} // namespace

TEST(Utf8, AppendsEachLengthAndReplacesWhatIsNoCharacter) {
    // The rows sit on both sides of the length changes (0x7F/0x80, 0x7FF/0x800, 0xFFFF/0x10000)
    // and of the surrogate gap. U+20AC shows the split: 0010 000010 101100 becomes E2 82 AC. NUL
    // is built with an explicit length because a literal would end at its first zero byte and give
    // an empty string.
    const std::vector<EncodeCase> cases = {
        {"NUL", 0x00, std::string(1, '\0')},
        {"ASCII", U'A', "A"},
        {"last 1-byte", 0x7F, "\x7F"},
        {"first 2-byte", 0x80, "\xC2\x80"},
        {"2-byte", 0xE9, "\xC3\xA9"},
        {"last 2-byte", 0x7FF, "\xDF\xBF"},
        {"first 3-byte", 0x800, "\xE0\xA0\x80"},
        {"3-byte", 0x20AC, "\xE2\x82\xAC"},
        {"before the surrogates", 0xD7FF, "\xED\x9F\xBF"},
        {"after the surrogates", 0xE000, "\xEE\x80\x80"},
        {"last 3-byte", 0xFFFF, "\xEF\xBF\xBF"},
        {"first 4-byte", 0x10000, "\xF0\x90\x80\x80"},
        {"4-byte", 0x1F3AE, "\xF0\x9F\x8E\xAE"},
        {"last character", 0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {"high surrogate", 0xD800, kReplacementBytes},
        {"low surrogate", 0xDFFF, kReplacementBytes},
        {"past U+10FFFF", 0x110000, kReplacementBytes},
        {"far past U+10FFFF", 0xFFFFFFFF, kReplacementBytes},
    };
    for (const EncodeCase& c : cases) {
        // Text already in the string shows that the function appends: U+00E9 must give x C3 A9,
        // not just the two new bytes.
        std::string out = "x";
        AppendUtf8(out, c.codePoint);
        EXPECT_EQ(out, "x" + c.bytes) << c.name;
    }
}

TEST(Utf8, DecodesOnlyWellFormedSequences) {
    // An overlong row carries a value that fits a shorter form: E0 9F BF would be 0x7FF, which
    // takes two bytes. The range of the second byte therefore depends on the lead: from A0 after
    // E0, up to 9F after ED, from 90 after F0, up to 8F after F4.
    const std::vector<DecodeCase> cases = {
        {"ASCII", "A", 0, U'A', 1},
        {"NUL", std::string(1, '\0'), 0, 0, 1},
        {"2-byte", "\xC3\xA9", 0, 0xE9, 2},
        {"first 2-byte", "\xC2\x80", 0, 0x80, 2},
        {"3-byte", "\xE2\x82\xAC", 0, 0x20AC, 3},
        {"first 3-byte", "\xE0\xA0\x80", 0, 0x800, 3},
        {"before the surrogates", "\xED\x9F\xBF", 0, 0xD7FF, 3},
        {"4-byte", "\xF0\x9F\x8E\xAE", 0, 0x1F3AE, 4},
        {"first 4-byte", "\xF0\x90\x80\x80", 0, 0x10000, 4},
        {"last character", "\xF4\x8F\xBF\xBF", 0, 0x10FFFF, 4},
        {"only the sequence at pos", "a\xC3\xA9z", 1, 0xE9, 3},
        {"trailing bytes are left", "\xE2\x82\xAC\x80", 0, 0x20AC, 3},

        {"overlong 2-byte (C0)", "\xC0\x80", 0, std::nullopt, 0},
        {"overlong 2-byte (C1)", "\xC1\xBF", 0, std::nullopt, 0},
        {"overlong 3-byte", "\xE0\x9F\xBF", 0, std::nullopt, 0},
        {"overlong 3-byte slash", "\xE0\x80\xAF", 0, std::nullopt, 0},
        {"overlong 4-byte", "\xF0\x8F\xBF\xBF", 0, std::nullopt, 0},
        {"high surrogate", "\xED\xA0\x80", 0, std::nullopt, 0},
        {"low surrogate", "\xED\xBF\xBF", 0, std::nullopt, 0},
        {"past U+10FFFF (F4)", "\xF4\x90\x80\x80", 0, std::nullopt, 0},
        {"past U+10FFFF (F5)", "\xF5\x80\x80\x80", 0, std::nullopt, 0},
        {"lead FF", "\xFF", 0, std::nullopt, 0},
        {"lone continuation byte", "\x80", 0, std::nullopt, 0},
        {"truncated 2-byte", "\xC3", 0, std::nullopt, 0},
        {"truncated 3-byte", "\xE2\x82", 0, std::nullopt, 0},
        {"truncated 4-byte", "\xF0\x9F\x8E", 0, std::nullopt, 0},
        {"truncated at pos", "ok\xF0\x9F", 2, std::nullopt, 2},
        {"continuation replaced by ASCII", "\xE2\x82" "A", 0, std::nullopt, 0},
        {"new lead inside a sequence", "\xE2\xC3\xA9", 0, std::nullopt, 0},
        {"pos at the end", "ab", 2, std::nullopt, 2},
        {"pos past the end", "ab", 5, std::nullopt, 5},
    };
    for (const DecodeCase& c : cases) {
        // The decoder moves this copy in place, so the row keeps its own start.
        std::size_t pos = c.start;
        EXPECT_EQ(DecodeUtf8(c.bytes, pos), c.codePoint) << c.name;
        EXPECT_EQ(pos, c.end) << c.name;
    }
}

// Every character survives the trip; every value that is none is written as U+FFFD.
TEST(Utf8, EveryCodePointRoundTrips) {
    // The bound is included, so the sweep ends on the first value past the last character.
    for (char32_t codePoint = 0; codePoint <= 0x110000; ++codePoint) {
        std::string bytes;
        AppendUtf8(bytes, codePoint);
        // The surrogates are a gap inside the range, so an upper limit alone would not do.
        const bool character = codePoint <= 0x10FFFF && (codePoint < 0xD800 || codePoint > 0xDFFF);
        std::size_t pos = 0;
        const std::optional<char32_t> decoded = DecodeUtf8(bytes, pos);
        // ASSERT ends the sweep at the first mismatch; EXPECT could print a message for each of
        // more than a million values.
        ASSERT_EQ(decoded, character ? codePoint : kReplacementCharacter) << std::hex << static_cast<std::uint32_t>(codePoint);
        ASSERT_EQ(pos, bytes.size()) << std::hex << static_cast<std::uint32_t>(codePoint);
    }
}

// Paths from the program's text and back: the same characters whatever the system's code page,
// compared with the path the standard library makes from UTF-32, which no code page touches.
TEST(Utf8, PathsHoldEveryCharacterOfTheirText) {
    struct PathCase {
        std::string utf8;
        std::u32string characters;
    };
    const std::vector<PathCase> cases = {
        {"plain.cfg", U"plain.cfg"},
        {"Caf\xC3\xA9", U"Caf\u00E9"},
        {"\xD0\x9A\xD0\xBE\xD0\xBC\xD0\xB0\xD0\xBD\xD0\xB4\xD0\xB0", U"\u041A\u043E\u043C\u0430\u043D\u0434\u0430"},
        {"\xF0\x9F\x98\x80 Smile", U"\U0001F600 Smile"},
        {"\xE2\x82\xAC \xE4\xB8\xAD", U"\u20AC \u4E2D"},   // in some code pages, not in others
    };
    testing_support::TempDir dir;
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.utf8);
        const std::filesystem::path expected(c.characters);
        EXPECT_EQ(PathFromUtf8(c.utf8).native(), expected.native());
        EXPECT_EQ(Utf8FromPath(expected), c.utf8);

        // A file made by that path is found under exactly that name.
        const std::filesystem::path inside = PathFromUtf8("sub " + c.utf8);
        // Nothing has created `inside` yet, so WriteFile has to make the folder as well. The text
        // is thus tried as part of a folder name and as a whole file name.
        testing_support::WriteFile(dir.path() / inside / PathFromUtf8(c.utf8), c.utf8);
        EXPECT_EQ(testing_support::ReadFile(dir.path() / std::filesystem::path(U"sub " + c.characters) / expected), c.utf8);
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path() / inside))
            names.push_back(Utf8FromPath(entry.path().filename()));
        EXPECT_EQ(names, std::vector<std::string>{c.utf8});
    }
}

// Text that is no UTF-8 never throws: its bytes are kept where paths are bytes, and each bad byte
// becomes U+FFFD where they are UTF-16.
TEST(Utf8, PathsFromBrokenTextDoNotThrow) {
    const std::string r = kReplacementBytes;
    // The last row is the surrogate D800 written as three bytes; none of them starts a valid
    // sequence, so three replacements follow the "a".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a\xFF", "a" + r}, {"a\xC3", "a" + r}, {"a\xED\xA0\x80", "a" + r + r + r}};
    for (const auto& [broken, replaced] : cases) {
        std::string back;
        EXPECT_NO_THROW(back = Utf8FromPath(PathFromUtf8(broken))) << broken;
        // Both outcomes are accepted because the result depends on the path type of the platform.
        EXPECT_TRUE(back == broken || back == replaced) << broken << " -> " << back;
    }
}
