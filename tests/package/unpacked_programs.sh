#!/usr/bin/env bash
# Builds the Debian package from this build folder, unpacks it into a temporary root and runs each
# program's --version from there, without a display and without the build's library path.
#
#   unpacked_programs.sh BUILD_DIR VERSION PROGRAM...
set -euo pipefail
build=$1 version=$2
shift 2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

if ! (cd "$build" && cpack -G DEB -B "$root/out" >"$root/cpack.log" 2>&1); then
  cat "$root/cpack.log"
  exit 1
fi
deb=$(echo "$root"/out/*.deb)
dpkg-deb -x "$deb" "$root/tree"

failed=0
fail() { echo "FAIL: $*"; failed=1; }

for program in "$@"; do
  got=$(env -u LD_LIBRARY_PATH -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
        "$root/tree/usr/bin/$program" --version 2>&1) || fail "$program --version exits with $?"
  [ "$got" = "$program $version" ] || fail "$program --version says '$got', not '$program $version'"
  [ -f "$root/tree/usr/share/man/man1/$program.1.gz" ] || fail "no manual page for $program"
done

for file in usr/share/applications/org.kelvane.Kelvane.desktop \
            usr/share/metainfo/org.kelvane.Kelvane.metainfo.xml \
            usr/share/icons/hicolor/scalable/apps/kelvane.svg \
            usr/share/icons/hicolor/48x48/apps/kelvane.png \
            usr/share/doc/kelvane/copyright usr/share/doc/kelvane/changelog.gz; do
  [ -f "$root/tree/$file" ] || fail "$file is missing"
done

# The dependencies come from the programs' libraries.
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libqt6core6 libc6; do
  [[ "$depends" == *"$library"* ]] || fail "Depends ($depends) lacks $library"
done
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"

exit $failed
