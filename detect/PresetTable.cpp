/*
 * Holds the fixed table of known programs and finds a row by its radio button id. PresetRows and
 * FindPresetRow both refer to the same static array, whose text fields view string literals, so
 * the span and the row pointers stay valid for the whole run.
 */
#include "detect/PresetTable.h"

namespace detect {
namespace {

// Values are matched to PresetRow's fields by position, and the two flags next to each other would
// swap without a compile error. In row 1021 a value of "C:\MOHAA" gives "C:\MOHAA\main\configs".
constexpr PresetRow kRows[] = {
    {1017, PresetTest::FileInAppData, "\\teamspeak2", "", "TeamSpeak.Conf", "", false, false,
     "TeamSpeak"},
    {1018, PresetTest::FileInAppData, "\\Ventrilo", "", "Ventrilo2.ini", "", false, false,
     "Ventrilo"},
    {1019, PresetTest::MachineValue, "SOFTWARE\\Activision\\Call of Duty 4", "", "InstallPath",
     "players\\profiles", false, true, "Call of Duty 4"},
    {1021, PresetTest::UserValue, "SOFTWARE\\2015\\MOHAA", "", "basepath", "\\main\\configs", false,
     true, "Medal of Honor Allied Assault"},
    {1033, PresetTest::UserValue, "SOFTWARE\\EA GAMES\\MOHAA Spearhead", "", "basepath",
     "\\main\\configs", false, true, "Medal of Honor - Spearhead"},
    {1035, PresetTest::MachineKeyOnly, "SOFTWARE\\Iron Lore\\Titan Quest",
     "SOFTWARE\\Wow6432Node\\Iron Lore\\Titan Quest", "", "\\my games\\titan quest\\SaveData", false,
     true, "Titan Quest"},
    {1037, PresetTest::MachineKeyOnly, "SOFTWARE\\Iron Lore\\Titan Quest Immortal Throne",
     "SOFTWARE\\Wow6432Node\\Iron Lore\\Titan Quest Immortal Throne", "",
     "\\my games\\titan quest - immortal throne\\SaveData", false, true,
     "Titan Quest - Immortal Throne"},
    {1020, PresetTest::MachineValue, "SOFTWARE\\Activision\\Call of Duty WAW", "", "InstallPath",
     "players\\profiles", false, true, "Call of Duty World At War"},
    {1056, PresetTest::UserValue, "Software\\Blizzard Entertainment\\Diablo II", "", "Save Path", "",
     true, true, "Diablo II / LOD"},
};

} // namespace

std::span<const PresetRow> PresetRows() {
    return kRows;
}

const PresetRow* FindPresetRow(int radioId) {
    // The first match wins, so ids must stay distinct or the later row is unreachable.
    for (const PresetRow& row : kRows)
        if (row.radioId == radioId) return &row;
    return nullptr;
}

} // namespace detect
