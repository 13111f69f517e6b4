# SPDX-License-Identifier: GPL-3.0-or-later
# What `cmake --install` puts on a system, and the Debian package that CPack makes of it
# (`cpack -G DEB` in the build folder, or ./scripts/package for a release). Only the updater,
# its terminal twin q5v-update and the emulator tool ship; the demo is for trying the window
# out of a build tree and stays there.

include(GNUInstallDirs)

# Everything shipped belongs to this component, and the package takes only it, so that an
# install rule some other part of the tree may gain never slips into the .deb unnoticed.
set(Q5V_INSTALL_COMPONENT q5v_updater)
set(Q5V_PACKAGE_NAME q5v-updater)
set(Q5V_DOC_DIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/${Q5V_PACKAGE_NAME}")
set(Q5V_METAINFO_ID invalid.q5v_updater.updater)

# The package's version, which its changelog names too. Its Debian revision is 1: the package
# is made by this source tree's own build, never packaged again apart from it.
set(Q5V_PACKAGE_VERSION "${PROJECT_VERSION}")
if(Q5V_IMAGE_IS_PLACEHOLDER)
    set(Q5V_PACKAGE_VERSION "${PROJECT_VERSION}~placeholder")
endif()
set(Q5V_DEBIAN_RELEASE 1)
set(Q5V_DEBIAN_VERSION "${Q5V_PACKAGE_VERSION}-${Q5V_DEBIAN_RELEASE}")

# Manual pages, the changelog and the README are installed gzipped at the highest level,
# without a name or time stamp in the header, as Debian wants them (and so that two builds of
# the same sources give the same package). Made at configure time, so that they are there
# whatever was built; editing a source page or the README configures again.
function(q5v_gzip_packaging_files)
    find_program(Q5V_GZIP gzip REQUIRED)
    configure_file(packaging/debian/changelog.in "${CMAKE_BINARY_DIR}/packaging/changelog.Debian" @ONLY)
    configure_file(packaging/q5v-updater.1.in "${CMAKE_BINARY_DIR}/packaging/q5v-updater.1" @ONLY)
    configure_file(packaging/q5v-emulator.1.in "${CMAKE_BINARY_DIR}/packaging/q5v-emulator.1" @ONLY)
    configure_file(packaging/q5v-update.1.in "${CMAKE_BINARY_DIR}/packaging/q5v-update.1" @ONLY)
    configure_file(README.md "${CMAKE_BINARY_DIR}/packaging/README.md" COPYONLY)
    foreach(file changelog.Debian q5v-updater.1 q5v-emulator.1 q5v-update.1 README.md)
        execute_process(COMMAND "${Q5V_GZIP}" -9 -n -f -k "${CMAKE_BINARY_DIR}/packaging/${file}"
            RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "gzip could not compress ${CMAKE_BINARY_DIR}/packaging/${file}")
        endif()
    endforeach()
endfunction()

# A folder where only the updater was built (./scripts/run builds just that) would otherwise
# install the updater and then fail on the emulator, leaving half an installation behind.
# This runs before anything is copied and names what to build.
install(CODE "
    set(q5v_unbuilt)
    foreach(q5v_program \"$<TARGET_FILE:q5v_updater_app>\" \"$<TARGET_FILE:q5v_update_tool>\" \"$<TARGET_FILE:q5v_emulator_tool>\")
        if(NOT EXISTS \"\${q5v_program}\")
            list(APPEND q5v_unbuilt \"\${q5v_program}\")
        endif()
    endforeach()
    if(q5v_unbuilt)
        list(JOIN q5v_unbuilt \"\n  \" q5v_unbuilt)
        message(FATAL_ERROR \"Nothing installed: these programs are not built yet:\n  \${q5v_unbuilt}\n\"
            \"Build them first: cmake --build ${CMAKE_BINARY_DIR}\")
    endif()"
    COMPONENT ${Q5V_INSTALL_COMPONENT})

install(TARGETS q5v_updater_app q5v_update_tool q5v_emulator_tool
    RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}"
    COMPONENT ${Q5V_INSTALL_COMPONENT})

# The licence, where Debian keeps it for every package.
install(FILES packaging/debian/copyright
    DESTINATION "${Q5V_DOC_DIR}"
    COMPONENT ${Q5V_INSTALL_COMPONENT})

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    q5v_gzip_packaging_files()
    install(FILES "${CMAKE_BINARY_DIR}/packaging/q5v-updater.1.gz" "${CMAKE_BINARY_DIR}/packaging/q5v-update.1.gz"
                  "${CMAKE_BINARY_DIR}/packaging/q5v-emulator.1.gz"
        DESTINATION "${CMAKE_INSTALL_MANDIR}/man1"
        COMPONENT ${Q5V_INSTALL_COMPONENT})
    # The README too, which both programs' --help and the manual pages point to: it holds
    # the messages' table, what to do about a device left in update mode, and how to build
    # the updater with the released image.
    install(FILES "${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz" "${CMAKE_BINARY_DIR}/packaging/README.md.gz"
        DESTINATION "${Q5V_DOC_DIR}"
        COMPONENT ${Q5V_INSTALL_COMPONENT})
    # What lintian is told to accept, each with its reason.
    install(FILES packaging/debian/lintian-overrides
        DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides"
        RENAME "${Q5V_PACKAGE_NAME}"
        COMPONENT ${Q5V_INSTALL_COMPONENT})

    # The desktop entry and its icon, where freedesktop menus look for them. The icon's name
    # is the program's, which is what the entry's Icon= names.
    install(FILES packaging/q5v-updater.desktop
        DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/applications"
        COMPONENT ${Q5V_INSTALL_COMPONENT})
    install(FILES packaging/q5v-updater.svg
        DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps"
        COMPONENT ${Q5V_INSTALL_COMPONENT})
    install(FILES packaging/q5v-updater-128.png
        DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/128x128/apps"
        RENAME q5v-updater.png
        COMPONENT ${Q5V_INSTALL_COMPONENT})
    # What software centres show of it.
    install(FILES "packaging/${Q5V_METAINFO_ID}.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/metainfo"
        COMPONENT ${Q5V_INSTALL_COMPONENT})
endif()

# ---- the Debian package -------------------------------------------------------------------
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "${Q5V_PACKAGE_NAME}")
set(CPACK_PACKAGE_VENDOR "ORBEK")
set(CPACK_PACKAGE_VERSION "${Q5V_PACKAGE_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Firmware updater for the ORBEK Dodadade Q5v effects device")
# The extended description, wrapped as Debian wants it (lines under 80 characters). CPack
# takes CPACK_PACKAGE_DESCRIPTION only with a description file, so it is set for Debian.
file(READ packaging/debian/description CPACK_DEBIAN_PACKAGE_DESCRIPTION)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};${Q5V_INSTALL_COMPONENT};/")
set(CPACK_STRIP_FILES ON)

# A package that carries the placeholder image must never be taken for a release: it says
# so in its version (which sorts below the real one, so a release replaces it) and in its
# description.
if(Q5V_IMAGE_IS_PLACEHOLDER)
    set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Q5v updater with a PLACEHOLDER image - never use it on a device")
    string(PREPEND CPACK_DEBIAN_PACKAGE_DESCRIPTION
        "THIS PACKAGE HOLDS A PLACEHOLDER IMAGE, NOT FIRMWARE: its updater updates\n"
        "only the Q5v emulator. Build it with the released image for a device.\n\n")
endif()

set(CPACK_DEBIAN_PACKAGE_NAME "${Q5V_PACKAGE_NAME}")
# The first packaging of each version; the changelog's entry carries the same version.
set(CPACK_DEBIAN_PACKAGE_RELEASE ${Q5V_DEBIAN_RELEASE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Q5v Updater Maintainers <maintainers@q5v-updater.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION "sound")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")

# dpkg-shlibdeps works out the packages of the libraries the programs link (ALSA, freetype,
# png, jpeg, zlib, the C++ runtime)...
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# ...but JUCE opens the X libraries itself with dlopen, and the window cannot appear without
# them, so they are named here; the linked ones that shlibdeps finds are appended. JUCE reads
# the font folders from fontconfig's fonts.conf and draws no text without a font, and
# fontconfig-config brings both.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxinerama1, libxrandr2, libxcursor1, fontconfig-config")
# Only for keeping a screen saver off, which the updater never asks for.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libxss1")

# Read by cpack when it runs: it refuses to make a package whose Depends would be wrong.
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_SOURCE_DIR}/cmake/CPackChecks.cmake")

include(CPack)
