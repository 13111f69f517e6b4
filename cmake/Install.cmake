# What `cmake --install` puts on a system, and the Debian package that CPack makes of it
# (`cpack -G DEB` in the build folder). Only the updater and the emulator tool ship; the
# demo is for trying the window out of a build tree and stays there.

include(GNUInstallDirs)

# Everything shipped belongs to this component, and the package takes only it, so that an
# install rule some other part of the tree may gain never slips into the .deb unnoticed.
set(Q5V_INSTALL_COMPONENT q5v_updater)

install(TARGETS q5v_updater_app q5v_emulator_tool
    RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}"
    COMPONENT ${Q5V_INSTALL_COMPONENT})

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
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
endif()

# ---- the Debian package -------------------------------------------------------------------
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "q5v-updater")
set(CPACK_PACKAGE_VENDOR "ORBEK")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Firmware updater for the ORBEK Dodadade Q5v effects device")
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};${Q5V_INSTALL_COMPONENT};/")
set(CPACK_STRIP_FILES ON)

# A package that carries the placeholder image must never be taken for a release: it says
# so in its version (which sorts below the real one, so a release replaces it) and in its
# description.
if(Q5V_IMAGE_IS_PLACEHOLDER)
    set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}~placeholder")
    set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Q5v updater with a PLACEHOLDER image - never use it on a device")
endif()

set(CPACK_DEBIAN_PACKAGE_NAME "q5v-updater")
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

include(CPack)
