/*
 * Puts together the lines shown for running, finished and undoable operations, from the arguments
 * alone. Paths in a finished line go through PathForPeople first. Both functions that choose by
 * kind end in the restore wording, so a new kind needs its own branch there.
 */
#include "rules/OperationTexts.h"

#include "platform/PathRules.h"

namespace rules {

std::string PathForPeople(const std::string& path, const std::string& home) {
    // Windows users read their paths whole; "~" is the POSIX way.
    const platform::PathStyle& style = platform::HostPathStyle();
    // A home that is the root would contain every absolute path, so it is never shortened to "~".
    if (style.driveLetters || home.empty() || platform::IsRootOrShorter(home, style) ||
        !platform::IsSameOrInside(path, home, style))
        return path;
    // Separators at the end of home are left out of the cut, so the remainder keeps its leading
    // one: home "/home/user/" gives 10, and "/home/user/games" becomes "~/games".
    std::size_t rest = home.size();
    while (rest > 0 && platform::IsSeparator(home[rest - 1], style))
        --rest;
    if (path.compare(0, rest, home, 0, rest) != 0)
        return path;   // the same folder spelled otherwise ("..", doubled separators): shown as it is
    return "~" + path.substr(rest);
}

StatusLine FinishedOperationLine(OperationKind operation, const std::string& configuration,
                                 const std::string& target, const std::string& from, const std::string& home) {
    const std::string where = PathForPeople(target, home);
    if (operation == OperationKind::Backup)
        return {"Backed up " + configuration + " into ", where};
    if (operation == OperationKind::Import)
        return {"Imported " + PathForPeople(from, home) + " for " + configuration + " into ", where};
    return {"Restored " + configuration + " into ", where};
}

std::string OperationPass(OperationKind operation, const std::string& configuration) {
    if (operation == OperationKind::Backup)
        return "Backing up " + configuration + "\u2026";
    if (operation == OperationKind::Import)
        return "Importing into " + configuration + "\u2026";
    if (operation == OperationKind::Undo)
        return "Putting back the settings of " + configuration + "\u2026";
    return "Restoring " + configuration + "\u2026";
}

std::string UndoEntryText(const std::string& operation, const std::string& configuration) {
    // The operation arrives as recorded text, not as a kind. Without this case the entry would
    // read "Undo the last UNDO of".
    if (operation == OperationName(OperationKind::Undo))
        return "Undo the last undo of " + configuration;
    return "Undo the last " + operation + " of " + configuration;
}

} // namespace rules
