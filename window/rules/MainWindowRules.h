#pragma once
// Rules of the main window's shared operations, without the toolkit.
#include <optional>
#include <string>

#include "store/ProgramElement.h"

namespace rules {

inline constexpr std::size_t kMaxPathBytes = kPathCapacity - 1;   // 259

// Shown when a path built by the program would not fit a 259-byte field.
inline constexpr const char* kPathTooLongMessage =
    "The path is too long: a path can hold at most 259 bytes. Choose a shorter folder or name.";

// Working directory + separator + "Brindlecast.ini".
std::string IniPathFor(const std::string& workingDirectory);

// What the source path field shows: the source path, plus separator and single file name when
// there is one.
std::string SourceDisplayText(const CProgramElement& record);

// The save path with the separator and the configuration's name appended, or nullopt when it
// already ends with them (ASCII case ignored).
std::optional<std::string> SavePathWithName(const CProgramElement& record);

// The refusal message when the source or the save path is, or lies inside, one of the
// operating system's folders; nullopt when neither does.
std::optional<std::string> SystemFolderRefusal(const std::string& source, const std::string& save);

// Makes the record's save path end in the separator and its name (stored in the record, and
// `changed` set, when it did not yet). The message when the longer path would not fit its field;
// the record then stays as it was.
std::optional<std::string> ExtendSavePathWithName(CProgramElement& record, bool& changed);

// What comes before every copy between the two paths: the save path made to end in the name
// (kept even when the next check refuses), then the system folders.
std::optional<std::string> CheckOutsideSystemFolders(CProgramElement& record, bool& changed);

inline bool FitsPathField(const std::string& path) { return path.size() <= kMaxPathBytes; }

} // namespace rules
