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

} // namespace

std::string FoldedName(std::string_view name) {
    std::string folded;
    folded.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        const unsigned char lead = static_cast<unsigned char>(name[i]);
        if (lead < 0x80) {
            folded += (lead >= 'A' && lead <= 'Z') ? static_cast<char>(lead + 0x20) : name[i];
            ++i;
            continue;
        }
        const std::optional<char32_t> codePoint = platform::DecodeUtf8(name, i);
        if (!codePoint) {
            folded += name[i];
            ++i;
            continue;
        }
        platform::AppendUtf8(folded, FoldCase(*codePoint));
    }
    return folded;
}

bool NameLess(std::string_view a, std::string_view b) {
    const std::string foldedA = FoldedName(a), foldedB = FoldedName(b);
    if (foldedA != foldedB)
        return foldedA < foldedB;
    return a < b;
}

void SortEntries(std::vector<FolderEntry>& entries) {
    // Fold each name once: a large folder would otherwise fold every name many times over.
    struct Keyed {
        std::string key;
        FolderEntry* entry;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(entries.size());
    for (FolderEntry& entry : entries)
        keyed.push_back({FoldedName(entry.name), &entry});
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& x, const Keyed& y) {
        if (x.entry->isFolder != y.entry->isFolder)
            return x.entry->isFolder;
        if (int order = x.key.compare(y.key); order != 0)
            return order < 0;
        return x.entry->name < y.entry->name;
    });
    std::vector<FolderEntry> sorted;
    sorted.reserve(entries.size());
    for (Keyed& item : keyed)
        sorted.push_back(std::move(*item.entry));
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
