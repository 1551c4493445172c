#pragma once
// Which operation a plan, a safety copy or a progress line belongs to. It travels as a value from
// the rule that planned the operation to the code that carries it out, so nothing has to guess
// the operation back from a command's text.

namespace rules {

enum class OperationKind {
    Backup,    // the live settings copied into the save folder
    Restore,   // the save folder copied over the live settings
    Import,    // a chosen file or folder copied over the live settings
    Undo,      // a safety copy put back
    Delete,    // a configuration and its save folder removed
    Rename,    // a configuration's save folder moved to its new name
};

// The operation's name as the user sees it on the buttons and as safety copies record it
// ("BACKUP", "RESTORE", "IMPORT", "UNDO", "DELETE", "RENAME").
constexpr const char* OperationName(OperationKind kind) {
    switch (kind) {
    case OperationKind::Backup: return "BACKUP";
    case OperationKind::Restore: return "RESTORE";
    case OperationKind::Import: return "IMPORT";
    case OperationKind::Undo: return "UNDO";
    case OperationKind::Delete: return "DELETE";
    case OperationKind::Rename: return "RENAME";
    }
    return "";
}

// RESTORE and IMPORT write over the configuration's live settings, after a safety copy of them.
constexpr bool OverwritesLiveSettings(OperationKind kind) {
    return kind == OperationKind::Restore || kind == OperationKind::Import;
}

} // namespace rules
