#include "sharing/Catalogue.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/PathRules.h"

namespace sharing {
namespace {

constexpr const char* kFirstLine = "Brindlecast catalogue 1";

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t'))
        ++start;
    return text.substr(start);
}

} // namespace

bool CatalogueEntry::SameContent(const CatalogueEntry& other) const {
    return name == other.name && isDirectory == other.isDirectory && singleFileName == other.singleFileName &&
           source == other.source && saveFolder == other.saveFolder && deleted == other.deleted;
}

CatalogueEntry* Catalogue::FindLive(const std::string& name) {
    for (CatalogueEntry& entry : entries)
        if (!entry.deleted && platform::EqualsIgnoreAsciiCase(entry.name, name))
            return &entry;
    return nullptr;
}

const CatalogueEntry* Catalogue::FindLive(const std::string& name) const {
    return const_cast<Catalogue*>(this)->FindLive(name);
}

CatalogueEntry* Catalogue::FindId(const std::string& id) {
    for (CatalogueEntry& entry : entries)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

std::string FormatCatalogue(const Catalogue& catalogue) {
    std::string text = std::string(kFirstLine) + "\n";
    for (const CatalogueEntry& entry : catalogue.entries) {
        text += "\n[" + entry.id + "]\n";
        text += "name=" + entry.name + "\n";
        text += std::string("kind=") + (entry.isDirectory ? "folder" : "file") + "\n";
        if (!entry.isDirectory)
            text += "file=" + entry.singleFileName + "\n";
        text += "source=" + FormatSource(entry.source) + "\n";
        text += "save=" + entry.saveFolder + "\n";
        text += "changed-by=" + entry.changedBy + "\n";
        text += "changed-at=" + entry.changedAt + "\n";
        for (const auto& [machine, count] : entry.versions)
            text += "version." + machine + "=" + std::to_string(count) + "\n";
        if (entry.deleted)
            text += "deleted=1\n";
    }
    return text;
}

std::optional<Catalogue> ParseCatalogue(const std::string& text) {
    Catalogue catalogue;
    std::size_t position = 0;
    bool first = true;
    CatalogueEntry* entry = nullptr;
    while (position < text.size()) {
        std::size_t end = text.find('\n', position);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(position, end - position);
        position = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (first) {
            if (line != kFirstLine)
                return std::nullopt;
            first = false;
            continue;
        }
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            catalogue.entries.emplace_back();
            entry = &catalogue.entries.back();
            entry->id = line.substr(1, line.size() - 2);
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!entry || equals == std::string::npos)
            return std::nullopt;
        const std::string key = Trimmed(line.substr(0, equals));
        const std::string value = line.substr(equals + 1);
        if (key == "name") {
            entry->name = value;
        } else if (key == "kind") {
            entry->isDirectory = value != "file";
        } else if (key == "file") {
            entry->singleFileName = value;
        } else if (key == "source") {
            const auto source = ParseSource(value);
            if (!source)
                return std::nullopt;
            entry->source = *source;
        } else if (key == "save") {
            entry->saveFolder = value;
        } else if (key == "changed-by") {
            entry->changedBy = value;
        } else if (key == "changed-at") {
            entry->changedAt = value;
        } else if (key.starts_with("version.")) {
            char* stop = nullptr;
            const unsigned long long count = std::strtoull(value.c_str(), &stop, 10);
            if (value.empty() || *stop != '\0')
                return std::nullopt;
            entry->versions[key.substr(8)] = count;
        } else if (key == "deleted") {
            entry->deleted = value == "1";
        }
    }
    if (first)
        return std::nullopt;
    // The catalogue comes from other machines through the shared folder: a name, a save folder or
    // a file name that is a path ("../x", "a/b", empty) would lead BACKUP, RESTORE and --rename
    // outside the shared folder or the live folder, or replace the shared folder itself.
    for (const CatalogueEntry& read : catalogue.entries) {
        if (read.id.empty())
            return std::nullopt;
        if (!read.deleted && (!IsPlainName(read.name) || !IsPlainName(read.saveFolder)))
            return std::nullopt;
        if ((!read.saveFolder.empty() && !IsPlainName(read.saveFolder)) ||
            (!read.singleFileName.empty() && !IsPlainName(read.singleFileName)))
            return std::nullopt;
    }
    return catalogue;
}

void MarkChanged(CatalogueEntry& entry, const std::string& machine, const std::string& when) {
    ++entry.versions[machine];
    entry.changedBy = machine;
    entry.changedAt = when;
}

std::string CurrentTimeText() {
    using namespace std::chrono;
    const auto now = floor<seconds>(system_clock::now());
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss<seconds> time{now - day};
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return buffer;
}

bool IsPlainName(std::string_view name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    for (char c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    return true;
}

std::string CleanMachineName(const std::string& name) {
    // A machine's name ends up in a configuration's name, and so in its save folder's, when two
    // machines changed one configuration: no separators there.
    std::string clean;
    for (char c : name)
        if (c != '=' && c != '[' && c != ']' && c != '/' && c != '\\' && static_cast<unsigned char>(c) >= 0x20 &&
            c != 0x7F)
            clean += c;
    return Trimmed(clean);
}

} // namespace sharing
