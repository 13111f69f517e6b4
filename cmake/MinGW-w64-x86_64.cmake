# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (POSIX threads, which
# std::thread needs). Programs and libraries come from the target's root; tools from the host.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(Q5V_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${Q5V_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${Q5V_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${Q5V_MINGW_TRIPLE}-windres)

# The image libraries built for the target (scripts/build-windows) are found there too.
set(CMAKE_FIND_ROOT_PATH /usr/${Q5V_MINGW_TRIPLE} ${Q5V_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Run the test programs under wine when CTest or gtest's discovery starts them, through a
# wrapper that starts a program again when wine failed to start it at all. Our programs are
# 64-bit, so they start with wine's 64-bit loader: Debian's `wine` starts the 32-bit one
# whenever wine32 is installed, and that fails on a kernel that cannot run 32-bit programs.
find_program(Q5V_WINE NAMES wine64 PATHS /usr/lib/wine /usr/lib64/wine)
if(Q5V_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../tests/windows/run-under-wine.sh;${Q5V_WINE}")
endif()
