# SPDX-License-Identifier: GPL-3.0-or-later
# The source lists that more than one build compiles: the product (CMakeLists.txt), the
# fuzzers (fuzz/CMakeLists.txt) and, through the product's libraries, the benchmarks.
# Paths are relative to the source root; include this file from anywhere.

set(Q5V_SOURCE_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." CACHE INTERNAL "")

# firmware/: standard C++ only, free of threads, ports and JUCE.
set(Q5V_FIRMWARE_SOURCES
    firmware/DeviceFirmData.cpp
    firmware/SevenBitCodec.cpp
    firmware/Crc32.cpp
    firmware/UpdateMessages.cpp
    firmware/ReplyReading.cpp
    firmware/ReplyRules.cpp)
# firmware/ that needs juce_core (juce::String), and nothing more of JUCE.
set(Q5V_FIRMWARE_STRING_SOURCES
    firmware/ProductStrings.cpp)

# emulator/: the device's side of the protocol, free of JUCE.
set(Q5V_EMULATOR_CORE_SOURCES
    emulator/DeviceEmulator.cpp
    emulator/PacketDecoder.cpp
    emulator/AnswerScheduler.cpp
    emulator/NoiseSource.cpp
    emulator/DeviceReplies.cpp
    emulator/FaultScriptParser.cpp)

# Absolute paths of a list above, for a build whose source folder is not the root.
function(q5v_sources_from_root out_var)
    list(TRANSFORM ARGN PREPEND "${Q5V_SOURCE_ROOT}/" OUTPUT_VARIABLE absolute)
    set(${out_var} ${absolute} PARENT_SCOPE)
endfunction()
