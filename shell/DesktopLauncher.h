#pragma once
// The freedesktop launcher ("Brindlecast.desktop") that "Install Shortcuts" puts on the desktop
// and among the user's menu entries on Linux desktops.
#include <string>
#include <string_view>

inline constexpr const char* kLauncherFile = "Brindlecast.desktop";

// A value of a string key: backslash, line ends and tabs escaped, and a blank that a reader
// would trim (first or last) written as \s.
std::string EscapeDesktopString(std::string_view value);

// One argument of the Exec key before string escaping: always in double quotes; a double quote,
// backtick, dollar sign or backslash takes a backslash, and every % is doubled so that it is
// never a field code.
std::string QuoteExecArgument(std::string_view argument);

// The launcher for the program in `workingDirectory`: starts its "Brindlecast" there (or
// `program`, the installed program's launcher, when given), with the folder's Brindlecast.ico as
// icon and "Shortcut Script" as comment. A program path holding a % is started through env,
// since GLib would otherwise refuse the launcher.
std::string DesktopEntryText(const std::string& workingDirectory, const std::string& program = {});
