#pragma once
// The user's well-known folders. Read afresh on every call from $HOME and $XDG_CONFIG_HOME, so
// tests (and a changed environment) are seen at once.
#include <string>

namespace platform {

// The desktop folder: XDG_DESKTOP_DIR of the freedesktop user-dirs settings
// ($XDG_CONFIG_HOME/user-dirs.dirs, ~/.config when that is unset), else an absolute
// $XDG_DESKTOP_DIR; ~/Desktop when neither names one, as xdg-user-dir has it. The folder is not
// required to exist.
std::string DesktopDirectory();

// The documents folder: XDG_DOCUMENTS_DIR of the same settings; the home folder when missing.
std::string DocumentsDirectory();

} // namespace platform
