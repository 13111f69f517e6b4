# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the firmware image that the build embeds and turns it into a C++ source
# holding DeviceFirmData::orbekap_bin. Runs at configure time; the image file is a
# configure dependency, so editing or replacing it re-runs these checks and rebuilds.

include("${CMAKE_CURRENT_LIST_DIR}/EmbeddedFiles.cmake")

set(Q5V_IMAGE_SIZE 327680)
# SHA-256 of firmware-image/placeholder.bin, which make-placeholder.py regenerates.
set(Q5V_PLACEHOLDER_SHA256 "ea47008a2e2af8e9c47ed8524edb9285bd8a24b34f97156a34f6072bd35b963b")

function(q5v_embed_firmware_image image_file generated_source)
    if(NOT EXISTS "${image_file}")
        message(FATAL_ERROR
            "Firmware image not found: ${image_file}\n"
            "Set -DQ5V_FIRMWARE_IMAGE=<path to the 327680-byte image>.")
    endif()

    file(SIZE "${image_file}" image_size)
    if(NOT image_size EQUAL Q5V_IMAGE_SIZE)
        message(FATAL_ERROR
            "Firmware image ${image_file} is ${image_size} bytes; it must be exactly "
            "${Q5V_IMAGE_SIZE} bytes (0x50000). Refusing to build an updater for it.")
    endif()

    file(SHA256 "${image_file}" image_sha256)
    # CMake has no CRC-32; gzip (always on Debian) stores the zlib CRC-32 of its
    # input in the trailer's first four bytes, little-endian.
    execute_process(
        COMMAND sh -c "gzip -1 -c \"$1\" | tail -c 8 | od -An -tx4 -N4" sh "${image_file}"
        OUTPUT_VARIABLE image_crc32 OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(STRIP "${image_crc32}" image_crc32)

    message(STATUS "Firmware image: ${image_file}")
    message(STATUS "  size ${image_size} bytes, CRC-32 0x${image_crc32}, SHA-256 ${image_sha256}")

    set(is_placeholder 0)
    if(image_sha256 STREQUAL Q5V_PLACEHOLDER_SHA256)
        set(is_placeholder 1)
        message(WARNING
            "\n"
            "******************************************************************\n"
            "  THIS BUILD EMBEDS THE PLACEHOLDER IMAGE, NOT DEVICE FIRMWARE.\n"
            "  Never use it to update a real device: it would be left unusable.\n"
            "  Build with -DQ5V_FIRMWARE_IMAGE=<real image> for a release.\n"
            "******************************************************************")
    endif()

    if(is_placeholder)
        set(is_placeholder_bool true)
    else()
        set(is_placeholder_bool false)
    endif()

    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${image_file}")

    q5v_cpp_bytes_of("${image_file}" image_bytes)

    set(content
"// Generated from ${image_file} by cmake/FirmwareImage.cmake. Do not edit.
// SHA-256 ${image_sha256}
#include \"DeviceFirmData.h\"

const bool DeviceFirmData::holdsPlaceholder = ${is_placeholder_bool};

const unsigned char DeviceFirmData::orbekap_bin[DeviceFirmData::romDataSize] = {
${image_bytes}
};
")
    q5v_write_if_changed("${generated_source}" "${content}")

    set(Q5V_FIRMWARE_IMAGE_SHA256 "${image_sha256}" PARENT_SCOPE)
    set(Q5V_IMAGE_IS_PLACEHOLDER ${is_placeholder} PARENT_SCOPE)
endfunction()
