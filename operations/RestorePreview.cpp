#include "operations/RestorePreview.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace operations {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> SortedEntries(const fs::path& folder) {
    std::vector<fs::path> entries;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    std::sort(entries.begin(), entries.end());
    return entries;
}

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
        if (n == 0 || !first || !second)
            return first.eof() && second.eof() && n == second.gcount();
    }
}

// Whether the live entry holds what the saved one does. Size and time settle most files;
// only same-sized files with different times are read.
bool SameEntry(const fs::path& saved, const fs::file_status& savedStatus, const fs::path& live,
               const fs::file_status& liveStatus) {
    std::error_code error;
    if (savedStatus.type() != liveStatus.type())
        return false;
    if (fs::is_symlink(savedStatus))
        return fs::read_symlink(saved, error) == fs::read_symlink(live, error);
    if (!fs::is_regular_file(savedStatus))
        return false;
    const auto savedSize = fs::file_size(saved, error);
    if (error || savedSize != fs::file_size(live, error) || error)
        return false;
    const auto savedTime = fs::last_write_time(saved, error);
    if (!error && savedTime == fs::last_write_time(live, error) && !error)
        return true;
    return SameBytes(saved, live);
}

std::string Relative(const std::string& prefix, const fs::path& name, bool folder) {
    std::string path = prefix + name.filename().string();
    if (folder)
        path += static_cast<char>(fs::path::preferred_separator);
    return path;
}

void Compare(const fs::path& saved, const fs::path& live, bool liveExists, const std::string& prefix,
             RestorePreview& preview) {
    std::error_code error;
    for (const fs::path& entry : SortedEntries(saved)) {
        const fs::file_status savedStatus = fs::symlink_status(entry, error);
        const fs::path counterpart = live / entry.filename();
        const fs::file_status liveStatus =
            liveExists ? fs::symlink_status(counterpart, error) : fs::file_status(fs::file_type::not_found);
        const bool isFolder = fs::is_directory(savedStatus);
        const bool there = fs::exists(liveStatus);
        if (isFolder) {
            const bool liveFolder = there && fs::is_directory(liveStatus);
            if (!there)
                preview.entries.push_back({PreviewChange::Add, Relative(prefix, entry, true)});
            else if (!liveFolder)
                preview.entries.push_back({PreviewChange::Replace, Relative(prefix, entry, true)});
            Compare(entry, counterpart, liveFolder, Relative(prefix, entry, true), preview);
            continue;
        }
        if (!there)
            preview.entries.push_back({PreviewChange::Add, Relative(prefix, entry, false)});
        else if (!SameEntry(entry, savedStatus, counterpart, liveStatus))
            preview.entries.push_back({PreviewChange::Replace, Relative(prefix, entry, false)});
        else
            ++preview.unchanged;
    }
    if (!liveExists)
        return;
    for (const fs::path& entry : SortedEntries(live)) {
        if (fs::exists(fs::symlink_status(saved / entry.filename(), error)))
            continue;
        const bool isFolder = fs::is_directory(fs::symlink_status(entry, error));
        preview.entries.push_back({PreviewChange::LiveOnly, Relative(prefix, entry, isFolder)});
    }
}

std::string Count(std::size_t n, const char* what) {
    return std::to_string(n) + what;
}

} // namespace

bool RestorePreview::WouldChange() const {
    return std::any_of(entries.begin(), entries.end(),
                       [](const PreviewEntry& e) { return e.change != PreviewChange::LiveOnly; });
}

RestorePreview PreviewRestore(const std::string& saveFolder, const LiveSettings& live) {
    RestorePreview preview;
    std::error_code error;
    if (live.file.empty()) {
        Compare(saveFolder, live.folder, fs::is_directory(live.folder, error), "", preview);
        return preview;
    }
    const fs::path saved = fs::path(saveFolder) / live.file;
    const fs::path current = live.Path();
    const fs::file_status savedStatus = fs::status(saved, error);
    const fs::file_status liveStatus = fs::status(current, error);
    if (!fs::exists(savedStatus))
        return preview;   // RESTORE would fail to find the file: nothing it would change
    if (!fs::exists(liveStatus))
        preview.entries.push_back({PreviewChange::Add, live.file});
    else if (!SameEntry(saved, savedStatus, current, liveStatus))
        preview.entries.push_back({PreviewChange::Replace, live.file});
    else
        ++preview.unchanged;
    return preview;
}

std::string PreviewLine(const PreviewEntry& entry) {
    switch (entry.change) {
    case PreviewChange::Add: return "add     " + entry.path;
    case PreviewChange::Replace: return "replace " + entry.path;
    case PreviewChange::LiveOnly: return "keep    " + entry.path;
    }
    return entry.path;
}

std::string PreviewSummary(const RestorePreview& preview) {
    std::size_t add = 0, replace = 0, liveOnly = 0;
    for (const PreviewEntry& entry : preview.entries) {
        if (entry.change == PreviewChange::Add)
            ++add;
        else if (entry.change == PreviewChange::Replace)
            ++replace;
        else
            ++liveOnly;
    }
    return Count(add, " to add, ") + Count(replace, " to replace, ") +
           Count(liveOnly, " only in the live settings (left alone), ") + Count(preview.unchanged, " unchanged");
}

} // namespace operations
