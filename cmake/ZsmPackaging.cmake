# SPDX-License-Identifier: GPL-3.0-or-later
# A Debian package of the program (cpack -G DEB in a build directory): the binary, its desktop entry
# and its icon. Library dependencies are read off the binary by dpkg-shlibdeps.

set(CPACK_PACKAGE_NAME "zelkor-service-monitor")
set(CPACK_PACKAGE_VENDOR "Zelkor")
set(CPACK_PACKAGE_CONTACT "Zelkor Service Monitor developers <zelkor-service-monitor@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Watches chosen system services from the notification area")
set(CPACK_PACKAGE_DESCRIPTION "Shows in the notification area whether chosen services run, on this machine\nand on named remote machines, and starts or stops them with one click.")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
# The first Debian revision of this upstream version (so the changelog is changelog.Debian.gz).
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_GENERATOR "DEB")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "admin")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# Debian ships binaries stripped; the debug information stays in the build directory.
set(CPACK_STRIP_FILES ON)
# The X11 and Wayland platform plugins of Qt live in a package of their own.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# The windows are designed in Tahoma; fonts-wine has a free one, which the program loads.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wine")
# Remote machines are reached through ssh and systemd-stdio-bridge; neither is needed for this one.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "openssh-client")
include(CPack)
