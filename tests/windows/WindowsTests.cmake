# SPDX-License-Identifier: GPL-3.0-or-later
# Tests of the Windows build that run the built programs under wine; ./scripts/test-windows
# provides the wine prefix, its virtual desktop and the display. The gtest programs run
# under wine too (CMAKE_CROSSCOMPILING_EMULATOR).

# The demo as a user runs it: Execute, the completion box, Exit with status 0.
add_test(NAME Windows.demo
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/windows/demo-under-wine.sh"
            $<TARGET_FILE:q5v_updater_demo> "${CMAKE_BINARY_DIR}/screenshots/demo" "${CMAKE_BINARY_DIR}")
set_tests_properties(Windows.demo PROPERTIES TIMEOUT 300)

# The ZIP: its files, programs that need no DLL beyond Windows' own, its demo started.
add_test(NAME Windows.zip
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/windows/zip-under-wine.sh" "${CMAKE_BINARY_DIR}" "${CMAKE_BINARY_DIR}/screenshots/zip")
set_tests_properties(Windows.zip PROPERTIES TIMEOUT 300)

# The installer: installed unattended, its demo used, uninstalled without a trace. Its stub
# is 32-bit: skipped (125) where the kernel cannot run 32-bit programs.
add_test(NAME Windows.installer
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/windows/installer-under-wine.sh" "${CMAKE_BINARY_DIR}" "${CMAKE_BINARY_DIR}/screenshots/installer")
set_tests_properties(Windows.installer PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 125)

# They click at fixed places of the shared virtual desktop, where another test's window
# could lie on top: each runs alone.
set_tests_properties(Windows.demo Windows.zip Windows.installer PROPERTIES RUN_SERIAL TRUE)

# As on a kernel without 32-bit support: the 64-bit tests start there, the installer skips.
add_test(NAME Windows.without-32-bit
    COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/windows/without-32-bit-under-wine.sh" "${Q5V_WITHOUT_32_BIT}"
            "${CMAKE_BINARY_DIR}" $<TARGET_FILE:q5v_unit_tests>)
set_tests_properties(Windows.without-32-bit PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 125)

# q5v-update under wine, which has no MIDI ports: its usage, a refused option, the empty
# port list and a port name that matches nothing.
foreach(cli_case help unknown-option list-without-midi port-not-found)
    add_test(NAME Windows.cli-${cli_case}
        COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/cli/cli-test.sh" ${cli_case} $<TARGET_FILE:q5v_update_tool>
                "${CMAKE_CURRENT_SOURCE_DIR}/windows/run-under-wine.sh" "${Q5V_WINE}")
    set_tests_properties(Windows.cli-${cli_case} PROPERTIES TIMEOUT 300)
endforeach()

# The scripts start 64-bit programs with the loader the test programs run under.
set_tests_properties(Windows.demo Windows.zip Windows.installer Windows.without-32-bit
    PROPERTIES ENVIRONMENT "Q5V_WINE=${Q5V_WINE}")

# A whole update on the system's MIDI ports, through our own WinMM output; skipped unless
# Q5V_DEVICE_PORT names a port with a device behind it (in the VM, tests/system/README.md).
add_executable(q5v_windows_port_tests windows/SystemPortsTest.cpp)
target_link_libraries(q5v_windows_port_tests PRIVATE q5v_test_support)
gtest_discover_tests(q5v_windows_port_tests DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 900 ENVIRONMENT "Q5V_TEST_TIMEOUT=900" SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
