#!/usr/bin/env bash
# The built package: lintian finds no error or warning, the menu entry, AppStream data and man
# page it installs pass their validators, and its parts fit together. Prints its file list and
# size.
set -uo pipefail
package_dir=$1 source=$2
shopt -s nullglob
debs=("$package_dir"/brindlecast_*.deb)
[[ ${#debs[@]} -eq 1 ]] || { echo "expected one package in $package_dir, found ${#debs[@]}"; exit 1; }
deb=${debs[0]}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

echo "== $deb: $(stat -c %s "$deb") bytes"
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"

echo "== lintian"
lintian --pedantic --display-info --fail-on error,warning "$deb" 2>&1 | grep -v '^running with root privileges'
[[ ${PIPESTATUS[0]} -eq 0 ]] || fail "lintian reports errors or warnings (or could not run)"

dpkg-deb -x "$deb" "$work/root"
root=$work/root
app_id=example.brindlecast.Brindlecast
entry=$root/usr/share/applications/$app_id.desktop
metainfo=$root/usr/share/metainfo/$app_id.metainfo.xml
manpage=$root/usr/share/man/man1/brindlecast.1.gz

echo "== desktop-file-validate"
desktop-file-validate "$entry" || fail "desktop-file-validate rejects $entry"
echo "== appstreamcli validate --no-net"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects $metainfo"
echo "== man -l"
man_warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$manpage" 2>&1 >/dev/null)
[[ -z $man_warnings ]] || fail "man reports: $man_warnings"
LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$manpage" 2>/dev/null | grep -q 'keep named configurations' ||
  fail "the man page does not render its name line"

echo "== parts"
grep -qx 'Exec=brindlecast' "$entry" || fail "the menu entry does not start brindlecast"
[[ -x $root/usr/bin/brindlecast ]] || fail "no /usr/bin/brindlecast"
sh -n "$root/usr/bin/brindlecast" || fail "the launcher is not valid sh"
[[ -x $root/usr/libexec/brindlecast/Brindlecast ]] || fail "no program in /usr/libexec/brindlecast"
grep -q '/usr/libexec/brindlecast/Brindlecast' "$root/usr/bin/brindlecast" || fail "the launcher does not start the installed program"
icon=$(sed -n 's/^Icon=//p' "$entry")
for size in 16 24 32 48 64 128 256; do
  png=$root/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png
  [[ $(file -b "$png") == "PNG image data, $size x $size,"* ]] || fail "no ${size}x${size} PNG icon $icon"
done
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" || fail "the metainfo does not name the menu entry"
grep -q "<id>$app_id</id>" "$metainfo" || fail "the metainfo's id is not $app_id"
for file in Brindlecast_HELP.txt Brindlecast.ico; do
  cmp -s "$source/resources/$file" "$root/usr/share/brindlecast/$file" || fail "the installed $file is not the shipped one"
done
depends=$(dpkg-deb --field "$deb" Depends)
for dependency in xdg-utils libc6 libwxgtk3.2; do
  [[ $depends == *"$dependency"* ]] || fail "Depends lacks $dependency: $depends"
done
if [[ -f $source/resources/brindlecast.bash-completion ]]; then
  cmp -s "$source/resources/brindlecast.bash-completion" "$root/usr/share/bash-completion/completions/brindlecast" ||
    fail "the bash completion is not installed"
fi

echo "== one version"
# The package, its man page, its AppStream release, its changelog's newest entry and the program's
# --version all name the same version.
version=$(dpkg-deb --field "$deb" Version)
echo "package version: $version"
[[ -n $version ]] || fail "the package has no version"
man_version=$(zcat "$manpage" | sed -n '1s/^\.TH [^"]*"Brindlecast \([^"]*\)".*/\1/p')
[[ $man_version == "$version" ]] || fail "the man page names version '$man_version', the package $version"
release=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo" | head -n1)
[[ $release == "$version" ]] || fail "the AppStream data's newest release is '$release', the package $version"
changelog=$(zcat "$root/usr/share/doc/brindlecast/changelog.gz" | sed -n '1s/^brindlecast (\([^)]*\)).*/\1/p')
[[ $changelog == "$version" ]] || fail "the changelog's newest entry is '$changelog', the package $version"
shown=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/libexec/brindlecast/Brindlecast" --version 2>&1)
[[ $shown == "Brindlecast $version" ]] || fail "Brindlecast --version shows '$shown', the package is $version"

[[ $failures -eq 0 ]] || { echo "$failures check(s) failed"; exit 1; }
echo "all package checks passed"
