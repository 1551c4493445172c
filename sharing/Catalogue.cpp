/*
 * Turns a catalogue into lines of KEY=VALUE text under [id] headings, and reads such text back
 * strictly. ParseCatalogue fills one entry at a time and notes in an EntryReading beside it where
 * each key stood; EntryFault can judge the entry only once its last line is in, so it runs when
 * the next [id] or the end of the text is reached. The first fault ends the read with a message
 * and no catalogue. CatalogueProblem joins both directions: it formats a catalogue, parses the
 * result and compares. IsPlainName is the shared test for ids, names and folders that must not act
 * as paths.
 */
#include "sharing/Catalogue.h"

#include <cstdlib>
#include <unordered_map>

#include "platform/PathRules.h"
#include "store/TimeText.h"
#include "rules/PortableNames.h"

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

// Leaves out the id, the change record (changedBy, changedAt, versions) and otherKeys, so two
// versions that differ only there count as equal. MergeOne uses this to fold the same change made
// on two machines into one.
bool CatalogueEntry::SameContent(const CatalogueEntry& other) const {
    return name == other.name && isDirectory == other.isDirectory && singleFileName == other.singleFileName &&
           source == other.source && saveFolder == other.saveFolder && deleted == other.deleted;
}

// Returns the first match in file order, or null. The pointer goes into `entries`, so adding or
// removing entries may leave it dangling.
CatalogueEntry* Catalogue::FindLive(const std::string& name) {
    for (CatalogueEntry& entry : entries)
        if (!entry.deleted && platform::EqualsIgnoreAsciiCase(entry.name, name))
            return &entry;
    return nullptr;
}

const CatalogueEntry* Catalogue::FindLive(const std::string& name) const {
    // The cast is sound because the search changes nothing and the result is handed out as const
    // again.
    return const_cast<Catalogue*>(this)->FindLive(name);
}

// Unlike FindLive this also finds tombstones, and it compares the id byte for byte.
CatalogueEntry* Catalogue::FindId(const std::string& id) {
    for (CatalogueEntry& entry : entries)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

// Values go in as they are, without escaping: a line break inside one would start a new line of
// the file. CatalogueProblem finds such values by reading the text back.
std::string FormatEntry(const CatalogueEntry& entry) {
    std::string text = "[" + entry.id + "]\n";
    text += "name=" + entry.name + "\n";
    text += std::string("kind=") + (entry.isDirectory ? "folder" : "file") + "\n";
    // Written whenever there is one, so that what is read is what is written again.
    if (!entry.isDirectory || !entry.singleFileName.empty())
        text += "file=" + entry.singleFileName + "\n";
    text += "source=" + FormatSource(entry.source) + "\n";
    text += "save=" + entry.saveFolder + "\n";
    text += "changed-by=" + entry.changedBy + "\n";
    text += "changed-at=" + entry.changedAt + "\n";
    // The map runs in machine order, so equal counts give equal text. MergeOne depends on that: it
    // drops versions with the same text and breaks ties by it.
    for (const auto& [machine, count] : entry.versions)
        text += "version." + machine + "=" + std::to_string(count) + "\n";
    if (entry.deleted)
        text += "deleted=1\n";
    // Unknown keys keep their order among themselves but move behind the known ones, wherever they
    // stood when read.
    for (const auto& [key, value] : entry.otherKeys)
        text += key + "=" + value + "\n";
    return text;
}

std::string FormatCatalogue(const Catalogue& catalogue) {
    std::string text = std::string(kFirstLine) + "\n";
    // Only a guess at the size per entry to save reallocations; longer entries still fit.
    text.reserve(catalogue.entries.size() * 220);
    for (const CatalogueEntry& entry : catalogue.entries) {
        text += "\n";
        text += FormatEntry(entry);
    }
    return text;
}

namespace {

bool HasControlCharacter(std::string_view text) {
    // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 names, would be
    // negative and pass for control characters. A tab counts as one.
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return true;
    return false;
}

bool IsTimeText(std::string_view text) {
    // "YYYY-MM-DDTHH:MM:SSZ": text order is time order only in exactly this shape.
    static constexpr std::string_view shape = "0000-00-00T00:00:00Z";
    if (text.size() != shape.size())
        return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        // A '0' in the shape stands for any digit; every other character must match itself. Digits
        // are not checked for range, so month 13 passes.
        if (shape[i] == '0' ? (text[i] < '0' || text[i] > '9') : text[i] != shape[i])
            return false;
    }
    return true;
}

bool IsIdText(std::string_view id) {
    // Brackets would confuse the [id] line. Dots and colons are allowed, which the ids MergeOne
    // builds for splits (id.machine.time) need.
    return IsPlainName(id) && id.find_first_of("[]=") == std::string_view::npos;
}

std::optional<std::uint64_t> CountOf(std::string_view text) {
    // The largest 64-bit count, 18446744073709551615, has 20 digits, so longer text is refused
    // before the loop.
    if (text.empty() || text.size() > 20)
        return std::nullopt;
    std::uint64_t count = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, as unsigned overflow would wrap silently. With count
        // 1844674407370955161, digit 5 gives a limit of 1844674407370955161 and passes; digit 6
        // gives 1844674407370955160 and is refused.
        if (count > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        count = count * 10 + digit;
    }
    return count;
}

// The keys an entry has once each; every entry has those marked required.
enum Key : unsigned { kName, kKind, kFile, kSource, kSave, kChangedBy, kChangedAt, kDeleted, kKeyCount };
// Indexed by Key, as is kRequired below: a new key needs its place in the enum and in both arrays,
// in the same order.
constexpr const char* kKeyNames[kKeyCount] = {"name", "kind", "file", "source", "save", "changed-by", "changed-at", "deleted"};
constexpr bool kRequired[kKeyCount] = {true, true, false, true, true, true, true, false};

struct EntryReading {
    std::size_t line = 0;                 // of its [id]
    // Zero means the key has not been seen, which works because lines are counted from 1.
    std::size_t keyLines[kKeyCount] = {};
    bool hasVersion = false;
};

std::string LineText(std::size_t line) {
    return "line " + std::to_string(line);
}

// What is missing from or wrong in a whole entry; empty when nothing.
std::string EntryFault(const CatalogueEntry& entry, const EntryReading& reading) {
    // Goes first, so that the checks below can quote the name= and save= lines knowing they exist.
    for (unsigned key = 0; key < kKeyCount; ++key)
        if (kRequired[key] && reading.keyLines[key] == 0)
            return LineText(reading.line) + ": the entry [" + entry.id + "] has no " + kKeyNames[key] + "= line";
    if (!reading.hasVersion)
        return LineText(reading.line) + ": the entry [" + entry.id + "] has no version. line";
    if (!entry.isDirectory && reading.keyLines[kFile] == 0)
        return LineText(reading.line) + ": the entry [" + entry.id + "] is a file but names none (no file= line)";
    // The catalogue comes from other machines through the shared folder: a name, a save folder or
    // a file name that is a path ("../x", "a/b", empty) would lead BACKUP, RESTORE and --rename
    // outside the shared folder or the live folder, or replace the shared folder itself.
    if (!entry.deleted && !IsPlainName(entry.name))
        return LineText(reading.keyLines[kName]) + ": the name is empty or a path";
    // A tombstone may have an empty save folder, but one it does give must still be a plain name.
    if ((!entry.deleted || !entry.saveFolder.empty()) && !IsPlainName(entry.saveFolder))
        return LineText(reading.keyLines[kSave]) + ": the save folder is empty or a path";
    // A folder entry may carry a file name too, and then it is held to the same rule. In both
    // cases a file= line was read, so its line number is set.
    if ((!entry.isDirectory || !entry.singleFileName.empty()) && !IsPlainName(entry.singleFileName))
        return LineText(reading.keyLines[kFile]) + ": the file name is empty or a path";
    return {};
}

} // namespace

std::optional<Catalogue> ParseCatalogue(std::string_view text, std::string* problem) {
    std::string fault;
    // Every refusal goes through here, so `problem` may be null and is written only on failure.
    const auto refuse = [&](std::string why) -> std::optional<Catalogue> {
        if (problem)
            *problem = std::move(why);
        return std::nullopt;
    };
    if (text.size() > kMaxCatalogueBytes)
        return refuse("it is " + std::to_string(text.size() / (1u << 20)) + " MB, more than the " +
                      std::to_string(kMaxCatalogueBytes >> 20) + " MB a catalogue may have");
    if (text.empty())
        return refuse("it is empty");

    Catalogue catalogue;
    catalogue.entries.reserve(text.size() / 160 + 1);
    std::vector<EntryReading> readings;
    readings.reserve(catalogue.entries.capacity());
    // The keys are views into `text`, which outlives the map, so no id is copied.
    std::unordered_map<std::string_view, std::size_t> idLines;
    std::size_t position = 0;
    std::size_t lineNumber = 0;
    CatalogueEntry* entry = nullptr;
    EntryReading* reading = nullptr;
    while (position < text.size()) {
        ++lineNumber;
        const std::size_t end = text.find('\n', position);
        // Even a last line that looks complete is refused without its line end, since a value cut
        // in the middle would look just the same.
        if (end == std::string_view::npos)
            return refuse(LineText(lineNumber) + " is cut short (it has no line end)");
        std::string_view line = text.substr(position, end - position);
        position = end + 1;
        // CR LF, as an editor on Windows may leave them, reads as LF.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (lineNumber == 1) {
            if (line != kFirstLine)
                return refuse(LineText(1) + " is not \"" + std::string(kFirstLine) + "\"");
            continue;
        }
        // Skipped lines are not stored, so remarks after '#' are gone once the catalogue is
        // written again.
        if (line.empty() || line.front() == '#')
            continue;
        if (HasControlCharacter(line))
            return refuse(LineText(lineNumber) + " has a control character");
        if (line.front() == '[') {
            if (line.back() != ']')
                return refuse(LineText(lineNumber) + ": an entry's [id] line that does not end with ]");
            // The length cannot wrap: a lone "[" has already failed the test for "]", so there are
            // at least two characters. "[]" gives an empty id, which IsIdText refuses.
            const std::string_view id = line.substr(1, line.size() - 2);
            if (!IsIdText(id))
                return refuse(LineText(lineNumber) + ": the id [" + std::string(id) + "] is empty or not an id");
            const auto [found, added] = idLines.emplace(id, lineNumber);
            if (!added)
                return refuse(LineText(lineNumber) + ": the id [" + std::string(id) + "] is there a second time (first on " +
                              LineText(found->second) + ")");
            // The previous entry is complete now. It must be checked before the emplace_back calls
            // below, which may move the vectors and leave `entry` and `reading` dangling until
            // they are set again.
            if (entry) {
                fault = EntryFault(*entry, *reading);
                if (!fault.empty())
                    return refuse(fault);
            }
            entry = &catalogue.entries.emplace_back();
            reading = &readings.emplace_back();
            entry->id = std::string(id);
            reading->line = lineNumber;
            continue;
        }
        // Splits at the first '=', so a value may hold more of them: "name=a=b" gives the name
        // "a=b".
        const std::size_t equals = line.find('=');
        if (!entry)
            return refuse(LineText(lineNumber) + " is outside every entry");
        if (equals == std::string_view::npos || equals == 0)
            return refuse(LineText(lineNumber) + " is not KEY=VALUE");
        const std::string_view key = line.substr(0, equals);
        const std::string_view value = line.substr(equals + 1);
        // kKeyCount stands for "not a known key" and leads to the default case of the switch.
        unsigned known = kKeyCount;
        for (unsigned k = 0; k < kKeyCount; ++k)
            if (key == kKeyNames[k])
                known = k;
        if (known != kKeyCount) {
            if (reading->keyLines[known] != 0)
                return refuse(LineText(lineNumber) + ": " + std::string(key) + "= is there a second time in the entry [" +
                              entry->id + "] (first on " + LineText(reading->keyLines[known]) + ")");
            reading->keyLines[known] = lineNumber;
        }
        switch (known) {
        case kName: entry->name = std::string(value); break;
        case kKind:
            if (value != "folder" && value != "file")
                return refuse(LineText(lineNumber) + ": kind= is neither folder nor file");
            entry->isDirectory = value == "folder";
            break;
        case kFile: entry->singleFileName = std::string(value); break;
        case kSource: {
            const auto source = ParseSource(std::string(value));
            if (!source)
                return refuse(LineText(lineNumber) + ": source= is not a source this version knows");
            entry->source = *source;
            break;
        }
        case kSave: entry->saveFolder = std::string(value); break;
        case kChangedBy: entry->changedBy = std::string(value); break;
        case kChangedAt:
            if (!IsTimeText(value))
                return refuse(LineText(lineNumber) + ": changed-at= is not a time YYYY-MM-DDTHH:MM:SSZ");
            entry->changedAt = std::string(value);
            break;
        case kDeleted:
            if (value != "1")
                return refuse(LineText(lineNumber) + ": deleted= is not 1");
            entry->deleted = true;
            break;
        default:
            if (key.starts_with("version.")) {
                // Eight is the length of "version.": "version.pc1=3" records 3 for the machine
                // "pc1".
                const std::string machine(key.substr(8));
                const auto count = CountOf(value);
                if (machine.empty() || !count)
                    return refuse(LineText(lineNumber) + ": a version count that is not a number of a machine");
                if (!entry->versions.emplace(machine, *count).second)
                    return refuse(LineText(lineNumber) + ": " + std::string(key) + "= is there a second time in the entry [" +
                                  entry->id + "]");
                reading->hasVersion = true;
            } else {
                // An unknown key may come twice in an entry; both lines are kept, as nothing here
                // can tell whether that is a fault.
                entry->otherKeys.emplace_back(std::string(key), std::string(value));
            }
        }
    }
    if (lineNumber == 0)
        return refuse("it is empty");
    // No [id] line follows the last entry, so it is checked here. A text with just the first line
    // has no entry and gives an empty catalogue.
    if (entry) {
        fault = EntryFault(*entry, *reading);
        if (!fault.empty())
            return refuse(fault);
    }
    return catalogue;
}

std::string CatalogueProblem(const Catalogue& catalogue) {
    std::string problem;
    const std::string text = FormatCatalogue(catalogue);
    const auto back = ParseCatalogue(text, &problem);
    if (!back)
        return problem;
    // Catches text that parses but into something else: a name "a\n#b" reads back as "a", and the
    // second text lacks the "#b" line.
    if (FormatCatalogue(*back) != text)
        return "it would not read back as it is";
    for (std::size_t i = 0; i < catalogue.entries.size(); ++i) {
        const CatalogueEntry& a = catalogue.entries[i];
        const CatalogueEntry& b = back->entries[i];
        // Values the text cannot tell apart (a trailing CR before the line end).
        if (a.name != b.name || a.saveFolder != b.saveFolder || a.singleFileName != b.singleFileName ||
            a.changedBy != b.changedBy || a.otherKeys != b.otherKeys)
            return "the entry [" + a.id + "] would not read back as it is";
    }
    return {};
}

void MarkChanged(CatalogueEntry& entry, const std::string& machineId, const std::string& machineName,
                 const std::string& when) {
    // A machine without a count starts at 0, so its first change makes 1. HasSeen compares these
    // counts by machine id, so a change made without this call looks like one already seen.
    ++entry.versions[machineId];
    entry.changedBy = machineName;
    entry.changedAt = when;
}

std::string CurrentTimeText() {
    return TimeNowText(TimeTextStyle::Stamp);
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
    // Nor anything Windows cannot hold in a name: the other machine may run it.
    std::string clean;
    for (char c : name)
        if (std::string_view("=[]<>:\"/\\|?*\x7F").find(c) == std::string_view::npos && static_cast<unsigned char>(c) >= 0x20)
            clean += c;
    clean = Trimmed(clean);
    // Takes dots and blanks in turn, as Windows drops both from the end of a name: " PC . " is
    // trimmed to "PC ." and ends as "PC".
    while (!clean.empty() && (clean.back() == '.' || clean.back() == ' '))
        clean.pop_back();
    // An empty name stays empty, so that a caller can put its own words there, as SplitName does
    // with "another machine".
    return clean.empty() ? clean : rules::MakePortableName(clean);
}

} // namespace sharing
