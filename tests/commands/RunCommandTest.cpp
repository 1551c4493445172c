#include "commands/RunCommand.h"

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace {

using testing_support::TempDir;

TEST(CommandFailureMessage, PutsTheStatusBetweenTheFixedTexts) {
    EXPECT_EQ(CommandFailureMessage(1, "IMPORT"), "Error #1 occured. Operation not successful. IMPORT");
    EXPECT_EQ(CommandFailureMessage(-1, "Protect help file"),
              "Error #-1 occured. Operation not successful. Protect help file");
    EXPECT_EQ(CommandFailureMessage(267, ""), "Error #267 occured. Operation not successful. ");
}

TEST(RunCommand, ReportsAFailedCommandOnceWithItsStatus) {
    TempDir dir;
    std::vector<std::string> messages;
    // xcopy of a folder that is not there: error level 4 on every host.
    const int status = RunCommand(BackupDirectoryCommand((dir / "missing").string(), (dir / "save").string()),
                                  "Copy source to destination", [&](const std::string& m) { messages.push_back(m); });
    EXPECT_EQ(status, 4);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Error #4 occured. Operation not successful. Copy source to destination");
}

TEST(RunCommand, SaysNothingWhenTheCommandSucceeds) {
    TempDir dir;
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
    EXPECT_EQ(RunCommand(BackupDirectoryCommand((dir / "missing").string(), (dir / "save").string()),
                         "Copy source to destination", {}),
              4);
}

} // namespace
