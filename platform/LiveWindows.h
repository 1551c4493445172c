#pragma once
// The registry and shell folders of the Windows the program runs on, which detection looks
// known programs up in. Only the Windows build has them: on Linux detection reads Wine prefixes.
#include <string>

namespace platform {

enum class RegistryHive { LocalMachine, CurrentUser };

// True when the key opens. Local-machine keys are seen as a 32-bit program sees them.
bool RegistryKeyOpens(RegistryHive hive, const std::string& subkey);
// The value as text (a list's first string; %NAME% references of an expandable value expanded);
// empty when the key or value is missing or the value is not text.
std::string RegistryText(RegistryHive hive, const std::string& subkey, const std::string& name);
// True when a 32-bit program here runs on 64-bit Windows.
bool IsRunningUnderWow64();

// The roaming application-data and documents folders, without a trailing backslash; empty when
// the shell cannot tell.
std::string RoamingAppDataFolder();
std::string ShellDocumentsFolder();

} // namespace platform
