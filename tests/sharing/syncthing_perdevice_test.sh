#!/bin/bash
# A desktop PC and a Steam Deck sharing a game's settings through real Syncthing, with the graphics
# settings per-device: two `syncthing serve` instances on 127.0.0.1 only (own homes and ports;
# discovery, relays and NAT off), each machine with its own HOME and working folder. Both run the
# same launch option; the "game" changes the graphics on the Deck and the key bindings on the PC.
# Every wait is bounded and says what it waited for; the instances are stopped at the end, also on
# failure.
#   syncthing_perdevice_test.sh PROGRAM
set -u
program=$(realpath "$1")
source "$(dirname "$0")/../support/syncthing_machines.sh"

machines_begin brindlecast-perdevice
machines_start brindlecast-test A B

# The program as each machine runs it: its own HOME and XDG folders, its working folder.
run() {   # run SIDE ARGS...
    local side=$1; shift
    local -a env=(HOME="${home[$side]}" XDG_CONFIG_HOME="${home[$side]}/.config" XDG_DATA_HOME="${home[$side]}/.local/share")
    echo "[$side] \$ Brindlecast $*" >&2
    (cd "${work[$side]}" && env -u WINEPREFIX "${env[@]}" timeout 60 "$program" "$@")
}
wait_for 60 "both Syncthing instances answer on 127.0.0.1" all_up
wait_for 60 "A and B connected over 127.0.0.1" all_connected


game() { echo "${home[$1]}/.config/game"; }
# The game: what its player changes depends on the machine (GAME_PLAYS), the command is the same.
cat >"$root/game.sh" <<'SH'
#!/bin/sh
dir="$HOME/.config/game"
case "$GAME_PLAYS" in
    graphics) printf 'resolution=1280x800\nquality=low\n' >"$dir/graphics.ini" ;;
    keys) printf 'jump=ctrl\ncrouch=c\n' >"$dir/keys.cfg" ;;
esac
SH
chmod +x "$root/game.sh"
# The launch option, the same on both machines.
play() {   # play SIDE WHAT
    local side=$1
    (export GAME_PLAYS=$2; run "$side" --restore Game --backup-after -- "$root/game.sh")
}

echo "== The PC (group Desktop) shares its game folder, marks graphics.ini per-device, backs up"
mkdir -p "$(game A)" "$(game B)"
printf 'resolution=2560x1440\nquality=high\n' >"$(game A)/graphics.ini"
printf 'jump=space\ncrouch=ctrl\n' >"$(game A)/keys.cfg"
run A --share "${shared[A]}" --machine PC --device Desktop || fail "A --share"
run A --create Game "$(game A)" || fail "A --create"
run A --backup Game || fail "A --backup"
run A --per-device Game graphics.ini || fail "A --per-device"
run A --backup Game || fail "A --backup after marking"
check "the PC's graphics are in Desktop's copies" \
    cmp -s "$(game A)/graphics.ini" "${shared[A]}/Game.devices/Desktop/graphics.ini"
catalogue_marked() { rescan >/dev/null 2>&1; grep -qsx 'per-device=graphics.ini' "${shared[B]}/Brindlecast.catalogue"; }
wait_for 60 "the catalogue with the mark reached the Deck" catalogue_marked
wait_for 60 "the common keys reached the Deck" same_on_both Game/keys.cfg
wait_for 60 "Desktop's graphics reached the Deck" same_on_both Game.devices/Desktop/graphics.ini

echo "== The Deck (group Deck) joins and plays: its first run takes the common graphics, then keeps its own"
run B --share "${shared[B]}" --machine SteamDeck --device Deck || fail "B --share"
list=$(run B --list); echo "$list"
check "the Deck lists its group and the per-device file" \
    grep -qxF "Game	folder	$(game B)	${shared[B]}/Game	shared	device group Deck; per-device: graphics.ini" <<<"$list"
first=$(play B graphics 2>&1); status=$?
echo "$first"
check "the Deck's first run succeeds" test "$status" = 0
check "the Deck is told once that it had no graphics of its own yet" \
    grep -q "graphics.ini has no copy of device group Deck yet" <<<"$first"
check "the Deck's graphics are in Deck's copies" \
    grep -q 'resolution=1280x800' "${shared[B]}/Game.devices/Deck/graphics.ini"
check "the common graphics.ini is still the PC's" grep -q 'resolution=2560x1440' "${shared[B]}/Game/graphics.ini"
wait_for 60 "Deck's graphics reached the PC" same_on_both Game.devices/Deck/graphics.ini

echo "== The PC plays: it changes the key bindings"
run A --diff Game
out=$(play A keys 2>&1) || fail "the PC's run: $out"
echo "$out"
check "the PC keeps its own graphics" grep -q 'resolution=2560x1440' "$(game A)/graphics.ini"
check "the PC's new keys are in the common files" grep -q 'jump=ctrl' "${shared[A]}/Game/keys.cfg"
wait_for 60 "the PC's keys reached the Deck" same_on_both Game/keys.cfg

echo "== The Deck plays again"
diff_out=$(run B --diff Game 2>&1); echo "$diff_out"
check "--diff on the Deck names the file from its own copies" \
    grep -qxF "from device group Deck's copies: graphics.ini" <<<"$diff_out"
check "--diff on the Deck would bring the PC's keys" grep -q 'replace  keys.cfg' <<<"$diff_out"
second=$(play B none 2>&1); status=$?
echo "$second"
check "the Deck's second run succeeds" test "$status" = 0
check "the Deck is not told again" bash -c '! grep -q "has no copy of device group" <<<"$1"' _ "$second"

echo "== Afterwards each machine's graphics.ini is its own, and both have the PC's keys.cfg"
check "the PC's graphics.ini is the PC's" grep -q 'resolution=2560x1440' "$(game A)/graphics.ini"
check "the Deck's graphics.ini is the Deck's" grep -q 'resolution=1280x800' "$(game B)/graphics.ini"
check "the PC has the PC's keys" grep -q 'jump=ctrl' "$(game A)/keys.cfg"
check "the Deck has the PC's keys" cmp -s "$(game A)/keys.cfg" "$(game B)/keys.cfg"
check "no conflict copy anywhere" bash -c '! find "$1" "$2" -name "*sync-conflict*" | grep -q .' _ "${shared[A]}" "${shared[B]}"

echo "$passes passed, $failures failed"
((failures == 0))
