/*
 * Checks the platform's file system queries and its one-level folder creation against real files
 * in a temporary folder. The expected answers come from what each test has just set up, or from
 * std::filesystem. HOME and the working directory belong to the whole process, so they are
 * replaced only within a scope by guard objects. The home folder has one test for Windows and
 * another for POSIX.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/FileSystem.h"
#include "tests/support/TempDir.h"

using namespace platform;
using testing_support::ScopedEnv;
using testing_support::ScopedWorkingDirectory;
using testing_support::TempDir;
using testing_support::WriteFile;
namespace fs = std::filesystem;

TEST(FileSystem, ExistenceAndFolders) {
    TempDir dir;
    WriteFile(dir / "file.txt", "x");
    fs::create_directory(dir / "folder");
    // Where links cannot be made (Windows without the right to), their cases are left out.
    const bool links = testing_support::TryCreateSymlink(dir / "nowhere", dir / "dangling") &&
                       testing_support::TryCreateSymlink(dir / "folder", dir / "folder-link", true);

    struct Case {
        std::string path;
        bool exists;
        bool directory;
    };
    // Existence counts the link itself, so the dangling one exists although its target does not.
    // The folder question follows links, so folder-link is a directory. A path below a plain file
    // is simply missing, not an error.
    const Case cases[] = {
        {(dir / "file.txt").string(), true, false},
        {(dir / "folder").string(), true, true},
        {(dir / "folder/").string(), true, true},
        {(dir / "dangling").string(), true, false},
        {(dir / "folder-link").string(), true, true},
        {(dir / "missing").string(), false, false},
        {(dir / "file.txt/below").string(), false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        if (!links && (c.path.ends_with("dangling") || c.path.ends_with("folder-link")))
            continue;
        EXPECT_EQ(PathExists(c.path), c.exists) << c.path;
        EXPECT_EQ(IsDirectory(c.path), c.directory) << c.path;
    }
}

TEST(FileSystem, CurrentDirectoryFollowsTheWorkingDirectory) {
    TempDir dir;
    ScopedWorkingDirectory cwd(dir.path());
    // Compared as text, so the spelling must match too, not just the folder.
    EXPECT_EQ(CurrentDirectory(), dir.str());
}

#ifdef _WIN32
TEST(FileSystem, HomeIsTheProfileFolder) {
    // The shell's profile folder: a drive path without a trailing backslash.
    const std::string home = HomeDirectory();
    // Four characters are the least for a drive, a colon, a backslash and a name. The assertion
    // also keeps the index and back() below within the string.
    ASSERT_GE(home.size(), 4u) << home;
    EXPECT_EQ(home[1], ':');
    EXPECT_NE(home.back(), '\\');
    EXPECT_TRUE(IsDirectory(home)) << home;
}
#else
TEST(FileSystem, HomeComesFromTheEnvironmentFirst) {
    TempDir dir;
    {
        ScopedEnv home("HOME", dir.str().c_str());
        EXPECT_EQ(HomeDirectory(), dir.str());
    }
    {
        // Without HOME the account database still names a home folder.
        ScopedEnv home("HOME", nullptr);
        EXPECT_FALSE(HomeDirectory().empty());
    }
    {
        // An empty HOME counts like a missing one; taken literally it would give an empty path.
        ScopedEnv home("HOME", "");
        EXPECT_FALSE(HomeDirectory().empty());
    }
}
#endif

TEST(FileSystem, CreatesOneLevelOnly) {
    TempDir dir;
    EXPECT_TRUE(CreateOneDirectory((dir / "one").string()));
    EXPECT_TRUE(fs::is_directory(dir / "one"));
    EXPECT_FALSE(CreateOneDirectory((dir / "one").string()));            // exists already
    EXPECT_FALSE(CreateOneDirectory((dir / "two/three").string()));      // parent missing
    // The failed call must not leave the missing parent behind as a side effect.
    EXPECT_FALSE(fs::exists(dir / "two"));
    EXPECT_FALSE(CreateOneDirectory(""));
}
