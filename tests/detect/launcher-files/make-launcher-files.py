#!/usr/bin/env python3
"""Writes the launcher files the detection tests read, the way the launchers write them.

Lutris and Bottles write YAML with PyYAML (yaml.safe_dump, block style); Heroic writes JSON with
two-space indentation and UTF-8 as it stands. Run with Debian's python3-yaml from this folder;
the files are committed, so the tests need neither Python nor PyYAML.
"""
import json
import yaml

LONG = ("~/Games/call of duty 4 modern warfare with a folder name long enough to fold"
        " over several lines in the file that lutris writes, because the writer keeps its"
        " lines shorter than eighty columns/prefix")
NON_ASCII = "~/Games/Caf\u00e9 \u0418\u0433\u0440\u044b \U0001F600/prefix"
LONG_NON_ASCII = ("~/Games/Caf\u00e9 \u0418\u0433\u0440\u044b with a long enough name that the"
                  " double quoted style breaks the line somewhere in the middle/prefix")
UNBROKEN = "~/Games/" + "\u0416" * 40 + "/" + "x" * 70 + "/prefix"
CONTROLS = "/p/\0/\x1b/\x85/\xa0/\u2028/\u2029/\x07/\x01/end"
QUOTED = "~/Games/Dawn of War: Soulstorm #2 's prefix"


def lutris(prefix, name):
    # The sections of a Lutris game file, with the keys Lutris writes for a Wine game.
    return {
        "game": {"arch": "win64", "exe": "drive_c/Games/" + name + "/game.exe", "prefix": prefix},
        "system": {"env": {"DXVK_HUD": "0"}},
        "wine": {"version": "lutris-GE-Proton8-26-x86_64"},
    }


def write_yaml(name, data):
    with open(name, "w", encoding="utf-8", newline="\n") as f:
        yaml.safe_dump(data, f, default_flow_style=False)


write_yaml("lutris-folded.yml", lutris(LONG, "cod4"))
write_yaml("lutris-non-ascii.yml", lutris(NON_ASCII, "cafe"))
write_yaml("lutris-long-non-ascii.yml", lutris(LONG_NON_ASCII, "cafe2"))
write_yaml("lutris-unbroken.yml", lutris(UNBROKEN, "unbroken"))
write_yaml("lutris-controls.yml", lutris(CONTROLS, "controls"))
write_yaml("lutris-single-quoted.yml", lutris(QUOTED, "dow"))

write_yaml("bottles-bottle.yml", {
    "Arch": "win64", "Custom_Path": True, "DXVK": "dxvk-2.3", "Environment": "Gaming",
    "Name": "Caf\u00e9 bottle", "Path": "/mnt/games/bottles/Caf\u00e9-bottle", "Runner": "soda-7.0-9",
    "Parameters": {"dxvk": True, "sync": "fsync"}, "Versioning": False,
})
write_yaml("bottles-placeholder.yml", {"Path": "/mnt/games/bottles/\u0418\u0433\u0440\u044b"})
write_yaml("bottles-data.yml", {"custom_bottles_path": "/mnt/games/My Bottles", "funding_dialog_dismissed": True})


def heroic(name, settings):
    text = json.dumps({name: settings, "version": "v0", "explicit": True}, indent=2, ensure_ascii=False)
    return text + "\n"


HEROIC = {
    "autoInstallDxvk": True,
    "enviromentOptions": [{"key": "DXVK_HUD", "value": "fps"}],
    "launcherArgs": "-windowed \"quoted\" C:\\temp",
    "winePrefix": "/home/gamer/Games/Heroic/Prefixes/default/Caf\u00e9 \"Deluxe\" \\ Edition",
    "wineVersion": {"bin": "/home/gamer/.config/heroic/tools/proton/GE-Proton8-26/proton",
                    "name": "Proton - GE-Proton8-26", "type": "proton"},
}
with open("heroic.json", "w", encoding="utf-8", newline="\n") as f:
    f.write(heroic("Fortnite", HEROIC))
with open("heroic-bom.json", "w", encoding="utf-8-sig", newline="\n") as f:
    f.write(heroic("Fortnite", HEROIC))
