/*
 * Works out, without writing anything, what RESTORE would do to the live settings, and turns the
 * answer into text. PreviewRestore takes one of two paths: a whole folder goes through the
 * recursive Compare, a single file is judged directly; both leave the verdict on a file present on
 * both sides to FileChange. Differences collect as entries in one RestorePreview, while files that
 * match only raise its unchanged counter. PreviewLine and PreviewSummary then read that finished
 * result, and paths are escaped only there, so the entries hold them raw.
 */
#include "operations/RestorePreview.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/Utf8.h"

namespace operations {
namespace {

namespace fs = std::filesystem;

// Directory iteration has no set order, so the paths are sorted to give the same preview for the
// same tree. The error_code overloads keep a folder that is missing or cannot be read from
// throwing: the loop stops and what was gathered so far, perhaps nothing, is returned.
std::vector<fs::path> SortedEntries(const fs::path& folder) {
    std::vector<fs::path> entries;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Compares in blocks of 65536 bytes, so large files are never held whole. A file that cannot be
// opened counts as different.
bool SameBytes(const fs::path& a, const fs::path& b) {
    std::ifstream first(a, std::ios::binary), second(b, std::ios::binary);
    if (!first || !second)
        return false;
    std::vector<char> x(1 << 16), y(1 << 16);
    for (;;) {
        first.read(x.data(), static_cast<std::streamsize>(x.size()));
        second.read(y.data(), static_cast<std::streamsize>(y.size()));
        const std::streamsize n = first.gcount();
        if (n != second.gcount() || !std::equal(x.begin(), x.begin() + n, y.begin()))
            return false;
        // A short read sets eof and ends the loop: with 70000 bytes the second round gets 4464 and
        // decides. A file of exactly 65536 bytes needs a further round that reads 0. Asking for
        // eof on both streams keeps a read error from passing as equality.
        if (n == 0 || !first || !second)
            return first.eof() && second.eof() && n == second.gcount();
    }
}

// What RESTORE would do to a live file in place of the saved one: nothing (nullopt), or the
// change. Sizes first; files of the same size are read, since a time can stay while the bytes
// change. Then the bits and the time that RESTORE also copies.
std::optional<PreviewChange> FileChange(const fs::path& saved, const fs::file_status& savedStatus,
                                        const fs::path& live, const fs::file_status& liveStatus) {
    std::error_code error;
    if (savedStatus.type() != liveStatus.type())
        return PreviewChange::Replace;
    // Links are compared by their target text, not by what they point to, and their permissions
    // and time are not looked at. Only Compare can bring a link here, as PreviewRestore passes
    // statuses that follow links.
    if (fs::is_symlink(savedStatus)) {
        if (fs::read_symlink(saved, error) != fs::read_symlink(live, error))
            return PreviewChange::Replace;
        return std::nullopt;
    }
    // Neither a link nor a regular file: there are no bytes to compare, so it is reported as
    // replaced.
    if (!fs::is_regular_file(savedStatus))
        return PreviewChange::Replace;
    const auto savedSize = fs::file_size(saved, error);
    // Each file_size call resets the error, hence a check after each one. The order also matters
    // for cost: SameBytes runs only once both sizes are known and equal.
    if (error || savedSize != fs::file_size(live, error) || error || !SameBytes(saved, live))
        return PreviewChange::Replace;
    // One change is reported per file, the weightiest first: a file whose permissions and time
    // both differ is listed as Mode only.
    if (savedStatus.permissions() != liveStatus.permissions())
        return PreviewChange::Mode;
    const auto savedTime = fs::last_write_time(saved, error);
    if (error || savedTime != fs::last_write_time(live, error) || error)
        return PreviewChange::Time;
    return std::nullopt;
}

// A folder's name ends in the separator, so it can serve directly as the prefix for what lies
// below it: "" and "a" give "a/", then "a/" and "b.txt" give "a/b.txt" where the separator is a
// slash.
std::string Relative(const std::string& prefix, const fs::path& name, bool folder) {
    std::string path = prefix + platform::Utf8FromPath(name.filename());
    if (folder)
        path += static_cast<char>(fs::path::preferred_separator);
    return path;
}

// Walks the saved tree first, each folder followed by its contents, and then adds what only the
// live side has. With liveExists false the live side is never queried at this level, so whatever
// is saved there becomes an Add.
void Compare(const fs::path& saved, const fs::path& live, bool liveExists, const std::string& prefix,
             RestorePreview& preview) {
    std::error_code error;
    for (const fs::path& entry : SortedEntries(saved)) {
        const fs::file_status savedStatus = fs::symlink_status(entry, error);
        const fs::path counterpart = live / entry.filename();
        const fs::file_status liveStatus =
            liveExists ? fs::symlink_status(counterpart, error) : fs::file_status(fs::file_type::not_found);
        // Taken from the status of the entry itself, so a saved link to a folder is handled as a
        // file entry and not descended into, which also rules out endless recursion through links.
        const bool isFolder = fs::is_directory(savedStatus);
        const bool there = fs::exists(liveStatus) || fs::is_symlink(liveStatus);
        // What the copy meets at that name: through a link, as it would.
        const bool liveFolder = there && fs::is_directory(fs::status(counterpart, error));
        if (isFolder) {
            const std::string name = Relative(prefix, entry, true);
            if (!there)
                preview.entries.push_back({PreviewChange::Add, name});
            else if (!liveFolder)
                preview.entries.push_back({PreviewChange::Conflict, name});
            // Nothing below a conflict would be written.
            if (!there || liveFolder)
                Compare(entry, counterpart, liveFolder, name, preview);
            continue;
        }
        const std::string name = Relative(prefix, entry, false);
        if (!there)
            preview.entries.push_back({PreviewChange::Add, name});
        else if (liveFolder)
            preview.entries.push_back({PreviewChange::Conflict, name});
        else if (auto change = FileChange(entry, savedStatus, counterpart, liveStatus))
            preview.entries.push_back({*change, name});
        else
            ++preview.unchanged;
    }
    if (!liveExists)
        return;
    // Live entries without a saved counterpart of the same name. A folder among them gives one
    // entry and is not opened, so ten files in it still count as one.
    for (const fs::path& entry : SortedEntries(live)) {
        const auto savedStatus = fs::symlink_status(saved / entry.filename(), error);
        if (fs::exists(savedStatus) || fs::is_symlink(savedStatus))
            continue;
        const bool isFolder = fs::is_directory(fs::symlink_status(entry, error));
        preview.entries.push_back({PreviewChange::LiveOnly, Relative(prefix, entry, isFolder)});
    }
}

std::string Count(std::size_t n, const char* what) {
    return std::to_string(n) + what;
}

} // namespace

// Entries found only in the live settings are left alone by RESTORE and so do not count; a
// conflict does. With no entries the answer is false.
bool RestorePreview::WouldChange() const {
    return std::any_of(entries.begin(), entries.end(),
                       [](const PreviewEntry& e) { return e.change != PreviewChange::LiveOnly; });
}

bool RestorePreview::WouldFail() const {
    return failure.has_value() || std::any_of(entries.begin(), entries.end(), [](const PreviewEntry& e) {
               return e.change == PreviewChange::Conflict;
           });
}

RestorePreview PreviewRestore(const std::string& saveFolder, const LiveSettings& live) {
    RestorePreview preview;
    std::error_code error;
    // An empty file name means that the settings are a whole folder. If that folder does not exist
    // yet, Compare is told so and lists the saved contents as additions.
    if (live.file.empty()) {
        const fs::path folder = platform::PathFromUtf8(live.folder);
        Compare(platform::PathFromUtf8(saveFolder), folder, fs::is_directory(folder, error), "", preview);
        return preview;
    }
    const fs::path saved = platform::PathFromUtf8(saveFolder) / platform::PathFromUtf8(live.file);
    const fs::path current = platform::PathFromUtf8(live.Path());
    // Unlike in Compare, links are followed on both sides here, so a live link whose target is
    // gone counts as absent and leads to Add.
    const fs::file_status savedStatus = fs::status(saved, error);
    const fs::file_status liveStatus = fs::status(current, error);
    // Checked before the live side matters: without a saved file there is nothing to compare, and
    // the reason goes into failure while entries stays empty.
    if (!fs::exists(savedStatus)) {
        preview.failure = "The saved file \"" + platform::Utf8FromPath(saved) + "\" is missing, so RESTORE would have nothing to copy.";
        return preview;
    }
    if (fs::is_directory(savedStatus) || fs::is_directory(liveStatus)) {
        preview.entries.push_back({PreviewChange::Conflict, live.file});
        return preview;
    }
    if (!fs::exists(liveStatus))
        preview.entries.push_back({PreviewChange::Add, live.file});
    else if (auto change = FileChange(saved, savedStatus, current, liveStatus))
        preview.entries.push_back({*change, live.file});
    else
        ++preview.unchanged;
    return preview;
}

// Keeps a path on one line of output. A path without control characters comes back unchanged, even
// with quotes or backslashes in it; otherwise the whole path is quoted and those two are escaped
// as well, so that an escape can be told from literal text. A name of a, newline, b becomes "a\nb"
// with the quotes.
std::string PreviewPath(const std::string& path) {
    const bool control = std::any_of(path.begin(), path.end(), [](char c) {
        // Through unsigned char, because where char is signed the bytes of a UTF-8 sequence are
        // negative and would pass for control characters.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
    if (!control)
        return path;
    std::string quoted = "\"";
    for (char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\n': quoted += "\\n"; break;
        case '\r': quoted += "\\r"; break;
        case '\t': quoted += "\\t"; break;
        case '"': quoted += "\\\""; break;
        case '\\': quoted += "\\\\"; break;
        default:
            if (byte < 0x20 || byte == 0x7f) {
                char hex[8];
                // Two digits always: byte 0x1b becomes \x1b, four characters and the terminator,
                // which fits the buffer.
                std::snprintf(hex, sizeof hex, "\\x%02x", byte);
                quoted += hex;
            } else {
                quoted += c;
            }
        }
    }
    return quoted + "\"";
}

// Each word is padded to nine columns so that the paths line up; a new kind of change needs the
// same width.
std::string PreviewLine(const PreviewEntry& entry) {
    const std::string path = PreviewPath(entry.path);
    switch (entry.change) {
    case PreviewChange::Add: return "add      " + path;
    case PreviewChange::Replace: return "replace  " + path;
    case PreviewChange::Mode: return "mode     " + path;
    case PreviewChange::Time: return "time     " + path;
    case PreviewChange::Conflict:
        return "conflict " + path + " (a folder on one side, a file on the other: RESTORE would fail here)";
    case PreviewChange::LiveOnly: return "keep     " + path;
    }
    return path;
}

// Additions, replacements, live-only entries and unchanged files are stated even at zero, the
// other kinds only when they occur. One addition, two live-only entries and five matches give "1
// to add, 0 to replace, 2 only in the live settings (left alone), 5 unchanged". The failure text
// is not part of it, so a caller has to show that separately.
std::string PreviewSummary(const RestorePreview& preview) {
    std::size_t add = 0, replace = 0, mode = 0, time = 0, conflict = 0, liveOnly = 0;
    for (const PreviewEntry& entry : preview.entries) {
        switch (entry.change) {
        case PreviewChange::Add: ++add; break;
        case PreviewChange::Replace: ++replace; break;
        case PreviewChange::Mode: ++mode; break;
        case PreviewChange::Time: ++time; break;
        case PreviewChange::Conflict: ++conflict; break;
        case PreviewChange::LiveOnly: ++liveOnly; break;
        }
    }
    std::string summary = Count(add, " to add, ") + Count(replace, " to replace, ");
    if (mode)
        summary += Count(mode, " with other permissions, ");
    if (time)
        summary += Count(time, " with another time, ");
    if (conflict)
        summary += Count(conflict, " in conflict, ");
    return summary + Count(liveOnly, " only in the live settings (left alone), ") +
           Count(preview.unchanged, " unchanged");
}

} // namespace operations
