/*
 * Looks up the help file by its exact name first and scans the folder only when that fails, so an
 * exact match wins over other spellings.
 */
#include "shell/HelpFile.h"

#include <filesystem>
#include <string_view>

#include "platform/Utf8.h"

namespace fs = std::filesystem;

namespace {

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

} // namespace

std::string FindHelpFile(const std::string& workingDirectory) {
    const fs::path shipped = platform::PathFromUtf8(workingDirectory) / kShippedHelpFile;
    std::error_code ec;
    // The link itself is checked, not its target, so a dangling link counts as found.
    if (fs::exists(fs::symlink_status(shipped, ec)))
        return platform::Utf8FromPath(shipped);
    // With the error_code forms a missing or unreadable folder ends the scan instead of throwing.
    for (fs::directory_iterator it(platform::PathFromUtf8(workingDirectory), ec), end; !ec && it != end; it.increment(ec)) {
        if (SameIgnoringAsciiCase(platform::Utf8FromPath(it->path().filename()), kShippedHelpFile))
            return platform::Utf8FromPath(it->path());
    }
    return platform::Utf8FromPath(shipped);
}
