#include "store/ConfigFile.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>

#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"
#include "platform/PathRules.h"
#include "store/IniFile.h"

namespace {

constexpr const char* kMainSection = "Main";
constexpr const char* kNumberItemsKey = "NumberItems";
constexpr const char* kIsDirectoryKey = "IsDirectory";
constexpr const char* kSingleFileNameKey = "SingleFileName";
constexpr const char* kRestorePathKey = "RestorePath";
constexpr const char* kOptionNameKey = "OptionName";

std::string OptionSection(unsigned long long n) {
    return "OPTION" + std::to_string(n);
}

// An entry that is missing, or whose value is the absence marker itself, counts as absent. The
// value comes whole, however long: a view into the file's text, valid while `file` is unchanged.
std::optional<std::string_view> Absent(std::optional<std::string_view> value) {
    if (value && *value == kAbsentMarker)
        return std::nullopt;
    return value;
}

std::optional<std::string_view> Read(const CIniFile& file, std::string_view section, std::string_view key) {
    return Absent(file.Find(section, key));
}

// What a profile-string read into a 260-byte buffer gives of a value.
std::string_view AsRead(std::string_view whole) {
    return CutAtCharacterBoundary(whole, kPathCapacity - 1);
}

// Notes a value that does not fit the record's field and was cut to fit it.
void NoteCut(const std::optional<std::string_view>& whole, std::string_view section, const char* key,
             std::size_t capacity, std::size_t index, ConfigFileReading* reading) {
    if (reading != nullptr && whole && whole->size() >= capacity)
        reading->cut.push_back({index, std::string(section), key});
}

// "OPTION<n>" in a buffer of the caller's: no string is made for each of thousands of sections.
class OptionSectionName {
public:
    explicit OptionSectionName(unsigned long long n) {
        const auto end = std::to_chars(m_Text + kPrefix, m_Text + sizeof m_Text, n).ptr;
        m_Length = static_cast<std::size_t>(end - m_Text);
    }
    std::string_view View() const { return std::string_view(m_Text, m_Length); }

private:
    static constexpr std::size_t kPrefix = 6;
    char m_Text[kPrefix + 20] = {'O', 'P', 'T', 'I', 'O', 'N'};
    std::size_t m_Length = 0;
};

bool OnlyBlankLines(const CIniFile& file) {
    return file.Serialize().find_first_not_of(" \t\r\n") == std::string::npos;
}

int Load(ProgramCollection& collection, const std::string& path, bool markEmptyList,
         ConfigFileReading* reading = nullptr) {
    // The file is read once; every entry below comes from memory.
    CIniFile file;
    if (!file.Load(path)) {
        // It exists but cannot be read: leave it alone rather than add to what we cannot see.
        if (reading)
            reading->problem = file.LoadError();
        return 1;
    }
    if (!file.IsText()) {
        if (reading)
            reading->problem = "it holds binary data, not the text of a configuration file";
        return 1;
    }

    if (!Read(file, kMainSection, kNumberItemsKey)) {
        if (markEmptyList) {
            file.Set(kMainSection, kNumberItemsKey, "0");
            file.SaveAtomically(path);
        }
        if (reading && !OnlyBlankLines(file))
            reading->problem = "it is not a configuration file of Brindlecast (it has no NumberItems entry in [Main])";
        return 1;
    }

    for (unsigned long long n = 0;; ++n) {
        const OptionSectionName name(n);
        const std::string_view section = name.View();
        // Without the section there is no IsDirectory entry either: the list ends.
        const auto found = file.FindSectionRef(section);
        if (!found)
            return 1;
        auto read = [&](std::string_view key) { return Absent(file.Find(*found, key)); };
        auto isDirectory = read(kIsDirectoryKey);
        if (!isDirectory)
            return 1;

        // Each entry is looked up once; the record takes the value as a profile-string read
        // gives it, and a value longer than its field is noted.
        auto* record = new CProgramElement();
        record->SetIsDirectory(*isDirectory == "1" ? 1 : 0);
        std::optional<std::string_view> single;
        if (record->GetIsDirectory() == 0) {
            single = read(kSingleFileNameKey);
            if (single)
                record->SetSingleFileName(AsRead(*single));
        }
        const auto restore = read(kRestorePathKey);
        if (restore)
            record->SetRestorePath(AsRead(*restore));
        const auto save = read(kSavePathKey);
        if (save)
            record->SetSavePath(AsRead(*save));
        const auto optionName = read(kOptionNameKey);
        if (optionName)
            record->SetOptionName(AsRead(*optionName));
        if (record->GetIsDirectory() == 0)
            NoteCut(single, section, kSingleFileNameKey, kPathCapacity, n, reading);
        NoteCut(restore, section, kRestorePathKey, kPathCapacity, n, reading);
        NoteCut(save, section, kSavePathKey, kPathCapacity, n, reading);
        NoteCut(optionName, section, kOptionNameKey, kNameCapacity, n, reading);

        collection.Add(record);
        if (collection.GetStatus() == 0) {
            delete record;   // not stored, so still ours
            return 0;
        }
    }
}

} // namespace

int LoadConfigFile(ProgramCollection& collection, const std::string& path) {
    return Load(collection, path, true);
}

int ReadConfigFile(ProgramCollection& collection, const std::string& path) {
    return Load(collection, path, false);
}

ConfigFileReading LoadConfigFileReporting(ProgramCollection& collection, const std::string& path) {
    ConfigFileReading reading;
    reading.result = Load(collection, path, true, &reading);
    return reading;
}

std::string CutEntryMessage(const ConfigFileReading::Cut& cut, const std::string& iniPath) {
    const bool name = cut.key == "OptionName";
    return "The entry " + cut.key + " of [" + cut.section + "] in " + iniPath + " is longer than the " +
           (name ? "79 bytes a name" : "259 bytes a path") +
           " can hold, so it would be cut and that configuration is not used. Shorten it in the file.";
}

ConfigFileReading ReadConfigFileReporting(ProgramCollection& collection, const std::string& path) {
    ConfigFileReading reading;
    reading.result = Load(collection, path, false, &reading);
    return reading;
}

std::string ConfigSectionOf(std::size_t index) {
    return OptionSection(index);
}

namespace {

// The list as the file's bytes, written straight out: each record gets a new section at the end
// and keys of its own, so setting them one by one in a document would give these same lines,
// only after a lookup per key (thousands of configurations are saved on every change).
std::string ListOf(ProgramCollection& collection) {
    std::string out;
    out.reserve(static_cast<std::size_t>(std::max(collection.GetCount(), 0)) * 192 + 32);
    auto entry = [&out](const char* key, std::string_view value) {
        // A value with a line break could not be read back as one; the record's fields never
        // hold one, and a document would refuse it.
        if (std::memchr(value.data(), '\n', value.size()) != nullptr ||
            std::memchr(value.data(), '\r', value.size()) != nullptr)
            return;
        out.append(key).append("=").append(value).append("\r\n");
    };
    unsigned long long n = 0;
    auto* element = static_cast<CProgramElement*>(collection.GetFirst());
    while (element != nullptr && collection.GetStatus() == 1) {
        out.append("[").append(OptionSectionName(n).View()).append("]\r\n");
        ++n;
        const bool isDirectory = element->GetIsDirectory() != 0;
        out.append(kIsDirectoryKey).append(isDirectory ? "=1\r\n" : "=0\r\n");
        if (!isDirectory)
            entry(kSingleFileNameKey, element->ViewSingleFileName());
        entry(kRestorePathKey, element->ViewRestorePath());
        entry(kSavePathKey, element->ViewSavePath());
        entry(kOptionNameKey, element->ViewOptionName());
        element = static_cast<CProgramElement*>(collection.GetNext(element));
    }
    out.append("[").append(kMainSection).append("]\r\n").append(kNumberItemsKey).append("=").append(std::to_string(n)).append("\r\n");
    return out;
}

// Why a save that failed failed, judged from what is there now.
std::string WhyNotSaved(platform::AtomicWriteResult result, const std::string& path) {
    if (result == platform::AtomicWriteResult::ReadOnly)
        return "the file is read-only";
    if (platform::IsDirectory(path))
        return "a folder of that name is in its place";
    const platform::PathParts parts = platform::SplitPath(path, platform::HostPathStyle());
    const std::string folder = parts.drive + parts.directory;
    if (!folder.empty() && !platform::IsDirectory(folder))
        return "its folder is no longer there (it was moved, renamed or removed)";
    return "the disk is full, or the folder may not be written to";
}

} // namespace

ConfigSaveResult SaveConfigFileReporting(ProgramCollection& collection, const std::string& path) {
    // Written beside the old file and swapped in whole: a crash or a full disk never leaves a
    // half-written list, and a read-only file stays as it is.
    const auto result = platform::WriteFileAtomically(path, ListOf(collection));
    if (result == platform::AtomicWriteResult::Written)
        return {true, {}};
    return {false, WhyNotSaved(result, path)};
}

std::string ConfigFileContent(ProgramCollection& collection) {
    return ListOf(collection);
}

int SaveConfigFile(ProgramCollection& collection, const std::string& path) {
    SaveConfigFileReporting(collection, path);
    return 1;
}
