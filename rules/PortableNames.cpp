/*
 * Tells whether a name can be made on Windows, turns one that cannot into one that can, and finds
 * names that would collide there. The check and the repair share the character table and
 * IsDeviceName, but each spells out the trailing dot and blank rule, so that must change in both.
 * Work is done byte by byte, and only ASCII letters are folded.
 */
#include "rules/PortableNames.h"

#include <algorithm>
#include <map>

namespace rules {
namespace {

constexpr std::string_view kWindowsRefuses = "<>:\"/\\|?*";

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Only `text` is folded, so `upper` must be given in capitals.
bool EqualsUpper(std::string_view text, std::string_view upper) {
    return text.size() == upper.size() &&
           std::equal(text.begin(), text.end(), upper.begin(), [](char a, char b) { return Upper(a) == b; });
}

// Windows takes the part before the first dot, blanks at its end ignored, as the device.
bool IsDeviceName(std::string_view name) {
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ')
        stem.remove_suffix(1);
    for (std::string_view device : {"CON", "PRN", "AUX", "NUL"})
        if (EqualsUpper(stem, device))
            return true;
    // Just the digits 1 to 9 count: "COM0" and the longer "COM10" are ordinary names.
    return stem.size() == 4 && (EqualsUpper(stem.substr(0, 3), "COM") || EqualsUpper(stem.substr(0, 3), "LPT")) &&
           stem[3] >= '1' && stem[3] <= '9';
}

bool IsRefused(char c) {
    // Without the cast, UTF-8 bytes would be negative where char is signed and count as control
    // characters.
    return static_cast<unsigned char>(c) < 0x20 || kWindowsRefuses.find(c) != std::string_view::npos;
}

} // namespace

std::optional<std::string> PortableNameProblem(std::string_view name) {
    if (name.empty())
        return std::string("is empty");
    if (name == "." || name == "..")
        return std::string("names a folder itself");
    for (char c : name) {
        if (static_cast<unsigned char>(c) < 0x20)
            return std::string("has a control character");
        if (kWindowsRefuses.find(c) != std::string_view::npos)
            return "has the character " + std::string(1, c) + ", which Windows does not allow in a name";
    }
    if (name.back() == '.' || name.back() == ' ')
        return std::string(name.back() == '.' ? "ends with a dot" : "ends with a blank") +
               ", which Windows drops from a name";
    if (IsDeviceName(name))
        return std::string("is a device name on Windows");
    return std::nullopt;
}

std::string MakePortableName(std::string_view name) {
    std::string made;
    for (char c : name)
        if (!IsRefused(c))
            made += c;
    // Runs after the removal, which can expose a new ending: "a.?" becomes "a." and then "a".
    // Names made of dots alone end up empty here.
    while (!made.empty() && (made.back() == '.' || made.back() == ' '))
        made.pop_back();
    if (made.empty())
        return "_";
    // The underscore goes before the first dot because the device is judged by that part:
    // "con.txt" becomes "con_.txt", while "con.txt_" would still be refused.
    if (IsDeviceName(made))
        made.insert(made.find('.') == std::string::npos ? made.size() : made.find('.'), "_");
    return made;
}

std::vector<std::vector<std::string>> CaseClashes(const std::vector<std::string>& names) {
    std::map<std::string, std::vector<std::string>> byFolded;
    for (const std::string& name : names) {
        std::string folded = name;
        std::transform(folded.begin(), folded.end(), folded.begin(), Upper);
        byFolded[folded].push_back(name);
    }
    std::vector<std::vector<std::string>> clashes;
    for (auto& [folded, group] : byFolded) {
        std::sort(group.begin(), group.end());
        // Needs the sort above. A name listed twice collapses to one and is no clash.
        group.erase(std::unique(group.begin(), group.end()), group.end());
        if (group.size() > 1)
            clashes.push_back(std::move(group));
    }
    // The map is ordered by the folded names, which differs from text order: "B" sorts before
    // "aB", but "AB" before "B".
    std::sort(clashes.begin(), clashes.end());
    return clashes;
}

} // namespace rules
