/*
 * Checks how new files and folders get a name nobody else uses: a name is proposed, creation is
 * tried, and a taken name leads to the next proposal. The tests feed in their own name makers, so
 * collisions happen on demand and not by chance. The last test uses the real temporary names and
 * ties their creation to the cleanup that later has to recognise them.
 */
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/TemporaryFiles.h"
#include "platform/posix/FreshName.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Names handed out in turn, the last one over and over.
struct Names {
    std::vector<std::string> list;
    std::size_t next = 0;
    // With {"taken", "link", "free"} the calls give taken, link, free, free and so on, as next
    // stops at 3. The list must hold at least one name, or size() - 1 would wrap around.
    std::string operator()() { return list[next < list.size() ? next++ : list.size() - 1]; }
};

TEST(FreshName, TakenNamesAreSkippedAndWhatStandsThereStaysAsItIs) {
    TempDir dir;
    WriteFile(dir / "taken", "someone's");
    // A link whose target does not exist yet: the new file is never made through it.
    fs::create_symlink(dir / "target", dir / "link");
    // The new file is created relative to this open folder, so the names passed below are bare
    // names without a path.
    const platform::UniqueFd folder(::open(dir.str().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder.valid());

    std::string name;
    platform::UniqueFd file = platform::CreateNewFile(folder.get(), Names{{"taken", "link", "free"}}, 0600, name);
    ASSERT_TRUE(file.valid()) << std::strerror(errno);
    EXPECT_EQ(name, "free");
    ASSERT_TRUE(platform::WriteAll(file.get(), "ours"));
    EXPECT_EQ(ReadFile(dir / "free"), "ours");
    EXPECT_EQ(ReadFile(dir / "taken"), "someone's");
    EXPECT_FALSE(fs::exists(dir / "target"));
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "free").c_str(), &st), 0);
    // 0077 masks the rights of group and others; the requested 0600 leaves none of them set.
    EXPECT_EQ(st.st_mode & 0077, 0u) << "made readable by others";
}

TEST(FreshName, GivesUpWhenEveryNameIsTakenAndSaysWhy) {
    TempDir dir;
    WriteFile(dir / "taken", "x");
    int tries = 0;
    std::string name;
    // The first callable proposes a name, the second tries it and returns 0 or an errno value.
    // mkdir reports EEXIST for a plain file of that name as well, so each try here meets a taken
    // name.
    const int error = platform::CreateUnderFreshName(
        [&] {
            ++tries;
            return (dir / "taken").string();
        },
        [](const std::string& candidate) {
            return ::mkdir(candidate.c_str(), 0700) == 0 ? 0 : errno;
        },
        name);
    EXPECT_EQ(error, EEXIST);
    // Pins the limit on tries, without which a name maker that repeats itself would loop forever.
    EXPECT_EQ(tries, 100);

    // Any other failure ends the tries at once.
    tries = 0;
    // The parent folder is missing, so another name could not help: ENOENT comes back after one
    // try.
    EXPECT_EQ(platform::CreateUnderFreshName(
                  [&] {
                      ++tries;
                      return (dir / "missing" / "x").string();
                  },
                  [](const std::string& candidate) { return ::mkdir(candidate.c_str(), 0700) == 0 ? 0 : errno; },
                  name),
              ENOENT);
    EXPECT_EQ(tries, 1);
}

TEST(FreshName, TemporaryFilesHaveTheNameCopiesCleanAway) {
    TempDir dir;
    const platform::UniqueFd folder(::open(dir.str().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::string first, second;
    const platform::UniqueFd a = platform::CreateTemporaryFile(folder.get(), 0600, first);
    const platform::UniqueFd b = platform::CreateTemporaryFile(folder.get(), 0600, second);
    ASSERT_TRUE(a.valid() && b.valid());
    EXPECT_NE(first, second);
    // Names that are created but not recognised here would never be cleaned away.
    EXPECT_TRUE(platform::IsTemporaryFileName(first)) << first;
    EXPECT_TRUE(platform::IsTemporaryFileName(second)) << second;
    // Both descriptors are still open; POSIX lets an open file be unlinked, so the folder is empty
    // all the same.
    EXPECT_TRUE(platform::RemoveLeftoverTemporaryFiles(dir.str()));
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

} // namespace
#endif // _WIN32
