#!/bin/bash
# Two machines sharing configurations through real Syncthing: two `syncthing serve` instances on
# 127.0.0.1 only (own homes and ports; discovery, relays and NAT off), each machine with its own
# HOME, working folder and Wine prefix at another path. Every wait is bounded and says what it
# waited for; the instances are stopped at the end, also on failure.
#   syncthing_test.sh PROGRAM
set -u
program=$(realpath "$1")
command -v syncthing >/dev/null || { echo "syncthing is not installed"; exit 1; }

root=$(mktemp -d "${TMPDIR:-/tmp}/brindlecast-sync.XXXXXX")
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null
    done
    for pid in "${pids[@]}"; do
        # Bounded: a Syncthing that does not end within 10 s is killed.
        for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    rm -rf "$root"
}
trap cleanup EXIT

passes=0 failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() {   # check DESCRIPTION COMMAND...
    local what=$1; shift
    if "$@"; then echo "ok: $what"; passes=$((passes + 1)); else fail "$what"; fi
}
# wait_for SECONDS DESCRIPTION COMMAND...: polls every 0.2 s; fails the test with the description.
wait_for() {
    local seconds=$1 what=$2; shift 2
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        if ((SECONDS >= deadline)); then
            echo "FAIL: waited ${seconds} s for: $what"
            tail -n 20 "$root"/A/syncthing.log "$root"/B/syncthing.log
            ls -lAR "$root"/A/Shared "$root"/B/Shared
            echo "$passes passed, $((failures + 1)) failed"
            exit 1
        fi
        sleep 0.2
    done
    echo "ok: $what"
    passes=$((passes + 1))
}

# A free port on 127.0.0.1: nothing answers there.
used_ports=" "
free_port() {
    local port
    for _ in $(seq 200); do
        port=$((20000 + RANDOM % 40000))
        [[ $used_ports == *" $port "* ]] && continue
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            used_ports+="$port "
            echo "$port"
            return
        fi
    done
    echo "no free port found" >&2
    exit 1
}

folder_id=brindlecast-test
declare -A listen gui key id st shared work home prefix
for side in A B; do
    st[$side]=$root/$side/syncthing
    shared[$side]=$root/$side/Shared
    work[$side]=$root/$side/Brindlecast
    home[$side]=$root/$side/home
    listen[$side]=$(free_port)
    gui[$side]=$(free_port)
    key[$side]=key-$side-$RANDOM$RANDOM
    mkdir -p "${shared[$side]}/.stfolder" "${work[$side]}" "${home[$side]}"
    syncthing generate --home="${st[$side]}" --no-default-folder --skip-port-probing >/dev/null 2>&1 ||
        { echo "syncthing generate failed"; exit 1; }
    id[$side]=$(syncthing --home="${st[$side]}" --device-id)
done
# A's prefix is ~/.wine; B's is elsewhere, found through WINEPREFIX, with another user name.
prefix[A]=${home[A]}/.wine
prefix[B]=$root/B/games/deck-prefix
declare -A user=([A]=player [B]=steamuser)

for side in A B; do
    peer=$([[ $side == A ]] && echo B || echo A)
    cat >"${st[$side]}/config.xml" <<XML
<configuration version="36">
    <folder id="$folder_id" label="Brindlecast" path="${shared[$side]}" type="sendreceive" rescanIntervalS="3600" fsWatcherEnabled="false" fsWatcherDelayS="1" ignorePerms="false" autoNormalize="true">
        <filesystemType>basic</filesystemType>
        <device id="${id[$side]}"></device>
        <device id="${id[$peer]}"></device>
        <minDiskFree unit="%">0</minDiskFree>
        <maxConflicts>10</maxConflicts>
    </folder>
    <device id="${id[$side]}" name="$side" compression="metadata"><address>dynamic</address></device>
    <device id="${id[$peer]}" name="$peer" compression="metadata"><address>tcp://127.0.0.1:${listen[$peer]}</address></device>
    <gui enabled="true" tls="false"><address>127.0.0.1:${gui[$side]}</address><apikey>${key[$side]}</apikey></gui>
    <options>
        <listenAddress>tcp://127.0.0.1:${listen[$side]}</listenAddress>
        <globalAnnounceEnabled>false</globalAnnounceEnabled>
        <localAnnounceEnabled>false</localAnnounceEnabled>
        <relaysEnabled>false</relaysEnabled>
        <natEnabled>false</natEnabled>
        <startBrowser>false</startBrowser>
        <urAccepted>-1</urAccepted>
        <autoUpgradeIntervalH>0</autoUpgradeIntervalH>
        <crashReportingEnabled>false</crashReportingEnabled>
        <minHomeDiskFree unit="%">0</minHomeDiskFree>
    </options>
</configuration>
XML
    # A Wine prefix holding TeamSpeak's settings file.
    p=${prefix[$side]}
    mkdir -p "$p/dosdevices" "$p/drive_c/users/${user[$side]}/AppData/Roaming/teamspeak2" "$p/drive_c/windows"
    ln -s ../drive_c "$p/dosdevices/c:"
    printf 'WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n' >"$p/system.reg"
    printf 'WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n' >"$p/user.reg"
    STNOUPGRADE=1 STNORESTART=1 HOME=${home[$side]} syncthing serve --home="${st[$side]}" --no-browser --no-restart \
        --no-default-folder >"$root/$side/syncthing.log" 2>&1 &
    pids+=($!)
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
rest() {   # rest SIDE METHOD PATH
    curl -fsS -m 5 -X "$2" -H "X-API-Key: ${key[$1]}" "http://127.0.0.1:${gui[$1]}$3"
}
rescan() {
    rest A POST "/rest/db/scan?folder=$folder_id" >/dev/null && rest B POST "/rest/db/scan?folder=$folder_id" >/dev/null
}
# The connection A has to B, as one line: {"connections":{"ID":{...,"connected":true,...}}}.
connected() {
    rest A GET /rest/system/connections 2>/dev/null | tr -d ' \n\t' |
        grep -Eq "\"${id[B]}\":\\{[^}]*\"connected\":true"
}
both_up() { rest A GET /rest/system/ping >/dev/null 2>&1 && rest B GET /rest/system/ping >/dev/null 2>&1; }
wait_for 60 "both Syncthing instances answer on 127.0.0.1" both_up
wait_for 60 "A and B connected over 127.0.0.1" connected

# Until a file on one side has the content it has on the other (rescanning both meanwhile).
same_on_both() {   # same_on_both RELATIVE
    rescan >/dev/null 2>&1
    [[ -f ${shared[A]}/$1 && -f ${shared[B]}/$1 ]] && cmp -s "${shared[A]}/$1" "${shared[B]}/$1"
}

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
