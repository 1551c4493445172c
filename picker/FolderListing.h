#pragma once
// What the file tree shows under a folder, in its order, without any toolkit.
#include <string>
#include <string_view>
#include <vector>

namespace picker {

// Attributes that can keep an entry out of the tree. On POSIX only "hidden" (a name that starts
// with a period) has a counterpart; the other bits are accepted and match nothing.
enum HideAttribute : unsigned {
    kHideNothing = 0,
    kHideHidden = 1u << 0,
    kHideSystem = 1u << 1,
    kHideTemporary = 1u << 2,
    kHideOffline = 1u << 3,
    kHideByDefault = kHideHidden | kHideSystem | kHideTemporary | kHideOffline,
};

struct ListingOptions {
    unsigned folderHideAttributes = kHideByDefault;
    unsigned fileHideAttributes = kHideByDefault;
    bool listFiles = false;
};

struct FolderEntry {
    std::string name;       // raw bytes as the file system holds them
    bool isFolder = false;  // a folder or a link to one
};

// The entries shown under `folder`: sub-folders first, then (with listFiles) the files, each group
// in name order without regard to case. False, with `entries` empty, when the folder cannot be
// read; a dangling link is listed as a file.
bool ListFolder(const std::string& folder, const ListingOptions& options,
                std::vector<FolderEntry>& entries);

// The name with its letters folded to lower case (ASCII, Latin, Greek, Cyrillic); bytes that are
// not valid UTF-8 are kept as they are.
std::string FoldedName(std::string_view name);

// Name order without regard to case; names that differ only in case follow byte order, so the
// order is total and stable between runs.
bool NameLess(std::string_view a, std::string_view b);

// Sorts folders first, then files, each by NameLess.
void SortEntries(std::vector<FolderEntry>& entries);

// `folder`, a separator and `name`; a separator that already ends `folder` is not doubled
// ("/" and "usr" give "/usr").
std::string ChildPath(std::string_view folder, std::string_view name);

// The names along an absolute path, empty components dropped: "/a//b/" gives {"a", "b"}.
std::vector<std::string> PathComponents(std::string_view path);

// Valid UTF-8 for showing a name or a path: bytes that are not valid UTF-8 and control characters
// (a newline in a name, for instance) become U+FFFD.
std::string DisplayText(std::string_view bytes);

} // namespace picker
