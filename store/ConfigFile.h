#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "store/ProgramCollection.h"

inline constexpr const char* kConfigFileName = "Brindlecast.ini";
// Reads return this text for an absent entry; a stored value equal to it counts as absent too.
inline constexpr const char* kAbsentMarker = "Bogus Value: Get didn't work";

// Fills an empty collection from the file. 1 when the list was read to its end (or the file had
// no list: "Main" then gets NumberItems=0, creating the file when missing); 0 when the collection
// cannot take a record (the records added so far stay).
int LoadConfigFile(ProgramCollection& collection, const std::string& path);
// The same reading, but the file is never written: a missing file or one without a list gives an
// empty collection and stays as it is.
int ReadConfigFile(ProgramCollection& collection, const std::string& path);

// What reading the file found besides the records.
struct ConfigFileReading;
// LoadConfigFile, saying what it found besides the records.
ConfigFileReading LoadConfigFileReporting(ProgramCollection& collection, const std::string& path);

struct ConfigFileReading {
    int result = 1;   // as LoadConfigFile
    // Set when the file is there but holds no list that can be used: why (a folder, no access,
    // binary data, no "NumberItems" in [Main]). The collection then stays empty.
    std::optional<std::string> problem;
    // Values that do not fit their field and were cut in the record (a path over 259 bytes, a
    // name over 79): the record's position in the collection, its section and key.
    struct Cut {
        std::size_t index;
        std::string section, key;
    };
    std::vector<Cut> cut;
};
// ReadConfigFile that tells what it found. An empty file, or one of blank lines only, holds an
// empty list, as a missing one does.
// Why the record of an entry that had to be cut is not used: a cut path can name another folder.
std::string CutEntryMessage(const ConfigFileReading::Cut& cut, const std::string& iniPath);
ConfigFileReading ReadConfigFileReporting(ProgramCollection& collection, const std::string& path);
// The section of the record at `index` of a collection read from the file: "OPTION" + index.
std::string ConfigSectionOf(std::size_t index);
// The key the save path is stored under.
inline constexpr const char* kSavePathKey = "SavePath";

// Rewrites the whole file from the collection: the new content is written beside the file and
// replaces it in one step. A file that cannot be written to (read-only) is left as it is.
// Always 1.
int SaveConfigFile(ProgramCollection& collection, const std::string& path);

// The same save, saying whether the file now holds the list and, when not, why (a sentence that
// starts in lower case, to follow "because"). The old file is left as it was then.
struct ConfigSaveResult {
    bool saved = false;
    std::string reason;
};
ConfigSaveResult SaveConfigFileReporting(ProgramCollection& collection, const std::string& path);
// The bytes SaveConfigFile would write for the collection.
std::string ConfigFileContent(ProgramCollection& collection);
