#include "shell/ShortcutScript.h"

#include <string_view>

namespace {

// A double quote would end the script's string literal; the script language doubles it.
// (Windows paths cannot hold one, so real paths come out unchanged.)
std::string ScriptStringContent(std::string_view text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out;
}

} // namespace

std::string ShortcutScriptText(const std::string& workingDirectory, ShortcutFolder folder) {
    constexpr const char* kLineEnd = "\r\n";
    const std::string dir = ScriptStringContent(workingDirectory);
    const char* special = folder == ShortcutFolder::Desktop ? "Desktop" : "StartMenu";

    std::string script;
    auto line = [&](const std::string& text) { script += text + kLineEnd; };
    // The blanks before the closing parentheses are part of the script as it always was.
    line("set WshShell = WScript.CreateObject(\"WScript.Shell\" )");
    line(std::string("strDesktop = WshShell.SpecialFolders(\"") + special + "\" )");
    line("set oShellLink = WshShell.CreateShortcut(strDesktop & \"\\Brindlecast.lnk\" )");
    line("oShellLink.TargetPath = \"" + dir + "\\Brindlecast.exe\"");
    line("oShellLink.WindowStyle = 1");
    line("oShellLink.IconLocation = \"" + dir + "\\Brindlecast.ico\" ");
    line("oShellLink.Description = \"Shortcut Script\"");
    line("oShellLink.WorkingDirectory = \"" + dir + "\"");
    line("oShellLink.Save");
    return script;
}
