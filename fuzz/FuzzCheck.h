// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>

// A broken invariant must stop the run where libFuzzer sees it: it saves the input as a
// crash and prints our reason next to the stack. A plain assert would vanish in a build
// with NDEBUG.
#define FUZZ_CHECK(condition)                                                              \
    do                                                                                     \
    {                                                                                      \
        if (! (condition))                                                                 \
        {                                                                                  \
            std::fprintf (stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition); \
            __builtin_trap();                                                              \
        }                                                                                  \
    } while (false)
