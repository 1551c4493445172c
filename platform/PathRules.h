#pragma once
// Plain string rules for paths, for both Windows and POSIX paths. Both sets are compiled and
// tested everywhere; the program uses the host's (HostPathStyle()).
#include <string>
#include <string_view>

namespace platform {

struct PathStyle {
    char separator;       // the separator the program writes: '\\' or '/'
    bool ignoreCase;      // file names compare without regard to ASCII case (Windows)
    bool driveLetters;    // "C:" prefixes and 3-character drive roots (Windows)
};

inline constexpr PathStyle kWindowsPaths{'\\', true, true};
inline constexpr PathStyle kPosixPaths{'/', false, false};

const PathStyle& HostPathStyle();
inline char HostSeparator() { return HostPathStyle().separator; }

// True for a separator of that style (Windows accepts '/' as well as '\\').
bool IsSeparator(char c, const PathStyle& style);

// The guard of the copy operations: Windows, a path of 3 characters or fewer (C:, C:\, or less);
// POSIX, the empty path or one made only of separators.
bool IsRootOrShorter(std::string_view path, const PathStyle& style);

// "Is `path` the folder `folder` or inside it", component by component: /a does not hold /ab,
// repeated or trailing separators do not matter, "." and ".." are applied as text (links are not
// followed); on Windows without regard to ASCII case. An empty `folder` holds nothing.
bool IsSameOrInside(std::string_view path, std::string_view folder, const PathStyle& style);

// The four-part split of a path (drive, directory, base name, extension):
//   drive      the first two characters when the second is a colon (Windows style only);
//   directory  from behind the drive up to and including the last separator ('\\' or '/');
//   baseName   what follows, up to the last period after the directory;
//   extension  from that period, included, to the end; empty when the rest has no period.
struct PathParts {
    std::string drive, directory, baseName, extension;
};
PathParts SplitPath(std::string_view path, const PathStyle& style);

// base + separator + leaf, exactly (nothing removed from `base` first).
std::string JoinPath(std::string_view base, std::string_view leaf, const PathStyle& style);

// Equality of whole path texts ignoring ASCII case (the copy guard compares this way everywhere).
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);

} // namespace platform
