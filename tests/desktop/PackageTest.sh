#!/usr/bin/env bash
# Builds the Debian package of the build tree into a temporary folder and
# checks its contents and its control fields.
#   PackageTest.sh <build dir> <application id> <version> [with-python|without-python]
set -euo pipefail
build=$1 id=$2 version=$3 python_package=${4:-with-python}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1 ||
  fail "cpack: $(cat "$out/cpack.log")"
deb=$out/korvel_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no package $(basename "$deb"); cpack wrote: $(ls "$out")"

contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
share=./usr/share
for f in ./usr/bin/korvel ./usr/bin/korvel-price "$share/applications/$id.desktop" "$share/metainfo/$id.metainfo.xml" \
  "$share/icons/hicolor/scalable/apps/$id.svg" "$share/icons/hicolor/48x48/apps/$id.png" \
  "$share/icons/hicolor/128x128/apps/$id.png" "$share/icons/hicolor/256x256/apps/$id.png" \
  "$share/man/man1/korvel.1.gz" "$share/man/man1/korvel-price.1.gz" \
  "$share/bash-completion/completions/korvel-price" "$share/doc/korvel/copyright" \
  "$share/doc/korvel/changelog.gz"; do
  grep -qxF "$f" <<<"$contents" || fail "the package lacks $f"
done
# The Python package, where Debian's python3 finds it, with what it needs.
python=./usr/lib/python3/dist-packages/korvel
if [ "$python_package" = with-python ]; then
  for f in "$python/__init__.py" "$python/py.typed"; do
    grep -qxF "$f" <<<"$contents" || fail "the package lacks $f"
  done
  grep -q "^$python/_korvel\..*\.so$" <<<"$contents" || fail "the package lacks the module _korvel"
fi
outside=$(grep -v '^\./usr/\|^\./$' <<<"$contents" || true)
[ -z "$outside" ] || fail "the package has files outside /usr: $outside"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = korvel ] || fail "package name $(field Package)"
[ "$(field Version)" = "$version" ] || fail "package version $(field Version)"
[ -n "$(field Maintainer)" ] || fail "no maintainer"
# The dependencies are read off the program: Qt's widgets and the C library.
for lib in libqt6widgets6 libc6; do
  grep -q "\b$lib\b" <<<"$(field Depends)" || fail "Depends lacks $lib: $(field Depends)"
done
if [ "$python_package" = with-python ]; then
  grep -q "\bpython3-numpy\b" <<<"$(field Depends)" || fail "Depends lacks python3-numpy"
  grep -q "\bpython3-distributed\b" <<<"$(field Suggests)" || fail "Suggests lacks python3-distributed"
fi
# The manual pages are the programs' own, at this version.
# (roff writes a hyphen as \-)
man=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/man/man1/korvel-price.1.gz | gunzip |
  sed 's/\\-/-/g')
grep -q -- '--max-periods' <<<"$man" || fail "the manual page of korvel-price lacks its options"
grep -q "korvel-price $version" <<<"$man" || fail "the manual page of korvel-price is not of $version"

# The examples and the paragraphs of the manual page are whole.
grep -q '^\.SH EXAMPLES' <<<"$man" || fail "the manual page of korvel-price has no EXAMPLES section"
grep -q '^\.SS "Batch (--batch FILE, - for standard input):"' <<<"$man" ||
  fail "the manual page of korvel-price breaks its Batch paragraph"
# The description and the metainfo name the command-line pricer too.
grep -q 'korvel-price' <<<"$(field Description)" || fail "the description does not name korvel-price"
dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/share/metainfo/$id.metainfo.xml" >"$out/metainfo.xml"
grep -q '<binary>korvel-price</binary>' "$out/metainfo.xml" ||
  fail "the metainfo does not provide korvel-price"
# Offline: the homepage is not looked up.
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$out/metainfo.xml" >"$out/appstream.log" 2>&1 ||
    fail "appstreamcli: $(cat "$out/appstream.log")"
fi
# No compiler's .comment section in the programs.
for program in korvel korvel-price; do
  dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/bin/$program" >"$out/$program"
  if readelf -S "$out/$program" | grep -q '\.comment'; then
    fail "$program keeps its .comment section"
  fi
done

# Debian's own checks: no error and no warning.
if command -v lintian >/dev/null; then
  lintian --fail-on error,warning "$deb" >"$out/lintian.log" 2>&1 || fail "lintian: $(cat "$out/lintian.log")"
fi
echo "package $(basename "$deb") holds what it should"
