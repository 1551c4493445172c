#pragma once
// What a RESTORE would change, found before it runs: the save folder compared with the live
// settings, file by file.
#include <cstddef>
#include <string>
#include <vector>

#include "operations/SafetyCopy.h"

namespace operations {

enum class PreviewChange {
    Add,        // only in the save folder: RESTORE creates it
    Replace,    // in both, different: RESTORE writes over the live one
    LiveOnly,   // only in the live settings: RESTORE leaves it alone (it never removes anything)
};

struct PreviewEntry {
    PreviewChange change;
    std::string path;   // relative to the folders; a folder ends in a separator
};

struct RestorePreview {
    std::vector<PreviewEntry> entries;   // in name order, folder by folder
    std::size_t unchanged = 0;           // files in both with the same contents
    bool WouldChange() const;
};

// Compares the save folder with the live settings (the whole folder, or the one file). Sizes
// first, then times; contents are read only when the sizes agree and the times do not.
RestorePreview PreviewRestore(const std::string& saveFolder, const LiveSettings& live);

// "add     path", "replace path", "keep    path".
std::string PreviewLine(const PreviewEntry& entry);
// "2 to add, 1 to replace, 1 only in the live settings (left alone), 5 unchanged"
std::string PreviewSummary(const RestorePreview& preview);

} // namespace operations
