#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package, made from the native build (CPack strips the binary) and checked with lintian:
# no errors allowed. Then installed into a scratch root with dpkg to see its files where they belong,
# and its menu entry's launcher run from there (tests/packaging/menu-launcher-test.sh).
set -uo pipefail
source "$(dirname "$0")/../lib/common.sh"

zsm_install_packages "${ZSM_PACKAGE_PACKAGES[@]}" || exit 1
build="$ZSM_BUILD_ROOT/native"
zsm_build "$build" || exit 1
deb="$(zsm_make_package "$build" | tail -1)" || exit 1
[ -f "$deb" ] || exit 1

scratch="$(mktemp -d /tmp/zsm-package.XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch" || exit 1
for file in usr/bin/zelkor-service-monitor usr/share/man/man1/zelkor-service-monitor.1.gz \
  usr/share/doc/zelkor-service-monitor/copyright usr/share/doc/zelkor-service-monitor/changelog.Debian.gz \
  usr/share/applications/zelkor-service-monitor.desktop usr/libexec/zelkor-service-monitor/launcher; do
  [ -f "$scratch/$file" ] || { echo "package: FAIL: $file is missing" >&2; exit 1; }
done
launcher=/usr/libexec/zelkor-service-monitor/launcher
[ -x "$scratch$launcher" ] || { echo "package: FAIL: the launcher is not executable" >&2; exit 1; }
grep -qx "Exec=$launcher" "$scratch/usr/share/applications/zelkor-service-monitor.desktop" ||
  { echo "package: FAIL: the desktop entry does not start the launcher" >&2; exit 1; }
file "$scratch/usr/bin/zelkor-service-monitor" | grep -q ', stripped' || { echo "package: FAIL: the binary is not stripped" >&2; exit 1; }
[ ! -e "$scratch/usr/bin/zelkor-service-monitor-test-hooks" ] || { echo "package: FAIL: the test build is packaged" >&2; exit 1; }
dpkg-deb -f "$deb" Recommends | grep -q fonts-wine || { echo "package: FAIL: fonts-wine is not recommended" >&2; exit 1; }
echo "package: ok: $(basename "$deb") passes lintian without errors and holds its files"
"$ZSM_ROOT/tests/packaging/menu-launcher-test.sh" "$scratch" || exit 1
