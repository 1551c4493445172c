#!/usr/bin/env bash
# Installs the package into this machine with dpkg and, under this Xvfb server with a scratch
# HOME, as an ordinary user (nobody), for whom a read-only file is really read-only: starts brindlecast from an unrelated folder, starts it again from the package's menu
# entry, makes shortcuts with "Install Shortcuts", upgrades the package to a release with a
# changed help file and starts it from the shortcut; then purges the package, always.
#
# The machine is shared, so:
# - the program's single-copy lock is machine-wide (an abstract socket), and every copy started
#   here runs in a network namespace of its own (unshare --net): it is not refused because of a
#   copy running elsewhere on the machine, and no copy elsewhere is refused because of it;
# - two runs of this test take turns through a lock file, and dpkg calls wait while another
#   dpkg or apt holds the package database;
# - a brindlecast package this test did not install is never replaced or removed: the test is
#   skipped instead.
set -uo pipefail
package_dir=$1 same_checksum_copy=$2 close_window=$3

skip() { echo "SKIPPED: $*"; exit 77; }
[[ $(id -u) -eq 0 ]] ||
  skip "installing a package needs root (dpkg -i); run the suite as root on a throwaway machine to include this test"
unshare --net true 2>/dev/null ||
  skip "unshare --net does not work here, so the machine-wide single-copy lock could not be kept apart from other copies"
shopt -s nullglob
debs=("$package_dir"/brindlecast_*.deb)
[[ ${#debs[@]} -eq 1 ]] || { echo "expected one package in $package_dir, found ${#debs[@]}"; exit 1; }
deb=${debs[0]}

lock_dir=/run/lock
[[ -d $lock_dir ]] || lock_dir=/tmp
exec 9>"$lock_dir/brindlecast-install-test.lock"
flock -w 900 9 || { echo "another run of this test held $lock_dir/brindlecast-install-test.lock for 15 minutes"; exit 1; }

before=$(dpkg-query -W -f='${db:Status-Status}' brindlecast 2>/dev/null)
[[ -z $before || $before == not-installed ]] ||
  skip "a brindlecast package is already on this machine (dpkg status: $before); this test does not replace or remove it"

scratch=$(mktemp -d)
installed=0
started=()
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }
die() { echo "FAILED: $*" >&2; exit 1; }

# dpkg refuses at once while another dpkg or apt holds its lock: wait for it (up to 10 minutes).
dpkg_waiting() {
  local out
  for _ in $(seq 300); do
    if out=$(dpkg "$@" 2>&1); then printf '%s\n' "$out"; return 0; fi
    if grep -qi 'lock' <<<"$out"; then sleep 2; continue; fi
    printf '%s\n' "$out"; return 1
  done
  printf '%s\n' "$out"; return 1
}

cleanup() {
  local status=$?
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null; done
  if ((installed)); then
    echo "== purging after a failure"
    dpkg_waiting --purge brindlecast || { echo "FAILED: could not purge brindlecast"; status=1; }
  fi
  rm -rf "$scratch"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

export HOME=$scratch/home
elsewhere=$scratch/elsewhere   # an unrelated folder the user starts the program from
folder=$HOME/.local/share/brindlecast
opened=$HOME/opened
mkdir -p "$HOME/Desktop" "$HOME/.config" "$elsewhere" "$scratch/bin"
printf 'XDG_DESKTOP_DIR="$HOME/Desktop"\n' >"$HOME/.config/user-dirs.dirs"
user=65534 group=65534   # nobody, nogroup
chmod 755 "$scratch"
# The user's own copy of this X server's key.
cp "${XAUTHORITY:?xvfb-run sets XAUTHORITY}" "$scratch/Xauthority"
export XAUTHORITY=$scratch/Xauthority
give_to_user() { chown -R "$user:$group" "$HOME" "$elsewhere" "$XAUTHORITY"; }
give_to_user
unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_CURRENT_DESKTOP DBUS_SESSION_BUS_ADDRESS BRINDLECAST_LAUNCHER
export NO_AT_BRIDGE=1
# A stand-in for xdg-open that notes what the program opens; no real viewer is started.
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >> %q\n' "$opened" >"$scratch/bin/xdg-open"
chmod 755 "$scratch/bin/xdg-open"
export PATH=$scratch/bin:/usr/sbin:/usr/bin:/sbin:/bin

# A command run as the user, in a network namespace of its own (see above).
as_user=(unshare --net -- setpriv --reuid="$user" --regid="$group" --clear-groups --)
# "WIDTH HEIGHT" of a window in pixels.
window_size() {
  xdotool getwindowgeometry --shell "$1" | sed -n 's/^WIDTH=\([0-9]*\)$/\1/p; s/^HEIGHT=\([0-9]*\)$/\1/p' | tr '\n' ' '
}
# The main window of the copy with this process id: the id of its X window.
main_window_of() {
  local pid=$1 wid
  wid=$(timeout 60 xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)
  [[ -n $wid ]] || die "no window appeared"
  is_main_window "$wid"
  echo "$wid"
}
# The main window is large; a start-up message has the same caption but is small.
is_main_window() {
  local wid=$1 WIDTH HEIGHT
  read -r WIDTH HEIGHT < <(window_size "$wid")
  [[ $(xdotool getwindowname "$wid") == Brindlecast && $HEIGHT -ge 300 ]] ||
    die "a window \"$(xdotool getwindowname "$wid")\" of ${WIDTH}x$HEIGHT appeared instead of the main window (a start-up message?)"
}
# A window that some other process (gio launch) started: the first visible "Brindlecast".
launched_window() {
  local wid
  wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^Brindlecast$' 2>/dev/null | head -n 1)
  [[ -n $wid ]] || die "no window appeared"
  is_main_window "$wid"
  echo "$wid"
}
# Closes the window as its close box does and waits until the process has ended.
close_and_wait() {
  local wid=$1 pid=$2
  "$close_window" "$wid" || die "could not ask window $wid to close"
  timeout 30 tail --pid="$pid" -f /dev/null || die "the program did not end within 30 s of closing its window"
}
# Clicks a button of the main window at its place in dialog units (the window is 350 x 305).
click_dialog_units() {
  local wid=$1 x=$2 y=$3 WIDTH HEIGHT
  read -r WIDTH HEIGHT < <(window_size "$wid")
  xdotool mousemove --window "$wid" $((x * WIDTH / 350)) $((y * HEIGHT / 305)) click 1
}
wait_for_file() {
  for _ in $(seq 100); do [[ -e $1 ]] && return 0; sleep 0.1; done
  return 1
}
no_write_bits() { [[ $(stat -c %A "$1") != *w* ]] && ! "${as_user[@]}" test -w "$1"; }

echo "== dpkg -i $deb"
installed=1
dpkg_waiting -i "$deb" || die "dpkg -i failed"
[[ $(dpkg-query -W -f='${db:Status-Status}' brindlecast) == installed ]] || die "brindlecast is not installed after dpkg -i"
[[ $(command -v brindlecast) == /usr/bin/brindlecast ]] || die "brindlecast is not on PATH"

echo "== first start, from a terminal in an unrelated folder"
(cd "$elsewhere" && exec "${as_user[@]}" brindlecast) &
pid=$!
started+=("$pid")
wid=$(main_window_of "$pid") || exit 1
for file in Brindlecast_HELP.txt Brindlecast.ico; do
  cmp -s "/usr/share/brindlecast/$file" "$folder/$file" || fail "the per-user folder lacks the installed $file"
done
[[ -e $folder/Brindlecast.Read ]] || fail "the first start did not run in the per-user folder"
wait_for_file "$opened" && [[ $(cat "$opened") == "$folder/Brindlecast_HELP.txt" ]] ||
  fail "the first start did not open the help file by its full path: $(cat "$opened" 2>/dev/null)"
no_write_bits "$folder/Brindlecast_HELP.txt" || fail "the first start did not protect the help file"

echo "== Install Shortcuts"
click_dialog_units "$wid" 208 16
menu_launcher=$HOME/.local/share/applications/Brindlecast.desktop
desktop_launcher=$HOME/Desktop/Brindlecast.desktop
wait_for_file "$menu_launcher" && wait_for_file "$desktop_launcher" || fail "Install Shortcuts made no launchers"
close_and_wait "$wid" "$pid"
wait "$pid"
exit_status=$?
started=()
[[ $exit_status -eq 0 ]] || fail "the program ended with status $exit_status"
[[ -f $folder/Brindlecast.ini ]] || fail "no Brindlecast.ini in the per-user folder after closing"
[[ ! -e $folder/Brindlecast.html ]] || fail "a donation page was left behind"
[[ -z $(ls -A "$elsewhere") ]] || fail "the program wrote into the folder it was started from: $(ls -A "$elsewhere")"
for launcher in "$menu_launcher" "$desktop_launcher"; do
  desktop-file-validate "$launcher" || fail "desktop-file-validate rejects $launcher"
  grep -qx 'Exec="/usr/bin/brindlecast"' "$launcher" || fail "$launcher does not start the installed launcher"
  grep -qx "Path=$folder" "$launcher" || fail "$launcher does not start it in the per-user folder"
done

echo "== second start, from the package's menu entry: the configuration file is reused"
printf '[OPTION0]\r\nIsDirectory=1\r\nRestorePath=%s\r\nSavePath=%s\r\nOptionName=Reused\r\n[Main]\r\nNumberItems=1\r\n' \
  "$scratch/game settings" "$folder/Reused" >"$folder/Brindlecast.ini"
printf 'not the program'"'"'s\n' >"$folder/keep-me.txt"
touch -d '2001-02-03 04:05:06' "$folder/keep-me.txt"
give_to_user
(cd "$elsewhere" && exec "${as_user[@]}" gio launch /usr/share/applications/example.brindlecast.Brindlecast.desktop) ||
  die "gio launch of the menu entry failed"
wid=$(launched_window) || exit 1
pid=$(xdotool getwindowpid "$wid")
started+=("$pid")
close_and_wait "$wid" "$pid"
started=()
grep -q '^OptionName=Reused' "$folder/Brindlecast.ini" || fail "the second start did not use the per-user Brindlecast.ini"
[[ $(wc -l <"$opened") -eq 1 ]] || fail "the second start opened the help file again"

echo "== upgrade to a release with a changed help file"
upgrade=$scratch/upgrade
dpkg-deb -R "$deb" "$upgrade" || die "cannot unpack the package"
new_help=$scratch/Brindlecast_HELP.txt
# The new release's help file has the checksum its program expects: here, the same program's.
"$same_checksum_copy" /usr/share/brindlecast/Brindlecast_HELP.txt "This help text comes with the upgrade." "$new_help" ||
  die "cannot make the changed help file"
install -m 644 "$new_help" "$upgrade/usr/share/brindlecast/Brindlecast_HELP.txt"
sed -i 's/^Version: .*/&+upgradetest/' "$upgrade/DEBIAN/control"
(cd "$upgrade" && find usr -type f -exec md5sum {} + | sort -k 2 >DEBIAN/md5sums)
dpkg-deb --root-owner-group --build "$upgrade" "$scratch/upgrade.deb" >/dev/null || die "cannot build the upgrade"
no_write_bits "$folder/Brindlecast_HELP.txt" || fail "the per-user help file was not read-only before the upgrade"
dpkg_waiting -i "$scratch/upgrade.deb" || die "dpkg -i of the upgrade failed"
[[ $(dpkg-query -W -f='${Version}' brindlecast) == *+upgradetest ]] || die "the upgrade is not installed"

echo "== third start, from the launcher that Install Shortcuts made"
(cd "$elsewhere" && exec "${as_user[@]}" gio launch "$menu_launcher") || die "gio launch of $menu_launcher failed"
wid=$(launched_window) || exit 1
pid=$(xdotool getwindowpid "$wid")
started+=("$pid")
cmp -s "$new_help" "$folder/Brindlecast_HELP.txt" || fail "the per-user help file was not replaced by the upgraded one"
close_and_wait "$wid" "$pid"
started=()
grep -q '^OptionName=Reused' "$folder/Brindlecast.ini" || fail "the configuration file was lost in the upgrade"
[[ $(cat "$folder/keep-me.txt") == "not the program's" &&
   $(stat -c %Y "$folder/keep-me.txt") == $(date -d '2001-02-03 04:05:06' +%s) ]] ||
  fail "the launcher touched a file of the user's in the per-user folder"
entries=$(cd "$folder" && LC_ALL=C ls -A | tr '\n' ' ')
[[ $entries == "Brindlecast.Read Brindlecast.ico Brindlecast.ini Brindlecast_HELP.txt keep-me.txt " ]] ||
  fail "the per-user folder holds: $entries"

echo "== dpkg --purge"
installed=0
dpkg_waiting --purge brindlecast || die "dpkg --purge failed"
status=$(dpkg-query -W -f='${db:Status-Status}' brindlecast 2>/dev/null)
[[ -z $status || $status == not-installed ]] || fail "brindlecast is still known to dpkg as $status"
for path in /usr/bin/brindlecast /usr/libexec/brindlecast /usr/share/brindlecast \
            /usr/share/applications/example.brindlecast.Brindlecast.desktop \
            /usr/share/metainfo/example.brindlecast.Brindlecast.metainfo.xml /usr/share/doc/brindlecast; do
  [[ ! -e $path ]] || fail "$path is left after the purge"
done
[[ -f $folder/Brindlecast.ini ]] || fail "the purge removed the user's own files"

[[ $failures -eq 0 ]] || { echo "$failures check(s) failed"; exit 1; }
echo "install, start, upgrade and purge: all checks passed"
