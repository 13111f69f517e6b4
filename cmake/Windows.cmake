# SPDX-License-Identifier: GPL-3.0-or-later
# What a Windows build needs beyond the Linux one: the image libraries that Debian's JUCE
# leaves to the system, linked statically so that the programs import only Windows' own
# DLLs, and GoogleTest built for the target. Cross-built with cmake/MinGW-w64-x86_64.cmake
# (./scripts/build-windows).

set(Q5V_MINGW_PREFIX "" CACHE PATH "Where libpng and libjpeg for the target are installed")
if(NOT EXISTS "${Q5V_MINGW_PREFIX}/lib/libpng16.a" OR NOT EXISTS "${Q5V_MINGW_PREFIX}/lib/libjpeg.a")
    message(FATAL_ERROR "Q5V_MINGW_PREFIX must hold libpng16.a and libjpeg.a built for Windows; "
        "./scripts/build-windows builds them")
endif()
set(Q5V_WITHOUT_32_BIT "" CACHE FILEPATH
    "A host program that runs a command as on a kernel without 32-bit support (./scripts/test-windows builds it)")

# Debian's JUCE has no zlib, libpng or libjpeg of its own ("+ds"): they come from the target.
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)
add_library(q5v_image_libraries INTERFACE)
target_include_directories(q5v_image_libraries INTERFACE "${Q5V_MINGW_PREFIX}/include")
target_link_libraries(q5v_image_libraries INTERFACE
    "${Q5V_MINGW_PREFIX}/lib/libpng16.a" "${Q5V_MINGW_PREFIX}/lib/libjpeg.a" ZLIB::ZLIB)
set(Q5V_IMAGE_LIBRARIES q5v_image_libraries)

# The C and C++ runtimes and winpthread inside each program: nothing to ship beside the exe.
add_link_options(-static)

# JUCE's Windows headers need Windows 7 or later, and big objects in one translation unit.
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601)
add_compile_options(-Wa,-mbig-obj)

if(Q5V_BUILD_TESTS)
    # Debian ships GoogleTest as source for exactly this: built here for the target.
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
    if(NOT TARGET GTest::gtest)
        add_library(GTest::gtest ALIAS gtest)
        add_library(GTest::gtest_main ALIAS gtest_main)
    endif()
    # The test programs list their cases under wine when CTest starts, on the tests' own
    # display, not at build time.
    set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()
