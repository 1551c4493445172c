#!/bin/bash
# Two machines sharing configurations through real Syncthing: two `syncthing serve` instances on
# 127.0.0.1 only (own homes and ports; discovery, relays and NAT off), each machine with its own
# HOME, working folder and Wine prefix at another path. Every wait is bounded and says what it
# waited for; the instances are stopped at the end, also on failure.
#   syncthing_test.sh PROGRAM
set -u
program=$(realpath "$1")
source "$(dirname "$0")/../support/syncthing_machines.sh"

machines_begin brindlecast-sync
machines_start brindlecast-test A B
declare -A prefix
# A's prefix is ~/.wine; B's is elsewhere, found through WINEPREFIX, with another user name.
prefix[A]=${home[A]}/.wine
prefix[B]=$root/B/games/deck-prefix
declare -A user=([A]=player [B]=steamuser)

for side in A B; do
    # A Wine prefix holding TeamSpeak's settings file.
    p=${prefix[$side]}
    mkdir -p "$p/dosdevices" "$p/drive_c/users/${user[$side]}/AppData/Roaming/teamspeak2" "$p/drive_c/windows"
    ln -s ../drive_c "$p/dosdevices/c:"
    printf 'WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n' >"$p/system.reg"
    printf 'WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n' >"$p/user.reg"
done
live_file() { echo "${prefix[$1]}/drive_c/users/${user[$1]}/AppData/Roaming/teamspeak2/TeamSpeak.Conf"; }
printf 'nickname=Ann\r\nvolume=7\r\n' >"$(live_file A)"
printf 'nickname=deck default\r\n' >"$(live_file B)"

# The program as each machine runs it: its own HOME, XDG folders and prefix, its working folder.
run() {   # run SIDE ARGS...
    local side=$1; shift
    local -a env=(HOME="${home[$side]}" XDG_CONFIG_HOME="${home[$side]}/.config" XDG_DATA_HOME="${home[$side]}/.local/share")
    [[ $side == B ]] && env+=(WINEPREFIX="${prefix[B]}")
    echo "[$side] \$ Brindlecast $*" >&2
    (cd "${work[$side]}" && env -u WINEPREFIX "${env[@]}" timeout 60 "$program" "$@")
}
wait_for 60 "both Syncthing instances answer on 127.0.0.1" all_up
wait_for 60 "A and B connected over 127.0.0.1" all_connected


echo "== A shares, creates Competitive from TeamSpeak's preconfigured option and backs it up"
run A --share "${shared[A]}" --machine A || fail "A --share"
run A --detect | grep TeamSpeak
run A --create Competitive --program TeamSpeak || fail "A --create"
run A --backup Competitive || fail "A --backup"
check "A's save folder holds the settings" cmp -s "$(live_file A)" "${shared[A]}/Competitive/TeamSpeak.Conf"
wait_for 60 "the catalogue reached B" same_on_both Brindlecast.catalogue
wait_for 60 "Competitive's saved settings reached B" same_on_both Competitive/TeamSpeak.Conf

echo "== B joins, lists and restores Competitive into its own prefix"
run B --share "${shared[B]}" --machine B || fail "B --share"
list=$(run B --list); echo "$list"
check "B lists Competitive as shared, in B's own prefix" \
    grep -qxF "Competitive	file	$(live_file B)	${shared[B]}/Competitive	shared	device group B" <<<"$list"
run B --restore Competitive || fail "B --restore"
check "B's live settings are A's" cmp -s "$(live_file A)" "$(live_file B)"

echo "== A renames Competitive to Ranked; B sees the rename"
run A --rename Competitive Ranked || fail "A --rename"
catalogue_renamed() { rescan >/dev/null 2>&1; grep -qx 'name=Ranked' "${shared[B]}/Brindlecast.catalogue"; }
wait_for 60 "the rename reached B's catalogue" catalogue_renamed
wait_for 60 "Ranked's save folder reached B" same_on_both Ranked/TeamSpeak.Conf
list=$(run B --list); echo "$list"
check "B lists Ranked" grep -q "^Ranked	file	" <<<"$list"
check "B no longer lists Competitive" bash -c '! grep -q "^Competitive	" <<<"$1"' _ "$list"

echo "== A and B back up Ranked at the same time"
printf 'nickname=Ann\r\nvolume=9\r\n' >"$(live_file A)"
printf 'nickname=Deck\r\nvolume=3\r\n' >"$(live_file B)"
run A --backup Ranked & a=$!
run B --backup Ranked & b=$!
wait $a || fail "A --backup Ranked"
wait $b || fail "B --backup Ranked"
conflict_on_both() {
    rescan >/dev/null 2>&1
    compgen -G "${shared[A]}/Ranked/TeamSpeak.sync-conflict-*.Conf" >/dev/null &&
        compgen -G "${shared[B]}/Ranked/TeamSpeak.sync-conflict-*.Conf" >/dev/null &&
        same_on_both Ranked/TeamSpeak.Conf
}
wait_for 180 "Syncthing's conflict copy on both machines" conflict_on_both
ls -la "${shared[B]}/Ranked"
before=$(cat "$(live_file B)")
diff_out=$(run B --diff Ranked 2>&1); status=$?
echo "$diff_out"
check "--diff on B says status 3" test "$status" = 3
check "--diff names both versions and both machines" \
    grep -Eq '^TeamSpeak.Conf has two versions, from (A at .* and from B|B at .* and from A) at ' <<<"$diff_out"
restore_out=$(run B --restore Ranked 2>&1); status=$?
echo "$restore_out"
check "RESTORE on B is refused" test "$status" = 1
check "RESTORE names the two versions" grep -q 'TeamSpeak.Conf has two versions' <<<"$restore_out"
check "B's live settings were left alone" test "$(cat "$(live_file B)")" = "$before"
saved=$(cat "${shared[B]}"/Ranked/TeamSpeak*.Conf)
check "nothing of A's backup is lost" grep -q 'volume=9' <<<"$saved"
check "nothing of B's backup is lost" grep -q 'volume=3' <<<"$saved"
backup_out=$(run A --backup Ranked 2>&1); status=$?
echo "$backup_out"
check "a BACKUP on A does not replace the two versions either" test "$status" = 1
check "both versions are still there after it" test "$(cat "${shared[A]}"/Ranked/TeamSpeak*.Conf | sort)" = "$(sort <<<"$saved")"

echo "$passes passed, $failures failed"
((failures == 0))
