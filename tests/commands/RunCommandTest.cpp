/*
 * Pins down the texts a user sees when a backup, copy or delete goes wrong, and how RunCommand
 * delivers them. The text builders are compared with complete strings, so a change of a single
 * character fails a test. RunCommand works on real folders below a TempDir, while a lambda
 * collects what it reports in a vector. That way a test can check both the returned status and how
 * many messages came with it.
 */
#include "commands/RunCommand.h"

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace {

using testing_support::TempDir;

TEST(CommandFailureMessage, PutsTheStatusBetweenTheFixedTexts) {
    EXPECT_EQ(CommandFailureMessage(1, "IMPORT"), "Error #1 occured. Operation not successful. IMPORT");
    EXPECT_EQ(CommandFailureMessage(-1, "Protect help file"),
              "Error #-1 occured. Operation not successful. Protect help file");
    // An empty name still leaves the blank after the last full stop, as the text is not trimmed.
    EXPECT_EQ(CommandFailureMessage(267, ""), "Error #267 occured. Operation not successful. ");
}

TEST(RunCommand, ReportsAFailedCommandOnceWithItsStatus) {
    TempDir dir;
    std::vector<std::string> messages;
    // xcopy of a folder that is not there: error level 4 on every host.
    const int status = RunCommand(BackupDirectoryCommand((dir / "missing").string(), (dir / "save").string()),
                                  "Copy source to destination", [&](const std::string& m) { messages.push_back(m); });
    EXPECT_EQ(status, 4);
    // ASSERT and not EXPECT, because the lines below read messages[0], which does not exist if
    // nothing was reported.
    ASSERT_EQ(messages.size(), 1u);
    // The first line as it always was; where the interpreter knows them, the entry and the cause
    // follow on the next line.
    const std::string first = "Error #4 occured. Operation not successful. Copy source to destination";
    // Without a line break find gives npos and substr keeps the whole message, so this check holds
    // for messages of one line and of two.
    EXPECT_EQ(messages[0].substr(0, messages[0].find('\n')), first);
#ifndef _WIN32
    EXPECT_EQ(messages[0], first + "\n\"" + (dir / "missing").string() + "\": No such file or directory");
#endif
}

TEST(CommandFailureMessage, AddsTheEntryAndTheCauseOnTheNextLineWhenKnown) {
    const struct {
        const char* failedPath;
        const char* cause;
        const char* second;   // the line after the first, or nullptr for none
    } cases[] = {
        {"", "", nullptr},
        {"/home/u/live/settings.ini", "Permission denied", "\"/home/u/live/settings.ini\": Permission denied"},
        {"/home/u/live/a.cfg", "", "\"/home/u/live/a.cfg\""},
        {"", "the command line is incomplete", "the command line is incomplete"},
        {"/tmp/odd\nname\"x", "No space left on device", "\"/tmp/odd\\x0aname\\\"x\": No space left on device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failedPath);
        CommandReport report;
        report.status = 5;
        report.failedPath = c.failedPath;
        report.cause = c.cause;
        // The overload that takes a bare status supplies the expected first line, so these cases
        // test only what the report adds to it. With path and cause both empty, not even a line
        // break may follow.
        const std::string first = CommandFailureMessage(5, "BACKUP");
        EXPECT_EQ(CommandFailureMessage(report, "BACKUP"), c.second ? first + "\n" + c.second : first);
    }
}

// A path inside a message: always quoted, nothing that could end the quotes or the line gets
// through, and a Windows path keeps its backslashes as the user typed them.
TEST(QuotedPath, QuotesEveryPathAndEscapesOnlyWhatCouldBreakTheLine) {
    // Control characters turn into \x and two lower-case hex digits: a line feed shows as \x0a,
    // DEL as \x7f. Bytes from 0x80 up, such as the two of a UTF-8 é, pass through unchanged.
    const struct {
        const char* path;
        const char* shown;
    } cases[] = {
        {"", "\"\""},
        {"/home/u/a b.cfg", "\"/home/u/a b.cfg\""},
        {"C:\\Users\\u\\a.cfg", "\"C:\\Users\\u\\a.cfg\""},
        {"odd\"name", "\"odd\\\"name\""},
        {"line\nbreak\ttab\x7f\x01", "\"line\\x0abreak\\x09tab\\x7f\\x01\""},
        {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(QuotedPath(c.path), c.shown);
    }
}

TEST(SkippedEntriesMessage, NamesUpToSixAndCountsTheRest) {
    EXPECT_EQ(SkippedEntriesMessage({}), "");
    EXPECT_EQ(SkippedEntriesMessage({"/l/pipe"}),
              "This was left out because it is not an ordinary file (a pipe, socket or device):\n\"/l/pipe\"");
    const std::string many = "These were left out because they are not ordinary files (pipes, sockets or devices):";
    EXPECT_EQ(SkippedEntriesMessage({"a", "b", "c", "d", "e", "f"}),
              many + "\n\"a\"\n\"b\"\n\"c\"\n\"d\"\n\"e\"\n\"f\"");
    // Six lines are the limit, and the count takes one of them: with seven entries a to e are
    // named and "and 2 more" stands for f and g.
    EXPECT_EQ(SkippedEntriesMessage({"a", "b", "c", "d", "e", "f", "g"}),
              many + "\n\"a\"\n\"b\"\n\"c\"\n\"d\"\n\"e\"\nand 2 more");
}

TEST(RunCommand, SaysNothingWhenTheCommandSucceeds) {
    TempDir dir;
    // The folder holds a file, so the delete has to clear out contents and not just remove an
    // empty folder.
    testing_support::WriteFile(dir / "save" / "a.txt", "a");
    std::vector<std::string> messages;
    const int status = RunCommand(DeleteCommand((dir / "save").string()), "Delete Current Item",
                                  [&](const std::string& m) { messages.push_back(m); });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "save"));
}

TEST(RunCommand, AFailureWithoutSinkIsStillReturned) {
    TempDir dir;
    // With an empty sink there is nobody to tell, but the status must come back as it does with
    // one.
    EXPECT_EQ(RunCommand(BackupDirectoryCommand((dir / "missing").string(), (dir / "save").string()),
                         "Copy source to destination", {}),
              4);
}

} // namespace
