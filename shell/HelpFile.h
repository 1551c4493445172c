#pragma once
// The help text that ships as "Brindlecast_HELP.txt" and that HELP! opens as
// "Brindlecast_Help.txt": one file, whatever the letter case the file system keeps.
#include <string>

inline constexpr const char* kShippedHelpFile = "Brindlecast_HELP.txt";

// The help file in `workingDirectory`: the shipped name when that exists, else the first entry
// whose name matches it without regard to ASCII case, else the shipped name.
std::string FindHelpFile(const std::string& workingDirectory);

// The step name of the help file's protection in the program's error message.
inline constexpr const char* kProtectHelpStep = "Protect help file";
