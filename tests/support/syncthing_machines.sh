# The harness the sharing scripts have in common, sourced by them (plain bash, safe under set -u):
# counted checks, bounded waits, and machines that each run a real `syncthing serve` on 127.0.0.1
# only (own home and ports; discovery, relays and NAT off), all sharing one folder in a full mesh.
# Sourcing it defines functions and only the variables passes, failures, sides, pids, wait_poll,
# used_ports, port and folder_id; root and the per-machine arrays are made by machines_begin and
# machines_start. Nothing is started until a script asks.
#
#   machines_begin NAME         a scratch folder $root and the cleanup of what is started
#   machines_start FOLDER_ID A B [C]
#                               per machine: $root/SIDE/{syncthing,Shared,Brindlecast,home}, its
#                               device id, its config.xml and its running instance
#   wait_for 60 "..." all_up; wait_for 60 "..." all_connected
#
# machines_start keeps the per-machine paths and values in the associative arrays st, shared,
# work, home, listen, gui, key and id, indexed by the machine's name; the names are in sides.

passes=0 failures=0
# fail DESCRIPTION: counts and reports a failed assertion; the script goes on.
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# check DESCRIPTION COMMAND...: runs COMMAND; counts it as passed or failed and says which.
check() {
    local what=$1; shift
    if "$@"; then echo "ok: $what"; passes=$((passes + 1)); else fail "$what"; fi
}

sides=()
pids=()

# machines_begin NAME: makes the scratch folder $root (NAME.XXXXXX in TMPDIR) and has every
# instance started later stopped, and $root removed, when the script ends, also on failure.
machines_begin() {
    command -v syncthing >/dev/null || { echo "syncthing is not installed"; exit 1; }
    root=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX") || { echo "no scratch folder"; exit 1; }
    trap machines_cleanup EXIT
}

# machines_cleanup: stops every started instance, bounded (one that has not ended within 10 s is
# killed), then removes $root.
machines_cleanup() {
    local pid
    for pid in ${pids[@]+"${pids[@]}"}; do
        kill "$pid" 2>/dev/null
    done
    for pid in ${pids[@]+"${pids[@]}"}; do
        for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    [[ -n ${root:-} ]] && rm -rf "$root"
}

# machines_diagnostics: what a failed wait shows: the end of each instance's log and what each
# shared folder holds.
machines_diagnostics() {
    local side
    for side in ${sides[@]+"${sides[@]}"}; do
        echo "--- $side"
        tail -n 20 "$root/$side/syncthing.log"
        ls -lAR "$root/$side/Shared" | head -80
    done
}

# wait_for SECONDS DESCRIPTION COMMAND...: polls COMMAND every wait_poll seconds (0.2 unless the
# script sets another) until it succeeds (a passed check); after SECONDS it shows the diagnostics
# and ends the test as failed.
wait_poll=0.2
wait_for() {
    local seconds=$1 what=$2; shift 2
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        if ((SECONDS >= deadline)); then
            echo "FAIL: waited ${seconds} s for: $what"
            machines_diagnostics
            echo "$passes passed, $((failures + 1)) failed"
            exit 1
        fi
        sleep "$wait_poll"
    done
    echo "ok: $what"
    passes=$((passes + 1))
}

# free_port: sets port to one on 127.0.0.1 where nothing answers and that was not handed out
# before (it is not run in a subshell, so that the ports handed out are remembered). The ports are
# below Linux's range for outgoing connections (32768 and up), which other programs' connections
# could take between this probe and the instance's bind.
used_ports=" "
port=""
free_port() {
    local candidate
    for _ in $(seq 200); do
        candidate=$((20000 + RANDOM % 12000))
        [[ $used_ports == *" $candidate "* ]] && continue
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then
            used_ports+="$candidate "
            port=$candidate
            return 0
        fi
    done
    echo "no free port found" >&2
    exit 1
}

# machines_start FOLDER_ID SIDE...: for each machine its folders, its Syncthing identity and ports,
# a config.xml sharing FOLDER_ID (its Shared folder) with every other machine at its 127.0.0.1
# address, and its `syncthing serve` started (the pid kept for the cleanup, the log in
# $root/SIDE/syncthing.log).
folder_id=""
machines_start() {
    folder_id=$1; shift
    sides=("$@")
    declare -gA st shared work home listen gui key id
    local side peer devices folder_devices
    for side in "${sides[@]}"; do
        st[$side]=$root/$side/syncthing
        shared[$side]=$root/$side/Shared
        work[$side]=$root/$side/Brindlecast
        home[$side]=$root/$side/home
        free_port; listen[$side]=$port
        free_port; gui[$side]=$port
        key[$side]=key-$side-$RANDOM$RANDOM
        mkdir -p "${shared[$side]}/.stfolder" "${work[$side]}" "${home[$side]}"
        syncthing generate --home="${st[$side]}" --no-default-folder --skip-port-probing >/dev/null 2>&1 ||
            { echo "syncthing generate failed"; exit 1; }
        id[$side]=$(syncthing --home="${st[$side]}" --device-id)
        [[ -n ${id[$side]} ]] || { echo "no device id for $side"; exit 1; }
    done
    for side in "${sides[@]}"; do
        devices="" folder_devices=""
        for peer in "${sides[@]}"; do
            folder_devices+="<device id=\"${id[$peer]}\"></device>"
            if [[ $peer == "$side" ]]; then
                devices+="<device id=\"${id[$peer]}\" name=\"$peer\" compression=\"metadata\"><address>dynamic</address></device>"
            else
                devices+="<device id=\"${id[$peer]}\" name=\"$peer\" compression=\"metadata\"><address>tcp://127.0.0.1:${listen[$peer]}</address></device>"
            fi
        done
        cat >"${st[$side]}/config.xml" <<XML
<configuration version="36">
    <folder id="$folder_id" label="Brindlecast" path="${shared[$side]}" type="sendreceive" rescanIntervalS="3600" fsWatcherEnabled="false" fsWatcherDelayS="1" ignorePerms="false" autoNormalize="true">
        <filesystemType>basic</filesystemType>
        $folder_devices
        <minDiskFree unit="%">0</minDiskFree>
        <maxConflicts>10</maxConflicts>
    </folder>
    $devices
    <gui enabled="true" tls="false"><address>127.0.0.1:${gui[$side]}</address><apikey>${key[$side]}</apikey></gui>
    <options>
        <listenAddress>tcp://127.0.0.1:${listen[$side]}</listenAddress>
        <globalAnnounceEnabled>false</globalAnnounceEnabled>
        <localAnnounceEnabled>false</localAnnounceEnabled>
        <relaysEnabled>false</relaysEnabled>
        <natEnabled>false</natEnabled>
        <reconnectionIntervalS>3</reconnectionIntervalS>
        <startBrowser>false</startBrowser>
        <urAccepted>-1</urAccepted>
        <autoUpgradeIntervalH>0</autoUpgradeIntervalH>
        <crashReportingEnabled>false</crashReportingEnabled>
        <minHomeDiskFree unit="%">0</minHomeDiskFree>
    </options>
</configuration>
XML
        STNOUPGRADE=1 STNORESTART=1 HOME=${home[$side]} syncthing serve --home="${st[$side]}" --no-browser \
            --no-restart --no-default-folder >"$root/$side/syncthing.log" 2>&1 &
        pids+=($!)
    done
}

# rest SIDE METHOD PATH: a call to SIDE's REST interface (5 s at most); fails on an HTTP error.
rest() {
    curl -fsS -m 5 -X "$2" -H "X-API-Key: ${key[$1]}" "http://127.0.0.1:${gui[$1]}$3"
}
# rescan: every machine's instance rescans the shared folder; fails when one of them did not.
rescan() {
    local side status=0
    for side in "${sides[@]}"; do
        rest "$side" POST "/rest/db/scan?folder=$folder_id" >/dev/null 2>&1 || status=1
    done
    return $status
}
# all_up: every instance answers on its REST interface.
all_up() {
    local side
    for side in "${sides[@]}"; do rest "$side" GET /rest/system/ping >/dev/null 2>&1 || return 1; done
}
# all_connected: every instance is connected to every other one.
all_connected() {
    local side peer connections
    for side in "${sides[@]}"; do
        connections=$(rest "$side" GET /rest/system/connections 2>/dev/null | tr -d ' \n\t')
        for peer in "${sides[@]}"; do
            [[ $peer == "$side" ]] && continue
            grep -Eq "\"${id[$peer]}\":\\{[^}]*\"connected\":true" <<<"$connections" || return 1
        done
    done
}

# Until a file of the shared folder has the same bytes on machines A and B (rescanning meanwhile).
same_on_both() {   # same_on_both RELATIVE
    rescan >/dev/null 2>&1
    [[ -f ${shared[A]}/$1 && -f ${shared[B]}/$1 ]] && cmp -s "${shared[A]}/$1" "${shared[B]}/$1"
}
