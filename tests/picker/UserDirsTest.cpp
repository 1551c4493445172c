/*
 * Checks where the program finds the user's Desktop and Documents folders. Outside Windows a test
 * points HOME and XDG_CONFIG_HOME at temporary folders, may write a user-dirs.dirs file there, and
 * compares what the platform functions return. The environment belongs to the whole process, so
 * the ScopedEnv objects must stay alive until the calls that depend on them are done. On Windows
 * the answer depends on the machine, so just its shape is checked.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/UserDirs.h"
#include "tests/support/TempDir.h"

#ifndef _WIN32
// The freedesktop user-dirs settings; Windows asks the shell (below).

using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// One settings file and the folders it must lead to. The home folder is created at run time, so
// the table writes it as "~" and Expand fills it in.
struct Case {
    const char* name;
    const char* file;  // user-dirs.dirs, or nullptr for none
    std::string desktop;   // "~" stands for the home folder
    std::string documents;
};

// "~" alone becomes the home folder itself, since substr(1) is then empty; an absolute value such
// as "/srv/desk" passes unchanged.
std::string Expand(const std::string& value, const std::string& home) {
    return value.starts_with("~") ? home + value.substr(1) : value;
}

} // namespace

TEST(UserDirs, DesktopAndDocumentsFromTheUserDirsSettings) {
    // The fallbacks differ: without a usable entry Desktop is "~/Desktop", but Documents is the
    // home folder itself. Malformed and relative values count as no entry, whereas an entry naming
    // the home folder is honoured, so Desktop is then "~" and not "~/Desktop".
    const Case cases[] = {
        {"no settings", nullptr, "~/Desktop", "~"},
        {"standard", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n",
         "~/Desktop", "~/Documents"},
        {"translated, with comments",
         "# written by xdg-user-dirs-update\n  XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
         "#XDG_DOCUMENTS_DIR=\"$HOME/Old\"\nXDG_DOCUMENTS_DIR = \"$HOME/Dokumente\"\n",
         "~/Schreibtisch", "~/Dokumente"},
        {"absolute", "XDG_DESKTOP_DIR=\"/srv/desk\"\n", "/srv/desk", "~"},
        {"home itself means none", "XDG_DESKTOP_DIR=\"$HOME/\"\nXDG_DOCUMENTS_DIR=\"$HOME\"\n", "~",
         "~"},
        {"relative values are ignored", "XDG_DESKTOP_DIR=\"Desktop\"\n", "~/Desktop", "~"},
        {"escapes", "XDG_DESKTOP_DIR=\"$HOME/My \\\"Desk\\\"\"\n", "~/My \"Desk\"", "~"},
        {"unquoted is malformed", "XDG_DESKTOP_DIR=$HOME/Desk\n", "~/Desktop", "~"},
        {"unterminated is malformed", "XDG_DESKTOP_DIR=\"$HOME/Desk\n", "~/Desktop", "~"},
        {"a longer key is another key", "XDG_DESKTOP_DIR_OLD=\"$HOME/Old\"\n", "~/Desktop", "~"},
        {"the last one wins", "XDG_DESKTOP_DIR=\"$HOME/A\"\nXDG_DESKTOP_DIR=\"$HOME/B\"\n", "~/B", "~"},
        {"CRLF and trailing separator", "XDG_DOCUMENTS_DIR=\"$HOME/Docs/\"\r\n", "~/Desktop", "~/Docs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh folders for each case keep one case's settings from reaching the next. The config
        // folder lies apart from home, so the file can be found just through XDG_CONFIG_HOME.
        TempDir home, config;
        ScopedEnv homeEnv("HOME", home.str().c_str());
        ScopedEnv configEnv("XDG_CONFIG_HOME", config.str().c_str());
        if (c.file)
            WriteFile(config / "user-dirs.dirs", c.file);
        EXPECT_EQ(platform::DesktopDirectory(), Expand(c.desktop, home.str()));
        EXPECT_EQ(platform::DocumentsDirectory(), Expand(c.documents, home.str()));
    }
}

TEST(UserDirs, ConfigFolderDefaultsToDotConfigInHome) {
    TempDir home;
    WriteFile(home / ".config" / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
    ScopedEnv homeEnv("HOME", home.str().c_str());
    {
        ScopedEnv configEnv("XDG_CONFIG_HOME", nullptr);
        EXPECT_EQ(platform::DesktopDirectory(), home.str() + "/Bureau");
    }
    {
        // A relative XDG_CONFIG_HOME is passed over like a missing one, so the settings are again
        // read from ".config" in the home folder.
        ScopedEnv configEnv("XDG_CONFIG_HOME", "relative/config");
        EXPECT_EQ(platform::DesktopDirectory(), home.str() + "/Bureau");
    }
    {
        // The home folder's trailing separator must neither be doubled before "Bureau" nor show up
        // in the Documents fallback, which is the home folder itself.
        const std::string withSeparator = home.str() + "/";
        ScopedEnv slashHome("HOME", withSeparator.c_str());
        ScopedEnv configEnv("XDG_CONFIG_HOME", nullptr);
        EXPECT_EQ(platform::DesktopDirectory(), home.str() + "/Bureau");
        EXPECT_EQ(platform::DocumentsDirectory(), home.str());
    }
    {
        // Read afresh each time: a changed home is seen at once.
        TempDir other;
        ScopedEnv otherHome("HOME", other.str().c_str());
        ScopedEnv configEnv("XDG_CONFIG_HOME", nullptr);
        // The other home has no settings file, so the default name appears; a remembered answer
        // would still end in "Bureau".
        EXPECT_EQ(platform::DesktopDirectory(), other.str() + "/Desktop");
    }
}
#else
TEST(UserDirs, DesktopAndDocumentsComeFromTheShell) {
    for (const std::string& folder : {platform::DesktopDirectory(), platform::DocumentsDirectory()}) {
        // Stops the test before the indexing below, as back() on an empty string is undefined.
        // Four characters is the shortest drive path with a name, like "C:\X".
        ASSERT_GE(folder.size(), 4u) << folder;
        EXPECT_EQ(folder[1], ':') << folder;
        EXPECT_NE(folder.back(), '\\') << folder;
    }
    EXPECT_NE(platform::DesktopDirectory(), platform::DocumentsDirectory());
}
#endif
