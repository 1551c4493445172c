#!/bin/bash
# A Windows PC and a Steam Deck sharing configurations through one folder: the Windows program
# under Wine (a prefix of its own, its own HOME) is the PC, the Linux program with a Proton
# prefix in a scratch Steam library is the Deck. What must hold is the path mapping: a shared
# configuration lands in each machine's own places, C:\users\USER\Documents\My Games\... on the
# PC and .../compatdata/APPID/pfx/drive_c/users/steamuser/Documents/My Games/... on the Deck.
# Every command is bounded by a timeout; nothing outside the scratch folder is touched.
#   windows_linux_test.sh WINDOWS_PROGRAM LINUX_PROGRAM WINE_RUN
set -u
win_program=$(realpath "$1")
linux_program=$(realpath "$2")
wine_run=$(realpath "$3")
# fail and check (nothing of its Syncthing part is used here).
source "$(dirname "$0")/../support/syncthing_machines.sh"

root=$(mktemp -d "${TMPDIR:-/tmp}/brindlecast-winlinux.XXXXXX")
pc=$root/pc deck=$root/deck shared=$root/Shared
win_prefix=$pc/prefix
cleanup() {
    # The prefix's wineserver ends with it; bounded, then killed.
    WINEPREFIX=$win_prefix timeout 20 /usr/lib/wine/wineserver -k 2>/dev/null
    rm -rf "$root"
}
trap cleanup EXIT

# What Wine's Windows programs call a Linux path: drive Z: is the root.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

mkdir -p "$pc/home" "$pc/Brindlecast" "$deck/home" "$deck/Brindlecast" "$shared"
lock=brindlecast-winlinux-test-$RANDOM$RANDOM

# The PC: the Windows program's command line under Wine, output as UTF-8 with CR LF line ends.
win() {
    echo "[PC] > Brindlecast $*" >&2
    (cd "$pc/Brindlecast" && env HOME="$pc/home" XDG_CONFIG_HOME="$pc/home/.config" \
        XDG_DATA_HOME="$pc/home/.local/share" BRINDLECAST_WINEPREFIX="$win_prefix" \
        BRINDLECAST_TEST_WINDOW_LOCK="$lock" timeout 180 "$wine_run" "$win_program" "$@") | tr -d '\r'
    return "${PIPESTATUS[0]}"
}
# Wine's own tools in the PC's prefix.
wine_tool() {
    env HOME="$pc/home" XDG_CONFIG_HOME="$pc/home/.config" XDG_DATA_HOME="$pc/home/.local/share" \
        BRINDLECAST_WINEPREFIX="$win_prefix" timeout 180 "$wine_run" "$@"
}
# The Deck: the Linux program with its own HOME, where Steam keeps its Proton prefixes.
deck() {
    echo "[Deck] \$ Brindlecast $*" >&2
    (cd "$deck/Brindlecast" && env -u WINEPREFIX HOME="$deck/home" XDG_CONFIG_HOME="$deck/home/.config" \
        XDG_DATA_HOME="$deck/home/.local/share" timeout 60 "$linux_program" "$@")
}

echo "== the PC: a fresh Wine prefix with Titan Quest installed (its registry key, as its 32-bit installer writes it)"
wine_tool reg add 'HKLM\Software\Iron Lore\Titan Quest' /v Install /d 'C:\Games\Titan Quest' /f /reg:32 >/dev/null 2>&1 ||
    { echo "FAIL: the PC's Wine prefix could not be made"; exit 1; }
win_user=$(ls "$win_prefix/drive_c/users" | grep -vx Public | head -n1)
[[ -n $win_user ]] || { echo "FAIL: the PC's prefix has no user folder"; exit 1; }
win_docs=$win_prefix/drive_c/users/$win_user/Documents
win_roaming=$win_prefix/drive_c/users/$win_user/AppData/Roaming
mkdir -p "$win_docs/My Games/Titan Quest/SaveData" "$win_roaming/ModTool"
printf 'difficulty=legendary\r\n' >"$win_docs/My Games/Titan Quest/SaveData/settings.txt"
printf 'mods=all\r\n' >"$win_roaming/ModTool/mods.ini"

echo "== the Deck: Titan Quest in Proton prefix 475150 of its Steam library"
pfx=$deck/home/.local/share/Steam/steamapps/compatdata/475150/pfx
deck_docs=$pfx/drive_c/users/steamuser/Documents
deck_roaming=$pfx/drive_c/users/steamuser/AppData/Roaming
mkdir -p "$pfx/dosdevices" "$deck_docs/My Games/Titan Quest/SaveData" "$deck_roaming" "$pfx/drive_c/windows"
ln -s ../drive_c "$pfx/dosdevices/c:"
printf 'WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n[Software\\\\Wow6432Node\\\\Iron Lore\\\\Titan Quest] 1700000000\n#time=1d9a1b2c3d4e5f6\n"Install"="C:\\\\Games\\\\Titan Quest"\n' >"$pfx/system.reg"
printf 'WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n' >"$pfx/user.reg"
printf 'difficulty=normal\r\n' >"$deck_docs/My Games/Titan Quest/SaveData/settings.txt"

echo "== the PC shares the folder, creates TQ from the preconfigured option and Mods from its AppData, backs both up"
win --share "$(winpath "$shared")" --machine PC || fail "PC --share"
win --create TQ --program "Titan Quest" || fail "PC --create TQ"
win --create Mods "C:\\users\\$win_user\\AppData\\Roaming\\ModTool" || fail "PC --create Mods"
win --backup TQ || fail "PC --backup TQ"
win --backup Mods || fail "PC --backup Mods"
list=$(win --list); echo "$list"
check "the PC lists TQ in its own Documents" grep -qixF \
    "TQ	folder	C:\\users\\$win_user\\Documents\\my games\\titan quest\\SaveData	$(winpath "$shared")\\TQ	shared	device group PC" <<<"$list"
check "the PC lists Mods in its own AppData" grep -qxF \
    "Mods	folder	C:\\users\\$win_user\\AppData\\Roaming\\ModTool	$(winpath "$shared")\\Mods	shared	device group PC" <<<"$list"
check "the catalogue keeps TQ as the preconfigured option" grep -qx 'source=preset 1035' "$shared/Brindlecast.catalogue"
check "the catalogue keeps Mods under AppData, not under this PC's user" \
    grep -qx 'source=appdata-roaming ModTool' "$shared/Brindlecast.catalogue"
check "TQ's saved settings are the PC's" cmp -s "$win_docs/My Games/Titan Quest/SaveData/settings.txt" \
    "$shared/TQ/settings.txt"

echo "== the Deck joins; each configuration resolves into its Proton prefix"
deck --share "$shared" --machine Deck || fail "Deck --share"
list=$(deck --list); echo "$list"
check "the Deck lists TQ in the Proton prefix's Documents" grep -qxF \
    "TQ	folder	$deck_docs/My Games/Titan Quest/SaveData	$shared/TQ	shared	device group Deck" <<<"$list"
check "the Deck lists Mods in the Proton prefix's AppData" grep -qxF \
    "Mods	folder	$deck_roaming/ModTool	$shared/Mods	shared	device group Deck" <<<"$list"
deck --restore TQ || fail "Deck --restore TQ"
deck --restore Mods || fail "Deck --restore Mods"
check "the PC's TQ settings landed in the Proton prefix" \
    grep -q 'difficulty=legendary' "$deck_docs/My Games/Titan Quest/SaveData/settings.txt"
check "the PC's Mods landed in the Proton prefix's AppData" cmp -s "$win_roaming/ModTool/mods.ini" \
    "$deck_roaming/ModTool/mods.ini"

echo "== the Deck changes TQ, backs it up and renames it; the PC restores it under the new name"
printf 'difficulty=epic\r\n' >"$deck_docs/My Games/Titan Quest/SaveData/settings.txt"
deck --backup TQ || fail "Deck --backup TQ"
deck --rename TQ TitanQuest || fail "Deck --rename"
list=$(win --list); echo "$list"
check "the PC lists TitanQuest in its own Documents" grep -qixF \
    "TitanQuest	folder	C:\\users\\$win_user\\Documents\\my games\\titan quest\\SaveData	$(winpath "$shared")\\TitanQuest	shared	device group PC" <<<"$list"
check "the PC no longer lists TQ" bash -c '! grep -q "^TQ	" <<<"$1"' _ "$list"
win --restore TitanQuest || fail "PC --restore TitanQuest"
check "the Deck's settings landed in the PC's Documents" \
    grep -q 'difficulty=epic' "$win_docs/My Games/Titan Quest/SaveData/settings.txt"

echo "== the PC renames it back and backs up; the Deck restores"
printf 'difficulty=legendary\r\nzoom=2\r\n' >"$win_docs/My Games/Titan Quest/SaveData/settings.txt"
win --rename TitanQuest TQ || fail "PC --rename"
win --backup TQ || fail "PC --backup TQ again"
deck --restore TQ || fail "Deck --restore TQ again"
check "the PC's second backup landed in the Proton prefix" \
    grep -q 'zoom=2' "$deck_docs/My Games/Titan Quest/SaveData/settings.txt"

echo "== per-device graphics: the PC (device group Desktop) and the Deck (Deck) each keep their own"
pc_save="$win_docs/My Games/Titan Quest/SaveData" deck_save="$deck_docs/My Games/Titan Quest/SaveData"
win --share "$(winpath "$shared")" --machine PC --device Desktop || fail "PC --share --device Desktop"
deck --share "$shared" --machine Deck --device Deck || fail "Deck --share --device Deck"
printf 'resolution=2560x1440\r\n' >"$pc_save/graphics.ini"
win --per-device TQ graphics.ini || fail "PC --per-device TQ graphics.ini"
win --backup TQ || fail "PC --backup TQ with per-device graphics"
check "the PC's graphics went into the Desktop group's copies" \
    cmp -s "$pc_save/graphics.ini" "$shared/TQ.devices/Desktop/graphics.ini"
check "the common files hold no graphics" test ! -e "$shared/TQ/graphics.ini"
printf 'resolution=1280x800\r\n' >"$deck_save/graphics.ini"
deck --backup TQ || fail "Deck --backup TQ with per-device graphics"
check "the Deck's graphics went into the Deck group's copies" \
    cmp -s "$deck_save/graphics.ini" "$shared/TQ.devices/Deck/graphics.ini"
check "the Deck's BACKUP left the Desktop group's copies alone" \
    grep -q 2560x1440 "$shared/TQ.devices/Desktop/graphics.ini"
printf 'difficulty=legendary\r\nzoom=3\r\n' >"$pc_save/settings.txt"
printf 'resolution=1920x1080\r\n' >"$pc_save/graphics.ini"
win --backup TQ || fail "PC --backup TQ again"
deck --restore TQ || fail "Deck --restore TQ with per-device graphics"
check "the Deck has the PC's common settings" grep -q 'zoom=3' "$deck_save/settings.txt"
check "the Deck keeps its own graphics" grep -q 1280x800 "$deck_save/graphics.ini"
printf 'resolution=640x480\r\n' >"$pc_save/graphics.ini"
win --restore TQ || fail "PC --restore TQ with per-device graphics"
check "the PC gets its own graphics back" grep -q 1920x1080 "$pc_save/graphics.ini"

echo "$passes passed, $failures failed"
((failures == 0))
