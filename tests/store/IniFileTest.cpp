/*
 * Checks how INI text is read, looked up, edited and written back, through CIniFile, the
 * path-based GetProfileString and WriteProfileString, and WithProfileString, which edits text held
 * in memory. Tests on the IniFile fixture put bytes into a file in a temporary directory, load
 * them, and compare what Get or Serialize returns. Two output rules differ: CIniFile writes CR LF
 * even where it read a bare LF, whereas WithProfileString leaves the bytes around the changed
 * entry as they were. Where input is random the generator has a fixed seed, so a failure repeats.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "store/IniFile.h"
#include "tests/support/TempDir.h"

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;
namespace fs = std::filesystem;

namespace {

class IniFile : public ::testing::Test {
protected:
    // Overwrites the fixture's one file on each call, so a test can load several documents in
    // turn. The check is an EXPECT because gtest's ASSERT macros need a function that returns
    // void.
    CIniFile LoadFrom(std::string_view bytes) {
        WriteFile(file, bytes);
        CIniFile ini;
        EXPECT_TRUE(ini.Load(file.string()));
        return ini;
    }
    // Must stay ahead of `file`, whose initializer builds its path from this directory.
    TempDir dir;
    fs::path file = dir / "test.ini";
};

struct GetCase {
    const char* label;
    const char* section;
    const char* key;
    // nullopt means the entry is absent, while an empty string means it is present with nothing
    // after the '='.
    std::optional<std::string> value;
};

// A literal with NUL bytes inside, all of it.
template <std::size_t N>
std::string Bytes(const char (&literal)[N]) {
    // N counts the terminating NUL that the compiler appends, hence N - 1. Passing the length
    // keeps the inner NULs, where a plain conversion from const char* would stop at the first one.
    return std::string(literal, N - 1);
}

void ExpectGets(const CIniFile& ini, const std::vector<GetCase>& cases) {
    for (const auto& c : cases)
        EXPECT_EQ(ini.Get(c.section, c.key), c.value) << c.label;
}

} // namespace

TEST_F(IniFile, ReadsEntriesAsProfileStringsDo) {
    // One document gathers the odd forms, so each line also shows that its neighbours don't
    // disturb it. For example, the junk behind [Trailing] is ignored, and the unclosed header
    // still ends the second [Main], so that its Key is found under Unclosed.
    const CIniFile ini = LoadFrom(
        "; a comment\r\n"
        "Loose=before any section\r\n"
        "[Main]\r\n"
        "NumberItems=2\r\n"
        "Empty=\r\n"
        "Blanks=  two before, two after  \r\n"
        "Equals=a=b=c\r\n"
        "  Padded Key \t=value\r\n"
        "no equals sign here\r\n"
        ";Commented=yes\r\n"
        "Twice=first\r\n"
        "twice=second\r\n"
        "Quoted=\"kept\"\r\n"
        "[ Spaced ]\r\n"
        "Key=spaced\r\n"
        "[Trailing] junk after the bracket\r\n"
        "Key=trailing\r\n"
        "[Main]\r\n"
        "Later=in a second Main\r\n"
        "[Unclosed\r\n"
        "Key=unclosed\r\n");
    ExpectGets(ini, {
                        {"plain", "Main", "NumberItems", "2"},
                        {"section case", "MAIN", "numberitems", "2"},
                        {"empty value is not absent", "Main", "Empty", ""},
                        {"blanks kept", "Main", "Blanks", "  two before, two after  "},
                        {"first '=' splits", "Main", "Equals", "a=b=c"},
                        {"key blanks trimmed", "Main", "Padded Key", "value"},
                        {"line without '='", "Main", "no equals sign here", std::nullopt},
                        {"comment", "Main", "Commented", std::nullopt},
                        {"comment by full text", "Main", ";Commented", std::nullopt},
                        {"first of two keys", "Main", "TWICE", "first"},
                        {"quotes kept", "Main", "Quoted", "\"kept\""},
                        {"missing key", "Main", "Missing", std::nullopt},
                        {"missing section", "Nowhere", "Key", std::nullopt},
                        {"before any section", "", "Loose", std::nullopt},
                        {"section name trimmed", "Spaced", "Key", "spaced"},
                        {"junk after header", "Trailing", "Key", "trailing"},
                        {"only the first Main counts", "Main", "Later", std::nullopt},
                        {"header without ']'", "Unclosed", "Key", "unclosed"},
                    });
}

TEST_F(IniFile, LineEndsOfAllKinds) {
    struct Case {
        const char* label;
        std::string bytes;
    };
    // Each variant holds the same two entries, and the second value has a blank inside and sits
    // last, where a missing line end or a leftover CR would show.
    const std::vector<Case> cases = {
        {"CR LF", "[S]\r\nA=1\r\nB=two words\r\n"},
        {"LF", "[S]\nA=1\nB=two words\n"},
        {"mixed", "[S]\r\nA=1\nB=two words\r\n"},
        {"no final line end", "[S]\r\nA=1\r\nB=two words"},
        {"blank lines", "\r\n\r\n[S]\r\n\r\nA=1\r\n\r\nB=two words\r\n\r\n"},
    };
    for (const auto& c : cases) {
        const CIniFile ini = LoadFrom(c.bytes);
        EXPECT_EQ(ini.Get("S", "A"), "1") << c.label;
        EXPECT_EQ(ini.Get("S", "B"), "two words") << c.label;
    }
    // A CR that does not end a line stays in the value.
    EXPECT_EQ(LoadFrom("[S]\r\nA=x\ry\r\n").Get("S", "A"), "x\ry");
}

TEST_F(IniFile, ValuesAreCutTo259BytesAtACharacterBoundary) {
    // The two bytes \xC3\xA9 are one UTF-8 character at offsets 258 and 259. A cut at exactly 259
    // bytes would keep only its first half, so the whole character goes and 258 bytes remain.
    const std::string longValue = std::string(258, 'v') + "\xC3\xA9" + std::string(1000, 'w');
    const CIniFile ini = LoadFrom("[S]\r\nLong=" + longValue + "\r\nExact=" + std::string(259, 'e') + "\r\n");
    EXPECT_EQ(ini.Get("S", "Long"), std::string(258, 'v'));
    // A value of exactly 259 bytes is at the limit and comes back whole.
    EXPECT_EQ(ini.Get("S", "Exact"), std::string(259, 'e'));
}

TEST_F(IniFile, MissingFileIsAnEmptyDocumentAndAFolderIsUnreadable) {
    CIniFile ini;
    // A missing file counts as a successful load, which lets a caller start a new document at a
    // path that does not exist yet.
    EXPECT_TRUE(ini.Load((dir / "missing.ini").string()));
    EXPECT_EQ(ini.Get("Main", "NumberItems"), std::nullopt);
    EXPECT_EQ(ini.Serialize(), "");

    fs::create_directory(dir / "folder.ini");
    // A path that exists but can't be read as a file is an error, unlike a missing one.
    EXPECT_FALSE(ini.Load((dir / "folder.ini").string()));
}

TEST_F(IniFile, LoadForgetsThePreviousDocument) {
    CIniFile ini = LoadFrom("[A]\r\nK=1\r\n");
    WriteFile(dir / "other.ini", "[B]\r\nK=2\r\n");
    ASSERT_TRUE(ini.Load((dir / "other.ini").string()));
    EXPECT_EQ(ini.Get("A", "K"), std::nullopt);
    EXPECT_EQ(ini.Get("B", "K"), "2");
    EXPECT_EQ(ini.Serialize(), "[B]\r\nK=2\r\n");
}

TEST_F(IniFile, SetPlacesEntriesLikeTheProfileFunctions) {
    // The input uses bare LF, yet the expected text below has CR LF throughout: serializing
    // normalizes line ends.
    CIniFile ini = LoadFrom(
        "; kept\n"
        "[First]\n"
        "A=1\n"
        "B=2\n"
        "\n"
        "[Second]\n"
        "C=3\n");
    // The line takes the caller's spelling of the key, `b`, while the section header keeps the
    // spelling it had.
    EXPECT_TRUE(ini.Set("first", "b", "two"));        // replaced in place, case-insensitive
    EXPECT_TRUE(ini.Set("First", "New", "n"));        // after the last entry, before the blank line
    EXPECT_TRUE(ini.Set("Third", "D", " 4 "));         // new section at the end
    EXPECT_TRUE(ini.Set("SECOND", "E", ""));           // empty value
    EXPECT_EQ(ini.Serialize(),
              "; kept\r\n"
              "[First]\r\n"
              "A=1\r\n"
              "b=two\r\n"
              "New=n\r\n"
              "\r\n"
              "[Second]\r\n"
              "C=3\r\n"
              "E=\r\n"
              "[Third]\r\n"
              "D= 4 \r\n");
}

// A file of thousands of sections, as a long list of configurations makes: every section is
// found, the first of two with the same name wins whatever its case, and a key added to an early
// section leaves every later one where it was.
TEST_F(IniFile, ThousandsOfSectionsAreFoundAsTheFirstOfTheirName) {
    const int count = 3000;
    std::string bytes;
    for (int i = 0; i < count; ++i)
        bytes += "[OPTION" + std::to_string(i) + "]\r\nName=first " + std::to_string(i) + "\r\n";
    // The same names again, in other case, after all of them.
    for (int i = 0; i < count; i += 7)
        bytes += "[option" + std::to_string(i) + "]\r\nName=second " + std::to_string(i) + "\r\nOnly=later\r\n";
    CIniFile ini = LoadFrom(bytes);
    for (int i = 0; i < count; ++i) {
        // Odd numbers are asked for in a spelling that no header uses, so a lookup that compared
        // case would fail on them.
        const std::string section = (i % 2 ? "Option" : "OPTION") + std::to_string(i);
        ASSERT_EQ(ini.Get(section, "NAME"), "first " + std::to_string(i)) << section;
        ASSERT_EQ(ini.Get(section, "Only"), std::nullopt) << section;
    }
    EXPECT_EQ(ini.Get("OPTION" + std::to_string(count), "Name"), std::nullopt);

    // Inserts a line near the top of the document, so everything behind it moves. The checks on
    // OPTION2 fail if stored section positions aren't adjusted.
    ASSERT_TRUE(ini.Set("option1", "Added", "x"));
    ASSERT_TRUE(ini.Set("New", "K", "v"));
    EXPECT_EQ(ini.Get("OPTION1", "Added"), "x");
    EXPECT_EQ(ini.Get("OPTION2", "Added"), std::nullopt);
    EXPECT_EQ(ini.Get("OPTION2", "Name"), "first 2");
    EXPECT_EQ(ini.Get("new", "k"), "v");
    // The new key must lie between the last entry of OPTION1 and the next header.
    const std::string expected = "[OPTION1]\r\nName=first 1\r\nAdded=x\r\n[OPTION2]\r\n";
    EXPECT_NE(ini.Serialize().find(expected), std::string::npos);
}

// Sections named alike in every case and with bytes that only look alike, read from a file and
// then added one by one: each name finds the first section whose name is the same but for the
// case of A-Z, however many sections there are.
TEST_F(IniFile, EachNameFindsTheFirstSectionEqualButForAsciiCase) {
    // '@' and '`', '[' and '{', '^' and '~' differ only in the bit that A-Z's case flips; high
    // bytes have no case here.
    const std::vector<std::string> stems = {"Main", "OPTION7", "a@b", "a`b", "x^", "x~", "q{", "\xC3\x89t\xC3\xA9",
                                            "\xC3\xA9t\xC3\xA9", ""};
    // The fixed seed gives the same sequence of names and spellings on each run.
    std::mt19937 random(20261218);
    // Turns a number into a name with random letter case. Numbers below the ten stems give the
    // bare stem, larger ones add n / 10 as a suffix: 3 gives a`b, 23 gives a`b2.
    auto spelling = [&](std::size_t n) {
        std::string name = stems[n % stems.size()] + (n < stems.size() ? "" : std::to_string(n / stems.size()));
        for (char& c : name) {
            if (random() % 2)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            else
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return name;
    };
    // Lowers A-Z by hand and leaves all other bytes alone, so the expected result depends on no
    // locale.
    auto folded = [](std::string name) {
        for (char& c : name)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return name;
    };

    // The first section of each folded name: its number.
    std::vector<std::pair<std::string, int>> first;
    // Keeps only the first id for each folded name. The plain linear search is slow but simple,
    // which makes it a reference independent of the document's own lookup.
    auto note = [&](const std::string& name, int id) {
        for (const auto& [seen, _] : first)
            if (seen == folded(name))
                return;
        first.emplace_back(folded(name), id);
    };
    std::string bytes;
    int id = 0;
    // 700 draws from 400 numbers repeat at least 300 times, so there are plenty of later sections
    // that must not be found.
    for (; id < 700; ++id) {
        // Names repeat: a later section of a name is never the one found.
        const std::string name = spelling(static_cast<std::size_t>(random() % 400));
        bytes += "[" + name + "]\r\nId=" + std::to_string(id) + "\r\n";
        note(name, id);
    }
    CIniFile ini = LoadFrom(bytes);
    // Asks for each known name in all-lower and all-upper ASCII, whichever spelling the file had.
    // A failed ASSERT leaves only this lambda, not the test.
    auto expectAll = [&](const char* when) {
        for (const auto& [name, expected] : first) {
            std::string upper = name;
            for (char& c : upper)
                if (c >= 'a' && c <= 'z')
                    c = static_cast<char>(c - 'a' + 'A');
            for (const std::string& ask : {name, upper})
                ASSERT_EQ(ini.Get(ask, "Id"), std::to_string(expected)) << when << ": [" << ask << "]";
        }
        // None of these can have been generated: a suffix is at least 1 and consists of digits.
        // The last but one is split into two literals because a hex escape would otherwise swallow
        // the 0 that follows it.
        for (const char* absent : {"a@B0", "A`b0", "x^0", "Q{0", "\xC3\x89T\xC3\xA9" "0", "Main1x"})
            EXPECT_EQ(ini.Get(absent, "Id"), std::nullopt) << when << ": [" << absent << "]";
    };
    expectAll("read");

    // Sections added to the document join the same lookup, through the table's growth.
    for (; id < 3000; ++id) {
        const std::string name = spelling(static_cast<std::size_t>(random() % 2000));
        // Decided before Set, which may create the section.
        const bool isNew = std::none_of(first.begin(), first.end(),
                                        [&](const auto& seen) { return seen.first == folded(name); });
        // A known name gets the key `Later` instead, since writing `Id` would overwrite the number
        // that expectAll looks for.
        ASSERT_TRUE(ini.Set(name, isNew ? "Id" : "Later", std::to_string(id)));
        if (isNew)
            note(name, id);
    }
    expectAll("added");
}

// Each refused entry would read back as something else. Key `K=X` with value `v` would return as
// key K with value `X=v`, `;K` would become a comment, a blank before the key would be trimmed
// away, and `S]x` would end its header at the first bracket.
TEST_F(IniFile, SetRefusesWhatCouldNotBeReadBack) {
    struct Case {
        const char* label;
        std::string section;
        std::string key;
        std::string value;
    };
    const std::vector<Case> cases = {
        {"LF in value", "S", "K", "a\nb"},
        {"CR in value", "S", "K", "a\rb"},
        {"CR LF in value", "S", "K", "a\r\n[Injected]"},
        {"LF in key", "S", "K\nX", "v"},
        {"CR in section", "S\r", "K", "v"},
        {"']' in section", "S]x", "K", "v"},
        {"'=' in key", "S", "K=X", "v"},
        {"empty key", "S", "", "v"},
        {"key opening a section", "S", "[K", "v"},
        {"key opening a comment", "S", ";K", "v"},
        {"blank before key", "S", " K", "v"},
        {"blank after section", "S ", "K", "v"},
    };
    CIniFile ini = LoadFrom("[S]\r\nK=old\r\n");
    for (const auto& c : cases) {
        EXPECT_FALSE(ini.Set(c.section, c.key, c.value)) << c.label;
        // A refusal must leave no trace, not even a new empty section.
        EXPECT_EQ(ini.Serialize(), "[S]\r\nK=old\r\n") << c.label;
    }
}

TEST_F(IniFile, SavedDocumentReadsBackByteForByte) {
    CIniFile ini;
    // Nothing has been written to this path yet, so the document starts empty.
    ASSERT_TRUE(ini.Load(file.string()));
    // Text that would be refused or trimmed in a key is fine in a value, because the first '=' has
    // already ended the key. The length of 10 is given so that the string runs past its inner NUL.
    const std::vector<std::string> values = {"", " ", "  lead", "trail  ", "a=b", "; not a comment",
                                             "[not a section]", "tab\there", "\xC3\xA9\xE2\x82\xAC",
                                             std::string("nul\0inside", 10)};
    for (std::size_t i = 0; i < values.size(); ++i)
        ASSERT_TRUE(ini.Set("S", "K" + std::to_string(i), values[i]));
    ASSERT_TRUE(ini.SaveAtomically(file.string()));

    CIniFile again;
    ASSERT_TRUE(again.Load(file.string()));
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(again.Get("S", "K" + std::to_string(i)), values[i]) << i;
    EXPECT_EQ(again.Serialize(), ReadFile(file));
}

TEST_F(IniFile, ProfileFunctionsCreateTheFileAndFallBackToTheDefault) {
    const std::string path = (dir / "profile.ini").string();
    EXPECT_EQ(GetProfileString("Main", "NumberItems", "Bogus", path), "Bogus");
    // Reading falls back to the default without creating the file; only the write below does that.
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(WriteProfileString("Main", "NumberItems", "0", path));
    EXPECT_EQ(ReadFile(path), "[Main]\r\nNumberItems=0\r\n");
    EXPECT_TRUE(WriteProfileString("OPTION0", "IsDirectory", "1", path));
    // Matches the existing entry despite the different case. As the next check shows, the line
    // takes the new key spelling and the header stays [Main].
    EXPECT_TRUE(WriteProfileString("main", "NUMBERITEMS", "1", path));
    EXPECT_EQ(ReadFile(path), "[Main]\r\nNUMBERITEMS=1\r\n[OPTION0]\r\nIsDirectory=1\r\n");
    EXPECT_EQ(GetProfileString("MAIN", "numberitems", "Bogus", path), "1");
    // The 259-byte limit applies to the default as well as to stored values.
    EXPECT_EQ(GetProfileString("Main", "Other", std::string(300, 'd'), path), std::string(259, 'd'));
}

TEST_F(IniFile, ProfileWriteLeavesAReadOnlyFileAlone) {
    const std::string path = file.string();
    WriteFile(file, "[Main]\r\nNumberItems=3\r\n");
    // Leaves no write permission for anyone, so the write has to report failure and the old
    // content must remain.
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_FALSE(WriteProfileString("Main", "NumberItems", "0", path));
    EXPECT_EQ(ReadFile(file), "[Main]\r\nNumberItems=3\r\n");
}

// Whatever the bytes, reading, writing and reading again must stay in bounds and agree.
TEST_F(IniFile, SurvivesHostileFiles) {
    std::mt19937 random(20240611);
    std::vector<std::pair<std::string, std::string>> files = {
        {"NUL bytes", Bytes("[Main]\0\r\nNumberItems=\0\0\r\n[\0]\r\n\0=\0\r\n")},
        {"only brackets", std::string(5000, '[')},
        {"only equals", std::string(5000, '=')},
        {"only line ends", std::string(5000, '\n') + std::string(5000, '\r')},
        {"giant line", "[Main]\r\nNumberItems=" + std::string(4 * 1024 * 1024, 'x') + "\r\n"},
        {"giant header", "[" + std::string(1024 * 1024, 'S') + "]\r\nK=v\r\n"},
        {"high bytes", std::string(3000, '\xFF') + "\r\n[\xC3]\r\n\x80=\xE2\x82\r\n"},
    };
    for (int i = 0; i < 40; ++i) {
        // Lengths run from 0 to 4095, so an empty file is possible too.
        std::string bytes(random() % 4096, '\0');
        // Weighted towards characters with a meaning in the format, so that headers, keys and
        // comments form by chance. Even rounds draw from it and odd rounds use arbitrary bytes;
        // sizeof also counts the terminating NUL, which is one more character to draw.
        const char alphabet[] = "[]=;\r\n \tabcMainNumberItems\0\xFF\x80";
        for (char& c : bytes)
            c = (i % 2) ? static_cast<char>(random()) : alphabet[random() % (sizeof alphabet)];
        files.emplace_back("random " + std::to_string(i), bytes);
    }

    for (const auto& [label, bytes] : files) {
        CIniFile ini = LoadFrom(bytes);
        auto numberItems = ini.Get("Main", "NumberItems");
        // Many of these files have no such entry, so absence is accepted and only the length of a
        // found value is checked.
        if (numberItems) {
            EXPECT_LE(numberItems->size(), 259u) << label;
        }
        // The results don't matter here: a name made of one NUL byte and empty names just have to
        // be handled without a crash.
        ini.Get(std::string(1, '\0'), std::string(1, '\0'));
        ini.Get("", "");
        // Must succeed whatever was loaded, since the section and the key are valid names and can
        // be added if they are missing.
        EXPECT_TRUE(ini.Set("Main", "NumberItems", "0")) << label;
        ASSERT_TRUE(ini.SaveAtomically(file.string())) << label;

        CIniFile again;
        ASSERT_TRUE(again.Load(file.string())) << label;
        EXPECT_EQ(again.Get("Main", "NumberItems"), "0") << label;
        // Once written, the document is stable: loading and writing it again changes nothing.
        EXPECT_EQ(again.Serialize(), ReadFile(file)) << label;
    }
}

// Setting one entry changes that entry's line and nothing else of the file, as the profile
// function that writes one key does.
TEST(OneEntry, ChangesOnlyThatEntry) {
    struct Case {
        std::string what, before, section, key, value, after;
    };
    // Added lines follow the line ends of the text: `[A]\nX=1` first gets the LF it lacks and then
    // `K=v\n`, while an empty text gets CR LF. Blanks around other entries, as in `Other = x `,
    // stay as they are.
    const Case cases[] = {
        {"replaced in place", "; note\r\n[A]\r\nK=old\r\nOther = x \r\n[B]\r\nK=b\r\n", "A", "K", "new",
         "; note\r\n[A]\r\nK=new\r\nOther = x \r\n[B]\r\nK=b\r\n"},
        {"LF line ends kept", "[A]\nK=old\n[B]\nK=b", "a", "k", "new", "[A]\nk=new\n[B]\nK=b"},
        {"first section of that name", "[A]\r\nX=1\r\n[A]\r\nK=second\r\n", "A", "K", "v",
         "[A]\r\nX=1\r\nK=v\r\n[A]\r\nK=second\r\n"},
        {"new key behind the last line", "[A]\r\nX=1\r\n\r\n[B]\r\n", "A", "K", "v",
         "[A]\r\nX=1\r\nK=v\r\n\r\n[B]\r\n"},
        {"new key, no line end at the end", "[A]\nX=1", "A", "K", "v", "[A]\nX=1\nK=v\n"},
        {"new section at the end", "[A]\nX=1", "B", "K", "v", "[A]\nX=1\n[B]\nK=v\n"},
        {"comment with the key's name", "[A]\r\n;K=no\r\nK=old\r\n", "A", "K", "v", "[A]\r\n;K=no\r\nK=v\r\n"},
        {"empty file", "", "Main", "NumberItems", "0", "[Main]\r\nNumberItems=0\r\n"},
        {"a header without its bracket", "[A\r\nK=old\r\n", "A", "K", "v", "[A\r\nK=v\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WithProfileString(c.before, c.section, c.key, c.value), std::optional<std::string>(c.after));
    }
    // An entry that can't be stored yields nullopt rather than the unchanged text, so a caller can
    // tell a refusal from an edit that changed nothing.
    EXPECT_EQ(WithProfileString("[A]\r\n", "A", "K", "line\nbreak"), std::nullopt);
    EXPECT_EQ(WithProfileString("[A]\r\n", "A", "=", "v"), std::nullopt);
}
