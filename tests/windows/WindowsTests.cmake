# SPDX-License-Identifier: GPL-3.0-or-later
# Tests of the Windows build that run the built programs under wine; ./scripts/test-windows
# provides the wine prefix, its virtual desktop and the display. The gtest programs run
# under wine too (CMAKE_CROSSCOMPILING_EMULATOR).

# The demo as a user runs it: Execute, the completion box, Exit with status 0.
add_test(NAME Windows.demo
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/windows/demo-under-wine.sh"
            $<TARGET_FILE:q5v_updater_demo> "${CMAKE_BINARY_DIR}/screenshots/demo")
set_tests_properties(Windows.demo PROPERTIES TIMEOUT 300)
