#!/usr/bin/env bash
# Installs the build into a temporary prefix, checks that the launcher, the
# metainfo and the icons are in place, valid and naming each other, and starts
# the installed program offscreen.
#   InstallTest.sh <build dir> <application id> <version>
set -euo pipefail
build=$1 id=$2 version=$3

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# Width x height from a PNG's header.
png_size() {
  od -An -tu1 -j16 -N8 "$1" |
    awk '{ printf "%dx%d\n", (($1*256+$2)*256+$3)*256+$4, (($5*256+$6)*256+$7)*256+$8 }'
}

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

desktop=$prefix/share/applications/$id.desktop
metainfo=$prefix/share/metainfo/$id.metainfo.xml
icons=$prefix/share/icons/hicolor
for f in "$prefix/bin/korvel" "$prefix/bin/korvel-price" "$desktop" "$metainfo" "$icons/scalable/apps/$id.svg"; do
  [ -f "$f" ] || fail "not installed: ${f#"$prefix"/}"
done
for size in 48 128 256; do
  png=$icons/${size}x${size}/apps/$id.png
  [ -f "$png" ] || fail "not installed: ${png#"$prefix"/}"
  [ "$(png_size "$png")" = "${size}x${size}" ] || fail "$size px icon is $(png_size "$png")"
done

# The validators print nothing for a clean desktop file; any hint fails.
report=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $report"
[ -z "$report" ] || fail "desktop-file-validate: $report"
appstreamcli validate --no-net "$metainfo" >/dev/null ||
  fail "appstreamcli: $(appstreamcli validate --no-net "$metainfo" 2>&1)"

# What the validators do not check: the files must name what is installed.
exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
[ -x "$prefix/bin/$exec_program" ] || fail "the launcher starts '$exec_program', not installed"
[ "$(sed -n 's/^Icon=//p' "$desktop")" = "$id" ] || fail "the launcher's icon is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  fail "the metainfo does not launch $id.desktop"
grep -q "<release version=\"$version\"" "$metainfo" ||
  fail "the metainfo has no release entry for version $version"

[ "$("$prefix/bin/korvel-price" --version)" = "korvel-price $version" ] ||
  fail "the installed korvel-price does not say its version $version"

# Started as the launcher would, the program must come up and stay up.
status=0
QT_QPA_PLATFORM=offscreen timeout 3 "$prefix/bin/korvel" || status=$?
[ "$status" -eq 124 ] || fail "the installed korvel ended within 3 s with status $status"
echo "installed, valid, and running"
