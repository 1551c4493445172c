#pragma once
// The nine known programs and how each is found: which registry value or file shows it is
// installed, and how the folder holding its settings is made from what was found.
#include <span>
#include <string_view>

namespace detect {

enum class PresetTest {
    FileInAppData,      // AppData + `location` is the folder; detected when file `item` opens
    MachineValue,       // HKLM key `location`, value `item` not empty
    UserValue,          // HKCU key `location`, value `item` not empty
    MachineKeyOnly,     // HKLM key `location` (`wow64Location` under WOW64) opens; no value read
};

struct PresetRow {
    int radioId;
    PresetTest test;
    std::string_view location;        // folder suffix after AppData, or registry key
    std::string_view wow64Location;   // MachineKeyOnly: the key opened under WOW64
    std::string_view item;            // file name, or registry value name
    // Appended as it stands (no separator added): to the value, or to Documents for the
    // key-only rows.
    std::string_view suffix;
    bool dropOneTrailingBackslash;    // from the value, before the suffix
    bool coversFolder;                // false: the settings are the one file `item`
    std::string_view displayName;     // in the not-installed message
};

// Every detectable row, in the dialog's order.
std::span<const PresetRow> PresetRows();
// The row of a radio button; null for an id that has none (including Modern Warfare 2).
const PresetRow* FindPresetRow(int radioId);

} // namespace detect
