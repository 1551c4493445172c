/*
 * Checks the reader of Wine's registry files on texts put together in the tests: value types,
 * escapes, key names, damaged input, very long lines and loading from disk. Single values go
 * through TextOf, which wraps one line in a header and a key, parses it and asks for the text.
 * Reading a selection of keys is held against a full reading of the same text, with Selects naming
 * the keys on which both must agree. Where memory matters, the parsing runs in a child process,
 * which is left out on Windows.
 */
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "detect/wine/WineRegistry.h"
#ifndef _WIN32
#include "tests/support/ChildProcess.h"
#endif
#include "tests/support/WinePrefixFixture.h"
#include "tests/support/TempDir.h"

using detect::WineRegistry;
using testing_support::PrefixArch;
using testing_support::RegistryFileWriter;

namespace {

// True when `key` is one of the keys of `selection` or under one of them.
bool Selects(const std::vector<std::string>& selection, const std::string& key) {
    // Both sides are brought to one form first, so a selection may be spelled differently from the
    // key it covers.
    const std::string normalized = detect::NormalizeRegistryPath(key);
    for (const std::string& selected : selection) {
        const std::string n = detect::NormalizeRegistryPath(selected);
        // The character after the shared beginning must be a separator. "Software\Other" thus
        // selects "Software\Other\Kept" but not "Software\Otherwise", where a "w" follows. The
        // length test comes first, so the index stays inside the text.
        if (normalized.starts_with(n) && (normalized.size() == n.size() || normalized[n.size()] == '\\'))
            return true;
    }
    return false;
}

// Ends in an #arch line of its own. A test may append a second one, and the later line is then the
// one that counts.
const std::string kHeader = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n";

// The bytes of a literal, NULs included.
template <std::size_t N>
std::string Bytes(const char (&literal)[N]) {
    // The array length includes the closing NUL, hence the minus one. Building the string from the
    // pointer alone would stop at the first NUL inside the data.
    return std::string(literal, N - 1);
}

// Gives the text of one value, or nothing when the value is missing, damaged or not text.
// Backslashes are doubled in a key line of the file, and once more in the C++ literal, while
// queries use the plain path. A text that fails to parse is reported as a failure here, so a case
// expecting nothing cannot pass because of it.
std::optional<std::string> TextOf(const std::string& valueLine, const std::string& name = "v") {
    std::optional<WineRegistry> registry = WineRegistry::Parse(kHeader + "\n[Software\\\\Test] 1700000000\n" + valueLine + "\n");
    EXPECT_TRUE(registry.has_value());
    return registry ? registry->QueryText("Software\\Test", name) : std::nullopt;
}

// One line of a registry file and the text it should yield. An empty string and nothing are
// different answers: the first is a value with no characters, the second no readable text at all.
struct ValueCase {
    const char* what;
    std::string line;
    std::optional<std::string> text;     // nothing: not found as text
};

class RegistryValueText : public ::testing::TestWithParam<ValueCase> {};

TEST_P(RegistryValueText, ReadsWhatWineWrites) {
    EXPECT_EQ(TextOf(GetParam().line), GetParam().text) << GetParam().what << ": " << GetParam().line;
}

// Types 1, 2 and 7 count as text, in quoted or in hex form; a dword, plain hex or another type
// number gives nothing. Hex data is UTF-16 with the low byte first: 43,00,3a,00,5c,00,78,00,00,00
// reads as C, colon, backslash, x and the closing NUL. A malformed line gives nothing instead of
// the part read so far.
INSTANTIATE_TEST_SUITE_P(Types, RegistryValueText, ::testing::Values(
    ValueCase{"plain string", R"("v"="C:\\Games\\CoD4")", "C:\\Games\\CoD4"},
    ValueCase{"str: form", R"("v"=str:"abc")", "abc"},
    ValueCase{"expandable string", R"("v"=str(2):"%USERPROFILE%\\Documents")", "%USERPROFILE%\\Documents"},
    ValueCase{"multi-string gives its first string", R"("v"=str(7):"first\0second\0")", "first"},
    ValueCase{"empty string", R"("v"="")", ""},
    ValueCase{"string stored in hex form", R"("v"=hex(2):43,00,3a,00,5c,00,78,00,00,00)", "C:\\x"},
    ValueCase{"REG_SZ in hex form without terminator", R"("v"=hex(1):41,00,42,00)", "AB"},
    ValueCase{"dword is not text", R"("v"=dword:0000001f)", std::nullopt},
    ValueCase{"binary is not text", R"("v"=hex:43,00,3a,00)", std::nullopt},
    ValueCase{"other hex type is not text", R"("v"=hex(b):01,00,00,00,00,00,00,00)", std::nullopt},
    ValueCase{"unknown type word", R"("v"=qword:1)", std::nullopt},
    ValueCase{"missing equals sign", R"("v" "text")", std::nullopt},
    ValueCase{"unterminated string", R"("v"="C:\\Games)", std::nullopt},
    ValueCase{"unterminated name", R"("v="C:\\Games")", std::nullopt},
    ValueCase{"string ends in a lone backslash", "\"v\"=\"abc\\", std::nullopt},
    ValueCase{"bad hex digit", R"("v"=hex(2):4g,00)", std::nullopt},
    ValueCase{"str( without number", R"("v"=str():"x")", std::nullopt},
    ValueCase{"str( number overflow", R"("v"=str(123456789):"x")", std::nullopt},
    ValueCase{"dword without digits", R"("v"=dword:)", std::nullopt}));

// After \x up to four hex digits are taken, so "\x00410" is 0041, the letter A, followed by a
// plain 0. Octal takes up to three: "\101" is 64 + 1 = 65, again A. Two surrogates in a row join
// into one character, and a lone one becomes U+FFFD. Some expected texts are split into two
// literals because C++ would otherwise read the next letter as part of its own \x escape.
INSTANTIATE_TEST_SUITE_P(Escapes, RegistryValueText, ::testing::Values(
    ValueCase{"backslash and quote", R"("v"="a\\b\"c")", "a\\b\"c"},
    ValueCase{"\\x with four digits", R"("v"="Gr\x00f6\x00dfe")", "Gr\xC3\xB6\xC3\x9F" "e"},
    ValueCase{"\\x with fewer digits", R"("v"="\xe9t\xe9")", "\xC3\xA9t\xC3\xA9"},
    ValueCase{"\\x takes at most four digits", R"("v"="\x00410")", "A0"},
    ValueCase{"\\x surrogate pair", R"("v"="\xd83d\xde00")", "\xF0\x9F\x98\x80"},
    ValueCase{"\\x lone surrogate", R"("v"="a\xd83db")", "a\xEF\xBF\xBD" "b"},
    ValueCase{"\\x without digit is x", R"("v"="\xyz")", "xyz"},
    ValueCase{"octal escape", R"("v"="\101\1010")", "AA0"},
    ValueCase{"control escapes", R"("v"="\t\n\r")", "\t\n\r"},
    ValueCase{"unknown escape is the character", R"("v"="\q\[\]")", "q[]"},
    ValueCase{"\\0 ends the text", R"("v"="ab\0cd")", "ab"},
    ValueCase{"UTF-8 bytes as they stand", "\"v\"=\"Gr\xC3\xB6\xC3\x9F" "e\"", "Gr\xC3\xB6\xC3\x9F" "e"},
    ValueCase{"invalid UTF-8 becomes U+FFFD", "\"v\"=\"a\xFF" "b\"", "a\xEF\xBF\xBD" "b"},
    ValueCase{"truncated UTF-8 at the end of a string", "\"v\"=\"a\xC3\"", "a\xEF\xBF\xBD"}));

// The key is written with one spelling and asked for with others, for key and value name alike.
// The architecture given to the writer comes back as the text of the #arch line.
TEST(WineRegistry, NamesAndKeysCompareWithoutCase) {
    RegistryFileWriter file("\\\\Machine", PrefixArch::Win64);
    file.Key("Software\\Wow6432Node\\Activision\\Call of Duty 4").String("InstallPath", "C:\\Games\\CoD4");
    std::optional<WineRegistry> registry = WineRegistry::Parse(file.Text());
    ASSERT_TRUE(registry);
    EXPECT_EQ(registry->QueryText("SOFTWARE\\WOW6432NODE\\activision\\CALL OF DUTY 4", "installpath"),
              "C:\\Games\\CoD4");
    EXPECT_TRUE(registry->HasKey("software\\wow6432node\\ACTIVISION"));
    EXPECT_EQ(registry->Arch(), "win64");
}

// The file holds one key line, for Settings, yet the keys above it are there as well. Windows
// behaves the same way, and a program may test for a parent key that has no line of its own.
TEST(WineRegistry, ParentKeysExistThroughTheirChildren) {
    RegistryFileWriter file("\\\\Machine", PrefixArch::Win32);
    file.Key("Software\\Iron Lore\\Titan Quest\\Settings").Dword("Version", 1);
    std::optional<WineRegistry> registry = WineRegistry::Parse(file.Text());
    ASSERT_TRUE(registry);
    EXPECT_TRUE(registry->HasKey("Software\\Iron Lore\\Titan Quest"));
    EXPECT_TRUE(registry->HasKey("Software\\Iron Lore"));
    EXPECT_TRUE(registry->HasKey("Software\\Iron Lore\\Titan Quest\\Settings"));
    // A key whose name merely begins like another is not that key.
    EXPECT_FALSE(registry->HasKey("Software\\Iron Lore\\Titan"));
    EXPECT_FALSE(registry->HasKey("Software\\Iron Lore\\Titan Quest Immortal Throne"));
    // An empty path names no key, even though the registry has keys.
    EXPECT_FALSE(registry->HasKey(""));
    EXPECT_EQ(registry->Arch(), "win32");
}

// An escaped bracket does not close the key name, and \x00e9 is kept as UTF-8, the bytes C3 A9.
// The number behind the bracket may be missing.
TEST(WineRegistry, KeyNamesWithEscapes) {
    const std::string text = kHeader +
        "\n[Software\\\\Odd \\[name\\]\\\\Sub] 1700000000\n\"a\"=\"1\"\n"
        "\n[Software\\\\Caf\\x00e9] 1700000000\n\"b\"=\"2\"\n"
        "\n[Software\\\\NoTime]\n\"c\"=\"3\"\n";
    std::optional<WineRegistry> registry = WineRegistry::Parse(text);
    ASSERT_TRUE(registry);
    EXPECT_EQ(registry->QueryText("Software\\Odd [name]\\Sub", "a"), "1");
    EXPECT_EQ(registry->QueryText("Software\\Caf\xC3\xA9", "b"), "2");
    EXPECT_EQ(registry->QueryText("Software\\NoTime", "c"), "3");
}

// The value written as @ is the key's default and answers to the empty name. A missing value and a
// missing key both give nothing.
TEST(WineRegistry, DefaultValueAndValueNamesWithEscapes) {
    const std::string text = kHeader + "\n[Software\\\\Test] 1\n@=\"default\"\n\"Save Path\"=\"s\"\n\"q\\\"uote\"=\"x\"\n";
    std::optional<WineRegistry> registry = WineRegistry::Parse(text);
    ASSERT_TRUE(registry);
    EXPECT_EQ(registry->QueryText("Software\\Test", ""), "default");
    EXPECT_EQ(registry->QueryText("Software\\Test", "save path"), "s");
    EXPECT_EQ(registry->QueryText("Software\\Test", "q\"uote"), "x");
    EXPECT_EQ(registry->QueryText("Software\\Test", "missing"), std::nullopt);
    EXPECT_EQ(registry->QueryText("Software\\Missing", "s"), std::nullopt);
}

// A backslash at the end of a line carries the hex data on, with either line ending and with
// blanks before the next byte. The bytes 43, 3a, 5c, 47, 61, 6d and 65 come from three lines and
// make "C:\Game". The value that follows shows that reading picks up again at the right line.
TEST(WineRegistry, HexDataContinuesOnTheNextLine) {
    const std::string text = kHeader +
        "\n[Software\\\\Test] 1\n\"v\"=hex(2):43,00,3a,00,5c,00,\\\n  47,00,61,00,\\\r\n  6d,00,65,00,00,00\n\"after\"=\"ok\"\n";
    std::optional<WineRegistry> registry = WineRegistry::Parse(text);
    ASSERT_TRUE(registry);
    EXPECT_EQ(registry->QueryText("Software\\Test", "v"), "C:\\Game");
    EXPECT_EQ(registry->QueryText("Software\\Test", "after"), "ok");
}

// A key that appears twice is one key, whatever its case: the second block replaces "v" and leaves
// "w" from the first untouched.
TEST(WineRegistry, LaterLinesWin) {
    const std::string text = kHeader +
        "\n[Software\\\\Test] 1\n\"v\"=\"first\"\n\"w\"=\"kept\"\n"
        "\n[software\\\\TEST] 2\n\"V\"=\"second\"\n";
    std::optional<WineRegistry> registry = WineRegistry::Parse(text);
    ASSERT_TRUE(registry);
    EXPECT_EQ(registry->QueryText("Software\\Test", "v"), "second");
    EXPECT_EQ(registry->QueryText("Software\\Test", "w"), "kept");
}

// The first line has to match from the first byte to its end. An older version, a byte order mark,
// a leading blank or one extra character makes Parse refuse the whole text, even with good keys
// below; a carriage return at the end is accepted.
TEST(WineRegistry, HeaderMustBeWines) {
    for (const std::string& text : {std::string(""), std::string("WINE REGISTRY Version 1\n[a] 1\n\"v\"=\"x\"\n"),
                                    std::string("REGEDIT4\n[a]\n\"v\"=\"x\"\n"),
                                    std::string("\xEF\xBB\xBFWINE REGISTRY Version 2\n[a] 1\n\"v\"=\"x\"\n"),
                                    std::string(" WINE REGISTRY Version 2\n[a] 1\n\"v\"=\"x\"\n"),
                                    std::string("WINE REGISTRY Version 2x\n")}) {
        EXPECT_FALSE(WineRegistry::Parse(text).has_value()) << text;
    }
    std::optional<WineRegistry> crlf = WineRegistry::Parse("WINE REGISTRY Version 2\r\n[a] 1\r\n\"v\"=\"x\"\r\n");
    ASSERT_TRUE(crlf);
    EXPECT_EQ(crlf->QueryText("a", "v"), "x");
}

TEST(WineRegistry, DamagedFilesKeepWhatCanBeRead) {
    // Ends while the key Good is still open, so values appended without a key line of their own
    // belong to it.
    const std::string good = kHeader + "\n[Software\\\\Good] 1\n\"v\"=\"kept\"\n";
    struct Case { const char* what; std::string tail; };
    const Case cases[] = {
        {"cut inside a value", "\n[Software\\\\Cut] 1\n\"v\"=\"C:\\\\Ga"},
        {"cut inside a key line", "\n[Software\\\\Cu"},
        {"cut inside a hex continuation", "\n[Software\\\\Cut] 1\n\"v\"=hex(2):43,00,\\\n"},
        {"binary garbage", Bytes("\n\x00\x01\xFF\xFE[\\\"\x80\n\"\x00=\"\n@=\n[]\n\\\\\\")},
        {"values before any key", "\n\"orphan\"=\"x\"\n"},
        {"unrecognised lines", "\nrandom text\n=\"x\"\n;comment\n#link\n#class=\"x\"\n"},
    };
    for (const Case& c : cases) {
        // Damage after a good key must neither fail the parse nor cost that key its value, and a
        // value that was cut off must not show up in part.
        std::optional<WineRegistry> registry = WineRegistry::Parse(good + c.tail);
        ASSERT_TRUE(registry) << c.what;
        EXPECT_EQ(registry->QueryText("Software\\Good", "v"), "kept") << c.what;
        EXPECT_EQ(registry->QueryText("Software\\Cut", "v"), std::nullopt) << c.what;
    }
    // The value before a damaged one in the same key survives.
    std::optional<WineRegistry> registry = WineRegistry::Parse(good + "\"w\"=str(2):\"unterminated\n\"x\"=\"after\"\n");
    ASSERT_TRUE(registry);
    EXPECT_EQ(registry->QueryText("Software\\Good", "v"), "kept");
    EXPECT_EQ(registry->QueryText("Software\\Good", "w"), std::nullopt);
    EXPECT_EQ(registry->QueryText("Software\\Good", "x"), "after");
}

TEST(WineRegistry, GiantLinesAreRead) {
    // Four million characters, 4 << 20 = 4194304, plus the three of the drive. WineEscape doubles
    // the backslash for the file, and the query has to give the path back in its plain form.
    const std::string longPath = "C:\\" + std::string(4 << 20, 'a');
    std::string text = kHeader + "\n[Software\\\\Test] 1\n\"v\"=\"" + testing_support::WineEscape(longPath) + "\"\n";
    // A key line that never closes: the values after it belong to no key until the next one.
    text += std::string(4 << 20, '[') + "\n\"w\"=\"lost\"\n[Software\\\\After] 1\n\"w\"=\"after\"\n";
    std::optional<WineRegistry> registry = WineRegistry::Parse(text);
    ASSERT_TRUE(registry);
    EXPECT_EQ(registry->QueryText("Software\\Test", "v"), longPath);
    // Nothing here shows that the broken key line closed the key before it; otherwise "lost" would
    // turn up under Test.
    EXPECT_EQ(registry->QueryText("Software\\Test", "w"), std::nullopt);
    EXPECT_EQ(registry->QueryText("Software\\After", "w"), "after");
}

#ifndef _WIN32
// A value on one long line costs no more than the same text over many lines: it is decoded once
// into the bytes it keeps (twice its length in UTF-16), not grown copy by copy and then copied
// again. Reading 48 MB of it fits in three times its size, well within a generous time.
TEST(WineRegistry, OneLongLineIsReadInOnePass) {
    // 48 MB of text become 96 MB of UTF-16, and the limit of three times the length is 144 MB.
    // What is left over, 48 MB, has no room for a second copy of the decoded value.
    constexpr std::size_t kLength = 48u << 20;
    const testing_support::ChildOutcome child = testing_support::RunWithWatchdog(
        [] {
            // Built before the limit is set, so the input's own memory is not charged to the
            // reading.
            const std::string text = kHeader + "\n[Software\\\\Test] 1\n\"v\"=\"" + std::string(kLength, 'a') + "\"\n";
            testing_support::LimitFurtherMemory(3 * kLength);
            const std::optional<WineRegistry> registry = WineRegistry::ParseKeys(text, {"Software\\Test"});
            if (!registry)
                return 2;
            const WineRegistry::Value* value = registry->QueryValue("Software\\Test", "v");
            // Two bytes for each letter and two for the closing NUL: 2 * 50331648 + 2 = 100663298.
            if (!value || value->data.size() != 2 * kLength + 2)
                return 3;
            return 0;
        },
        std::chrono::seconds(120));
    // The exit code is looked at last, because it says nothing about a child that was killed or
    // ended by a signal.
    ASSERT_TRUE(child.finished) << "still reading after 120 s";
    ASSERT_TRUE(child.exited) << "ended by a signal";
    EXPECT_EQ(child.code, 0) << "125: out of memory (an exception), 2: no registry, 3: wrong value";
}
#endif

// A folder is tried as well as a missing file, because on Linux a folder can be opened for reading
// and it is the read that fails. Both give nothing and no exception.
TEST(WineRegistry, LoadReadsFilesAndRefusesOthers) {
    testing_support::TempDir dir;
    testing_support::WriteFile(dir / "system.reg", kHeader + "\n[Software\\\\Test] 1\n\"v\"=\"x\"\n");
    std::optional<WineRegistry> loaded = WineRegistry::Load((dir / "system.reg").string());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->QueryText("software\\test", "V"), "x");
    EXPECT_FALSE(WineRegistry::Load((dir / "missing.reg").string()));
    EXPECT_FALSE(WineRegistry::Load(dir.str()));
}

// Reading only some keys answers for them exactly as reading everything, damaged files
// included: a hex value continued over lines of a skipped key still takes those lines.
TEST(WineRegistry, SelectedKeysReadAsAFullReadingReadsThem) {
    // Each block is a trap for a reader that skips lines: hex data running on into a key line, key
    // lines that name no key, escaped letters and brackets, doubled separators, and a name that
    // begins like another. The #arch line stands at the very end, behind keys that a selection
    // leaves out, and still has to be found.
    const std::string text = kHeader +
        "\n[Software\\\\Classes\\\\CLSID\\\\{x}] 1\n@=\"class\"\n"
        "\n[Software\\\\Wow6432Node\\\\Activision\\\\Call of Duty 4] 1\n\"InstallPath\"=\"C:\\\\CoD4\\\\\"\n"
        "\n[SOFTWARE\\\\WOW6432NODE\\\\activision\\\\Call of Duty 4\\\\Sub] 1\n\"v\"=dword:00000001\n"
        "\n[Software\\\\Other] 1\n\"bin\"=hex:00,01,\\\n  02,\\\n[Software\\\\Swallowed] 1\n\"v\"=\"lost\"\n"
        "\n[Software\\\\Unterminated 1\n\"bin\"=hex:00,\\\n[Software\\\\After] 1\n\"v\"=\"kept\"\n"
        "\n[Software\\\\Esc\\x61ped\\\\K] 1\n\"v\"=\"escaped\"\n"
        "\n[Software\\\\\\\\Doubled\\\\\\\\Separators] 1\n\"v\"=\"doubled\"\n"
        "\n[Software\\\\Caf\xC3\xA9] 1\r\n\"v\"=\"utf8\"\r\n"
        "\n[Software\\\\a\\]b] 1\n\"v\"=\"bracket\"\n"
        "\n[Software\\\\Otherwise] 1\n\"v\"=\"prefix of a name\"\n"
        "\n[]\n\"v\"=hex:00,\\\n[Software\\\\AfterEmpty] 1\n\"v\"=\"after empty\"\n"
        "#arch=win32\n";
    const std::optional<WineRegistry> full = WineRegistry::Parse(text);
    ASSERT_TRUE(full);
    const std::vector<std::string> asked = {
        "Software\\Wow6432Node\\Activision\\Call of Duty 4", "software\\wow6432node\\activision",
        "Software\\Wow6432Node\\Activision\\Call of Duty 4\\Sub", "Software\\Swallowed", "Software\\After",
        "Software\\Escaped\\K", "Software\\Doubled\\Separators", "Software\\Caf\xC3\xA9", "Software\\a]b",
        "Software\\Other", "Software\\Otherwise", "Software\\AfterEmpty", "Software\\Classes\\CLSID\\{x}",
        "Software\\Missing"};
    // The selections name a key with its child, a parent alone, keys spelled in another case, a
    // key that does not exist and the top key. The last one has leading, doubled and trailing
    // separators and must still mean Software\Classes.
    const std::vector<std::vector<std::string>> selections = {
        {asked[0]}, {"Software\\Wow6432Node"}, {"Software\\Swallowed", "Software\\After"}, {"software\\escaped"},
        {"Software\\Doubled", "Software\\Caf\xC3\xA9"}, {"Software\\a]b", "Software\\Other"}, {"Software"},
        {"Software\\AfterEmpty", "Software\\Missing"}, {"\\\\Software\\\\Classes\\"}};
    for (const std::vector<std::string>& selection : selections) {
        const std::optional<WineRegistry> part = WineRegistry::ParseKeys(text, selection);
        ASSERT_TRUE(part);
        EXPECT_EQ(part->Arch(), "win32");
        for (const std::string& key : asked) {
            // Keys outside the selection are passed over, since a selective reading does not hold
            // them and would rightly differ from the full one.
            if (!Selects(selection, key)) continue;
            EXPECT_EQ(part->HasKey(key), full->HasKey(key)) << key << " in " << selection.front();
            for (const char* name : {"", "v", "InstallPath", "bin"})
                EXPECT_EQ(part->QueryText(key, name), full->QueryText(key, name)) << key << " " << name;
        }
    }
    // What the full reading makes of the damaged parts, which the partial one follows: a key
    // line taken as hex data is lost, while after a line that names no key nothing is read as
    // data, so the next key line stays one.
    EXPECT_FALSE(full->HasKey("Software\\Swallowed"));
    // The bin line above After ends in a backslash, but it follows a key line without a closing
    // bracket. Were it read as data, it would take the After line with it.
    EXPECT_EQ(full->QueryText("Software\\After", "v"), "kept");
    EXPECT_EQ(full->QueryText("Software\\AfterEmpty", "v"), "after empty");
    EXPECT_EQ(full->QueryText("Software\\Escaped\\K", "v"), "escaped");
    EXPECT_EQ(full->QueryText("Software\\Doubled\\Separators", "v"), "doubled");
    // Nothing outside the selection is kept.
    EXPECT_FALSE(WineRegistry::ParseKeys(text, {asked[0]})->HasKey("Software\\Other"));
    // The selected key and its Sub have lines of their own and make two. The parents, which exist
    // through them, are not counted.
    EXPECT_EQ(WineRegistry::ParseKeys(text, {asked[0]})->KeyCount(), 2u);
}

// A selective reading passes over the lines of keys it does not keep without splitting them.
// Pieces that each change how the lines around them are taken (an #arch line, hex data that takes
// the next line in, a key line behind blanks, a '[' or "#arch=" inside a value, a key line
// without its end), put together in many orders: the selective reading answers for the keys it
// keeps as the full reading does.
TEST(WineRegistry, SelectedKeysReadAsAFullReadingWhateverTheLinesAround) {
    // The piece for Kept that ends in 5 has no line end, so whatever comes next is glued to that
    // key line. Other pieces change meaning with their neighbours, such as hex bytes that are data
    // after a backslash and an unreadable line elsewhere.
    const std::vector<std::string> pieces = {
        "[Software\\\\Kept] 1\n", "  [Software\\\\Kept\\\\Sub] 2\n", "[Software\\\\Other] 3\n",
        "[SOFTWARE\\\\other\\\\kept] 4\r\n", "[Software\\\\Kept] 5", "\t[Software\\\\Otherwise] 6\n",
        "[Software\\\\Unterminated\n", "[]\n", "\"v\"=\"in [Software\\\\Kept] text\"\n",
        "\"v\"=\"#arch=win16\"\n", "#arch=win32\n", "#arch=win64\r\n", "  #arch=wow\n", "#time=1da\n",
        "\"bin\"=hex:00,01,\\\n", "  02,03\n", "  04,\\\r\n", "\"bin\"=hex(7):41,00,\\\n", "@=\"default\"\r\n",
        "\"v\"=dword:00000001\n", "\"w\"=str(2):\"%HOME%\"\n", "\n", " \t\n", ";[Software\\\\Kept]\n",
    };
    // The second selection takes a child without its parent Kept, so lines of the same branch must
    // be partly kept and partly skipped. The third names a key whose line never closes in the
    // pieces.
    const std::vector<std::vector<std::string>> selections = {
        {"Software\\Kept"}, {"Software\\Other\\Kept", "software\\kept\\sub"}, {"Software\\Unterminated"}};
    const std::vector<std::string> keys = {"Software\\Kept", "Software\\Kept\\Sub", "Software\\Other\\Kept",
                                           "Software\\Unterminated"};
    // The fixed seed gives the same texts on each run, so a failure can be repeated. The
    // generator's numbers are laid down by the C++ standard, and taking remainders instead of
    // using a library distribution keeps the texts the same across standard libraries.
    std::mt19937 random(20261218);
    for (int round = 0; round < 4000; ++round) {
        std::string text = "WINE REGISTRY Version 2\n";
        // Between 1 and 24 pieces: the remainder runs from 0 to 23.
        const int count = 1 + static_cast<int>(random() % 24);
        for (int i = 0; i < count; ++i)
            text += pieces[random() % pieces.size()];
        const std::optional<WineRegistry> full = WineRegistry::Parse(text);
        ASSERT_TRUE(full);
        for (const std::vector<std::string>& selection : selections) {
            const std::optional<WineRegistry> part = WineRegistry::ParseKeys(text, selection);
            ASSERT_TRUE(part);
            // Fatal checks stop at the first difference and print the whole text, which is what is
            // needed to reproduce it.
            ASSERT_EQ(part->Arch(), full->Arch()) << text;
            for (const std::string& key : keys) {
                if (!Selects(selection, key)) continue;
                ASSERT_EQ(part->HasKey(key), full->HasKey(key)) << key << " in\n" << text;
                for (const char* name : {"", "v", "w", "bin"}) {
                    // Compares the stored values and not their text, because QueryText gives
                    // nothing for dword and binary data and would hide a difference there.
                    const WineRegistry::Value* a = part->QueryValue(key, name);
                    const WineRegistry::Value* b = full->QueryValue(key, name);
                    ASSERT_EQ(a != nullptr, b != nullptr) << key << " " << name << " in\n" << text;
                    // The check above has made sure that both pointers are set or both are null,
                    // so testing one covers the other.
                    if (a) {
                        ASSERT_EQ(a->type, b->type) << key << " " << name << " in\n" << text;
                        ASSERT_EQ(a->data, b->data) << key << " " << name << " in\n" << text;
                    }
                }
            }
        }
    }
}

// Conversion stops at the first NUL. The view is given its length of 5, since a plain literal
// would already end there and the test would show nothing. The last line starts with the second
// half of a surrogate pair, which becomes U+FFFD while the x after it is kept.
TEST(WineRegistry, Utf16Conversion) {
    EXPECT_EQ(detect::Utf16ToUtf8(u"A\u00e9\u263a"), "A\xC3\xA9\xE2\x98\xBA");
    EXPECT_EQ(detect::Utf16ToUtf8(std::u16string_view(u"ab\0cd", 5)), "ab");
    EXPECT_EQ(detect::Utf16ToUtf8(u"\xdc00x"), "\xEF\xBF\xBDx");
}

} // namespace
