#!/usr/bin/env bash
# Checks that a Windows program needs no DLL beside it: every DLL it imports is one that comes
# with Windows itself. Prints the imports.
#   tools/windows-imports.sh OBJDUMP PROGRAM.exe
set -euo pipefail
objdump=${1:?OBJDUMP} program=${2:?PROGRAM.exe}
# Windows' own DLLs that a wxMSW program links against (and Windows' C runtime); bcrypt for the
# hashes and random bytes of platform/, in Windows since Vista.
system='^(advapi32|bcrypt|comctl32|comdlg32|crypt32|dwmapi|gdi32|gdiplus|imm32|kernel32|msimg32|msvcrt|ntdll|ole32|oleacc|oleaut32|psapi|rpcrt4|secur32|shell32|shlwapi|user32|userenv|usp10|uxtheme|version|winmm|winspool\.drv|ws2_32)(\.dll)?$'
imports=$("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
[[ -n $imports ]] || { echo "$program: no imports found (not a Windows program?)"; exit 1; }
echo "$program imports: $(echo $imports)"
others=$(grep -Ev "$system" <<<"$imports" || true)
[[ -z $others ]] || { echo "FAIL: $program needs DLLs that Windows does not have: $(echo $others)"; exit 1; }
