#pragma once
// What a RESTORE would change, found before it runs: the save folder compared with the live
// settings, file by file.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "operations/SafetyCopy.h"

namespace operations {

enum class PreviewChange {
    Add,        // only in the save folder: RESTORE creates it
    Replace,    // in both, other contents (or another kind of entry): RESTORE writes over it
    Mode,       // same contents, other permission bits: RESTORE sets the saved ones
    Time,       // same contents and bits, another modification time: RESTORE sets the saved one
    Conflict,   // a folder where the other side has a file: RESTORE would stop with an error there
    LiveOnly,   // only in the live settings: RESTORE leaves it alone (it never removes anything)
};

struct PreviewEntry {
    PreviewChange change;
    std::string path;   // relative to the folders; a folder ends in a separator
};

struct RestorePreview {
    std::vector<PreviewEntry> entries;   // in name order, folder by folder
    std::size_t unchanged = 0;           // files in both with the same contents, bits and time
    // Why RESTORE could not be carried out at all (the saved file is missing); empty when it can.
    std::optional<std::string> failure;
    bool WouldChange() const;
    // RESTORE would stop with an error: a failure, or a conflict between a folder and a file.
    bool WouldFail() const;
};

// Compares the save folder with the live settings (the whole folder, or the one file). Files of
// the same size are compared byte by byte whatever their times say.
RestorePreview PreviewRestore(const std::string& saveFolder, const LiveSettings& live);

// "add      path", "replace  path", "mode     path", "time     path", "conflict path (...)",
// "keep     path". A path holding a control character (a line break, say) is quoted with C-style
// escapes, so no name can make a line of its own.
std::string PreviewLine(const PreviewEntry& entry);
// "2 to add, 1 to replace, ... 5 unchanged"
std::string PreviewSummary(const RestorePreview& preview);
// The path as PreviewLine writes it, one entry of a list the user reads: as it is, so the list
// reads like paths, unless it holds a control character; then between double quotes with C-style
// escapes (\n, \t, \", \\, \xNN), so it cannot start a line of its own and reads back unambiguously.
// Never part of a command line: nothing runs this text. A path inside a message sentence is
// written by QuotedPath (commands/RunCommand.h) instead, which always quotes.
std::string PreviewPath(const std::string& path);

} // namespace operations
