#!/usr/bin/env bash
# Draws the icons beside the programs of the preconfigured options dialog (images/icon<id>.png,
# 32 x 32) with ImageMagick: plain pictures of what each program is about, no maker's logo.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
PNG_OPTS=(-strip -depth 8 -define png:exclude-chunks=date,time)

# A rounded tile in two colours; the picture is drawn on it at 128 pixels, then scaled down.
tile() { # name top bottom rim
  convert -size 128x128 xc:none -fill white -draw "roundrectangle 4,4 123,123 22,22" mask.png
  convert -size 128x128 gradient:"$2"-"$3" mask.png -compose CopyOpacity -composite \
    -compose over -fill none -stroke "$4" -strokewidth 5 -draw "roundrectangle 5,5 122,122 21,21" "$1"
}
finish() { # tile.png id
  convert "$1" -filter Lanczos -resize 32x32 "${PNG_OPTS[@]}" "$here/images/icon$2.png"
}

# 141 TeamSpeak: a headset.
tile t141.png '#5DA9E9' '#1F5F9E' '#123A63'
convert t141.png -fill none -stroke white -strokewidth 10 -draw "arc 28,26 100,98 180,360" \
  -stroke none -fill white -draw "roundrectangle 20,58 40,94 8,8" -draw "roundrectangle 88,58 108,94 8,8" \
  -fill none -stroke white -strokewidth 5 -draw "arc 60,70 100,108 0,90" \
  -stroke none -fill white -draw "circle 68,106 68,98" a.png && finish a.png 141

# 142 Ventrilo: a speaker sending sound waves.
tile t142.png '#7BD389' '#2E8B57' '#1B5235'
convert t142.png -fill white -stroke none -draw "polygon 22,52 40,52 62,32 62,96 40,76 22,76" \
  -fill none -stroke white -strokewidth 7 -draw "arc 52,44 88,84 -50,50" -draw "arc 48,28 108,100 -50,50" \
  a.png && finish a.png 142

# 143 Call of Duty 4: a crosshair on khaki.
tile t143.png '#B8B26A' '#6B6A35' '#3F3E1E'
convert t143.png -fill none -stroke '#1E1E12' -strokewidth 8 -draw "circle 64,64 64,28" \
  -strokewidth 7 -draw "line 64,14 64,48" -draw "line 64,80 64,114" -draw "line 14,64 48,64" -draw "line 80,64 114,64" \
  -stroke none -fill '#C0392B' -draw "circle 64,64 64,58" a.png && finish a.png 143

# 144 Medal of Honor - Allied Assault: a medal on a ribbon.
tile t144.png '#9E2B25' '#5C1410' '#3A0C09'
convert t144.png -stroke none -fill '#2C5AA0' -draw "polygon 42,12 86,12 76,56 52,56" \
  -fill white -draw "polygon 58,12 70,12 66,56 62,56" \
  -fill '#E8B923' -stroke '#8A6A0A' -strokewidth 4 -draw "circle 64,82 64,52" \
  -stroke none -fill '#8A6A0A' -draw "polygon 64,64 69,77 83,77 72,86 76,100 64,91 52,100 56,86 45,77 59,77" \
  a.png && finish a.png 144

# 146 Medal of Honor - Spearhead: a spear point.
tile t146.png '#8FA3B8' '#45586E' '#27323F'
convert t146.png -stroke none -fill '#5B3A1E' -draw "polygon 30,106 38,114 84,68 76,60" \
  -fill '#E6E9ED' -stroke '#2C3640' -strokewidth 3 -draw "polygon 104,24 92,72 80,64 64,48 56,36" \
  a.png && finish a.png 146

# 147 Titan Quest: a column.
tile t147.png '#E9C46A' '#B07D2B' '#6B4A16'
convert t147.png -stroke '#5A3D10' -strokewidth 3 -fill '#FFF3D6' \
  -draw "rectangle 34,20 94,32" -draw "rectangle 44,32 84,98" -draw "rectangle 30,98 98,110" \
  -stroke '#C9A66B' -strokewidth 3 -draw "line 54,36 54,94" -draw "line 64,36 64,94" -draw "line 74,36 74,94" \
  a.png && finish a.png 147

# 148 Titan Quest - Immortal Throne: a throne.
tile t148.png '#9B6FD1' '#4B2A7B' '#2A1548'
convert t148.png -stroke '#3A2208' -strokewidth 3 -fill '#E0B54A' \
  -draw "polygon 40,18 52,30 64,16 76,30 88,18 88,70 40,70" -draw "rectangle 32,70 96,84" \
  -draw "rectangle 34,84 44,112" -draw "rectangle 84,84 94,112" a.png && finish a.png 148

# 149 Call of Duty - World at War: a helmet.
tile t149.png '#8C8C7A' '#4A4A3C' '#26261E'
convert t149.png -stroke '#1C1C14' -strokewidth 4 -fill '#556B2F' -draw "arc 24,30 104,110 180,360" \
  -draw "roundrectangle 14,68 114,80 6,6" -fill none -stroke '#C9B458' -strokewidth 4 -draw "line 40,90 88,90" \
  a.png && finish a.png 149

# 166 Diablo II / Lord of Destruction: a flame.
tile t166.png '#4A1010' '#120404' '#000000'
convert t166.png -stroke none -fill '#E2531D' \
  -draw "path 'M 64,16 C 84,44 100,58 96,84 C 92,104 78,112 64,112 C 50,112 34,104 32,84 C 30,64 44,54 50,38 C 56,52 58,60 62,64 C 66,48 66,32 64,16 Z'" \
  -fill '#F9C74F' -draw "path 'M 64,60 C 74,76 82,84 78,96 C 76,104 70,108 64,108 C 56,108 50,102 50,94 C 50,84 58,80 64,60 Z'" \
  a.png && finish a.png 166
