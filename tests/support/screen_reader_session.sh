#!/usr/bin/env bash
# Runs a screen-reader test script against the real program: a fresh home and program folder in a
# temporary folder, an accessibility bus of the test's own (dbus-run-session), the toolkit's bridge
# loaded as a desktop with a screen reader loads it. The script gets the program folder and a
# folder for its files, and writes the configuration file it wants itself. Runs under Xvfb.
# usage: screen_reader_session.sh PROGRAM HELP_FILE ICON_FILE SCRIPT
set -euo pipefail
program=$1 help=$2 icon=$3 script=$4
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$work/app" "$work/files"
chmod 700 "$XDG_RUNTIME_DIR"
# A lock of this run's own, never the one of a program the user runs.
export BRINDLECAST_TEST_LOCK="screen-reader-test-$$"
cp "$program" "$work/app/Brindlecast"; cp "$help" "$work/app/Brindlecast_HELP.txt"; cp "$icon" "$work/app/Brindlecast.ico"
touch "$work/app/Brindlecast.Read"   # not a first start: nothing is opened

unset NO_AT_BRIDGE
export GTK_MODULES=gail:atk-bridge
export GTK_A11Y=atspi
# Debian's own python, where python3-pyatspi is installed; the helpers sit beside this script and
# leave no compiled copy in the source tree.
export PYTHONDONTWRITEBYTECODE=1
export PYTHONPATH=$here${PYTHONPATH:+:$PYTHONPATH}
exec timeout 240 dbus-run-session -- /usr/bin/python3 "$script" "$work/app" "$work/files"
