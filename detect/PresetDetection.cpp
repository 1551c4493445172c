/*
 * Turns a chosen radio button into a settings location or a message. EvaluateChoice finds the row,
 * DetectPreset tries the environments in order, and DetectInEnvironment runs the row's test and
 * builds a Windows path that Located maps to this machine. A failed step gives nullopt for that
 * environment only, so the next one is still tried. EvaluateChoice touches no record;
 * ApplyDetection writes a detection into one as a separate step.
 */
#include "detect/PresetDetection.h"

#include "store/ProgramElement.h"

namespace detect {
namespace {



// Gives a folder row the mapped folder as it is, and splits a file row's mapped path into folder
// and file name.
std::optional<Detection> Located(const WindowsEnvironment& environment,
                                 const std::string& windowsPath, const PresetRow& row) {
    Detection detection;
    detection.coversFolder = row.coversFolder;
    if (row.coversFolder) {
        detection.sourcePath = environment.MapToLocal(windowsPath);
        if (detection.sourcePath.empty()) return std::nullopt;
        return detection;
    }
    // The file is named as it is on disk: where names are matched without regard to case, the
    // table's spelling may not be the file's, and copying by the table's name would miss it.
    const std::string file = environment.MapToLocal(windowsPath + '\\' + std::string(row.item));
    const std::size_t separator = file.find_last_of("\\/");
    // An unmappable path comes back empty, so it has no separator and ends here too. The other two
    // tests refuse an empty folder part and an empty file name. "/a/b.ini" passes and gives "/a"
    // and "b.ini".
    if (separator == std::string::npos || separator == 0 || separator + 1 == file.size()) return std::nullopt;
    detection.sourcePath = file.substr(0, separator);
    detection.singleFileName = file.substr(separator + 1);
    return detection;
}

} // namespace

std::optional<Detection> DetectInEnvironment(const PresetRow& row, const WindowsEnvironment& environment) {
    switch (row.test) {
    case PresetTest::FileInAppData: {
        const std::string appData = environment.AppDataFolder();
        if (appData.empty()) return std::nullopt;
        const std::string folder = appData + std::string(row.location);
        if (!environment.FileExistsInFolder(folder, std::string(row.item))) return std::nullopt;
        return Located(environment, folder, row);
    }
    case PresetTest::MachineValue:
    case PresetTest::UserValue: {
        const RegistryRoot root =
            row.test == PresetTest::MachineValue ? RegistryRoot::LocalMachine : RegistryRoot::CurrentUser;
        const std::string key(row.location);
        if (!environment.OpenKey(root, key)) return std::nullopt;
        std::string value = environment.QueryValue(root, key, std::string(row.item));
        if (value.empty()) return std::nullopt;
        // The empty check above is what makes back() valid. At most one backslash goes: "D:\Save\"
        // becomes "D:\Save".
        if (row.dropOneTrailingBackslash && value.back() == '\\') value.pop_back();
        // Nothing is put between value and suffix, so a suffix without a leading backslash, such
        // as "players\profiles", relies on the value ending in one.
        return Located(environment, value + std::string(row.suffix), row);
    }
    case PresetTest::MachineKeyOnly: {
        const std::string key(environment.IsRunningUnderWow64() ? row.wow64Location : row.location);
        // The key only proves the program is installed; the settings folder is built from
        // Documents, not from anything stored under the key.
        if (!environment.OpenKey(RegistryRoot::LocalMachine, key)) return std::nullopt;
        const std::string documents = environment.DocumentsFolder();
        if (documents.empty()) return std::nullopt;
        return Located(environment, documents + std::string(row.suffix), row);
    }
    }
    return std::nullopt;
}

// The order of `environments` decides: when a program is installed in several, the first one wins
// and the later ones are not queried.
std::optional<Detection> DetectPreset(const PresetRow& row, Environments environments) {
    for (const auto& environment : environments)
        if (std::optional<Detection> found = DetectInEnvironment(row, *environment)) return found;
    return std::nullopt;
}

ChoiceResult EvaluateChoice(int radioId, Environments environments) {
    ChoiceResult result;
    const PresetRow* row = FindPresetRow(radioId);
    if (!row) {
        result.outcome = ChoiceOutcome::NothingChosen;
        result.message = std::string(kChooseItemMessage);
        return result;
    }
    std::optional<Detection> found = DetectPreset(*row, environments);
    if (!found) {
        result.outcome = ChoiceOutcome::NotInstalled;
        result.message = NotInstalledMessage(row->displayName);
        return result;
    }
    // A path of exactly kPathCapacity bytes is already refused. The test comes before the move
    // below, so a refused path leaves result.detection at its defaults.
    if (found->sourcePath.size() >= kPathCapacity) {
        result.outcome = ChoiceOutcome::PathTooLong;
        result.message = PathTooLongMessage(row->displayName);
        return result;
    }
    result.outcome = ChoiceOutcome::Detected;
    result.detection = std::move(*found);
    return result;
}

void ApplyDetection(const Detection& detection, CProgramElement& record) {
    record.SetRestorePath(detection.sourcePath);
    if (detection.coversFolder) {
        record.SetIsDirectory(1);
    } else {
        record.SetIsDirectory(0);
        record.SetSingleFileName(detection.singleFileName);
    }
}

std::string NotInstalledMessage(std::string_view displayName) {
    return "Program " + std::string(displayName) + " is not installed.";
}

// EvaluateChoice does not put this text in its messages; a caller that wants it passes the same
// environments here.
std::string SearchedPlacesText(Environments environments) {
    if (environments.empty())
        return "No Wine prefix was found to look in. Brindlecast looks for prefixes in $WINEPREFIX, in ~/.wine, "
               "among Steam's Proton prefixes and the games of Lutris, Heroic and Bottles (the help file lists "
               "every place).";
    std::string text = "Looked in:";
    for (const auto& environment : environments)
        text += "\n" + environment->Location();
    return text;
}

std::string PathTooLongMessage(std::string_view displayName) {
    return "Program " + std::string(displayName) +
           " was found, but the path of its settings is longer than 259 characters.";
}

} // namespace detect
