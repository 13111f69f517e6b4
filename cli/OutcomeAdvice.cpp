// SPDX-License-Identifier: GPL-3.0-or-later
#include "OutcomeAdvice.h"

namespace
{
juce::String adviceForTimeOut (int stage, int status)
{
    switch (stage)
    {
        case 1:
            if (status == ReplyWrongManufacturer)
                return "A device answered, but another maker's: choose the ports the Q5v is connected to.";
            if (status == ReplyWrongModel)
                return "An ORBEK device answered, but another model: this updater is only for the Q5v.";
            return "The device did not answer the identity request within 5 s and nothing else was sent: check the "
                   "cables (device OUT to computer IN and the other way), the chosen ports and that the device is on, "
                   "then try again.";
        case 2:
            if (status == ReplyPending)
                return "The device did not answer the request to enter update mode; no part of the image was sent, but "
                       "it may have erased its firmware: check the cables and ports, leave the device on and run the "
                       "update again.";
            return "The device refused to enter update mode; no part of the image was sent, but it may have erased its "
                   "firmware: leave the device on and run the update again.";
        case 3:
            if (status == ReplyPending)
                return "A data packet was not acknowledged in time (or the MIDI service refused to send it), so the "
                       "device is in update mode with only part of the image written: do not switch it off, and run "
                       "the update again from the start.";
            return "The device refused a data packet as damaged, and part of the image is written: do not switch it "
                   "off, and run the update again; if it happens again, try another cable or interface.";
        default:
            if (status == ReplyPending)
                return "Every packet was acknowledged, but the device did not answer the final request: run the update "
                       "again.";
            return "Every packet was acknowledged, but the device refused the final request: run the update again.";
    }
}
}

juce::String AdviceFor (const UpdateOutcome& outcome)
{
    switch (outcome.kind)
    {
        case UpdateOutcome::Kind::Completed:
            return "The device acknowledged every packet and the end of the update.";
        case UpdateOutcome::Kind::TimedOut:
            return adviceForTimeOut (outcome.stage, outcome.status);
        case UpdateOutcome::Kind::PlaceholderRefused:
            return "A real Q5v answered, but this build holds the repository's placeholder image; only the identity "
                   "request was sent and the device is untouched: build the updater with the released image "
                   "(./scripts/run --image FILE).";
        case UpdateOutcome::Kind::Stopped:
            break;
    }

    return {};
}

juce::String AdviceForCannotOpen()
{
    return "One of the chosen ports could not be opened (it has gone away, or another program holds it) and nothing "
           "was sent: check the cable and that no other program uses the port, then try again.";
}
