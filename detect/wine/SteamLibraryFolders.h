#pragma once
// Steam's libraryfolders.vdf: which folders hold Steam libraries. Steam writes it in its own
// KeyValues text, for which no packaged library exists; the reader is ours and takes any bytes.
#include <string>
#include <string_view>
#include <vector>

namespace detect {

// The library folders listed, in the file's order (current and older format); nothing when the
// text is malformed anywhere.
std::vector<std::string> ParseSteamLibraryFolders(std::string_view vdf);

} // namespace detect
