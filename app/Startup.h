#pragma once
// The start-up checks, without the toolkit: which message, if any, ends the program.
#include <cstdint>
#include <optional>
#include <string>

#include "app/Crc32.h"

inline constexpr const char* kInstanceLockName = "Global\\{71996BrindlecastOneOnly";
inline constexpr const char* kHelpFileName = "Brindlecast_HELP.txt";
inline constexpr const char* kIconFileName = "Brindlecast.ico";
inline constexpr const char* kDonationPageName = "Brindlecast.html";

inline constexpr const char* kAlreadyRunningMessage = "Only one instance of the program may be run at a time.";
inline constexpr const char* kHelpFileInvalidMessage = "Brindlecast_HELP.txt is invalid. Reinstall.";
inline constexpr const char* kIconFileMissingMessage = "Brindlecast.ico is missing. Reinstall.";

// Checks the help file, then the icon file, in the current working directory. The message of
// the first that fails (the icon file is not looked at when the help file fails); nullopt when
// both match.
std::optional<std::string> CheckInstalledFiles(CCrc32& crc, std::uint32_t helpExpected, std::uint32_t iconExpected);
