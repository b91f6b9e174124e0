# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the set-up and test scripts: package lists, installation, build locations.
# shellcheck shell=bash

ZSM_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
ZSM_BUILD_ROOT="${ZSM_BUILD_ROOT:-$ZSM_ROOT/build}"

# What building the program needs (samba-dev: the client libraries that reach Windows machines;
# libsecret-1-dev: the desktop's keyring, where sign-ins to them are remembered).
ZSM_BUILD_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-svg-dev libgl-dev libsystemd-dev libxcb1-dev samba-dev
  libsecret-1-dev)
# What cross-building the Windows program needs (the icon is drawn from its SVG at build time).
ZSM_WINDOWS_BUILD_PACKAGES=(cmake ninja-build g++-mingw-w64-x86-64 librsvg2-bin icoutils)
# What running the program wants beside its libraries: a free Tahoma, the font the windows are designed
# in (the Debian package recommends it too).
ZSM_RUN_PACKAGES=(fonts-wine)
# What the tests need on top (samba and iproute2: the Windows machine of the tests, in a network namespace).
ZSM_TEST_PACKAGES=(googletest libgtest-dev libbenchmark-dev systemd dbus-user-session openssh-server openssh-client samba iproute2)

# What making and checking the Debian package needs.
ZSM_PACKAGE_PACKAGES=(dpkg-dev file lintian)

# The longest a single test may run under CTest before it counts as hung: some faults (a modal dialog
# waiting for a click, a blocked save) show only as a test that never ends. Generous, since two cores
# may be shared with other builds.
ZSM_CTEST_TIMEOUT="${ZSM_CTEST_TIMEOUT:-300}"

zsm_say() { printf '\n==> %s\n' "$*"; }

# Installs the named Debian packages that are missing; quick when all are there.
zsm_install_packages() {
  local missing=()
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  zsm_say "Installing ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  # Another installer may be at work on the same machine: wait for its lock instead of failing.
  local wait_for_lock=(-o DPkg::Lock::Timeout=900)
  "${sudo[@]}" apt-get "${wait_for_lock[@]}" update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get "${wait_for_lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"
}

# Configures (once) and builds one build directory: zsm_build DIR [cmake options…]
zsm_build() {
  local dir="$1"
  shift
  cmake -S "$ZSM_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${ZSM_BUILD_TYPE:-RelWithDebInfo}" "$@" >/dev/null
  cmake --build "$dir" --parallel "$(nproc)"
}

# Makes the Debian package of a configured and built directory and checks it with lintian (errors
# fail; warnings are shown): zsm_make_package DIR. Prints the package's path last.
zsm_make_package() {
  local dir="$1" deb
  rm -f "$dir"/*.deb
  (cd "$dir" && cpack -G DEB >/dev/null) || return 1
  deb="$(ls "$dir"/*.deb)"
  # Run as root here; lintian only reads the package.
  lintian --allow-root --fail-on error --info --tag-display-limit 0 "$deb" || return 1
  echo "$deb"
}
