// SPDX-License-Identifier: GPL-3.0-or-later
// The whole protocol without threads: the step table walked as the sending thread walks
// it, each answer read by the reply rules as the input thread reads it.
#include "ReplyRules.h"
#include "UpdateSteps.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Bytes = std::vector<unsigned char>;

const Bytes identityOfTheModel { 0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, 0x4B, 0x00, 0x00, 0x00, 0x45, 0x4D, 0x55, 0x30, 0xF7 };

Bytes acceptance (unsigned char command) { return { 0xF0, 0x52, 0x00, 0x4B, command, 0x00, 0xF7 }; }

const Bytes& acceptanceOf (StepRequest request)
{
    static const Bytes versionUp = acceptance (1), packet = acceptance (2), processed = acceptance (4);

    switch (request)
    {
        case StepRequest::Identity:  return identityOfTheModel;
        case StepRequest::VersionUp: return versionUp;
        case StepRequest::CodePacket: return packet;
        case StepRequest::Processed: return processed;
    }

    return identityOfTheModel;
}

struct SentRequest
{
    int stage;
    StepRequest request;
    int sentBytes;   // before the request, as the packet's address is computed from it
};

/** Runs the table against a device that accepts everything, as run() walks it. */
std::vector<SentRequest> walkWithAcceptingDevice (AwaitedAnswer& state)
{
    const DeviceFirmData firmData;
    std::vector<SentRequest> sent;

    for (const auto& step : updateSteps)
    {
        while (state.phase == step.phase && sent.size() < 1000)
        {
            sent.push_back ({ step.stage, step.request, state.sentBytes });
            state.armed = true;

            const auto& answer = acceptanceOf (step.request);
            const auto result = StepOnMessage (state, answer.data(), static_cast<int> (answer.size()), firmData);
            EXPECT_EQ (result.verdict, AnswerVerdict::Accepted) << "stage " << step.stage;

            state.phase = result.phase;
            state.sentBytes = result.sentBytes;
            state.deviceId = result.deviceId;
        }
    }

    return sent;
}
}

TEST (UpdateSteps, StagesInOrderOnePhaseEach)
{
    int stage = 1;

    for (const auto& step : updateSteps)
    {
        EXPECT_EQ (step.stage, stage++);
        EXPECT_EQ (StepAwaitedIn (step.phase), &step);
    }

    EXPECT_EQ (StepAwaitedIn (PhaseDone), nullptr);
}

TEST (UpdateSteps, AnAcceptingDeviceGetsTheWholeImageOnce)
{
    const DeviceFirmData firmData;
    AwaitedAnswer state;
    const auto sent = walkWithAcceptingDevice (state);
    const int packets = firmData.getRomDataSize() / firmData.getPacketSize();

    ASSERT_EQ (sent.size(), static_cast<size_t> (packets + 3));
    EXPECT_EQ (sent.front().request, StepRequest::Identity);
    EXPECT_EQ (sent[1].request, StepRequest::VersionUp);
    EXPECT_EQ (sent.back().request, StepRequest::Processed);

    // Each packet goes once, in address order, and the last one ends the transfer.
    for (int j = 0; j < packets; ++j)
    {
        const auto& packet = sent[static_cast<size_t> (2 + j)];
        EXPECT_EQ (packet.request, StepRequest::CodePacket) << "packet " << j;
        EXPECT_EQ (packet.stage, 3) << "packet " << j;
        EXPECT_EQ (packet.sentBytes, j * firmData.getPacketSize()) << "packet " << j;
    }

    EXPECT_EQ (state.phase, PhaseDone);
    EXPECT_EQ (state.sentBytes, firmData.getRomDataSize());
    EXPECT_EQ (state.deviceId, 0x4B);
}

TEST (UpdateSteps, TheLastPacketsAnswerEndsTheTransfer)
{
    const DeviceFirmData firmData;
    const auto answer = acceptanceOf (StepRequest::CodePacket);
    const struct { int sentBefore; int phaseAfter; } cases[] = {
        { 0,                                                      PhaseTransfer },
        { firmData.getRomDataSize() - 2 * firmData.getPacketSize(), PhaseTransfer },
        { firmData.getRomDataSize() - firmData.getPacketSize(),     PhaseProcessed },
    };

    for (const auto& c : cases)
    {
        AwaitedAnswer state;
        state.phase = PhaseTransfer;
        state.armed = true;
        state.sentBytes = c.sentBefore;

        const auto result = StepOnMessage (state, answer.data(), static_cast<int> (answer.size()), firmData);
        EXPECT_EQ (result.sentBytes, c.sentBefore + firmData.getPacketSize()) << c.sentBefore;
        EXPECT_EQ (result.phase, c.phaseAfter) << c.sentBefore;
    }
}
