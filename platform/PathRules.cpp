/*
 * Compares, splits and joins paths purely as text, without asking the file system, so links are
 * not resolved. A PathStyle passed in decides on drive letters, separators and case, which lets
 * either style be handled on any host. Comparison goes through Decompose, which reduces both paths
 * to a drive, a root flag and cleaned components.
 */
#include "platform/PathRules.h"

#include <vector>

namespace platform {

namespace {

// Bytes outside A to Z stay as they are, so UTF-8 letters beyond ASCII must match exactly.
char FoldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameText(std::string_view a, std::string_view b, bool ignoreCase) {
    return ignoreCase ? EqualsIgnoreAsciiCase(a, b) : a == b;
}

// A path taken apart for comparison: drive, whether it starts at a root, and its components
// with "." dropped and ".." applied.
struct PathComponents {
    // Drive and parts are views into the path given to Decompose, which must outlive them.
    std::string_view drive;
    bool absolute = false;
    std::vector<std::string_view> parts;
};

PathComponents Decompose(std::string_view path, const PathStyle& style) {
    PathComponents result;
    if (style.driveLetters && path.size() >= 2 && path[1] == ':') {
        result.drive = path.substr(0, 2);
        path.remove_prefix(2);
        // "C:" alone names the drive itself; drive-relative paths are not used by the program.
        result.absolute = true;
    }
    if (!path.empty() && IsSeparator(path.front(), style))
        result.absolute = true;

    std::size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && IsSeparator(path[i], style))
            ++i;
        std::size_t start = i;
        while (i < path.size() && !IsSeparator(path[i], style))
            ++i;
        std::string_view part = path.substr(start, i - start);
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            // "a/../../b" becomes "..", "b": the first ".." cancels "a", the second has nothing to
            // cancel and is kept. A kept ".." is never cancelled by the next one. With a root in
            // front, "/a/../../b" is just "b".
            if (!result.parts.empty() && result.parts.back() != "..")
                result.parts.pop_back();
            else if (!result.absolute)
                result.parts.push_back(part);
            // At a root, ".." stays at the root.
            continue;
        }
        result.parts.push_back(part);
    }
    return result;
}

} // namespace

const PathStyle& HostPathStyle() {
#ifdef _WIN32
    return kWindowsPaths;
#else
    return kPosixPaths;
#endif
}

bool IsSeparator(char c, const PathStyle& style) {
    return c == '/' || (style.driveLetters && c == '\\');
}

bool IsRootOrShorter(std::string_view path, const PathStyle& style) {
    // With drive letters the length alone decides, "C:\" being three characters. Otherwise the
    // path must consist of separators only, which also holds for an empty one.
    if (style.driveLetters)
        return path.size() <= 3;
    for (char c : path) {
        if (!IsSeparator(c, style))
            return false;
    }
    return true;
}

// Whole components are compared, so "/data/old" is inside "/data" but "/database" is not. An empty
// path on either side gives false, and so does a relative path against an absolute one.
bool IsSameOrInside(std::string_view path, std::string_view folder, const PathStyle& style) {
    if (folder.empty() || path.empty())
        return false;
    const PathComponents inner = Decompose(path, style);
    const PathComponents outer = Decompose(folder, style);
    if (inner.absolute != outer.absolute)
        return false;
    if (!EqualsIgnoreAsciiCase(inner.drive, outer.drive))
        return false;
    // Must come before the loop, which indexes the inner parts by the outer count.
    if (outer.parts.size() > inner.parts.size())
        return false;
    for (std::size_t i = 0; i < outer.parts.size(); ++i) {
        if (!SameText(inner.parts[i], outer.parts[i], style.ignoreCase))
            return false;
    }
    return true;
}

// The four pieces put together give the path back unchanged. "C:\dir\a.b.txt" splits into "C:",
// "\dir\", "a.b" and ".txt".
PathParts SplitPath(std::string_view path, const PathStyle& style) {
    PathParts parts;
    if (style.driveLetters && path.size() >= 2 && path[1] == ':') {
        parts.drive = std::string(path.substr(0, 2));
        path.remove_prefix(2);
    }
    std::size_t lastSeparator = std::string_view::npos;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (IsSeparator(path[i], style))
            lastSeparator = i;
    }
    std::string_view rest = path;
    if (lastSeparator != std::string_view::npos) {
        parts.directory = std::string(path.substr(0, lastSeparator + 1));
        rest = path.substr(lastSeparator + 1);
    }
    // Searched only after the last separator, so a period in a folder name starts no extension.
    // For ".profile" the base name is empty and the whole name is the extension.
    std::size_t period = rest.rfind('.');
    if (period == std::string_view::npos) {
        parts.baseName = std::string(rest);
    } else {
        parts.baseName = std::string(rest.substr(0, period));
        parts.extension = std::string(rest.substr(period));
    }
    return parts;
}

std::string JoinPath(std::string_view base, std::string_view leaf, const PathStyle& style) {
    std::string joined;
    joined.reserve(base.size() + 1 + leaf.size());
    joined.append(base);
    // Added whatever the base ends with: "/data" and "x" give "/data/x", while "/" and "x" give
    // "//x".
    joined.push_back(style.separator);
    joined.append(leaf);
    return joined;
}

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    }
    return true;
}

} // namespace platform
