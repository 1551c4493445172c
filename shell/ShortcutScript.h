#pragma once
// The Windows Script Host script that "Install Shortcuts" writes and runs on Windows: it makes
// "Brindlecast.lnk" in the desktop or Start-menu folder, pointing at the working directory's
// Brindlecast.exe.
#include <string>

inline constexpr const char* kShortcutScriptFile = "Brindlecast.vbs";

enum class ShortcutFolder { Desktop, StartMenu };

// The script's bytes exactly as the Windows program leaves them on disk: nine lines, each ended
// by CR LF (the file is written in text mode there).
std::string ShortcutScriptText(const std::string& workingDirectory, ShortcutFolder folder);
