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
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    fs::create_directory_symlink(dir / "folder", dir / "folder-link");

    struct Case {
        std::string path;
        bool exists;
        bool directory;
    };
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
        EXPECT_EQ(PathExists(c.path), c.exists) << c.path;
        EXPECT_EQ(IsDirectory(c.path), c.directory) << c.path;
    }
}

TEST(FileSystem, CurrentDirectoryFollowsTheWorkingDirectory) {
    TempDir dir;
    ScopedWorkingDirectory cwd(dir.path());
    EXPECT_EQ(CurrentDirectory(), dir.str());
}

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
        ScopedEnv home("HOME", "");
        EXPECT_FALSE(HomeDirectory().empty());
    }
}

TEST(FileSystem, CreatesOneLevelOnly) {
    TempDir dir;
    EXPECT_TRUE(CreateOneDirectory((dir / "one").string()));
    EXPECT_TRUE(fs::is_directory(dir / "one"));
    EXPECT_FALSE(CreateOneDirectory((dir / "one").string()));            // exists already
    EXPECT_FALSE(CreateOneDirectory((dir / "two/three").string()));      // parent missing
    EXPECT_FALSE(fs::exists(dir / "two"));
    EXPECT_FALSE(CreateOneDirectory(""));
}
