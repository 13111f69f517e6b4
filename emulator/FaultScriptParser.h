// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FaultScript.h"

#include <string>

/** Reads the fault options of the q5v-emulator tool into a FaultScript.
      --fault STEP=ANSWERS   STEP: identify, versionup, packet, packet:N, processed
                             ANSWERS: none, or comma-separated answers, each a result code
                             in hex (00, FF, 0B) or for identify MAKER/MODEL in hex (52/4C),
                             optionally followed by @MS, a delay after the previous answer,
                             by *N, the answer N times (each @MS after the one before),
                             and by +notes:N, N note messages sent at full speed just before it
      --noise KINDS          notes,clock,sensing,foreign,short,echo,other and burst=N
      --revision XXXX        the identity reply's software revision, 4 printable ASCII characters
      --device-id HH         the device ID it answers as, in hex, 00 to 7E
      --silent, --din, --flash-write-ms MS, --reply-delay-ms MS
    Returns an empty string on success, or what was wrong with the option. */
class FaultScriptParser final
{
public:
    /** Applies one option (with its value, empty for flags) to script. */
    static std::string apply (FaultScript& script, const std::string& option, const std::string& value);

    /** True for the options that take a value. */
    static bool takesValue (const std::string& option);

    /** True for the options this parser knows. */
    static bool knows (const std::string& option);
};
