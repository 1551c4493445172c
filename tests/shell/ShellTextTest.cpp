// The texts the shell conveniences write: the Windows shortcut script, the donation page and the
// freedesktop launcher, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/PathRules.h"
#include "shell/DesktopLauncher.h"
#include "shell/DonationPage.h"
#include "shell/HelpFile.h"
#include "shell/ShortcutScript.h"
#include "tests/support/TempDir.h"

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// The folder holds blanks and single backslashes, and both must reach the script unchanged, since
// a VBScript string has no backslash escape. The odd blanks before some closing parentheses and
// after the icon's closing quote are part of the expected bytes too, because the whole text is
// compared.
TEST(ShortcutScript, ScriptsForAFolderWithBlanksAreTheWindowsBytes) {
    const std::string dir = "C:\\Program Files\\My Games\\Brindlecast";
    const std::string expectedDesktop =
        "set WshShell = WScript.CreateObject(\"WScript.Shell\" )\r\n"
        "strDesktop = WshShell.SpecialFolders(\"Desktop\" )\r\n"
        "set oShellLink = WshShell.CreateShortcut(strDesktop & \"\\Brindlecast.lnk\" )\r\n"
        "oShellLink.TargetPath = \"C:\\Program Files\\My Games\\Brindlecast\\Brindlecast.exe\"\r\n"
        "oShellLink.WindowStyle = 1\r\n"
        "oShellLink.IconLocation = \"C:\\Program Files\\My Games\\Brindlecast\\Brindlecast.ico\" \r\n"
        "oShellLink.Description = \"Shortcut Script\"\r\n"
        "oShellLink.WorkingDirectory = \"C:\\Program Files\\My Games\\Brindlecast\"\r\n"
        "oShellLink.Save\r\n";
    EXPECT_EQ(ShortcutScriptText(dir, ShortcutFolder::Desktop), expectedDesktop);

    // The Start menu text is derived from the desktop text by swapping one folder name, so this
    // also proves that the two scripts differ nowhere else.
    std::string expectedStartMenu = expectedDesktop;
    const std::string desktopLine = "SpecialFolders(\"Desktop\" )";
    // If the line were missing from the text above, find would give npos and replace would throw,
    // so a changed literal cannot slip through unnoticed.
    expectedStartMenu.replace(expectedStartMenu.find(desktopLine), desktopLine.size(),
                              "SpecialFolders(\"StartMenu\" )");
    EXPECT_EQ(ShortcutScriptText(dir, ShortcutFolder::StartMenu), expectedStartMenu);
}

// Checks the pairing from both sides: each LF needs a CR before it and each CR needs an LF after
// it, so a lone one of either kind fails.
TEST(ShortcutScript, EveryLineEndsInCarriageReturnLineFeed) {
    const std::string script = ShortcutScriptText("D:\\x", ShortcutFolder::StartMenu);
    int lines = 0;
    for (std::size_t i = 0; i < script.size(); ++i) {
        if (script[i] == '\n') {
            ++lines;
            // Stops the test before i - 1 could wrap around for an LF at the very start.
            ASSERT_GT(i, 0u);
            EXPECT_EQ(script[i - 1], '\r') << "line " << lines;
        } else if (script[i] == '\r') {
            ASSERT_LT(i + 1, script.size());
            EXPECT_EQ(script[i + 1], '\n');
        }
    }
    // One line for each of the nine statements, from creating the shell object to Save. The check
    // after it makes sure that no unterminated text follows the last one.
    EXPECT_EQ(lines, 9);
    EXPECT_EQ(script.back(), '\n');
}

// VBScript writes a quote inside a string by doubling it, so the folder C:\a"b has to appear as
// "C:\a""b". The needle runs on to the line end, which shows that the string closes just there and
// not at the quote from the folder name.
TEST(ShortcutScript, AQuoteCannotEndTheScriptsString) {
    const std::string script = ShortcutScriptText("C:\\a\"b", ShortcutFolder::Desktop);
    EXPECT_NE(script.find("oShellLink.WorkingDirectory = \"C:\\a\"\"b\"\r\n"), std::string::npos) << script;
}

const char kDefaultPage[] =
    "<title>Donate to Brindlecast Authors</title><H1>Donate to Brindlecast Authors</H1>"
    "<form action=\"https://www.paypal.com/cgi-bin/webscr\" method=\"post\">"
    "<input type=\"hidden\" name=\"cmd\" value=\"_s-xclick\">"
    "<input type=\"hidden\" name=\"hosted_button_id\" value=\"BRNDLCST2DNT8\"> "
    "<input type=\"image\" src=\"https://www.paypalobjects.com/en_US/i/btn/btn_donate_LG.gif\" border=\"0\" "
    "name=\"submit\"alt=\"PayPal - The safer, easier way to pay online!\">"
    "<img alt=\"\" border=\"0\" src=\"https://www.paypalobjects.com/en_US/i/scr/pixel.gif\" width=\"1\" "
    "height=\"1\"></form>";

TEST(DonationPage, PageIsLaidOutByteForByte) {
    // Called without settings, the function has to give the built-in page. The blank after the
    // button id and the missing one before alt count as well, since every byte is compared.
    EXPECT_EQ(DonationPageText(), kDefaultPage);
    // States the one-line rule on its own, so it still holds if the expected text above is ever
    // edited.
    EXPECT_EQ(DonationPageText().find_first_of("\r\n"), std::string::npos);
}

// Each setting lands inside a double-quoted attribute, so & becomes &amp;, a double quote &quot;,
// an apostrophe &#39;, and the angle brackets &lt; and &gt;. The needles include what follows the
// closing quote, which proves that the attribute ends where it should.
TEST(DonationPage, SettingsAreEscapedForAttributes) {
    DonationSettings settings;
    settings.endpoint = "https://pay.example/x?a=1&b=\"2\"";
    settings.hostedButtonId = "id'<script>";
    settings.buttonImage = "https://img.example/b.gif";
    settings.pixelImage = "https://img.example/p.gif?x>y";
    const std::string page = DonationPageText(settings);
    EXPECT_NE(page.find("action=\"https://pay.example/x?a=1&amp;b=&quot;2&quot;\" method"), std::string::npos) << page;
    EXPECT_NE(page.find("value=\"id&#39;&lt;script&gt;\"> <input"), std::string::npos) << page;
    EXPECT_NE(page.find("src=\"https://img.example/p.gif?x&gt;y\" width"), std::string::npos) << page;
    // Searches the whole page, so the tag may not turn up raw in some other place where the id is
    // used.
    EXPECT_EQ(page.find("<script>"), std::string::npos);
}

TEST(DonationPage, WritingTwiceLeavesTheSamePage) {
    TempDir dir;
    const std::string page = (dir / kDonationPageFile).string();
    ASSERT_TRUE(WriteDonationPage(page));
    EXPECT_EQ(ReadFile(page), kDefaultPage);
    // The second write meets a file with different content and has to replace it. Text that was
    // merely appended would fail the comparison below.
    WriteFile(page, "an older, longer page that must be truncated ......................................"
                    "..........................................................................");
    ASSERT_TRUE(WriteDonationPage(page));
    EXPECT_EQ(ReadFile(page), kDefaultPage);
}

TEST(DonationPage, APageThatCannotBeCreatedIsReported) {
    TempDir dir;
    WriteFile(dir / "plain-file", "x");
    // Not even an administrator can create a file below a regular file, or over a folder.
    EXPECT_FALSE(WriteDonationPage((dir / "plain-file" / kDonationPageFile).string()));
    // Here the page's own name is taken by a folder, so the parent is fine and only opening the
    // file itself can fail.
    std::filesystem::create_directory(dir / kDonationPageFile);
    EXPECT_FALSE(WriteDonationPage((dir / kDonationPageFile).string()));
}

// The desktop-entry reader's side, written from the format's rules: the key's string value
// unescaped, then the command line split into arguments with its quoting undone, then %%
// turned into %.
std::map<std::string, std::string> ParseEntry(const std::string& text) {
    // A repeated key overwrites the earlier value and so leaves fewer keys than lines. The line
    // count in the test below relies on that to notice duplicates.
    std::map<std::string, std::string> keys;
    std::size_t start = 0;
    // Keys count only after the [Desktop Entry] header, and any other header switches them off
    // again.
    bool inMainGroup = false;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a line end is still read: end becomes the text's size, start moves
        // past it, and the loop stops.
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        // Only the first = separates key from value, so a folder name with = in it stays whole.
        const std::size_t eq = line.find('=');
        if (inMainGroup && eq != std::string::npos)
            keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return keys;
}

// Undoes the outer layer of escaping in a single pass from left to right, so a character that was
// produced is never read again: two backslashes and an s give a backslash and an s, not a blank.
// For Exec this has to run before SplitExec, which undoes the quoting inside.
std::string UnescapeString(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is copied as it is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[++i]) {
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        // Any other escape fails the test, and both of its characters are dropped from the result.
        default: ADD_FAILURE() << "unknown escape in " << value;
        }
    }
    return out;
}

// Walks the command once with two flags. A closing quote does not end an argument, only a blank
// outside quotes or the end of the text does. hasArg is kept apart from current so that "" counts
// as an empty argument while a run of blanks gives none.
std::vector<std::string> SplitExec(const std::string& command) {
    std::vector<std::string> args;
    std::string current;
    bool inQuotes = false, hasArg = false;
    for (std::size_t i = 0; i < command.size(); ++i) {
        const char c = command[i];
        if (inQuotes) {
            // Inside quotes a backslash may stand only before a double quote, backtick, dollar
            // sign or backslash. Before anything else it falls through to the last branch, where
            // it is reported as unescaped.
            if (c == '\\' && i + 1 < command.size() && std::string("\"`$\\").find(command[i + 1]) != std::string::npos) {
                current += command[++i];
            } else if (c == '"') {
                inQuotes = false;
            } else {
                EXPECT_EQ(std::string("\"`$\\").find(c), std::string::npos) << "unescaped " << c << " in " << command;
                current += c;
            }
        } else if (c == '"') {
            inQuotes = hasArg = true;
        } else if (c == ' ') {
            if (hasArg)
                args.push_back(current);
            current.clear();
            hasArg = false;
        } else {
            // These characters are allowed only inside quotes, so a launcher that leaves a path
            // with one of them unquoted fails here even if the split would come out right.
            EXPECT_EQ(std::string("\t\n'\\<>~|&;$*?#()`").find(c), std::string::npos)
                << "reserved " << c << " outside quotes in " << command;
            current += c;
            hasArg = true;
        }
    }
    EXPECT_FALSE(inQuotes) << command;
    if (hasArg)
        args.push_back(current);
    // Percent signs come last, once the arguments are separate. For /50%%/Brindlecast the first %
    // is skipped and the second kept, giving /50%/Brindlecast. A single % would be a field code
    // for the desktop to fill in, so it is a failure.
    for (std::string& arg : args) {
        std::string plain;
        for (std::size_t i = 0; i < arg.size(); ++i) {
            if (arg[i] == '%') {
                EXPECT_TRUE(i + 1 < arg.size() && arg[i + 1] == '%') << "field code in " << arg;
                ++i;
            }
            plain += arg[i];
        }
        arg = plain;
    }
    return args;
}

// Folders whose names hold every character the launcher format treats specially.
const std::vector<std::string> kOddFolders = {
    "/opt/Brindlecast",
    "/home/player/My Games/Brindlecast",
    "/home/player/\"quoted\" dir",
    "/home/player/it's",
    "/home/player/100% sure",
    "/home/player/$HOME and ${x}",
    "/home/player/back\\slash",
    "/home/player/`tick`",
    "/home/player/semi;colon & pipe | <x> ~ * ? # (y)",
    "/home/player/tab\there",
    "/home/player/new\nline",
    "/home/player/ leading and trailing ",
    "/home/player/%f %u %%",
    "/",
};

// A round trip: the text is built from the folder, taken apart by the reader above, and must give
// back the same folder, icon and program. No particular way of escaping is demanded here; the next
// test does that.
TEST(DesktopLauncher, OddFoldersReadBackAsTheProgramAndItsFolder) {
    for (const std::string& folder : kOddFolders) {
        SCOPED_TRACE(folder);
        const std::string text = DesktopEntryText(folder);
        // The root folder already ends in its separator, so joining must not add a second one.
        const std::string program = folder == "/" ? "/Brindlecast" : folder + "/Brindlecast";
        const std::string icon = folder == "/" ? "/Brindlecast.ico" : folder + "/Brindlecast.ico";
        // Searching backwards from position 0 can match only at the start, so the header has to be
        // the first line.
        ASSERT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);

        // Not const, because operator[] is used below: a missing key reads as an empty string and
        // fails its comparison instead of stopping the test.
        auto keys = ParseEntry(text);
        EXPECT_EQ(keys["Type"], "Application");
        EXPECT_EQ(keys["Name"], "Brindlecast");
        EXPECT_EQ(keys["Comment"], "Shortcut Script");
        EXPECT_EQ(keys["Terminal"], "false");
        EXPECT_FALSE(keys["Categories"].empty());
        EXPECT_EQ(UnescapeString(keys["Path"]), folder);
        EXPECT_EQ(UnescapeString(keys["Icon"]), icon);

        std::vector<std::string> args = SplitExec(UnescapeString(keys["Exec"]));
        // The launcher may start the program through env, as it does for a folder with a percent
        // sign in the next test. The program's path then has to be the only argument left.
        if (!args.empty() && args[0] == "env")
            args.erase(args.begin());
        EXPECT_EQ(args, std::vector<std::string>{program});

        // Nothing in a path may start a new line or key of its own.
        std::size_t lines = 0;
        for (char c : text)
            lines += c == '\n';
        // One line for the header plus one for each key. A raw line end from a folder name, a
        // repeated key or a blank line would upset the sum.
        EXPECT_EQ(lines, keys.size() + 1);
    }
}

// Two layers are applied to Exec, quoting first and the string escape second. For /$x the quoting
// gives \$ and the string escape doubles the backslash, so the file holds \\$x. Path has only the
// second layer, so $ stays bare there, but blanks at its ends become \s. In Exec the quotes
// protect those same blanks.
TEST(DesktopLauncher, QuotingFollowsTheFormatsRules) {
    const struct {
        std::string folder, exec, path;
    } cases[] = {
        {"/opt/b", "Exec=\"/opt/b/Brindlecast\"", "Path=/opt/b"},
        {"/my games", "Exec=\"/my games/Brindlecast\"", "Path=/my games"},
        // A backslash takes a backslash for the quoting, then each is doubled for the string.
        {"/a\\b", "Exec=\"/a\\\\\\\\b/Brindlecast\"", "Path=/a\\\\b"},
        {"/a\"b", "Exec=\"/a\\\\\"b/Brindlecast\"", "Path=/a\"b"},
        {"/$x", "Exec=\"/\\\\$x/Brindlecast\"", "Path=/$x"},
        {"/`x`", "Exec=\"/\\\\`x\\\\`/Brindlecast\"", "Path=/`x`"},
        {"/50%", "Exec=env \"/50%%/Brindlecast\"", "Path=/50%"},
        {" /x ", "Exec=\" /x /Brindlecast\"", "Path=\\s/x\\s"},
    };
    for (const auto& c : cases) {
        const std::string text = DesktopEntryText(c.folder);
        // The line ends on both sides make the needle match a whole line, so nothing extra may
        // stand before or after the value.
        EXPECT_NE(text.find("\n" + c.exec + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\n" + c.path + "\n"), std::string::npos) << text;
    }
}

// The exact spelling Brindlecast_HELP.txt wins when several are present. When none matches, its
// path is returned all the same, although no such file exists. The whole name has to match, so the
// .bak file does not count.
TEST(HelpFile, TheShippedFileIsFoundWhateverItsLetterCase) {
    const struct {
        std::vector<std::string> present;
        std::string expected;
    } cases[] = {
        {{"Brindlecast_HELP.txt"}, "Brindlecast_HELP.txt"},
        {{"Brindlecast_Help.txt"}, "Brindlecast_Help.txt"},
        {{"brindlecast_help.TXT", "other.txt"}, "brindlecast_help.TXT"},
        {{"Brindlecast_Help.txt", "Brindlecast_HELP.txt"}, "Brindlecast_HELP.txt"},
        {{"Brindlecast_HELP.txt.bak"}, "Brindlecast_HELP.txt"},
        {{}, "Brindlecast_HELP.txt"},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so files of an earlier case cannot be found by a later one.
        TempDir dir;
        for (const std::string& name : c.present)
            WriteFile(dir / name, "help");
#ifdef _WIN32
        // File names ignore letter case here: any spelling reaches the one file.
        EXPECT_TRUE(platform::EqualsIgnoreAsciiCase(FindHelpFile(dir.str()), (dir / c.expected).string()))
            << FindHelpFile(dir.str());
#else
        // Here the spelling matters: the result has to be the name as the file was written, or the
        // standard spelling if there was no match.
        EXPECT_EQ(FindHelpFile(dir.str()), (dir / c.expected).string());
#endif
    }
}

} // namespace
