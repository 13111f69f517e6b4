# SPDX-License-Identifier: GPL-3.0-or-later
# Files the programs carry inside them, turned into C++ arrays at configure time: the
# firmware image (cmake/FirmwareImage.cmake) and the window's icon.

# The bytes of file as the body of a C++ array, "0x12,0x34,...", 32 to a line so that
# compilers and editors cope.
function(q5v_cpp_bytes_of file out_var)
    file(READ "${file}" hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
    set(${out_var} "${bytes}" PARENT_SCOPE)
endfunction()

# Writes content to file only when it differs, so that a reconfigure does not recompile it.
function(q5v_write_if_changed file content)
    set(previous "")
    if(EXISTS "${file}")
        file(READ "${file}" previous)
    endif()
    if(NOT previous STREQUAL content)
        file(WRITE "${file}" "${content}")
    endif()
endfunction()

# The icon the window shows the desktop (its task bar and window switcher): the package's
# own 128-pixel PNG, so that the two can never differ.
function(q5v_embed_window_icon png generated_source)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${png}")
    q5v_cpp_bytes_of("${png}" icon_bytes)
    file(SIZE "${png}" icon_size)
    q5v_write_if_changed("${generated_source}"
"// Generated from ${png} by cmake/EmbeddedFiles.cmake. Do not edit.
#include <cstddef>

extern const unsigned char windowIconPng[];
extern const std::size_t windowIconPngSize;

const unsigned char windowIconPng[] = {
${icon_bytes}
};
const std::size_t windowIconPngSize = ${icon_size};
")
endfunction()
