// SPDX-License-Identifier: GPL-3.0-or-later
#include "OutcomeAdvice.h"

#include "../firmware/DeviceFirmData.h"

namespace
{
juce::String codeName (int code)
{
    return juce::String::toHexString (code).toUpperCase().paddedLeft ('0', 2);
}

// A status of -1 with an answer: the device did answer, with a code the updater neither
// takes as an acceptance nor as a refusal, so the box's "no answer" is not the whole truth.
juce::String adviceForUnactedAnswer (int stage, int code)
{
    const auto answered = "the device answered with code " + codeName (code) + ", which this updater does not act on";

    switch (stage)
    {
        case 2:
            return "To the request to enter update mode " + answered + "; no part of the image was sent, but it may "
                   "have erased its firmware: leave the device on and run the update again.";
        case 3:
            return "To a data packet " + answered + ", so the device is in update mode with only part of the image "
                   "written: do not switch it off, and run the update again from the start.";
        default:
            return "Every packet was acknowledged, but to the final request " + answered + ": run the update again.";
    }
}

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
            if (outcome.status == ReplyPending && outcome.unactedCode)
                return adviceForUnactedAnswer (outcome.stage, *outcome.unactedCode);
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

juce::String StopLineFor (const UpdateOutcome& outcome)
{
    if (! outcome.updateModeRequested)
        return "stopped; the device was not switched to update mode, and nothing more is sent.";

    const DeviceFirmData firmData;
    const int imageBytes = firmData.getRomDataSize();
    const int packets = imageBytes / firmData.getPacketSize();
    const auto keepItOn = juce::String (" Do not switch it off; run the update again.");

    if (outcome.stage <= 2)
        return "stopped after the request to enter update mode: no part of the image was sent, but the device may "
               "be in update mode and may have erased its firmware." + keepItOn;

    if (outcome.acknowledgedBytes < imageBytes)
        return "stopped during the update with " + juce::String (outcome.acknowledgedBytes / firmData.getPacketSize())
             + " of " + juce::String (packets) + " packets (" + juce::String (outcome.acknowledgedBytes) + " of "
             + juce::String (imageBytes) + " bytes) acknowledged: the device is left in update mode with part of its "
               "firmware written." + keepItOn;

    return "stopped after the last packet: all " + juce::String (packets) + " packets (" + juce::String (imageBytes)
         + " bytes) were acknowledged, but the device had not confirmed the end of the update." + keepItOn;
}
