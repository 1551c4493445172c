#!/usr/bin/env bash
# The installed launcher, on its own: it makes the per-user folder, puts the shipped files there
# when they are missing or differ (also over a read-only copy, and never writing through a link),
# touches nothing else, refuses clearly when it cannot, and starts the program there; a command
# line is told the folder instead and keeps the caller's folder, its arguments untouched. The launcher is the one the package installs, pointed at stand-ins for the
# program and the shipped files. Runs as an ordinary user (nobody) when started as root, so that
# read-only means read-only.
set -uo pipefail
launcher_in=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

as_user=()
if [[ $(id -u) -eq 0 ]]; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
  chmod 755 "$work"
fi

shipped=$work/shipped
mkdir -p "$shipped" "$work/bin"
printf 'help text, release 2\r\n' >"$shipped/Brindlecast_HELP.txt"
printf 'icon bytes\0\1\2' >"$shipped/Brindlecast.ico"
# The program: notes where it runs, how it was started, and its arguments one per line.
cat >"$work/bin/program" <<'PROGRAM'
#!/bin/sh
{ pwd; printf '%s\n' "$BRINDLECAST_LAUNCHER" "$#"; for a in "$@"; do printf '[%s]\n' "$a"; done; } > "$NOTE"
PROGRAM
chmod 755 "$work/bin/program"
launcher=$work/bin/brindlecast
sed -e "s|^program=.*|program='$work/bin/program'|" -e "s|^shipped=.*|shipped='$shipped'|" \
    -e "s|^launcher=.*|launcher='$launcher'|" "$launcher_in" >"$launcher"
chmod 755 "$launcher"
grep -q "^program='$work/bin/program'$" "$launcher" && grep -q "^shipped='$shipped'$" "$launcher" ||
  { echo "FAILED: the launcher does not name its program and shipped files where expected"; exit 1; }

case_number=0
# Starts the launcher as the user with a fresh HOME; the case's own settings come as VAR=value.
run() {
  case_number=$((case_number + 1))
  home=$work/home$case_number
  note=$work/note$case_number
  mkdir -p "$home"
  [[ ${#as_user[@]} -eq 0 ]] || chown -R 65534:65534 "$home"
  : >"$note"; chmod 666 "$note"
}
launch() {
  (cd / && env -i PATH=/usr/bin:/bin NOTE="$note" "$@" "${as_user[@]}" "$launcher" "${arguments[@]}") 2>"$work/stderr"
}
expect_started_in() {
  local folder=$1
  [[ $(sed -n 1p "$note") == "$folder" ]] || fail "case $case_number: started in '$(sed -n 1p "$note")', not $folder"
  [[ $(sed -n 2p "$note") == "$launcher" ]] || fail "case $case_number: BRINDLECAST_LAUNCHER is '$(sed -n 2p "$note")'"
}

echo "== a new user: the folder is made, private, with both files; a command line is told the folder"
echo "   and keeps the caller's folder (a wrapped game starts there), its arguments unchanged"
run
arguments=(--restore 'Two words' '' '*' '$HOME' '--' 'a;b' "it's" -C)
launch HOME="$home" XDG_DATA_HOME= || fail "case $case_number: the launcher failed: $(cat "$work/stderr")"
folder=$home/.local/share/brindlecast
expect_started_in /
[[ $(stat -c %a "$folder") == 700 ]] || fail "the new folder is $(stat -c %a "$folder"), not 700"
for f in Brindlecast_HELP.txt Brindlecast.ico; do cmp -s "$shipped/$f" "$folder/$f" || fail "no $f in the new folder"; done
expected=$(printf '%s\n' 11 '[--folder]' "[$folder]" '[--restore]' '[Two words]' '[]' '[*]' '[$HOME]' '[--]' '[a;b]' "[it's]" '[-C]')
[[ $(sed -n '3,$p' "$note") == "$expected" ]] || fail "the arguments arrived as: $(sed -n '3,$p' "$note")"
[[ $(ls -A "$folder" | sort | tr '\n' ' ') == "Brindlecast.ico Brindlecast_HELP.txt " ]] || fail "the new folder holds $(ls -A "$folder")"

echo "== a folder named by the user is theirs: the arguments pass alone"
for given in "-C $work/mine" "--folder $work/mine" "--folder=$work/mine" "-C$work/mine"; do
  run
  read -r -a arguments <<<"$given --list"
  launch HOME="$home" || fail "case $case_number: $(cat "$work/stderr")"
  expect_started_in /
  expected=$(printf '%s\n' "$(( ${#arguments[@]} ))"; printf '[%s]\n' "${arguments[@]}")
  [[ $(sed -n '3,$p' "$note") == "$expected" ]] || fail "with $given the arguments arrived as: $(sed -n '3,$p' "$note")"
done

echo "== XDG_DATA_HOME: used when absolute, ignored when relative"
arguments=()
run
launch HOME="$home" XDG_DATA_HOME="$home/data" || fail "case $case_number: $(cat "$work/stderr")"
expect_started_in "$home/data/brindlecast"
run
launch HOME="$home" XDG_DATA_HOME=relative/data || fail "case $case_number: $(cat "$work/stderr")"
expect_started_in "$home/.local/share/brindlecast"

echo "== no HOME: a clear refusal"
run
launch && fail "the launcher started without HOME"
grep -q 'HOME is not set' "$work/stderr" || fail "no clear message without HOME: $(cat "$work/stderr")"
[[ ! -s $note ]] || fail "the program was started without HOME"

echo "== an upgrade: a read-only old help file is replaced, an identical icon and the user's files are left alone"
run
folder=$home/.local/share/brindlecast
mkdir -p "$folder/save folder"
printf 'help text, release 1\r\n' >"$folder/Brindlecast_HELP.txt"
cp "$shipped/Brindlecast.ico" "$folder/Brindlecast.ico"
printf '[Main]\r\nNumberItems=0\r\n' >"$folder/Brindlecast.ini"
printf 'mine' >"$folder/save folder/settings.cfg"
printf 'a user file' >"$folder/notes.txt"
chmod 444 "$folder/Brindlecast_HELP.txt"
[[ ${#as_user[@]} -eq 0 ]] || chown -R 65534:65534 "$home"
touch -d '2001-02-03 04:05:06' "$folder/Brindlecast.ico" "$folder/Brindlecast.ini" "$folder/notes.txt" "$folder/save folder/settings.cfg"
icon_inode=$(stat -c %i "$folder/Brindlecast.ico")
before=$(cd "$folder" && find . -mindepth 1 -path ./Brindlecast_HELP.txt -prune -o -printf '%p %s %T@ %m\n' | sort)
launch HOME="$home" || fail "case $case_number: $(cat "$work/stderr")"
expect_started_in "$folder"
cmp -s "$shipped/Brindlecast_HELP.txt" "$folder/Brindlecast_HELP.txt" || fail "the read-only old help file was not replaced"
after=$(cd "$folder" && find . -mindepth 1 -path ./Brindlecast_HELP.txt -prune -o -printf '%p %s %T@ %m\n' | sort)
[[ $before == "$after" ]] || fail "the launcher changed other things in the folder: $(diff <(echo "$before") <(echo "$after"))"
[[ $(stat -c %i "$folder/Brindlecast.ico") == "$icon_inode" ]] || fail "an identical icon file was replaced"

echo "== a link in the help file's place is replaced, not written through"
run
folder=$home/.local/share/brindlecast
mkdir -p "$folder"
printf 'the user'"'"'s own text' >"$home/own.txt"
ln -s "$home/own.txt" "$folder/Brindlecast_HELP.txt"
[[ ${#as_user[@]} -eq 0 ]] || chown -R -h 65534:65534 "$home"
launch HOME="$home" || fail "case $case_number: $(cat "$work/stderr")"
[[ ! -L $folder/Brindlecast_HELP.txt ]] && cmp -s "$shipped/Brindlecast_HELP.txt" "$folder/Brindlecast_HELP.txt" ||
  fail "the link was not replaced by the shipped help file"
[[ $(cat "$home/own.txt") == "the user's own text" ]] || fail "the launcher wrote through the link"

echo "== a folder in the help file's place: refused, nothing started, the folder kept"
run
folder=$home/.local/share/brindlecast
mkdir -p "$folder/Brindlecast_HELP.txt"
printf 'kept' >"$folder/Brindlecast_HELP.txt/inside"
[[ ${#as_user[@]} -eq 0 ]] || chown -R 65534:65534 "$home"
launch HOME="$home" && fail "the launcher started with a folder in the help file's place"
grep -q "cannot put Brindlecast_HELP.txt into the folder $folder" "$work/stderr" || fail "no clear message: $(cat "$work/stderr")"
[[ $(cat "$folder/Brindlecast_HELP.txt/inside") == kept && $(ls -A "$folder/Brindlecast_HELP.txt") == inside ]] ||
  fail "the folder in the help file's place was changed"
[[ -z $(find "$folder" -name '.Brindlecast_HELP.txt.*') ]] || fail "a temporary copy was left behind"
[[ ! -s $note ]] || fail "the program was started"

echo "== a per-user folder that cannot be made: refused"
run
printf 'x' >"$home/.local"   # a file where a folder must go
[[ ${#as_user[@]} -eq 0 ]] || chown -R 65534:65534 "$home"
launch HOME="$home" && fail "the launcher started without its folder"
grep -q "cannot create the folder $home/.local/share/brindlecast" "$work/stderr" || fail "no clear message: $(cat "$work/stderr")"

[[ $failures -eq 0 ]] || { echo "$failures check(s) failed"; exit 1; }
echo "all launcher checks passed"
