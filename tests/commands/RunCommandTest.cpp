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
    const int status = RunCommand(DeleteCommand((dir / "missing").string()), "Delete Current Item",
                                  [&](const std::string& m) { messages.push_back(m); });
    EXPECT_EQ(status, 2);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Error #2 occured. Operation not successful. Delete Current Item");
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
    EXPECT_EQ(RunCommand(DeleteCommand((dir / "missing").string()), "Delete Current Item", {}), 2);
}

} // namespace
