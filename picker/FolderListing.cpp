#include "picker/FolderListing.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/DirectoryListing.h"
#include "platform/PathRules.h"
#include "platform/Utf8.h"

namespace picker {
namespace {

char32_t FoldCase(char32_t c) {
    if (c >= 'A' && c <= 'Z')
        return c + 0x20;
    if (c < 0xC0)
        return c;
    if (c <= 0xDE)  // Latin-1 capitals, but for the multiplication sign
        return c == 0xD7 ? c : c + 0x20;
    if (c >= 0x100 && c <= 0x137)  // Latin Extended-A: capital at the even place
        return (c == 0x130) ? c : (c | 1);
    if (c >= 0x139 && c <= 0x148)  // capital at the odd place
        return (c & 1) ? c + 1 : c;
    if (c >= 0x14A && c <= 0x177)
        return c | 1;
    if (c == 0x178)
        return 0xFF;
    if (c >= 0x179 && c <= 0x17E)
        return (c & 1) ? c + 1 : c;
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2)  // Greek capitals
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40F)  // Cyrillic capitals with a mark
        return c + 0x50;
    if (c >= 0x410 && c <= 0x42F)
        return c + 0x20;
    return c;
}

bool IsHiddenName(std::string_view name) {
    return !name.empty() && name.front() == '.';
}

bool Hidden(std::string_view name, unsigned hideAttributes) {
    return (hideAttributes & kHideHidden) && IsHiddenName(name);
}

// Appends the folded name to `out`; folding into one buffer keeps a large folder's sort from
// allocating a key per name.
void AppendFolded(std::string& out, std::string_view name) {
    for (size_t i = 0; i < name.size();) {
        const unsigned char lead = static_cast<unsigned char>(name[i]);
        if (lead < 0x80) {
            out += (lead >= 'A' && lead <= 'Z') ? static_cast<char>(lead + 0x20) : name[i];
            ++i;
            continue;
        }
        const std::optional<char32_t> codePoint = platform::DecodeUtf8(name, i);
        if (!codePoint) {
            out += name[i];
            ++i;
            continue;
        }
        platform::AppendUtf8(out, FoldCase(*codePoint));
    }
}

// Eight bytes of a key from `from` on, as a number that orders as the bytes do (a shorter key is
// padded with zero bytes, which no name holds), so most comparisons are one integer comparison.
uint64_t KeyPrefix(std::string_view key, size_t from) {
    uint64_t prefix = 0;
    for (size_t i = from; i < from + 8; ++i)
        prefix = (prefix << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
    return prefix;
}

} // namespace

std::string FoldedName(std::string_view name) {
    std::string folded;
    folded.reserve(name.size());
    AppendFolded(folded, name);
    return folded;
}

bool NameLess(std::string_view a, std::string_view b) {
    const std::string foldedA = FoldedName(a), foldedB = FoldedName(b);
    if (foldedA != foldedB)
        return foldedA < foldedB;
    return a < b;
}

void SortEntries(std::vector<FolderEntry>& entries) {
    // Each name is folded once, into one buffer; the sort then moves small keys, not names.
    size_t bytes = 0;
    for (const FolderEntry& entry : entries)
        bytes += entry.name.size();
    std::string folded;
    folded.reserve(bytes + bytes / 8);
    struct Keyed {
        uint64_t prefix;
        size_t offset;
        uint32_t length;
        uint32_t index;
        bool isFolder;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const size_t offset = folded.size();
        AppendFolded(folded, entries[i].name);
        keyed.push_back({0, offset, static_cast<uint32_t>(folded.size() - offset), static_cast<uint32_t>(i),
                         entries[i].isFolder});
    }
    const auto keyOf = [&](const Keyed& item) { return std::string_view(folded.data() + item.offset, item.length); };
    // Names in one folder often share their start ("config_0…"): the number is taken after what
    // all the folders, or all the files, have in common, where their keys begin to differ.
    size_t common[2] = {SIZE_MAX, SIZE_MAX};
    std::string_view first[2];
    for (const Keyed& item : keyed) {
        const std::string_view key = keyOf(item);
        size_t& length = common[item.isFolder];
        if (length == SIZE_MAX) {
            first[item.isFolder] = key;
            length = key.size();
        }
        const std::string_view other = first[item.isFolder];
        length = static_cast<size_t>(std::mismatch(key.begin(), key.begin() + std::min(length, key.size()),
                                                   other.begin()).first - key.begin());
    }
    for (Keyed& item : keyed)
        item.prefix = KeyPrefix(keyOf(item), common[item.isFolder]);
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& x, const Keyed& y) {
        if (x.isFolder != y.isFolder)
            return x.isFolder;
        if (x.prefix != y.prefix)
            return x.prefix < y.prefix;
        if (int order = keyOf(x).compare(keyOf(y)); order != 0)
            return order < 0;
        return entries[x.index].name < entries[y.index].name;
    });
    std::vector<FolderEntry> sorted;
    sorted.reserve(entries.size());
    for (const Keyed& item : keyed)
        sorted.push_back(std::move(entries[item.index]));
    entries = std::move(sorted);
}

bool ListFolder(const std::string& folder, const ListingOptions& options,
                std::vector<FolderEntry>& entries) {
    entries.clear();
    std::vector<platform::DirectoryEntry> raw;
    if (!platform::ListDirectory(folder, raw))
        return false;
    entries.reserve(raw.size());
    for (platform::DirectoryEntry& item : raw) {
        if (item.isFolder ? Hidden(item.name, options.folderHideAttributes)
                          : (!options.listFiles || Hidden(item.name, options.fileHideAttributes)))
            continue;
        entries.push_back({std::move(item.name), item.isFolder});
    }
    SortEntries(entries);
    return true;
}

std::string ChildPath(std::string_view folder, std::string_view name) {
    // The host's separator: "C:\\" + "Games" is "C:\\Games", "C:\\Games" + "Cfg" is "C:\\Games\\Cfg".
    const platform::PathStyle& style = platform::HostPathStyle();
    std::string path(folder);
    if (path.empty() || !platform::IsSeparator(path.back(), style))
        path += style.separator;
    path += name;
    return path;
}

std::vector<std::string> PathComponents(std::string_view path) {
    std::vector<std::string> components;
    size_t pos = 0;
    const platform::PathStyle& style = platform::HostPathStyle();
    while (pos < path.size()) {
        size_t end = pos;
        while (end < path.size() && !platform::IsSeparator(path[end], style))
            ++end;
        if (end > pos)
            components.emplace_back(path.substr(pos, end - pos));
        pos = end + 1;
    }
    return components;
}

std::string DisplayText(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        const size_t start = i;
        const std::optional<char32_t> codePoint = platform::DecodeUtf8(bytes, i);
        if (!codePoint) {
            platform::AppendUtf8(text, platform::kReplacementCharacter);
            ++i;
            continue;
        }
        const bool control = *codePoint < 0x20 || *codePoint == 0x7F ||
                             (*codePoint >= 0x80 && *codePoint < 0xA0);
        if (control)
            platform::AppendUtf8(text, platform::kReplacementCharacter);
        else
            text.append(bytes.substr(start, i - start));
    }
    return text;
}

} // namespace picker
