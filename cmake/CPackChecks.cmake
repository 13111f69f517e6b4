# SPDX-License-Identifier: GPL-3.0-or-later
# Read by cpack before it makes a package (CPACK_PROJECT_CONFIG_FILE, see Install.cmake).

# Without dpkg-shlibdeps (Debian package dpkg-dev) CPack leaves every linked library out of
# Depends and still makes the package, which then installs without ALSA or the C++ runtime.
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_DEBIAN_PACKAGE_SHLIBDEPS)
    find_program(Q5V_DPKG_SHLIBDEPS dpkg-shlibdeps)
    if(NOT Q5V_DPKG_SHLIBDEPS)
        message(FATAL_ERROR
            "dpkg-shlibdeps is missing, so the package's Depends would lack the libraries the "
            "programs link. Install the Debian package dpkg-dev (./scripts/package does).")
    endif()
endif()
