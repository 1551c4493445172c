// Checked against what stat() says of the same folders: a POSIX system's device and inode.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/FileIdentity.h"
#include "tests/support/TempDir.h"

using namespace platform;
using testing_support::ScopedWorkingDirectory;
using testing_support::TempDir;
using testing_support::WriteFile;
namespace fs = std::filesystem;

namespace {

FileIdentity Real(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// The real folders from `inner` up to the root, as the system names them.
std::vector<FileIdentity> RealChain(fs::path inner) {
    std::vector<FileIdentity> chain;
    for (;;) {
        chain.push_back(Real(inner));
        if (inner == inner.root_path())
            return chain;
        inner = inner.parent_path();
    }
}

} // namespace

TEST(FileIdentity, WalksUpTheRealFoldersWhateverThePathSays) {
    TempDir dir;
    WriteFile(dir / "a" / "b" / "c" / "file.txt", "x");
    fs::create_directory_symlink(dir / "a" / "b" / "c", dir / "to-c");
    const auto expected = RealChain(dir / "a" / "b" / "c");
    ScopedWorkingDirectory inside(dir / "a" / "b");

    for (const std::string& path : {(dir / "a/b/c").string(), (dir / "to-c").string(), (dir / "to-c/").string(),
                                   (dir / "to-c/.").string(), (dir / "to-c/../c").string(), std::string("c"),
                                   std::string("./c/"), std::string("/proc/self/cwd/c")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(IdentityOf(path), expected.front());
        EXPECT_EQ(IdentityAndParents(path), expected);
    }
    // "to-c/.." is the real parent of c, not the folder the link stands in.
    EXPECT_EQ(IdentityAndParents((dir / "to-c/..").string()), RealChain(dir / "a" / "b"));
    // A file starts the chain, followed by the folder that really holds it.
    auto fileChain = expected;
    fileChain.insert(fileChain.begin(), Real(dir / "a/b/c/file.txt"));
    EXPECT_EQ(IdentityAndParents((dir / "to-c/file.txt").string()), fileChain);
    EXPECT_EQ(IdentityAndParents("/"), std::vector<FileIdentity>{Real("/")});
}

TEST(FileIdentity, NothingForWhatCannotBeReached) {
    TempDir dir;
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    for (const std::string& path : {(dir / "missing").string(), (dir / "dangling").string(), std::string()}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(IdentityOf(path));
        EXPECT_TRUE(IdentityAndParents(path).empty());
    }
}

#endif // _WIN32
