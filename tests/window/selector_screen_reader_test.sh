#!/usr/bin/env bash
# Reads the main window as a screen reader does: the real program on an accessibility bus of its
# own, its tree read over AT-SPI (selector_screen_reader.py). Runs under Xvfb.
# usage: selector_screen_reader_test.sh PROGRAM HELP_FILE ICON_FILE
set -euo pipefail
program=$1 help=$2 icon=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$work/app"
chmod 700 "$XDG_RUNTIME_DIR"
# A lock of this run's own, never the one of a program the user runs.
export BRINDLECAST_TEST_LOCK="screen-reader-test-$$"
cp "$program" "$work/app/Brindlecast"; cp "$help" "$work/app/Brindlecast_HELP.txt"; cp "$icon" "$work/app/Brindlecast.ico"
touch "$work/app/Brindlecast.Read"   # not a first start: nothing is opened
# Stored out of order: the selector lists them sorted without regard to case.
printf '[OPTION0]\r\nIsDirectory=1\r\nRestorePath=%s/z\r\nSavePath=%s/zeta\r\nOptionName=zeta\r\n[OPTION1]\r\nIsDirectory=1\r\nRestorePath=%s/a\r\nSavePath=%s/Alpha\r\nOptionName=Alpha\r\n[OPTION2]\r\nIsDirectory=1\r\nRestorePath=%s/b\r\nSavePath=%s/beta\r\nOptionName=beta\r\n[Main]\r\nNumberItems=3\r\n' \
  "$work" "$work" "$work" "$work" "$work" "$work" > "$work/app/Brindlecast.ini"

# What a desktop with a screen reader gives every program: the toolkit's bridge to the bus.
unset NO_AT_BRIDGE
export GTK_MODULES=gail:atk-bridge
export GTK_A11Y=atspi
# Debian's own python, where python3-pyatspi is installed.
exec timeout 180 dbus-run-session -- /usr/bin/python3 "$here/selector_screen_reader.py" "$work/app"
