// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>
#include <cstdlib>

#if defined (__linux__) || defined (__FreeBSD__)
 #include <dlfcn.h>
#endif

/** True when the program can open its window. Otherwise says why on stderr, in one line
    that starts with programName, and is false: the caller then ends with status 1.

    Outside the MIDI port layer (midi/, whose ALSA sequencer ports and Windows output talk
    to the system's MIDI service themselves), this is the only place where the program
    asks the operating system something without the toolkit in between. It has to be
    asked before the toolkit starts, because the toolkit, finding no X server, carries on
    without one and crashes at its first window. */
inline bool desktopSessionAvailable (const char* programName)
{
   #if defined (__linux__) || defined (__FreeBSD__)
    // The X library the toolkit itself loads at start-up; opening and closing one
    // connection is the whole check.
    using OpenDisplay = void* (*) (const char*);
    using CloseDisplay = int (*) (void*);

    void* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    auto* openDisplay = library != nullptr ? reinterpret_cast<OpenDisplay> (dlsym (library, "XOpenDisplay")) : nullptr;
    auto* closeDisplay = library != nullptr ? reinterpret_cast<CloseDisplay> (dlsym (library, "XCloseDisplay")) : nullptr;
    void* display = openDisplay != nullptr && closeDisplay != nullptr ? openDisplay (nullptr) : nullptr;

    if (display != nullptr)
        closeDisplay (display);

    if (library != nullptr)
        dlclose (library);

    if (display != nullptr)
        return true;

    const char* displayName = std::getenv ("DISPLAY");

    if (library == nullptr)
        std::fprintf (stderr, "%s: cannot open the display: the X library (libX11.so.6) is missing; it needs a desktop session\n",
                      programName);
    else if (displayName == nullptr || *displayName == '\0')
        std::fprintf (stderr, "%s: cannot open the display (DISPLAY is not set); it needs a desktop session\n", programName);
    else
        std::fprintf (stderr, "%s: cannot open the display (DISPLAY=%s); it needs a desktop session\n", programName, displayName);

    return false;
   #else
    // Other systems have no display server for a program to reach first.
    (void) programName;
    return true;
   #endif
}
