# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows packages: a ZIP (`cpack -G ZIP` in the build folder, or
# ./scripts/build-windows --package) holding the updater, q5v-update for a console, the demo,
# the README and the
# licence in one folder, and an installer of the same files (`cpack -G NSIS`, which needs
# Debian's nsis) with a Start menu entry and an uninstaller. The programs are static:
# nothing else needs to come along.

set(Q5V_WINDOWS_COMPONENT q5v_windows)

install(TARGETS q5v_updater_app q5v_update_tool q5v_updater_demo
    RUNTIME DESTINATION .
    COMPONENT ${Q5V_WINDOWS_COMPONENT})
# Windows' own editors expect CR LF; the texts are read there, not here.
foreach(text README.md LICENSE)
    file(READ "${CMAKE_CURRENT_SOURCE_DIR}/${text}" q5v_text)
    string(REGEX REPLACE "\r?\n" "\r\n" q5v_text "${q5v_text}")
    get_filename_component(q5v_text_name "${text}" NAME_WE)
    file(WRITE "${CMAKE_BINARY_DIR}/packaging/${q5v_text_name}.txt" "${q5v_text}")
    install(FILES "${CMAKE_BINARY_DIR}/packaging/${q5v_text_name}.txt"
        DESTINATION .
        COMPONENT ${Q5V_WINDOWS_COMPONENT})
endforeach()

set(Q5V_PACKAGE_VERSION "${PROJECT_VERSION}")
if(Q5V_IMAGE_IS_PLACEHOLDER)
    set(Q5V_PACKAGE_VERSION "${PROJECT_VERSION}-placeholder")
endif()

set(CPACK_GENERATOR "ZIP")
set(CPACK_PACKAGE_NAME "q5v-updater")
set(CPACK_PACKAGE_VENDOR "ORBEK")
set(CPACK_PACKAGE_VERSION "${Q5V_PACKAGE_VERSION}")
set(CPACK_SYSTEM_NAME "windows-x86_64")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Firmware updater for the ORBEK Dodadade Q5v effects device")
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};${Q5V_WINDOWS_COMPONENT};/")
set(CPACK_STRIP_FILES ON)

set(CPACK_PACKAGE_INSTALL_DIRECTORY "Q5v Updater")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_DISPLAY_NAME "Q5v System 1.20 Updater")
set(CPACK_NSIS_PACKAGE_NAME "Q5v System 1.20 Updater")
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_PACKAGE_EXECUTABLES "q5v-updater;Q5v System 1.20 Updater")
set(CPACK_RESOURCE_FILE_LICENSE "${CMAKE_BINARY_DIR}/packaging/LICENSE.txt")
include(CPack)
