/*
 * Decides from a file's name alone, without touching the disk, whether a folder-sync engine made
 * it, and takes a conflict copy's name apart. ParseConflictName tries one matcher per naming
 * pattern and returns the first result; a matcher that does not fit returns nothing, so the next
 * gets its turn. No state is kept between calls.
 */
#include "sharing/EngineFiles.h"

#include <cctype>

namespace sharing {
namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}
bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}
// Looks at the first `count` characters only, so longer text passes; the length is checked first
// because the loop indexes without a check.
bool Digits(std::string_view text, std::size_t count) {
    if (text.size() < count)
        return false;
    for (std::size_t i = 0; i < count; ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

// The last marker counts, so a conflict copy of a conflict copy loses only its last suffix. A
// marker at position 0 leaves no name for the original and is refused.
std::optional<ConflictName> Syncthing(std::string_view name) {
    constexpr std::string_view marker = ".sync-conflict-";
    const std::size_t at = name.rfind(marker);
    if (at == std::string_view::npos || at == 0)
        return std::nullopt;
    std::string_view tail = name.substr(at + marker.size());
    // YYYYMMDD-HHMMSS-DEVICE
    if (!Digits(tail, 8) || tail.size() < 16 || tail[8] != '-' || !Digits(tail.substr(9), 6) || tail[15] != '-')
        return std::nullopt;
    const std::string_view when = tail.substr(0, 15);
    // Drops the date, the time and the dash after them. The extension starts at the first dot
    // left: "save.sync-conflict-YYYYMMDD-HHMMSS-ABC.tar.gz" gives "save.tar.gz" and device "ABC".
    tail.remove_prefix(16);
    const std::size_t dot = tail.find('.');
    const std::string_view device = tail.substr(0, dot);
    if (device.empty())
        return std::nullopt;
    const std::string_view extension = dot == std::string_view::npos ? std::string_view() : tail.substr(dot);
    return ConflictName{std::string(name.substr(0, at)) + std::string(extension), std::string(device),
                        std::string(when)};
}

std::optional<ConflictName> ConflictedCopy(std::string_view name) {
    constexpr std::string_view marker = "conflicted copy";
    const std::size_t at = name.find(marker);
    if (at == std::string_view::npos)
        return std::nullopt;
    // Cuts from the nearest " (" before the marker to the first ')' after it: "config (DESK's
    // conflicted copy 1).cfg" gives "config.cfg", device "DESK" and when "1".
    const std::size_t open = name.rfind(" (", at);
    const std::size_t close = name.find(')', at);
    if (open == std::string_view::npos || open == 0 || close == std::string_view::npos)
        return std::nullopt;
    ConflictName result;
    result.original = std::string(name.substr(0, open)) + std::string(name.substr(close + 1));
    // "MACHINE's conflicted copy": the machine comes first.
    std::string_view before = name.substr(open + 2, at - open - 2);
    while (!before.empty() && before.back() == ' ')
        before.remove_suffix(1);
    if (EndsWith(before, "'s"))
        result.device = std::string(before.substr(0, before.size() - 2));
    std::string_view when = name.substr(at + marker.size(), close - at - marker.size());
    while (!when.empty() && when.front() == ' ')
        when.remove_prefix(1);
    result.when = std::string(when);
    return result;
}

std::optional<ConflictName> UnderscoreConflict(std::string_view name) {
    constexpr std::string_view marker = "_conflict-";
    const std::size_t at = name.find(marker);
    if (at == std::string_view::npos || at == 0)
        return std::nullopt;
    const std::string_view tail = name.substr(at + marker.size());
    const std::size_t dot = tail.find('.');
    ConflictName result;
    result.when = std::string(tail.substr(0, dot));
    if (result.when.empty())
        return std::nullopt;
    result.original = std::string(name.substr(0, at)) + std::string(dot == std::string_view::npos ? "" : tail.substr(dot));
    return result;
}

} // namespace

// The sizes demand at least one character of NAME. Without them ".syncthing.tmp", where the 11
// characters in front and the 4 at the end share a dot, would pass.
bool IsEngineTemporaryName(std::string_view name) {
    if (StartsWith(name, ".syncthing.") && EndsWith(name, ".tmp") && name.size() > 15)
        return true;
    return StartsWith(name, "~syncthing~") && name.size() > 11;
}

std::optional<ConflictName> ParseConflictName(std::string_view name) {
    if (auto found = Syncthing(name))
        return found;
    if (auto found = ConflictedCopy(name))
        return found;
    return UnderscoreConflict(name);
}

} // namespace sharing
