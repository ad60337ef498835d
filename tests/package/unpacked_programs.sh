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
            usr/share/doc/kelvane/copyright usr/share/doc/kelvane/changelog.gz \
            usr/share/doc/kelvane/manual/index.html usr/share/doc/kelvane/manual/realtime.png \
            usr/share/doc/kelvane/manual/configuration.png; do
  [ -f "$root/tree/$file" ] || fail "$file is missing"
done

# What the desktop and the package tools say about it: every program is named, the window is matched
# to its entry by its X class (Qt gives it the program's name), and the licence is the GPL 3 or later.
share=$root/tree/usr/share
description=$(dpkg-deb -f "$deb" Description)
for program in "$@"; do
  grep -q "<binary>$program</binary>" "$share/metainfo/org.kelvane.Kelvane.metainfo.xml" ||
    fail "the AppStream metadata does not provide $program"
  [[ "$description" == *"$program"* ]] || fail "the package description does not name $program"
done
grep -qx 'StartupWMClass=kelvane' "$share/applications/org.kelvane.Kelvane.desktop" ||
  fail "the desktop entry has no StartupWMClass=kelvane"
grep -q '<project_license>GPL-3.0-or-later</project_license>' "$share/metainfo/org.kelvane.Kelvane.metainfo.xml" ||
  fail "the AppStream project_license is not GPL-3.0-or-later"
grep -qx 'License: GPL-3+' "$share/doc/kelvane/copyright" || fail "the copyright file names no GPL-3+ licence"
grep -q '/usr/share/common-licenses/GPL-3' "$share/doc/kelvane/copyright" ||
  fail "the copyright file does not point to the licence's text"
! grep -rqi 'proprietary' "$share/doc/kelvane" "$share/metainfo" "$share/applications" ||
  fail "a package document still says proprietary"

# The site gateway's service, its system user and its example configuration.
if [[ " $* " == *" kelvane-gateway "* ]]; then
  for file in lib/systemd/system/kelvane-gateway.service usr/lib/sysusers.d/kelvane-gateway.conf \
              usr/share/doc/kelvane/examples/gateway.conf; do
    [ -f "$root/tree/$file" ] || fail "$file is missing"
  done
  grep -q '^User=kelvane-gateway$' "$root/tree/lib/systemd/system/kelvane-gateway.service" ||
    fail "the gateway's service does not run as its own user"
  dpkg-deb -e "$deb" "$root/control"
  [ -x "$root/control/postinst" ] || fail "no postinst to create the gateway's user"
fi

# The trends window's module, where the installed program looks for it; with an X server at hand,
# the unpacked program loads it from there when the trends are shown.
module=$(cd "$root/tree" && find usr/lib -path '*/kelvane/kelvane-trends.so')
if [ -n "$module" ] && [ -f "$root/tree/$module" ]; then
  if command -v Xvfb >/dev/null && command -v xdotool >/dev/null && [ -x /usr/bin/python3 ]; then
    env -u LD_LIBRARY_PATH /usr/bin/python3 "$(dirname "$0")/../e2e/program_trends.py" \
      "$root/tree/usr/bin/kelvane" "$root/tree/$module" || fail "the unpacked kelvane does not show its trends"
  else
    echo "note: no Xvfb or xdotool; the unpacked program's trends window was not tried"
  fi
else
  fail "no usr/lib/.../kelvane/kelvane-trends.so in the package"
fi
[ ! -e "$root/tree/usr/bin/kelvane-trends.so" ] || fail "the trends module lies among the programs"

# The dependencies come from the programs' libraries.
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libqt6core6 libqt6charts6 libc6; do
  [[ "$depends" == *"$library"* ]] || fail "Depends ($depends) lacks $library"
done
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"

exit $failed
