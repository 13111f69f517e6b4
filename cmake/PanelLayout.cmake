# SPDX-License-Identifier: GPL-3.0-or-later
# The panel's layout for the scripts that click the window from outside (scripts/window.sh):
# read from the same header the panel places its controls from, so that a click can never
# land where a control used to be. Read as text rather than compiled and run, so that a
# cross-build, whose compiler makes programs this machine cannot run, writes it as well.

include("${CMAKE_CURRENT_LIST_DIR}/EmbeddedFiles.cmake")

# Writes every "constexpr PanelBounds name { x, y, width, height };" of header to
# shell_file as Q5V_<NAME>_BOUNDS="x y width height" and Q5V_<NAME>_AT="x y", the middle
# as the toolkit reckons it (integer halves). Any other constexpr line is an error: a
# layout written in another shape must not leave the scripts with old numbers.
function(q5v_write_panel_layout_for_scripts header shell_file)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${header}")
    file(STRINGS "${header}" lines REGEX "^[ \t]*constexpr")
    set(number "[ \t]*([0-9]+)[ \t]*")
    set(entry "^[ \t]*constexpr[ \t]+PanelBounds[ \t]+([A-Za-z]+)[ \t]*{${number},${number},${number},${number}}[ \t]*;[ \t]*$")
    file(RELATIVE_PATH shown "${CMAKE_SOURCE_DIR}" "${header}")
    set(content "# Generated from ${shown} by cmake/PanelLayout.cmake. Do not edit.\n")
    string(APPEND content "# Each control in panel coordinates: its bounds \"x y width height\" and its middle \"x y\".\n")
    set(count 0)
    foreach(line IN LISTS lines)
        if(NOT line MATCHES "${entry}")
            message(FATAL_ERROR "${header}: cannot read this line of the panel's layout for the scripts: ${line}")
        endif()
        set(name "${CMAKE_MATCH_1}")
        set(x "${CMAKE_MATCH_2}")
        set(y "${CMAKE_MATCH_3}")
        set(width "${CMAKE_MATCH_4}")
        set(height "${CMAKE_MATCH_5}")
        math(EXPR middle_x "${x} + ${width} / 2")
        math(EXPR middle_y "${y} + ${height} / 2")
        string(REGEX REPLACE "([a-z])([A-Z])" "\\1_\\2" variable "${name}")
        string(TOUPPER "Q5V_${variable}" variable)
        string(APPEND content "${variable}_BOUNDS=\"${x} ${y} ${width} ${height}\"\n")
        string(APPEND content "${variable}_AT=\"${middle_x} ${middle_y}\"\n")
        math(EXPR count "${count} + 1")
    endforeach()
    if(count EQUAL 0)
        message(FATAL_ERROR "${header} holds no control of the panel's layout")
    endif()
    q5v_write_if_changed("${shell_file}" "${content}")
endfunction()
