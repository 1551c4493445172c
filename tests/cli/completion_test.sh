#!/bin/bash
# The bash completion on the real program: options, and configuration names from --list.
#   completion_test.sh PROGRAM COMPLETION_FILE
set -u
program=$1
completion=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/folder"
ln -s "$program" "$work/bin/brindlecast"
ln -s "$program" "$work/bin/Brindlecast"
printf '[OPTION0]\r\nIsDirectory=1\r\nRestorePath=/x\r\nSavePath=/y\r\nOptionName=Competitive\r\n[OPTION1]\r\nIsDirectory=1\r\nRestorePath=/x\r\nSavePath=/z\r\nOptionName=Casual Play\r\n[Main]\r\nNumberItems=2\r\n' \
    > "$work/folder/Brindlecast.ini"
cd "$work/folder"
export PATH="$work/bin:$PATH"
unset DISPLAY WAYLAND_DISPLAY

source /usr/share/bash-completion/bash_completion
source "$completion"

failures=0
# check EXPECTED WORD...: completes the last WORD as typed (a blank inside it escaped as "\ ");
# EXPECTED is the sorted list of offers, one a line.
check() {
    local expected=$1
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _brindlecast
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort)
    if [[ $got != "$expected" ]]; then
        echo "FAIL: '$COMP_LINE'"
        echo "  expected: $(echo "$expected" | tr '\n' '|')"
        echo "  got:      $(echo "$got" | tr '\n' '|')"
        failures=$((failures + 1))
    fi
}

check "--restore" brindlecast --res
check "--undo-delete" brindlecast --undo-d
check $'Casual\\ Play\nCompetitive' brindlecast --restore ""
check "Competitive" brindlecast --diff Com
check $'Casual\\ Play\nCompetitive' Brindlecast --undo C
check 'Casual\ Play' brindlecast --backup 'Casual\ P'
check $'--backup\n--backup-after' brindlecast --ba
check "" brindlecast --folder /nonexistent --restore ""
check $'--share\n--share-configuration' brindlecast --sha
check "Competitive" brindlecast --share-configuration Comp
complete -p brindlecast Brindlecast >/dev/null || { echo "FAIL: not registered for both names"; failures=$((failures + 1)); }
exit $((failures > 0))
