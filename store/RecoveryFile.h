#pragma once
// The recovery file: while the window is open, the configurations as they are now, whenever they
// differ from what Brindlecast.ini holds. A crash, kill -9 or power cut cannot be caught, so this
// is what the next start can bring back; a clean end removes it. Same format as Brindlecast.ini.
#include <string>

#include "store/ProgramCollection.h"

inline constexpr const char* kRecoveryFileName = "Brindlecast.unsaved";

// The recovery file that belongs to the configuration file at `iniPath` (in the same folder).
std::string RecoveryPathFor(const std::string& iniPath);

// Keeps the recovery file in step with `content` (ConfigFileContent of the list): written in one
// step when it differs from `savedContent` (what the configuration file holds), removed when it
// is the same. `written` is what the file was last written with ("" for none) and is updated.
// False when the file could not be written or removed.
bool KeepRecoveryFile(const std::string& recoveryPath, const std::string& content, const std::string& savedContent,
                      std::string& written);

// Removes the recovery file; true when none is left.
bool RemoveRecoveryFile(const std::string& recoveryPath);
