#pragma once
// The rule behind "Continue": find the chosen program in the Windows environments in order and
// say what the current configuration's source becomes, or which message to show instead.
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "detect/WindowsEnvironment.h"
#include "detect/PresetTable.h"

class CProgramElement;

namespace detect {

using Environments = std::span<const std::unique_ptr<WindowsEnvironment>>;

struct Detection {
    std::string sourcePath;        // a path of this machine
    bool coversFolder = true;
    std::string singleFileName;    // the file, for rows that cover one file
};

// Where the row's program keeps its settings in one environment; nothing when it is not
// installed there (including when the path found has no place on this machine).
std::optional<Detection> DetectInEnvironment(const PresetRow& row, const WindowsEnvironment& environment);
// The first environment, in order, where the row is detected.
std::optional<Detection> DetectPreset(const PresetRow& row, Environments environments);

enum class ChoiceOutcome { NothingChosen, NotInstalled, PathTooLong, Detected };

struct ChoiceResult {
    ChoiceOutcome outcome = ChoiceOutcome::NothingChosen;
    std::string message;           // what to show, unless detected
    Detection detection;           // when detected
};

// `radioId` is the selected radio button, 0 when none.
ChoiceResult EvaluateChoice(int radioId, Environments environments);

// Makes the detected location the record's source: file rows set the folder, clear the folder
// flag and then set the file; folder rows set the path and the flag (which clears the file).
void ApplyDetection(const Detection& detection, CProgramElement& record);

inline constexpr std::string_view kChooseItemMessage = "Please choose an item or close the window.";
std::string NotInstalledMessage(std::string_view displayName);
// Where a program that was not found was looked for: each environment's place (the Wine
// prefixes on Linux), or, with none, which places were searched for one.
std::string SearchedPlacesText(Environments environments);
// A detected path longer than a configuration's path field holds (259 bytes) is refused rather
// than cut, which would point the configuration somewhere else.
std::string PathTooLongMessage(std::string_view displayName);

} // namespace detect
