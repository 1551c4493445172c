#pragma once
// What the window says about the operations it runs: the line that tells what a finished
// operation did, the names of a copy's passes, and the undo entries named from the safety copy.
#include <string>

#include "rules/OperationKind.h"

namespace rules {

// A path as people read it: inside the home folder it starts with "~".
std::string PathForPeople(const std::string& path, const std::string& home);

// The line shown after an operation succeeded: `lead` says what was done, `path` where (kept
// apart so that a display can shorten the path alone).
struct StatusLine {
    std::string lead;
    std::string path;

    std::string Text() const { return lead + path; }
};
// BACKUP, RESTORE or IMPORT of `configuration`; `target` is where the settings went, `from` what an
// IMPORT copied (else empty).
StatusLine FinishedOperationLine(OperationKind operation, const std::string& configuration,
                                 const std::string& target, const std::string& from, const std::string& home);

// The progress display's line for each pass of an operation.
inline constexpr const char* kSafetyCopyPass = "Keeping a safety copy of the live settings\u2026";
std::string OperationPass(OperationKind operation, const std::string& configuration);

// The window menu's undo entry for what the newest safety copy protects: it was made before
// `operation` of `configuration`, the name the copy recorded ("RESTORE", "IMPORT", "BACKUP" or "UNDO").
std::string UndoEntryText(const std::string& operation, const std::string& configuration);

} // namespace rules
