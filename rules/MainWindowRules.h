#pragma once
// Rules of the main window's shared operations, without the toolkit.
#include <optional>
#include <string>

#include "rules/Refusable.h"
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

// Makes the record's save path end in the separator and its name (stored in the record when it
// did not yet); the result says whether it changed. Refused when the longer path would not fit
// its field; the record then stays as it was.
Refusable<bool> ExtendSavePathWithName(CProgramElement& record);

// What comes before every copy between the two paths: the save path made to end in the name
// (kept even when the next check refuses), then the system folders.
struct SystemFolderCheck {
    Refusal refusal;
    bool savePathChanged = false;
};
SystemFolderCheck CheckOutsideSystemFolders(CProgramElement& record);

inline bool FitsPathField(const std::string& path) { return path.size() <= kMaxPathBytes; }

} // namespace rules
