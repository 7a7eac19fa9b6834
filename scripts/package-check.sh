#!/usr/bin/env bash
# Makes the Debian package of a finished build and checks it the way a user meets it: what it
# declares and holds, its desktop entry and metainfo, its manual pages, and the command line run
# from a root the package was unpacked into (so the program must find its data and helpers from
# wherever it was unpacked). The package stays in <build-dir>/package/.
#
#   scripts/package-check.sh <build-dir>
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 <build-dir>" >&2; exit 64; }
build=$(cd "$1" && pwd)
root_dir=$(cd "$(dirname "$0")/.." && pwd)
[ -f "$build/CPackConfig.cmake" ] || { echo "package-check: $build is not a configured build" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "package-check: FAILED: $*" >&2
  exit 1
}
step() { echo "== $*"; }

gui=0
grep -Eq '^VESMAR_BUILD_GUI:BOOL=(ON|TRUE|1|YES)$' "$build/CMakeCache.txt" && gui=1

step "building the package"
rm -rf "$build/package"
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$build/package" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  fail "cpack"
fi
mapfile -t debs < <(find "$build/package" -maxdepth 1 -name '*.deb')
[ ${#debs[@]} -eq 1 ] || fail "expected one .deb in $build/package, found ${#debs[@]}"
deb=${debs[0]}
echo "$deb"

step "declared fields"
dpkg-deb --field "$deb" Package Version Architecture Depends Recommends Suggests
# The package names of a relation field, one a line.
names() { dpkg-deb --field "$deb" "$1" | tr ',|' '\n\n' | awk 'NF {print $1}'; }
names Depends >"$work/depends"
names Recommends >"$work/recommends"
# The libraries come from dpkg-shlibdeps; without it the package would install and not run.
wanted_libs=(libc6 libstdc++6 libsqlite3-0 libssl3 libplist3 libimobiledevice6)
[ $gui -eq 1 ] && wanted_libs+=(libqt6widgets6 libqt6gui6 libzip4)
for lib in "${wanted_libs[@]}"; do
  grep -qxF "$lib" "$work/depends" || fail "Depends lacks $lib"
done
wanted_recommends=(usbmuxd xdg-utils)
[ $gui -eq 1 ] && wanted_recommends+=(mpv)
for p in "${wanted_recommends[@]}"; do
  grep -qxF "$p" "$work/recommends" || fail "Recommends lacks $p"
done
# apt can install it here, its dependencies and recommendations resolved against this Debian's
# archive and installed packages (a simulation: nothing is installed).
if ! apt-get install --simulate -q "$deb" >"$work/simulate.log" 2>&1 || ! grep -q '^Conf vesmar ' "$work/simulate.log"; then
  cat "$work/simulate.log" >&2
  fail "apt-get install --simulate"
fi
echo "apt-get install --simulate: $(grep -c '^Inst ' "$work/simulate.log") package(s) to install, vesmar among them"

step "contents"
dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./|/|' | grep -v '/$' | sort >"$work/contents"
sed 's/^/  /' "$work/contents"
expected=(/usr/bin/vesmar-cli /usr/libexec/vesmar/tool /usr/share/man/man1/vesmar-cli.1.gz)
# The installed data are the pieces the build puts beside its executables.
while IFS= read -r f; do
  expected+=("/usr/share/vesmar/${f#"$build/bin/"}")
done < <(find "$build/bin/template" "$build/bin/Languages" "$build/bin/help" "$build/bin/config.ini" -type f 2>/dev/null)
for player in Player Player1; do
  [ -x "$build/bin/$player" ] && expected+=("/usr/libexec/vesmar/$player")
done
if [ $gui -eq 1 ]; then
  expected+=(/usr/bin/vesmar /usr/share/man/man1/vesmar.1.gz /usr/share/vesmar/config.ini
    /usr/share/vesmar/Languages/English.ini /usr/share/vesmar/help/guide.html)
  for size in 16 22 24 32 48 64 128 256 512; do
    grep -Eq "^/usr/share/icons/hicolor/${size}x${size}/apps/[^/]+\.png$" "$work/contents" ||
      fail "no ${size}x${size} icon"
  done
  grep -Eq '^/usr/share/applications/[^/]+\.desktop$' "$work/contents" || fail "no desktop entry"
  grep -Eq '^/usr/share/metainfo/[^/]+\.metainfo\.xml$' "$work/contents" || fail "no metainfo"
fi
[ -f "$build/bin/template/Sms.html" ] || fail "the build put no templates beside its executables"
for f in "${expected[@]}"; do
  grep -qxF "$f" "$work/contents" || fail "the package lacks $f"
done
# Nothing outside the program's own places (a stray install rule of a library or a test).
if grep -Ev '^/usr/(bin/vesmar(-cli)?|libexec/vesmar/.*|share/(vesmar|icons/hicolor|man/man1)/.*|share/applications/[^/]+\.desktop|share/metainfo/[^/]+\.xml)$' \
  "$work/contents" >"$work/unexpected"; then
  cat "$work/unexpected" >&2
  fail "files outside the program's folders"
fi

step "unpacking into a temporary root"
root="$work/root"
dpkg-deb --extract "$deb" "$root"
if readelf -d "$root/usr/bin/vesmar-cli" | grep -Eq 'RPATH|RUNPATH'; then fail "vesmar-cli carries a run path"; fi

if [ $gui -eq 1 ]; then
  step "desktop entry and metainfo"
  desktop=$(find "$root/usr/share/applications" -name '*.desktop')
  metainfo=$(find "$root/usr/share/metainfo" -name '*.xml')
  desktop-file-validate "$desktop" || fail "desktop-file-validate $(basename "$desktop")"
  echo "desktop-file-validate $(basename "$desktop"): valid"
  appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate $(basename "$metainfo")"
  id=$(basename "$desktop" .desktop)
  grep -qx "Icon=$id" "$desktop" || fail "the desktop entry's icon is not $id"
  grep -qx "Exec=vesmar" "$desktop" || fail "the desktop entry does not start vesmar"
  grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not launch $id.desktop"
  # A PNG's width and height are the big-endian words at bytes 16 and 20.
  for size in 16 48 256 512; do
    read -r w h < <(od -An -tu4 --endian=big -j16 -N8 "$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png")
    [ "$w $h" = "$size $size" ] || fail "the ${size}x${size} icon is $w x $h"
  done
fi

step "manual pages"
for page in "$root"/usr/share/man/man1/*.1.gz; do
  name=$(basename "$page" .1.gz)
  MANWIDTH=80 man --warnings -E UTF-8 -l "$page" >"$work/$name.txt" 2>"$work/$name.err" || fail "man -l $name"
  [ -s "$work/$name.err" ] && { cat "$work/$name.err" >&2; fail "groff warns about $name(1)"; }
  for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" ENVIRONMENT FILES; do
    grep -q "^$section" "$work/$name.txt" || fail "$name(1) has no $section section"
  done
  echo "$name(1): $(wc -l <"$work/$name.txt") lines, no warnings"
done

step "the command line from the unpacked root"
cli="$root/usr/bin/vesmar-cli"
# A home of its own: nothing of this machine's user is read or written.
export HOME="$work/home" XDG_DATA_HOME="$work/home/data" VESMAR_TEMP_BACKUP_ROOT="$work/scratch"
mkdir -p "$HOME" "$VESMAR_TEMP_BACKUP_ROOT"
"$cli" demo "$work/demo" || fail "demo from the unpacked root"
"$cli" scan "$work/demo" 2>/dev/null | tee "$work/scan.txt" || fail "scan from the unpacked root"
grep -q '^Category' "$work/scan.txt" || fail "scan printed no table"
awk 'NR > 1 && $NF + 0 > 0 {found = 1} END {exit !found}' "$work/scan.txt" || fail "scan found no deleted record in the demo"
# The export reads its document templates from the unpacked share/vesmar.
"$cli" export "$work/demo" "$work/recovered" 2>/dev/null | tee "$work/export.txt" || fail "export from the unpacked root"
find "$work/recovered" -name '*.html' | grep -q . || fail "export wrote no document"
# Its report names the packaged version, and verify finds every file as the report says.
version=$(dpkg-deb --field "$deb" Version)
"$cli" --version | grep -qxF "vesmar-cli ${version%%-*}" || fail "--version does not say ${version%%-*}"
grep -q "\"version\": \"${version%%-*}\"" "$work/recovered/report.json" || fail "the report does not name ${version%%-*}"
"$cli" verify "$work/recovered" || fail "verify of the export just made"
grep -q "verify" "$work/vesmar-cli.txt" || fail "vesmar-cli(1) does not tell verify"
# An encrypted backup runs the decryption tool from the unpacked libexec/vesmar (a real iOS 9
# backup of the anchors, where present): the right password opens it, a wrong one is told apart.
encrypted="$root_dir/../shared/anchors/encrypted-backup/hackvent2020-day23/backup"
if [ -d "$encrypted" ]; then
  echo 20201225 | "$cli" scan "$encrypted" --password - 2>/dev/null | tee "$work/encrypted.txt" ||
    fail "scan of an encrypted backup from the unpacked root"
  grep -Eq '^Camera Roll +1 ' "$work/encrypted.txt" || fail "the encrypted backup's photo was not found"
  status=0
  echo wrong | "$cli" scan "$encrypted" --password - >/dev/null 2>&1 || status=$?
  [ $status -eq 3 ] || fail "a wrong password gave exit status $status, not 3"
fi

echo "package-check: $(basename "$deb") passed"
