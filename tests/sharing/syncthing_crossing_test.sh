#!/bin/bash
# Three machines sharing configurations through real Syncthing, changing them at the same time:
# three `syncthing serve` instances on 127.0.0.1 only (own homes and ports; discovery, relays and
# NAT off), each machine with its own HOME and working folder. A machine is taken offline by
# pausing its peers through the REST interface, so that changes cross as they do when a player
# changes a configuration on the desktop while the Deck is asleep. Every wait is bounded and says
# what it waited for; the instances are stopped at the end, also on failure.
#   syncthing_crossing_test.sh PROGRAM
set -u
program=$(realpath "$1")
source "$(dirname "$0")/../support/syncthing_machines.sh"

machines_begin brindlecast-crossing
machines_start brindlecast-crossing A B C
wait_poll=0.3   # each poll of settled runs the program on every machine

run() {   # run SIDE ARGS...: the program as that machine runs it, in its own home and working folder
    local side=$1; shift
    echo "[$side] \$ Brindlecast $*" >&2
    (cd "${work[$side]}" && env -u WINEPREFIX HOME="${home[$side]}" XDG_CONFIG_HOME="${home[$side]}/.config" \
        XDG_DATA_HOME="${home[$side]}/.local/share" timeout 120 "$program" "$@")
}
# offline SIDE / online SIDE: SIDE's instance pauses (resumes) every peer, and they pause it.
offline() {
    local peer
    for peer in "${sides[@]}"; do
        [[ $peer == "$1" ]] && continue
        rest "$1" POST "/rest/system/pause?device=${id[$peer]}" >/dev/null
        rest "$peer" POST "/rest/system/pause?device=${id[$1]}" >/dev/null
    done
}
online() {
    local peer
    # What the machine changed meanwhile is indexed first, as the engine's file watcher would have.
    rest "$1" POST "/rest/db/scan?folder=$folder_id" >/dev/null
    for peer in "${sides[@]}"; do
        [[ $peer == "$1" ]] && continue
        rest "$1" POST "/rest/system/resume?device=${id[$peer]}" >/dev/null
        rest "$peer" POST "/rest/system/resume?device=${id[$1]}" >/dev/null
    done
}
# link X Y: X and Y see each other again (each indexes its own changes first).
link() {
    rest "$1" POST "/rest/db/scan?folder=$folder_id" >/dev/null
    rest "$2" POST "/rest/db/scan?folder=$folder_id" >/dev/null
    rest "$1" POST "/rest/system/resume?device=${id[$2]}" >/dev/null
    rest "$2" POST "/rest/system/resume?device=${id[$1]}" >/dev/null
}
# Two machines merge what they received until both hold one catalogue and no conflict copy.
pair_settled() {   # pair_settled X Y
    run "$1" --list >/dev/null 2>&1; run "$2" --list >/dev/null 2>&1
    rescan
    [[ $(tree_of "$1") == "$(tree_of "$2")" ]] && ! compgen -G "${shared[$1]}/Brindlecast.sync-conflict-*" >/dev/null
}
# The shared folders hold the same files with the same bytes on every machine (the engine's
# marker, temporaries and this machine's record of its last BACKUP times aside).
tree_of() {
    (cd "${shared[$1]}" && find . -type f ! -path './.stfolder*' ! -name '.syncthing.*' ! -name '~syncthing~*' \
        ! -path './.stversions/*' -print0 | sort -z | xargs -0 -r sha256sum)
}
in_step() {
    rescan
    local first
    first=$(tree_of A)
    [[ $(tree_of B) == "$first" && $(tree_of C) == "$first" ]]
}
# The machines merge what they received (each command does) until all hold one catalogue.
settled() {
    local side
    for side in "${sides[@]}"; do run "$side" --list >/dev/null 2>&1; done
    in_step && ! compgen -G "${shared[A]}/Brindlecast.sync-conflict-*" >/dev/null
}

wait_for 60 "the three Syncthing instances answer on 127.0.0.1" all_up
wait_for 60 "every instance connected to every other over 127.0.0.1" all_connected

live() { echo "${home[$1]}/game/$2"; }   # live SIDE CONFIGURATION: its settings folder there
make_live() {   # make_live SIDE CONFIGURATION TEXT: a small settings folder
    mkdir -p "$(live "$1" "$2")"
    printf '%s keys\r\n' "$3" >"$(live "$1" "$2")/keys.cfg"
    printf '%s video\r\n' "$3" >"$(live "$1" "$2")/video.cfg"
}

echo "== Each machine shares the folder"
run A --share "${shared[A]}" --machine Desk || fail "A --share"
run B --share "${shared[B]}" --machine "Deck: OLED" || fail "B --share"
run C --share "${shared[C]}" --machine Laptop || fail "C --share"
check "a machine name with a character Windows refuses is made one every system holds" \
    bash -c 'tr -d "\r" <"$1" | grep -qx "machine=Deck OLED"' _ "${work[B]}/Brindlecast.share"

echo "== 1. A RESTORE while a BACKUP of 1,000 files is still arriving"
mkdir -p "$(live A Big)" "$(live B Big)" "$(live C Big)"
for i in $(seq 1000); do printf 'first %d\r\n' "$i" >"$(live A Big)/f$i.cfg"; done
run A --create Big "$(live A Big)" || fail "A --create Big"
run A --backup Big || fail "A --backup Big"
wait_for 120 "Big's first BACKUP reached every machine" settled
run B --restore Big || fail "B --restore Big (first)"
for i in $(seq 1000); do printf 'second %d\r\n' "$i" >"$(live A Big)/f$i.cfg"; done
run A --backup Big || fail "A --backup Big (second)"
rescan
out=$(run B --restore Big 2>&1); status=$?
echo "$out" | tail -n 3
firsts=$(grep -l '^first' "$(live B Big)"/*.cfg | wc -l)
seconds=$(grep -l '^second' "$(live B Big)"/*.cfg | wc -l)
echo "B's live folder: $firsts files of the first BACKUP, $seconds of the second"
if ((status == 0)); then
    check "a RESTORE that went ahead put the whole second BACKUP in place" test "$seconds" = 1000
else
    check "a RESTORE that did not go ahead says the BACKUP is still arriving" \
        grep -Eq 'The BACKUP from Desk at .* is still arriving|sync engine.s file of a transfer under way' <<<"$out"
    check "and left the live settings whole, as they were" test "$firsts" = 1000
fi
wait_for 180 "Big's second BACKUP reached every machine" settled
run B --restore Big || fail "B --restore Big once it has come"
check "then the RESTORE puts the whole second BACKUP in place" \
    test "$(grep -l '^second' "$(live B Big)"/*.cfg | wc -l)" = 1000

echo "== 1. A one-file configuration with its file still arriving"
mkdir -p "${home[A]}/world" "${home[B]}/world"
head -c 30000000 /dev/zero | tr '\0' 'a' >"${home[A]}/world/world.dat"
run A --create World "${home[A]}/world/world.dat" || fail "A --create World"
run A --backup World || fail "A --backup World"
wait_for 120 "World reached every machine" settled
run B --source World "${home[B]}/world" || fail "B --source World"
run B --restore World || fail "B --restore World"
head -c 30000000 /dev/zero | tr '\0' 'b' >"${home[A]}/world/world.dat"
run A --backup World || fail "A --backup World (second)"
rescan
out=$(run B --diff World 2>&1); status=$?
echo "$out" | tail -n 2
if ((status == 3)); then
    check "--diff while the file arrives says so and nothing of '1 unchanged'" \
        bash -c 'grep -q "is still arriving" <<<"$1" && ! grep -q unchanged <<<"$1"' _ "$out"
else
    check "--diff that went ahead saw the new file" bash -c '! grep -q "1 unchanged" <<<"$1"' _ "$out"
fi
out=$(run B --restore World 2>&1); status=$?
byte=$(head -c 1 "${home[B]}/world/world.dat")
if ((status == 0)); then
    check "a RESTORE of World that went ahead restored the new file" test "$byte" = b
else
    check "a RESTORE of World that did not go ahead kept the old file and said why" \
        bash -c 'test "$1" = a && grep -q "is still arriving" <<<"$2"' _ "$byte" "$out"
fi
wait_for 180 "World's second BACKUP reached every machine" settled
run B --restore World || fail "B --restore World once it has come"
check "then the RESTORE of World gives the new file" test "$(head -c 1 "${home[B]}/world/world.dat")" = b

echo "== 2. Rename on the desk while the Deck, offline, backs up"
make_live A Comp desk1
make_live B Comp deck-old
run A --create Comp "$(live A Comp)" || fail "A --create Comp"
run A --backup Comp || fail "A --backup Comp"
wait_for 120 "Comp reached every machine" settled
offline B
make_live B Comp deck2
run A --rename Comp Ranked || fail "A --rename Comp Ranked"
run B --backup Comp || fail "B --backup Comp offline"
online B
wait_for 180 "the crossing rename and BACKUP settled on every machine" settled
for side in A B C; do
    list=$(run "$side" --list)
    check "$side lists Ranked" grep -q "^Ranked	folder	" <<<"$list"
    check "$side lists the Deck's BACKUP as Comp" grep -q "^Comp	folder	" <<<"$list"
done
check "Ranked holds the desk's settings" grep -q desk1 "${shared[C]}/Ranked/keys.cfg"
check "Comp holds the Deck's BACKUP" grep -q deck2 "${shared[C]}/Comp/keys.cfg"
mkdir -p "$(live C Comp)"
run C --restore Comp || fail "C --restore Comp"
check "a RESTORE of Comp on the laptop gives the Deck's BACKUP" grep -q deck2 "$(live C Comp)/keys.cfg"

echo "== 2. Delete on the desk while the Deck, offline, backs up"
make_live A Del desk1
run A --create Del "$(live A Del)" || fail "A --create Del"
run A --backup Del || fail "A --backup Del"
wait_for 120 "Del reached every machine" settled
offline B
make_live B Del deck2
run A --delete Del || fail "A --delete Del"
run B --backup Del || fail "B --backup Del offline"
online B
wait_for 180 "the crossing delete and BACKUP settled on every machine" settled
for side in A B C; do
    check "$side still lists Del (the change wins over the delete)" grep -q "^Del	folder	" <<<"$(run "$side" --list)"
done
run C --restore Del || fail "C --restore Del"
check "a RESTORE of Del on the laptop gives the Deck's BACKUP" grep -q deck2 "$(live C Del)/keys.cfg"

echo "== 2. Three machines crossing: rename, rename and BACKUP, all offline"
make_live A Tri desk1
run A --create Tri "$(live A Tri)" || fail "A --create Tri"
run A --backup Tri || fail "A --backup Tri"
wait_for 120 "Tri reached every machine" settled
offline A; offline B; offline C
run A --rename Tri Desk-Tri || fail "A --rename Tri"
run B --rename Tri Deck-Tri || fail "B --rename Tri"
make_live C Tri laptop3
run C --backup Tri || fail "C --backup Tri offline"
online A; online B; online C
wait_for 180 "every instance connected again" all_connected
wait_for 240 "the three crossing changes settled on every machine" settled
for side in A B C; do
    list=$(run "$side" --list)
    echo "$list" | grep Tri
    for name in Desk-Tri Deck-Tri Tri; do
        check "$side lists $name" grep -q "^$name	folder	" <<<"$list"
    done
done
check "Desk-Tri holds the desk's settings" grep -q desk1 "${shared[B]}/Desk-Tri/keys.cfg"
check "Deck-Tri holds them too (the Deck renamed them)" grep -q desk1 "${shared[B]}/Deck-Tri/keys.cfg"
check "Tri holds the laptop's BACKUP" grep -q laptop3 "${shared[B]}/Tri/keys.cfg"
mkdir -p "$(live A Tri)"
for name in Desk-Tri Deck-Tri Tri; do
    out=$(run A --restore "$name" 2>&1)
    check "RESTORE of $name on the desk works" test $? = 0
    echo "$out"
    grep -q "has no data" <<<"$out" && fail "RESTORE of $name found no folder"
done

echo "== 3. The same new name made on two machines apart, each backed up before they meet"
offline B
make_live A Same quake
printf 'quake only\r\n' >"$(live A Same)/quake.cfg"
run A --create Same "$(live A Same)" || fail "A --create Same"
run A --backup Same || fail "A --backup Same"
sleep 1.2   # the Deck's is the later one
make_live B Same doom
printf 'doom only\r\n' >"$(live B Same)/doom.cfg"
run B --create Same "$(live B Same)" || fail "B --create Same offline"
run B --backup Same || fail "B --backup Same offline"
online B
# Each machine sorts what it received on every command, until no conflict copy is left in the
# two folders, no transfer is under way there, and every machine holds the same files.
sorted_out() {
    local side
    settled && ! compgen -G "${shared[A]}/Same*/*sync-conflict*" >/dev/null &&
        [[ -f "${shared[A]}/Same (from Deck OLED)/doom.cfg" && ! -e "${shared[A]}/Same/doom.cfg" ]] || return 1
    for side in A B C; do
        ! compgen -G "${shared[$side]}/Same*/.syncthing.*" >/dev/null || return 1
    done
}
wait_for 240 "the two configurations called Same settled apart on every machine" sorted_out
same_files() {   # same_files FOLDER GAME: exactly the three files of that game's BACKUP
    [[ $(cd "$1" && find . -type f | sort | tr '\n' ' ') == "$(printf '%s\n' "./$2.cfg" ./keys.cfg ./video.cfg | sort | tr '\n' ' ')" ]] &&
        grep -q "$2 keys" "$1/keys.cfg" && grep -q "$2 video" "$1/video.cfg"
}
for side in A B C; do
    list=$(run "$side" --list)
    check "$side lists the desk's Same as Desk's BACKUP" grep -q "^Same	folder	.*	Desk's BACKUP of " <<<"$list"
    check "$side lists the Deck's as Same (from Deck OLED), Deck OLED's BACKUP" \
        grep -q "^Same (from Deck OLED)	folder	.*	Deck OLED's BACKUP of " <<<"$list"
    check "$side: Same holds the desk's BACKUP only" same_files "${shared[$side]}/Same" quake
    check "$side: Same (from Deck OLED) holds the Deck's BACKUP only" same_files "${shared[$side]}/Same (from Deck OLED)" doom
done
mkdir -p "$(live C Same)"
run C --restore Same || fail "C --restore Same"
check "a RESTORE of Same on the laptop gives the desk's game only" same_files "$(live C Same)" quake
rm -rf "$(live C Same)"; mkdir -p "$(live C Same)"
run C --restore "Same (from Deck OLED)" || fail "C --restore Same (from Deck OLED)"
check "a RESTORE of Same (from Deck OLED) on the laptop gives the Deck's game only" same_files "$(live C Same)" doom

echo "== 6. Two BACKUPs at once: which machine's version each file holds"
make_live A Comp2 x
run A --create Comp2 "$(live A Comp2)" || fail "A --create Comp2"
run A --backup Comp2 || fail "A --backup Comp2"
wait_for 120 "Comp2 reached every machine" settled
offline B
printf 'desk video\r\n' >"$(live A Comp2)/video.cfg"
mkdir -p "$(live B Comp2)"; printf 'deck video\r\n' >"$(live B Comp2)/video.cfg"; printf 'x keys\r\n' >"$(live B Comp2)/keys.cfg"
run A --backup Comp2 || fail "A --backup Comp2 offline"
sleep 1.2   # the Deck's change is the later one
run B --backup Comp2 || fail "B --backup Comp2 offline"
online B
conflict_everywhere() {
    rescan
    compgen -G "${shared[C]}/Comp2/video.sync-conflict-*.cfg" >/dev/null && in_step
}
wait_for 180 "Syncthing's conflict copy of video.cfg on every machine" conflict_everywhere
out=$(run C --diff Comp2 2>&1); echo "$out"
held=$(tr -d '\r' <"${shared[C]}/Comp2/video.cfg")
copy=$(basename "${shared[C]}"/Comp2/video.sync-conflict-*.cfg)
if [[ $held == "deck video" ]]; then holder="Deck OLED" other=Desk; else holder=Desk other="Deck OLED"; fi
check "the message says video.cfg holds $holder's version and the copy $other's" \
    grep -qF "video.cfg holds $holder's version and $copy holds $other's" <<<"$out"

echo "== 5. Names a Windows machine cannot hold are refused in a shared BACKUP"
make_live A Names ok
printf 'x' >"$(live A Names)/aux.cfg"; printf 'x' >"$(live A Names)/bind:1.cfg"; printf 'x' >"$(live A Names)/Video.cfg"
run A --create Names "$(live A Names)" || fail "A --create Names"
out=$(run A --backup Names 2>&1); status=$?
echo "$out"
check "BACKUP with such names is refused" test "$status" = 1
for name in aux.cfg bind:1.cfg 'Video.cfg and video.cfg'; do
    check "the message names $name" grep -qF "$name" <<<"$out"
done
check "nothing went into the shared folder" test ! -e "${shared[A]}/Names"

echo "== 4. A catalogue with a bad line reaches the Deck: its own configuration and the game still work"
mkdir -p "${home[B]}/local"; printf 'live\r\n' >"${home[B]}/local/own.cfg"
# A configuration of the Deck's own, in its Brindlecast.ini.
printf '[Main]\r\nNumberItems=1\r\n[OPTION0]\r\nIsDirectory=1\r\nRestorePath=%s\r\nSavePath=%s\r\nOptionName=Own\r\n' \
    "${home[B]}/local" "${work[B]}/Own" >"${work[B]}/Brindlecast.ini"
mkdir -p "${work[B]}/Own"; printf 'own saved\r\n' >"${work[B]}/Own/own.cfg"
printf 'a hand edit without an equals sign\n' >>"${shared[A]}/Brindlecast.catalogue"
broken_everywhere() { rescan; grep -q 'without an equals sign' "${shared[B]}/Brindlecast.catalogue"; }
wait_for 120 "the hand-edited catalogue reached the Deck" broken_everywhere
out=$(run B --restore Own 2>&1); status=$?
echo "$out"
check "RESTORE of the Deck's own configuration works" test "$status" = 0
check "and put its settings in place" grep -q 'own saved' "${home[B]}/local/own.cfg"
out=$(run B --restore Comp -- /bin/sh -c "echo started >'${home[B]}/started'; exit 3" 2>&1); status=$?
echo "$out"
check "the wrapper starts the game whatever the RESTORE of a shared one could not do" test -f "${home[B]}/started"
check "with the game's exit status" test "$status" = 3
check "saying what it could not restore" grep -q 'Comp was not restored' <<<"$out"

echo "$passes passed, $failures failed"
((failures == 0))
