/*
 * Tests how a list of records is read from and written to an INI-style configuration file, and
 * what happens to that file when something goes wrong. Most tests use a fixture with its own
 * temporary folder: they write raw bytes, load them into a ProgramCollection and compare plain
 * Record copies, or fill a collection, save it and compare the file's bytes. Loading and saving
 * are expected to return 1 even where nothing could be read or written, so the tests judge by the
 * records, the file's content and the folder's listing. The last test covers the reading that
 * never writes and explains what it found.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "store/ConfigFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;
namespace fs = std::filesystem;

namespace {

// A copy of one element's five fields, so that whole lists can be compared with == and stay valid
// after their collection is gone. The flag keeps its integer value, so -3 and 1 count as different
// here.
struct Record {
    std::int32_t isDirectory;
    std::string singleFileName, restorePath, savePath, optionName;
    bool operator==(const Record&) const = default;
};

// GoogleTest prints records through this when a comparison fails. Without it the message would
// show only raw bytes.
std::ostream& operator<<(std::ostream& out, const Record& r) {
    return out << "{" << r.isDirectory << ", '" << r.singleFileName << "', '" << r.restorePath << "', '"
               << r.savePath << "', '" << r.optionName << "'}";
}

// Walks the collection in its own order and stops at a null element or as soon as the status is no
// longer 1.
std::vector<Record> Records(ProgramCollection& collection) {
    std::vector<Record> records;
    for (auto* e = static_cast<CProgramElement*>(collection.GetFirst()); e != nullptr && collection.GetStatus() == 1;
         e = static_cast<CProgramElement*>(collection.GetNext(e))) {
        records.push_back({e->GetIsDirectory(), e->GetSingleFileName(), e->GetRestorePath(), e->GetSavePath(),
                           e->GetOptionName()});
    }
    return records;
}

// Fills a new element through its setters and hands the pointer to the collection; nothing in the
// tests deletes it.
void AddRecord(ProgramCollection& collection, const Record& r) {
    auto* record = new CProgramElement();
    record->SetIsDirectory(r.isDirectory);
    record->SetSingleFileName(r.singleFileName);
    record->SetRestorePath(r.restorePath);
    record->SetSavePath(r.savePath);
    record->SetOptionName(r.optionName);
    collection.Add(record);
}

// The directory iterator promises no order, hence the sort. Folders are listed as well as files,
// so a temporary left behind by a save shows up as an extra name.
std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A literal with NUL bytes inside, all of it.
template <std::size_t N>
std::string Bytes(const char (&literal)[N]) {
    // N counts the terminating NUL, which is left off. Building the string without a length would
    // stop at the first NUL inside.
    return std::string(literal, N - 1);
}

// Lines joined with CR LF, as the file holds them.
std::string Lines(std::initializer_list<const char*> lines) {
    // The last line gets its CR LF too, so two results can be joined with + to make a longer file.
    std::string text;
    for (const char* line : lines)
        text.append(line).append("\r\n");
    return text;
}

// Laid out just as the saver writes it: sections numbered from 0, SingleFileName only where
// IsDirectory is 0, and [Main] with the count at the end. That is why it can be loaded and saved
// without a byte changing.
const std::string kExampleFile = Lines({
    "[OPTION0]",
    "IsDirectory=1",
    "RestorePath=D:\\Games\\Example\\players",
    "SavePath=D:\\Tools\\Configs\\Team",
    "OptionName=Team",
    "[OPTION1]",
    "IsDirectory=0",
    "SingleFileName=config.cfg",
    "RestorePath=D:\\Games\\Other\\main",
    "SavePath=D:\\Tools\\Configs\\Solo",
    "OptionName=Solo",
    "[Main]",
    "NumberItems=2",
});

// Gives each test an empty folder and the configuration file's path in it. The file does not exist
// until a test or a helper writes it.
class ConfigFile : public ::testing::Test {
protected:
    // The file stays in place afterwards, with whatever the loader changed in it, so a test can go
    // on to read it or load it again.
    std::vector<Record> Load(std::string_view bytes, int expectedResult = 1) {
        WriteFile(file, bytes);
        ProgramCollection collection;
        EXPECT_EQ(LoadConfigFile(collection, path), expectedResult);
        return Records(collection);
    }
    // Saves over any file already at the path, which lets a test put an old file there first.
    std::string SaveRecords(const std::vector<Record>& records) {
        ProgramCollection collection;
        for (const auto& r : records)
            AddRecord(collection, r);
        EXPECT_EQ(SaveConfigFile(collection, path), 1);
        return ReadFile(file);
    }
    // Loads the file as it is and saves the collection back.
    void LoadAndSave() {
        ProgramCollection collection;
        LoadConfigFile(collection, path);
        SaveConfigFile(collection, path);
    }

    // The order of these members matters: file is built from dir and path from file, and members
    // are initialized in the order of their declaration.
    TempDir dir;
    fs::path file = dir / kConfigFileName;
    std::string path = file.string();
};

} // namespace

TEST_F(ConfigFile, ExampleFileLoadsAndSavesByteForByte) {
    EXPECT_EQ(Load(kExampleFile), (std::vector<Record>{
                                      {1, "", "D:\\Games\\Example\\players", "D:\\Tools\\Configs\\Team", "Team"},
                                      {0, "config.cfg", "D:\\Games\\Other\\main", "D:\\Tools\\Configs\\Solo", "Solo"},
                                  }));
    // Works on the file that Load has just written, so this is a full trip from bytes to records
    // and back.
    LoadAndSave();
    EXPECT_EQ(ReadFile(file), kExampleFile);
    // The configuration file has to be the only entry, so the save left no temporary behind.
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{kConfigFileName});
}

// An empty field still gets its line, with nothing after the =. For a directory the SingleFileName
// line is left out altogether, not written empty.
TEST_F(ConfigFile, SaveWritesEveryFieldInItsOrder) {
    const std::string saved = SaveRecords({
        {0, "", "", "", ""},
        {1, "", "/srv/game", "/srv/save", "Dir"},
        {0, "f.cfg", "/srv/other", "", "File"},
    });
    EXPECT_EQ(saved, Lines({
                         "[OPTION0]",
                         "IsDirectory=0",
                         "SingleFileName=",
                         "RestorePath=",
                         "SavePath=",
                         "OptionName=",
                         "[OPTION1]",
                         "IsDirectory=1",
                         "RestorePath=/srv/game",
                         "SavePath=/srv/save",
                         "OptionName=Dir",
                         "[OPTION2]",
                         "IsDirectory=0",
                         "SingleFileName=f.cfg",
                         "RestorePath=/srv/other",
                         "SavePath=",
                         "OptionName=File",
                         "[Main]",
                         "NumberItems=3",
                     }));
}

// The loader takes only an exact 1 for a directory, so a flag of -3 written as it stands would
// come back as 0.
TEST_F(ConfigFile, AnyNonzeroFlagIsSavedAsOne) {
    EXPECT_NE(SaveRecords({{-3, "", "r", "s", "n"}}).find("IsDirectory=1\r\nRestorePath=r"), std::string::npos);
}

// The old file has two sections, and neither may survive: a save replaces the content and does not
// merge into it.
TEST_F(ConfigFile, SavingAnEmptyCollectionLeavesOnlyMain) {
    WriteFile(file, kExampleFile);
    EXPECT_EQ(SaveRecords({}), "[Main]\r\nNumberItems=0\r\n");
}

// Sections are read from OPTION0 upwards until one has no IsDirectory. NumberItems only has to be
// present, its value is no limit: 5 with three sections gives three records, and 0 with four gives
// four. A value equal to the text "Bogus Value: Get didn't work" counts as a missing key, so it
// empties SavePath, while in IsDirectory it ends the list and in NumberItems it prevents any
// loading.
TEST_F(ConfigFile, LoadingEdgeCases) {
    struct Case {
        const char* label;
        std::string file;
        std::vector<Record> records;
    };
    // In the last case RestorePath is cut from 400 bytes to 259. OptionName has room for 79 bytes,
    // but after 78 letters comes a two-byte character that would end at byte 80, so it is dropped
    // whole and 78 remain.
    const std::vector<Case> cases = {
        {"NumberItems larger than the list",
         Lines({"[Main]", "NumberItems=5", "[OPTION0]", "IsDirectory=1", "OptionName=A", "[OPTION1]",
                "IsDirectory=1", "OptionName=B", "[OPTION2]", "IsDirectory=1", "OptionName=C"}),
         {{1, "", "", "", "A"}, {1, "", "", "", "B"}, {1, "", "", "", "C"}}},
        {"NumberItems of 0 with four sections",
         Lines({"[OPTION0]", "IsDirectory=1", "[OPTION1]", "IsDirectory=1", "[OPTION2]", "IsDirectory=1",
                "[OPTION3]", "IsDirectory=1", "[Main]", "NumberItems=0"}),
         {{1, "", "", "", ""}, {1, "", "", "", ""}, {1, "", "", "", ""}, {1, "", "", "", ""}}},
        {"NumberItems with an empty value still counts",
         Lines({"[Main]", "NumberItems=", "[OPTION0]", "IsDirectory=1"}), {{1, "", "", "", ""}}},
        {"gap in the numbering ends the list",
         Lines({"[OPTION0]", "IsDirectory=1", "OptionName=A", "[OPTION2]", "IsDirectory=1", "OptionName=C",
                "[Main]", "NumberItems=2"}),
         {{1, "", "", "", "A"}}},
        {"section without IsDirectory ends the list",
         Lines({"[OPTION0]", "IsDirectory=1", "[OPTION1]", "OptionName=B", "[OPTION2]", "IsDirectory=1",
                "[Main]", "NumberItems=3"}),
         {{1, "", "", "", ""}}},
        {"IsDirectory other than exactly 1",
         Lines({"[OPTION0]", "IsDirectory=", "SingleFileName=a", "[OPTION1]", "IsDirectory=0",
                "SingleFileName=b", "[OPTION2]", "IsDirectory=yes", "SingleFileName=c", "[OPTION3]",
                "IsDirectory= 1", "SingleFileName=d", "[OPTION4]", "IsDirectory=01", "SingleFileName=e",
                "[OPTION5]", "IsDirectory=1 ", "SingleFileName=f", "[OPTION6]", "IsDirectory=2",
                "SingleFileName=g", "[Main]", "NumberItems=7"}),
         {{0, "a", "", "", ""},
          {0, "b", "", "", ""},
          {0, "c", "", "", ""},
          {0, "d", "", "", ""},
          {0, "e", "", "", ""},
          {0, "f", "", "", ""},
          {0, "g", "", "", ""}}},
        {"missing keys leave fields empty",
         Lines({"[OPTION0]", "IsDirectory=0", "[OPTION1]", "IsDirectory=0", "RestorePath=r", "[Main]",
                "NumberItems=2"}),
         {{0, "", "", "", ""}, {0, "", "r", "", ""}}},
        {"absence marker as a value",
         Lines({"[OPTION0]", "IsDirectory=1", "SavePath=Bogus Value: Get didn't work", "OptionName=A",
                "[OPTION1]", "IsDirectory=Bogus Value: Get didn't work", "OptionName=B", "[Main]",
                "NumberItems=2"}),
         {{1, "", "", "", "A"}}},
        {"marker compared with case",
         Lines({"[OPTION0]", "IsDirectory=0", "SavePath=bogus value: get didn't work", "[Main]", "NumberItems=1"}),
         {{0, "", "", "bogus value: get didn't work", ""}}},
        {"NumberItems equal to the marker is absent",
         Lines({"[Main]", "NumberItems=Bogus Value: Get didn't work", "[OPTION0]", "IsDirectory=1"}), {}},
        {"names of sections and keys in any case",
         Lines({"[main]", "numberitems=1", "[option0]", "ISDIRECTORY=0", "singlefilename=s", "restorepath=r",
                "SAVEPATH=v", "optionname=N"}),
         {{0, "s", "r", "v", "N"}}},
        {"sections out of order",
         Lines({"[Main]", "NumberItems=2", "[OPTION1]", "IsDirectory=1", "OptionName=Second", "[OPTION0]",
                "IsDirectory=1", "OptionName=First"}),
         {{1, "", "", "", "First"}, {1, "", "", "", "Second"}}},
        {"LF line ends",
         "[OPTION0]\nIsDirectory=0\nSingleFileName=x.cfg\nRestorePath=/r\nSavePath=/s\nOptionName=N\n[Main]\n"
         "NumberItems=1\n",
         {{0, "x.cfg", "/r", "/s", "N"}}},
        {"same name twice",
         Lines({"[OPTION0]", "IsDirectory=1", "OptionName=Twin", "[OPTION1]", "IsDirectory=0",
                "OptionName=TWIN", "[Main]", "NumberItems=2"}),
         {{1, "", "", "", "Twin"}, {0, "", "", "", "TWIN"}}},
        {"blanks at both ends survive",
         Lines({"[OPTION0]", "IsDirectory=0", "SingleFileName= a.cfg ", "RestorePath=  /r", "SavePath=/s  ",
                "OptionName= N ", "[Main]", "NumberItems=1"}),
         {{0, " a.cfg ", "  /r", "/s  ", " N "}}},
        {"a lone CR inside a value is refused by the record",
         Lines({"[OPTION0]", "IsDirectory=0", "RestorePath=/r\r/x", "OptionName=N", "[Main]", "NumberItems=1"}),
         {{0, "", "", "", "N"}}},
        {"long texts are cut to their fields",
         "[OPTION0]\r\nIsDirectory=0\r\nRestorePath=" + std::string(400, 'r') + "\r\nOptionName=" +
             std::string(78, 'n') + "\xC3\xA9" + std::string(100, 'm') + "\r\n[Main]\r\nNumberItems=1\r\n",
         {{0, "", std::string(259, 'r'), "", std::string(78, 'n')}}},
    };
    // Each case overwrites the file of the one before, and the label tells which one failed.
    for (const auto& c : cases)
        EXPECT_EQ(Load(c.file), c.records) << c.label;
}

// The file carries a name that a directory record must ignore. It may neither reach the record on
// loading nor come back into the file on saving.
TEST_F(ConfigFile, DirectoryFlagMeansTheSingleFileNameIsNeitherReadNorSaved) {
    WriteFile(file, Lines({"[OPTION0]", "IsDirectory=1", "SingleFileName=stale.cfg", "RestorePath=/r",
                           "SavePath=/s", "OptionName=N", "[Main]", "NumberItems=1"}));
    ProgramCollection collection;
    ASSERT_EQ(LoadConfigFile(collection, path), 1);
    auto* record = collection.FindByName("N");
    ASSERT_NE(record, nullptr);
    // The flag is set to 0 only to look at the name as a file record would have it, then back to 1
    // so that the save below treats the record as a directory again.
    record->SetIsDirectory(0);
    EXPECT_EQ(record->GetSingleFileName(), "");   // never read into the record
    record->SetIsDirectory(1);
    SaveConfigFile(collection, path);
    EXPECT_EQ(ReadFile(file).find("SingleFileName"), std::string::npos);
}

// The file is rebuilt from the collection alone, so the comment, the extra keys and [Custom]
// disappear. OPTION2 goes as well: the gap at OPTION1 ended the loading before it, and NumberItems
// drops from 3 to 1. The paths that were missing from OPTION0 are now written as empty values.
TEST_F(ConfigFile, SaveDropsWhatTheListDoesNotHold) {
    WriteFile(file, Lines({"; hand-written comment", "[OPTION0]", "IsDirectory=1", "OptionName=A",
                           "Extra=by hand", "[OPTION2]", "IsDirectory=1", "OptionName=C", "[Custom]",
                           "Key=value", "[Main]", "NumberItems=3", "Other=x"}));
    LoadAndSave();
    EXPECT_EQ(ReadFile(file), Lines({"[OPTION0]", "IsDirectory=1", "RestorePath=", "SavePath=", "OptionName=A",
                                     "[Main]", "NumberItems=1"}));
}

// A missing file is not an error: the load returns 1 with no records and writes an empty list in
// its place.
TEST_F(ConfigFile, NoFileIsCreatedWithAnEmptyList) {
    ProgramCollection collection;
    EXPECT_EQ(LoadConfigFile(collection, path), 1);
    EXPECT_EQ(collection.GetCount(), 0);
    EXPECT_EQ(ReadFile(file), "[Main]\r\nNumberItems=0\r\n");
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{kConfigFileName});
}

// Without NumberItems the sections are not read, however complete they are. The loader adds
// NumberItems=0 and keeps everything else, at the end of [Main] if that exists, otherwise in a new
// [Main] after the last line. A second load then finds the record, because the 0 is not taken as a
// limit.
TEST_F(ConfigFile, FileWithoutNumberItemsLoadsNothingAndGetsIt) {
    const std::string original = Lines({"[OPTION0]", "IsDirectory=1", "OptionName=A", "[Main]", "Other=x"});
    EXPECT_EQ(Load(original), std::vector<Record>{});
    EXPECT_EQ(ReadFile(file), Lines({"[OPTION0]", "IsDirectory=1", "OptionName=A", "[Main]", "Other=x",
                                     "NumberItems=0"}));

    const std::string noMain = Lines({"[OPTION0]", "IsDirectory=1", "OptionName=A"});
    EXPECT_EQ(Load(noMain), std::vector<Record>{});
    EXPECT_EQ(ReadFile(file), noMain + Lines({"[Main]", "NumberItems=0"}));
    // Now it has NumberItems, so the list loads.
    ProgramCollection collection;
    EXPECT_EQ(LoadConfigFile(collection, path), 1);
    EXPECT_EQ(collection.GetCount(), 1);
}

// Covers both ways in which the file could be written: the loader adding NumberItems, and a save.
TEST_F(ConfigFile, ReadOnlyFileIsNeverChanged) {
    const std::string noMain = Lines({"[OPTION0]", "IsDirectory=1", "OptionName=A"});
    WriteFile(file, noMain);
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    ProgramCollection collection;
    EXPECT_EQ(LoadConfigFile(collection, path), 1);
    // The same bytes gain a [Main] section in the test above when the file is writable, so finding
    // them unchanged shows that the loader held back.
    EXPECT_EQ(ReadFile(file), noMain);

    // The rights have to be given back first, or the test itself could not put the next content in
    // place.
    fs::permissions(file, fs::perms::owner_all);
    WriteFile(file, kExampleFile);
    fs::permissions(file, fs::perms::owner_read);
    ASSERT_EQ(LoadConfigFile(collection, path), 1);
    ASSERT_EQ(collection.GetCount(), 2);
    // Makes the list differ from the file. Saving the same two records would give the same bytes
    // and prove nothing.
    collection.Remove(0, true);
    EXPECT_EQ(SaveConfigFile(collection, path), 1);
    EXPECT_EQ(ReadFile(file), kExampleFile);
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{kConfigFileName});
}

// A folder has taken the configuration file's name. Loading gives an empty list, and saving must
// neither replace the folder nor touch what is in it, though both return 1.
TEST_F(ConfigFile, SomethingOtherThanAFileIsLeftAlone) {
    fs::create_directory(file);
    WriteFile(file / "inside.txt", "x");
    ProgramCollection collection;
    EXPECT_EQ(LoadConfigFile(collection, path), 1);
    EXPECT_EQ(collection.GetCount(), 0);
    AddRecord(collection, {1, "", "/r", "/s", "N"});
    EXPECT_EQ(SaveConfigFile(collection, path), 1);
    EXPECT_TRUE(fs::is_directory(file));
    EXPECT_EQ(ReadFile(file / "inside.txt"), "x");
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{kConfigFileName});
}

#ifndef _WIN32
// Rights and file-size limits are set up in a forked child, which only POSIX has.
TEST_F(ConfigFile, UnwritableFolderLeavesTheOldFileAndNoTemporary) {
    const fs::path folder = dir / "settings";
    const fs::path inside = folder / kConfigFileName;
    WriteFile(inside, kExampleFile);
    ASSERT_TRUE(testing_support::MakeFolderUnwritableForSaver(dir.path(), folder, inside));
    // The save runs in a child because rights once dropped should not affect the rest of the test.
    // They have to be dropped at all because root is not held back by a folder's permissions. The
    // code 100 stands for a failed setup and cannot be mistaken for the saver's 1.
    const int result = testing_support::RunInChild([&] {
        if (!testing_support::DropRootRights())
            return 100;
        ProgramCollection collection;
        AddRecord(collection, {1, "", "/new", "/new", "New"});
        return SaveConfigFile(collection, inside.string());
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(ReadFile(inside), kExampleFile);
    EXPECT_EQ(Entries(folder), std::vector<std::string>{kConfigFileName});
}

// The new content is too big for the limit set in the child, so writing breaks off partway. The
// old file has to survive whole, which means that it must not be opened for writing before the new
// text is complete.
TEST_F(ConfigFile, FailedWriteLeavesTheOldFileAndNoTemporary) {
    WriteFile(file, kExampleFile);
    const int result = testing_support::RunInChild([&] {
        if (!testing_support::LimitWrittenFileSize(kExampleFile.size()))
            return 100;
        ProgramCollection collection;
        // Each record takes at least 117 bytes in the file, so a hundred need more than 11,000,
        // while the limit is the example's size of under 300.
        for (int i = 0; i < 100; ++i)
            AddRecord(collection, {0, "file.cfg", "/some/source", "/some/save", "Name " + std::to_string(i)});
        return SaveConfigFile(collection, path);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(ReadFile(file), kExampleFile);
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{kConfigFileName});
}

#endif // _WIN32

TEST_F(ConfigFile, DoubleSeparatorOfARootFolderStillNamesTheFile) {
    // A working directory at a root already ends in a separator, so the joined path holds two.
    const std::string doubled = dir.str() + "//" + kConfigFileName;
    ProgramCollection collection;
    AddRecord(collection, {1, "", "/r", "/s", "N"});
    SaveConfigFile(collection, doubled);
    // The doubled separator must not lead to a second file or folder. The load below then uses the
    // same path to show that reading accepts it as well.
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{kConfigFileName});
    ProgramCollection loaded;
    EXPECT_EQ(LoadConfigFile(loaded, doubled), 1);
    EXPECT_EQ(Records(loaded), (std::vector<Record>{{1, "", "/r", "/s", "N"}}));
}

// A bare name has no folder part, so loading and saving must both fall back on the current folder.
// The checks go through the fixture's full path, which proves that the file landed there and
// nowhere else.
TEST_F(ConfigFile, BareFileNameIsInTheWorkingDirectory) {
    testing_support::ScopedWorkingDirectory cwd(dir.path());
    ProgramCollection collection;
    EXPECT_EQ(LoadConfigFile(collection, kConfigFileName), 1);
    EXPECT_EQ(ReadFile(file), "[Main]\r\nNumberItems=0\r\n");
    AddRecord(collection, {0, "a", "b", "c", "d"});
    SaveConfigFile(collection, kConfigFileName);
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{kConfigFileName});
    EXPECT_NE(ReadFile(file).find("OptionName=d"), std::string::npos);
}

// The values are chosen to look like the file's own syntax: blanks at both ends, an = inside, a
// leading semicolon, a bracketed name, and the absence marker with one character more. The texts
// of 259 and 79 bytes fill their fields exactly and must come back uncut.
TEST_F(ConfigFile, SaveThenLoadGivesTheSameRecords) {
    const std::vector<Record> records = {
        {1, "", "  /lead", "trail/  ", " both "},
        {0, " x.cfg", "/a=b", "; not a comment", "[Not a section]"},
        {0, "", "", "", ""},
        {0, "f", std::string(259, 'p'), std::string(259, 's'), std::string(79, 'n')},
        {1, "", "C:\\Games\\\xC3\xA9t\xC3\xA9", "\xE2\x82\xAC", "Bogus Value: Get didn't work?"},
    };
    SaveRecords(records);
    ProgramCollection loaded;
    ASSERT_EQ(LoadConfigFile(loaded, path), 1);
    EXPECT_EQ(Records(loaded), records);
}

TEST_F(ConfigFile, HostileFilesNeverBreakTheLoader) {
    // A fixed seed, and a generator whose sequence the C++ standard lays down, so a failing file
    // can be produced again.
    std::mt19937 random(7);
    std::vector<std::pair<std::string, std::string>> files = {
        {"NUL bytes", Bytes("[Main]\r\nNumberItems=1\r\n[OPTION0]\r\nIsDirectory=0\r\nOptionName=a\0b\r\n"
                            "RestorePath=\0\r\n")},
        {"giant line", "[Main]\r\nNumberItems=1\r\n[OPTION0]\r\nIsDirectory=1\r\nOptionName=" +
                           std::string(2 * 1024 * 1024, 'n') + "\r\n"},
        {"garbage", std::string(10000, '\xFF')},
        {"only headers", std::string(20000, '[')},
    };
    // Thirty files, each beginning with a valid [Main] so that the loader goes on to the sections,
    // followed by 200 random pieces of syntax, line ends and broken characters.
    for (int i = 0; i < 30; ++i) {
        std::string bytes = "[Main]\r\nNumberItems=1\r\n";
        const char* pieces[] = {"[OPTION0]", "[OPTION1]", "IsDirectory=", "1", "0", "OptionName=", "=", "\r\n",
                                "\n", "\r", "\xC3", "\0", "SingleFileName=", "x"};
        for (int n = 0; n < 200; ++n) {
            const char* piece = pieces[random() % std::size(pieces)];
            // The piece "\0" has length 0 as a C string, so it is appended with a length of 1 to
            // get a real NUL byte into the file.
            bytes.append(piece, *piece ? std::char_traits<char>::length(piece) : 1);
        }
        files.emplace_back("random " + std::to_string(i), bytes);
    }
    for (const auto& [label, bytes] : files) {
        WriteFile(file, bytes);
        ProgramCollection collection;
        // Even a file of nothing but garbage has to give 1; what the loader could not use simply
        // does not become a record.
        EXPECT_EQ(LoadConfigFile(collection, path), 1) << label;
        for (const auto& r : Records(collection)) {
            EXPECT_LE(r.optionName.size(), 79u) << label;
            EXPECT_LE(r.restorePath.size(), 259u) << label;
        }
        // What was loaded saves and loads back the same.
        const auto loaded = Records(collection);
        // The first load may cut or drop things, so the records are not compared with the original
        // bytes. Once loaded, though, they have to pass through a save and another load unchanged.
        SaveConfigFile(collection, path);
        ProgramCollection again;
        EXPECT_EQ(LoadConfigFile(again, path), 1) << label;
        EXPECT_EQ(Records(again), loaded) << label;
    }
}

namespace {

// This way of reading reports its findings and leaves the file alone, where LoadConfigFile would
// add a missing NumberItems.
TEST(ConfigFileReadingTest, TellsWhyAFileGaveNoListAndWhichValuesWereCut) {
    TempDir dir;
    const fs::path path = dir / "Brindlecast.ini";
    struct Case {
        std::string what, content;
        std::optional<std::string> problem;
    };
    // An empty file or one with only blank lines is no problem, although it has no NumberItems
    // either; other text without it is. The binary case names its length because the two lines
    // take 8 and 15 bytes and the 24th is the NUL, which a plain literal would lose.
    const Case cases[] = {
        {"a list", "[Main]\r\nNumberItems=0\r\n", std::nullopt},
        {"empty", "", std::nullopt},
        {"blank lines", "\r\n  \r\n", std::nullopt},
        {"binary", std::string("[Main]\r\nNumberItems=0\r\n\0", 24),
         "it holds binary data, not the text of a configuration file"},
        {"no list", "[OPTION0]\r\nIsDirectory=1\r\n",
         "it is not a configuration file of Brindlecast (it has no NumberItems entry in [Main])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(path, c.content);
        ProgramCollection collection;
        EXPECT_EQ(ReadConfigFileReporting(collection, path.string()).problem, c.problem);
        EXPECT_EQ(ReadFile(path), c.content);   // never written
    }
    // The same path now becomes a folder, which gets a message of its own.
    fs::remove(path);
    fs::create_directories(path);
    ProgramCollection none;
    EXPECT_EQ(ReadConfigFileReporting(none, path.string()).problem, std::optional<std::string>("it is a folder, not a file"));
    fs::remove(path);

    // Places values on both sides of the limits: 259 bytes fit in RestorePath and 79 in
    // OptionName, while 260 in SavePath, 300 in SingleFileName and 80 in the second OptionName are
    // too long. That makes three cut values.
    WriteFile(path, "[OPTION0]\r\nIsDirectory=1\r\nRestorePath=" + std::string(259, 'r') + "\r\nSavePath=" +
                        std::string(260, 's') + "\r\nOptionName=" + std::string(79, 'n') + "\r\n[OPTION1]\r\n"
                        "IsDirectory=0\r\nSingleFileName=" + std::string(300, 'f') + "\r\nOptionName=" +
                        std::string(80, 'N') + "\r\n[Main]\r\nNumberItems=2\r\n");
    ProgramCollection collection;
    const ConfigFileReading reading = ReadConfigFileReporting(collection, path.string());
    // Cut values are not a problem in this sense: the list still loads, and they are reported
    // separately.
    EXPECT_FALSE(reading.problem);
    ASSERT_EQ(reading.cut.size(), 3u);
    // Entries come in the order of the records, with the index counted from 0 as in the section
    // names, so index 1 belongs to OPTION1.
    EXPECT_EQ(reading.cut[0].index, 0u);
    EXPECT_EQ(reading.cut[0].key, "SavePath");
    EXPECT_EQ(reading.cut[1].section, "OPTION1");
    EXPECT_EQ(reading.cut[1].key, "SingleFileName");
    EXPECT_EQ(reading.cut[2].key, "OptionName");
    EXPECT_EQ(ConfigSectionOf(1), "OPTION1");
}

} // namespace
