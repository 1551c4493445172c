#!/usr/bin/env bash
# Draws the program's icon (Brindlecast.ico, every size a desktop asks for, and the same sizes as
# icons/brindlecast-<size>.png for the icon theme) and the banner (images/bitmap137.png) with
# ImageMagick. Run it from anywhere; it rewrites them all.
# The icon's checksum is fixed into the program at build time, so a rebuild follows a redraw.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

S=256
AMBER_TOP='#F4B54A'; AMBER_BOTTOM='#C9761E'; BROWN='#3B1D07'; STREAK='#5A2E0ECC'
RIM='#7A3D0C'; CREAM='#FFF8EC'; BLUE='#2F6DB5'
# Reproducible files: no time stamps, no comments.
PNG_OPTS=(-strip -depth 8 -define png:exclude-chunks=date,time)

# The tile: a rounded amber square with dark brindle streaks.
convert -size ${S}x${S} xc:none -fill white -draw "roundrectangle 8,8 247,247 44,44" mask.png
convert -size ${S}x${S} gradient:"$AMBER_TOP"-"$AMBER_BOTTOM" base.png
convert -size ${S}x${S} xc:none -fill "$STREAK" -stroke none \
  -draw "path 'M -20,60 C 40,40 70,90 120,-20 L 150,-20 C 95,100 50,70 -20,100 Z'" \
  -draw "path 'M -20,170 C 60,140 120,170 190,-20 L 225,-20 C 150,190 80,160 -20,205 Z'" \
  -draw "path 'M 30,280 C 90,230 170,250 280,60 L 280,105 C 190,270 110,260 70,280 Z'" \
  -draw "path 'M 150,280 C 190,250 230,240 280,180 L 280,215 C 240,260 215,270 190,280 Z'" \
  streaks.png
convert base.png streaks.png -composite mask.png -compose CopyOpacity -composite tile.png
convert tile.png -fill none -stroke "$RIM" -strokewidth 6 -draw "roundrectangle 10,10 245,245 42,42" tile.png

# A cream disc with a "restore" arrow around the letter B.
convert -size ${S}x${S} xc:none -fill '#00000055' -draw "circle 132,136 132,54" -blur 0x6 shadow.png
convert tile.png shadow.png -composite -fill "$CREAM" -stroke "$BROWN" -strokewidth 6 \
  -draw "circle 128,128 128,48" disc.png
# The arrow's ring is a filled band (a stroked open path would be closed by the renderer).
ring=$(awk 'BEGIN{for(a=205;a<=480;a+=3){r=a*3.14159265/180; printf "%.1f,%.1f ", 128+64*cos(r), 128+64*sin(r)}
                  for(a=480;a>=205;a-=3){r=a*3.14159265/180; printf "%.1f,%.1f ", 128+52*cos(r), 128+52*sin(r)}}')
head=$(awk 'BEGIN{a=205*3.14159265/180; px=128+58*cos(a); py=128+58*sin(a); tx=sin(a); ty=-cos(a); nx=cos(a); ny=sin(a);
                  printf "%.1f,%.1f %.1f,%.1f %.1f,%.1f", px+22*tx, py+22*ty, px-2*tx+17*nx, py-2*ty+17*ny, px-2*tx-17*nx, py-2*ty-17*ny}')
convert disc.png -fill "$BLUE" -stroke none -draw "polygon $ring" -draw "polygon $head" \
  -font DejaVu-Sans-Bold -pointsize 84 -fill "$BROWN" -gravity center -annotate +2+2 'B' icon256.png

# Below 32 pixels the streaks and the arrow turn to mud: a plainer tile with a big B.
convert -size ${S}x${S} gradient:"$AMBER_TOP"-"$AMBER_BOTTOM" mask.png -compose CopyOpacity -composite \
  -compose over -fill none -stroke '#5A2E0E' -strokewidth 14 -draw "roundrectangle 14,14 241,241 40,40" \
  -fill "$CREAM" -stroke "$BROWN" -strokewidth 10 -draw "circle 128,128 128,34" \
  -font DejaVu-Sans-Bold -pointsize 150 -stroke none -fill "$BROWN" -gravity center -annotate +4+4 'B' small256.png

for s in 128 64 48 32; do convert icon256.png -filter Lanczos -resize ${s}x${s} "${PNG_OPTS[@]}" i$s.png; done
for s in 24 16; do convert small256.png -filter Lanczos -resize ${s}x${s} "${PNG_OPTS[@]}" i$s.png; done
convert icon256.png "${PNG_OPTS[@]}" i256.png
convert i256.png i128.png i64.png i48.png i32.png i24.png i16.png "$here/Brindlecast.ico"
# The same pictures for the desktop's icon theme, which the installed program's menu entry uses.
mkdir -p "$here/icons"
for s in 256 128 64 48 32 24 16; do cp i$s.png "$here/icons/brindlecast-$s.png"; done

# The banner, 470 x 58: the icon, the name, what the program does, and where a click leads.
convert -size 470x58 gradient:'#FFF4DC'-'#F2C472' \
  \( -size 470x58 xc:none -fill '#C9761E38' \
     -draw "path 'M 290,58 C 320,40 340,20 360,0 L 372,0 C 352,24 332,44 306,58 Z'" \
     -draw "path 'M 318,58 C 348,40 368,20 388,0 L 398,0 C 378,24 358,44 332,58 Z'" \) -composite \
  -fill none -stroke "$RIM" -strokewidth 2 -draw "rectangle 1,1 468,56" \
  i48.png -geometry +6+5 -compose over -composite \
  -stroke none -fill "$BROWN" -font DejaVu-Sans-Bold -pointsize 24 -annotate +62+29 'Brindlecast' \
  -fill '#5A2E0E' -font DejaVu-Sans -pointsize 11 -annotate +63+47 'Keeps your game and voice-chat settings safe' \
  -fill "$BLUE" -draw "roundrectangle 332,15 462,43 9,9" \
  -fill white -font DejaVu-Sans-Bold -pointsize 11 -annotate +341+34 'Visit our website ›' \
  "${PNG_OPTS[@]}" "$here/images/bitmap137.png"
