/*
 * Checks the text, operation and operands that the command builders produce, and the length at
 * which a line stops fitting its buffer. One table holds finished CommandLine objects next to
 * literal expectations; the other holds builder lambdas that a test calls with paths of computed
 * length before asking FitsLineBuffer. Nothing here runs a command, so the paths need not exist,
 * and Windows and POSIX separators are both checked on one machine.
 */
#include "commands/CommandLine.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

struct LineCase {
    const char* name;
    // Built while kLines is initialised, before a test body runs, so a builder that throws would
    // end the program at start-up instead of failing one test.
    CommandLine command;
    CommandOp op;
    // Raw values without quotes. For the launcher line the second operand is the file's contents,
    // not a path.
    std::vector<std::string> operands;
    std::string text;
};

// GoogleTest finds this overload by argument-dependent lookup; without it a failing parameter is
// printed as raw bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class CommandLineText : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLineText, IsBuiltByteForByte) {
    const LineCase& c = GetParam();
    // Text and operands are checked apart because one does not follow from the other: the
    // launcher's operands do not appear in its text at all.
    EXPECT_EQ(c.command.text, c.text);
    EXPECT_EQ(c.command.op, c.op);
    EXPECT_EQ(c.command.operands, c.operands);
}

// Spacing is part of the expectation: two blanks after "copy /Y" for backup and import, one for
// restore. The backup of a file joins folder and name with the separator it is given, while the
// target stays a bare folder.
const LineCase kLines[] = {
    {"BackupDirectory", BackupDirectoryCommand(R"(C:\Games\Cfg)", R"(C:\Save\Alpha)"), CommandOp::XCopy,
     {R"(C:\Games\Cfg)", R"(C:\Save\Alpha)"}, R"(xcopy  "C:\Games\Cfg" "C:\Save\Alpha" /E /I /H /R /Y)"},
    {"BackupFile", BackupFileCommand(R"(C:\Games)", "cfg.ini", R"(C:\Save\Alpha)", '\\'), CommandOp::CopyFile,
     {R"(C:\Games\cfg.ini)", R"(C:\Save\Alpha)"}, R"(copy /Y  "C:\Games\cfg.ini" "C:\Save\Alpha")"},
    {"BackupFilePosix", BackupFileCommand("/home/u/game", "cfg.ini", "/home/u/save/Alpha", '/'),
     CommandOp::CopyFile, {"/home/u/game/cfg.ini", "/home/u/save/Alpha"},
     R"(copy /Y  "/home/u/game/cfg.ini" "/home/u/save/Alpha")"},
    {"RestoreDirectory", RestoreDirectoryCommand(R"(C:\Save\Alpha)", R"(C:\Games\Cfg)"), CommandOp::XCopy,
     {R"(C:\Save\Alpha)", R"(C:\Games\Cfg)"}, R"(xcopy  "C:\Save\Alpha" "C:\Games\Cfg" /E /I /H /R /Y)"},
    {"RestoreFile", RestoreFileCommand(R"(C:\Save\Alpha)", "cfg.ini", R"(C:\Games)", '\\'), CommandOp::CopyFile,
     {R"(C:\Save\Alpha\cfg.ini)", R"(C:\Games)"}, R"(copy /Y "C:\Save\Alpha\cfg.ini" "C:\Games")"},
    {"RestoreFilePosix", RestoreFileCommand("/s/Alpha", "cfg.ini", "/g", '/'), CommandOp::CopyFile,
     {"/s/Alpha/cfg.ini", "/g"}, R"(copy /Y "/s/Alpha/cfg.ini" "/g")"},
    {"ImportDirectory", ImportDirectoryCommand(R"(D:\Old\Cfg)", R"(C:\Games\Cfg)"), CommandOp::XCopy,
     {R"(D:\Old\Cfg)", R"(C:\Games\Cfg)"}, R"(xcopy  "D:\Old\Cfg" "C:\Games\Cfg" /E /I /H /R /Y)"},
    {"ImportFile", ImportFileCommand(R"(D:\Old\x.ini)", R"(C:\Games\cfg.ini)"), CommandOp::CopyFile,
     {R"(D:\Old\x.ini)", R"(C:\Games\cfg.ini)"}, R"(copy /Y  "D:\Old\x.ini" "C:\Games\cfg.ini")"},
    {"ImportFileIntoFolder", ImportFileCommand("/d/x.ini", "/g/"), CommandOp::CopyFile, {"/d/x.ini", "/g/"},
     R"(copy /Y  "/d/x.ini" "/g/")"},
    {"Delete", DeleteCommand(R"(C:\Save\Alpha)"), CommandOp::RemoveTree, {R"(C:\Save\Alpha)"},
     R"(rmdir /s /q  "C:\Save\Alpha")"},
    {"Rename", RenameCommand(R"(C:\Save\Old)", R"(C:\Prog)", "New", '\\'), CommandOp::Move,
     {R"(C:\Save\Old)", R"(C:\Prog\New)"}, R"(move "C:\Save\Old"  "C:\Prog\New")"},
    {"RenamePosix", RenameCommand("/s/Old", "/p", "New", '/'), CommandOp::Move, {"/s/Old", "/p/New"},
     R"(move "/s/Old"  "/p/New")"},
    {"ProtectHelpFile", ProtectHelpFileCommand(), CommandOp::SetReadOnly, {"Brindlecast_HELP.txt"},
     "attrib Brindlecast_Help.txt +r"},
    {"FirstStartMarker", FirstStartMarkerCommand(), CommandOp::CopyNoReplace,
     {"Brindlecast.ico", "Brindlecast.Read"}, "copy Brindlecast.ico Brindlecast.Read"},
    {"InstallShortcut", InstallShortcutCommand("/h/Desktop/Brindlecast.desktop", "[Desktop Entry]\n"),
     CommandOp::InstallLauncher, {"/h/Desktop/Brindlecast.desktop", "[Desktop Entry]\n"}, "cscript //nologo //B Brindlecast.vbs"},
    // Paths are placed literally, whatever they hold.
    {"OddCharacters", BackupDirectoryCommand("/g/a b&c%PATH%", "/s/it's"), CommandOp::XCopy,
     {"/g/a b&c%PATH%", "/s/it's"}, R"(xcopy  "/g/a b&c%PATH%" "/s/it's" /E /I /H /R /Y)"},
};

// Row names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(EveryLine, CommandLineText, ::testing::ValuesIn(kLines),
                         [](const auto& info) { return std::string(info.param.name); });

// Each kind of line against its buffer: a line of capacity - 1 bytes fits (the terminator takes
// the last byte), one byte more does not.
struct BufferCase {
    const char* name;
    std::function<CommandLine(const std::string& path)> build;
    std::size_t capacity;
};

void PrintTo(const BufferCase& c, std::ostream* os) { *os << c.name; }

class LineBuffer : public ::testing::TestWithParam<BufferCase> {};

TEST_P(LineBuffer, HoldsLinesUpToCapacityLessTheTerminator) {
    const BufferCase& c = GetParam();
    // Everything except the varied path. For Delete the line with an empty path is 15 bytes long.
    const std::size_t overhead = c.build("").text.size();
    // The subtractions below are unsigned and would wrap to a huge length if the fixed part
    // already filled the buffer.
    ASSERT_LT(overhead, c.capacity);
    // For Delete: 260 - 1 - 15 = 244 bytes of path, a line of 259. The next line built has 245 and
    // reaches 260.
    const CommandLine atLimit = c.build(std::string(c.capacity - 1 - overhead, 'p'));
    ASSERT_EQ(atLimit.text.size(), c.capacity - 1);
    EXPECT_TRUE(FitsLineBuffer(atLimit));
    const CommandLine over = c.build(std::string(c.capacity - overhead, 'p'));
    ASSERT_EQ(over.text.size(), c.capacity);
    EXPECT_FALSE(FitsLineBuffer(over));
}

// Capacities are literal numbers, so a changed constant makes rows fail instead of moving along
// with it.
const BufferCase kBuffers[] = {
    {"BackupDirectory", [](const std::string& p) { return BackupDirectoryCommand(p, "C:\\S"); }, 780},
    {"BackupFile", [](const std::string& p) { return BackupFileCommand(p, "f", "C:\\S", '\\'); }, 780},
    {"RestoreDirectory", [](const std::string& p) { return RestoreDirectoryCommand("C:\\S", p); }, 780},
    {"RestoreFile", [](const std::string& p) { return RestoreFileCommand("C:\\S", "f", p, '\\'); }, 780},
    {"ImportDirectory", [](const std::string& p) { return ImportDirectoryCommand(p, "C:\\G"); }, 780},
    {"ImportFile", [](const std::string& p) { return ImportFileCommand("C:\\x", p); }, 780},
    {"Delete", [](const std::string& p) { return DeleteCommand(p); }, 260},
    {"Rename", [](const std::string& p) { return RenameCommand(p, "C:\\W", "N", '\\'); }, 520},
};

INSTANTIATE_TEST_SUITE_P(EveryKind, LineBuffer, ::testing::ValuesIn(kBuffers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LineBuffer, CapacitiesAreThoseOfTheWindowsLines) {
    EXPECT_EQ(kCopyLineCapacity, 780u);
    EXPECT_EQ(kDeleteLineCapacity, 260u);
    EXPECT_EQ(kRenameLineCapacity, 520u);
}

TEST(LineBuffer, FixedLinesAlwaysFit) {
    EXPECT_TRUE(FitsLineBuffer(ProtectHelpFileCommand()));
    EXPECT_TRUE(FitsLineBuffer(FirstStartMarkerCommand()));
    // 2000 bytes of path and 5000 of contents exceed the capacities above, yet the line fits,
    // because neither operand enters its text.
    EXPECT_TRUE(FitsLineBuffer(InstallShortcutCommand(std::string(2000, 'p'), std::string(5000, 'c'))));
}

} // namespace
