/*
 * Checks the list of folders that belong to the operating system, and the lookup that names the
 * one a path is or lies in, on systems without drive letters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/PathRules.h"
#include "platform/SystemFolders.h"

using namespace platform;

TEST(SystemFolders, ListsTheOperatingSystemsFolders) {
    if (HostPathStyle().driveLetters)
        GTEST_SKIP() << "the Windows folder is asked of the system";
    // Compared as a vector, so the order counts as well as the names.
    const std::vector<std::string> expected = {"/bin", "/boot", "/dev", "/etc",  "/lib", "/lib32", "/lib64",
                                               "/proc", "/run", "/sbin", "/sys", "/usr", "/var"};
    EXPECT_EQ(SystemFolders(), expected);
}

TEST(SystemFolderHolding, NamesTheFolderAPathIsOrLiesIn) {
    if (HostPathStyle().driveLetters)
        GTEST_SKIP() << "the Windows folder is asked of the system";
    struct Case {
        const char* path;
        const char* holder;   // empty: none
    };
    // Whole components decide, so /usrlocal is not in /usr. Dots are resolved first:
    // /home/player/../../etc/passwd is /etc/passwd and belongs to /etc. The root and relative
    // paths have no holder.
    const std::vector<Case> cases = {
        {"/usr", "/usr"},
        {"/usr/share/doc", "/usr"},
        {"/etc/", "/etc"},
        {"//var//lib", "/var"},
        {"/lib64/ld.so", "/lib64"},
        {"/home/player/../../etc/passwd", "/etc"},
        {"/usrlocal", ""},
        {"/variety/x", ""},
        {"/home/player", ""},
        {"/tmp/x", ""},
        {"/", ""},
        {"", ""},
        {"usr/lib", ""},
        {"/usr/../home/player", ""},
        {"/Usr/lib", ""},
    };
    for (const auto& c : cases) {
        auto holder = SystemFolderHolding(c.path);
        EXPECT_EQ(holder.value_or(""), c.holder) << c.path;
    }
}
