// SPDX-License-Identifier: GPL-3.0-or-later
// --find and --auto among ports that are no Q5v: an echo of the request, another maker's
// device, a port with nothing behind it. Only the identity request is ever sent there.
#include "CliFixture.h"

#include "../../cli/ExitStatus.h"

namespace
{
// The line for the emulated device on client number client (its input port 0, its output 1).
std::string foundEmulator (int client)
{
    const auto at = std::to_string (client);
    return "found: input " + at + ":0 \"Q5v Emulator\" output " + at + ":1 \"Q5v Emulator\": model 4B, "
           "software revision 45 4D 55 30 (\"EMU0\")";
}

/** A Q5v among the three kinds of port that are none, which are clients 128 to 130: the
    first device added is client 131. */
class FindAmongOthers : public testing::Test
{
protected:
    // The order of these calls is the order in which the error message lists the ports. No Q5v is
    // added here: each test adds none, one or two.
    FindAmongOthers()
    {
        fixture.addEcho ("Thru Box");
        fixture.addOtherMaker ("Other Maker");
        fixture.addSilent ("Nothing Connected");
    }

    // Comparing with a list of one request checks two things for each port: that it was asked, and
    // that nothing else followed. It holds after a single run only, since a second run would send
    // a second request.
    void expectOnlyIdentityRequestsSentToTheOthers()
    {
        for (const juce::String name : { "Thru Box", "Other Maker", "Nothing Connected" })
            EXPECT_EQ (fixture.sentTo (name), std::vector<std::vector<unsigned char>> { CliFixture::identityRequest }) << name;
    }

    CliFixture fixture;
};

TEST_F (FindAmongOthers, FindsExactlyTheQ5vPair)
{
    auto& device = fixture.addDevice();

    const auto run = fixture.run ({ "--find" });

    EXPECT_EQ (run.status, exitCompleted);
    EXPECT_EQ (run.outLines(), std::vector<std::string> { foundEmulator (131) });
    EXPECT_EQ (run.err, "");
    EXPECT_EQ (CliFixture::seenBy (device), std::vector<std::vector<unsigned char>> { CliFixture::identityRequest });
    expectOnlyIdentityRequestsSentToTheOthers();
}

TEST_F (FindAmongOthers, NoQ5vIsStatus5WithThePortsListed)
{
    const auto run = fixture.run ({ "--find" });

    EXPECT_EQ (run.status, exitNoDevice);
    EXPECT_EQ (run.out, "");
    EXPECT_EQ (run.errLines(), std::vector<std::string> {
        "q5v-update: no Q5v answered; the input ports are: 128:0 \"Thru Box\", 129:0 \"Other Maker\", "
        "130:0 \"Nothing Connected\"; the output ports are: 128:1 \"Thru Box\", 129:1 \"Other Maker\", "
        "130:1 \"Nothing Connected\"" });
    expectOnlyIdentityRequestsSentToTheOthers();
}

TEST_F (FindAmongOthers, AutoWithoutAQ5vUpdatesNothing)
{
    const auto run = fixture.run ({ "--auto" });

    EXPECT_EQ (run.status, exitNoDevice);
    EXPECT_EQ (run.out, "");
    ASSERT_EQ (run.errLines().size(), 1u);
    EXPECT_EQ (run.errLines()[0].rfind ("q5v-update: no Q5v answered; ", 0), 0u);
    expectOnlyIdentityRequestsSentToTheOthers();
}

TEST_F (FindAmongOthers, AutoUpdatesTheOneQ5vFound)
{
    auto& device = fixture.addDevice();

    const auto run = fixture.run ({ "--auto" });

    EXPECT_EQ (run.status, exitCompleted) << run.out << run.err;
    EXPECT_EQ (run.outLines().front(), foundEmulator (131));
    EXPECT_EQ (run.outLines().back(), "The device acknowledged every packet and the end of the update.");
    EXPECT_TRUE (device.device().flashEquals (DeviceFirmData::orbekap_bin, DeviceFirmData::romDataSize));
    // The finder's request first, then the update's own.
    EXPECT_EQ (CliFixture::seenBy (device).front(), CliFixture::identityRequest);
    EXPECT_EQ (device.device().requestsReceived (DeviceStep::Identify), 2);
    expectOnlyIdentityRequestsSentToTheOthers();
}

// Two devices behind identical interfaces: the ports' names are the same, the addresses tell
// the two pairs apart, and --auto names them so that either can be chosen.
TEST_F (FindAmongOthers, AutoWithTwoQ5vsChoosesNeitherAndGivesEachPairsAddresses)
{
    auto& first = fixture.addDevice();
    auto& second = fixture.addDevice();

    const auto found = fixture.run ({ "--find" });
    const auto automatic = fixture.run ({ "--auto" });

    EXPECT_EQ (found.status, exitCompleted);
    EXPECT_EQ (found.outLines(), (std::vector<std::string> { foundEmulator (131), foundEmulator (132) }));

    EXPECT_EQ (automatic.status, exitNoDevice);
    EXPECT_EQ (automatic.out, "");
    EXPECT_EQ (automatic.errLines(), std::vector<std::string> {
        "q5v-update: a Q5v answered on 2 port pairs, so --auto chooses none: "
        "input 131:0 \"Q5v Emulator\" output 131:1 \"Q5v Emulator\"; "
        "input 132:0 \"Q5v Emulator\" output 132:1 \"Q5v Emulator\"; "
        "choose one with --in and --out" });

    for (const auto* device : { &first, &second })
        EXPECT_EQ (CliFixture::seenBy (*device), std::vector<std::vector<unsigned char>> (2, CliFixture::identityRequest));
}

std::string unreachableEmulator (int client)
{
    return foundEmulator (client) + "; unreachable: it answers as device 10, to the request to all devices only; the update addresses "
                    "device 00: set the Q5v's device ID to 00";
}

// A Q5v set to another device ID answers --find's request to all devices, but not the
// update's to device 00: it is shown as found but unreachable, and --auto never picks it.
TEST (Find, ADeviceOfAnotherIdIsUnreachableAndNotEnoughToSucceed)
{
    CliFixture fixture;
    auto& device = fixture.addDeviceWithId (0x10);

    const auto found = fixture.run ({ "--find" });
    const auto automatic = fixture.run ({ "-a" });

    EXPECT_EQ (found.status, exitNoDevice);
    EXPECT_EQ (found.outLines(), std::vector<std::string> { unreachableEmulator (128) });
    EXPECT_EQ (found.errLines(), std::vector<std::string> {
        "q5v-update: no Q5v answered that the update can reach; see the unreachable ones above" });

    EXPECT_EQ (automatic.status, exitNoDevice);
    EXPECT_EQ (automatic.out, "");
    ASSERT_EQ (automatic.errLines().size(), 2u) << automatic.err;
    const auto line = unreachableEmulator (128);
    EXPECT_EQ (automatic.errLines()[0], "q5v-update: passing by the Q5v on input 128:0 \"Q5v Emulator\" output 128:1 \"Q5v Emulator\": "
                                        + line.substr (line.find ("it answers")));

    // Only ever the request to all devices: nothing of an update reached it.
    EXPECT_EQ (CliFixture::seenBy (device), std::vector<std::vector<unsigned char>> (2, CliFixture::identityRequest));
}

TEST (Find, AutoPassesByAnUnreachableDeviceAndUpdatesTheReachableOne)
{
    CliFixture fixture;
    auto& other = fixture.addDeviceWithId (0x10);
    auto& reachable = fixture.addDevice();

    const auto run = fixture.run ({ "--auto", "-q" });

    EXPECT_EQ (run.status, exitCompleted) << run.err;
    EXPECT_EQ (run.outLines(), (std::vector<std::string> { "Version update completed!",
                                                           "The device acknowledged every packet and the end of the update." }));
    EXPECT_TRUE (reachable.device().flashEquals (DeviceFirmData::orbekap_bin, DeviceFirmData::romDataSize));
    // The update's own identity request, to device 00, reached the other too; it did not answer.
    EXPECT_EQ (other.device().requestsReceived (DeviceStep::Identify), 1);
    EXPECT_EQ (other.device().requestsReceived (DeviceStep::VersionUp), 0);
}

// The finder could ask on no output at all: the ports failed, not the devices.
TEST (Find, NoOutputThatCanBeOpenedIsStatus3)
{
    CliFixture fixture;
    auto& device = fixture.addDevice();
    fixture.ports.setOutputOpenable (device.outputIndex(), false);

    const auto run = fixture.run ({ "--find" });

    EXPECT_EQ (run.status, exitCannotOpen);
    EXPECT_TRUE (device.device().seen().empty());
}

TEST (Find, ACtrlCStopsItBeforeTheNextOutputIsAsked)
{
    CliFixture fixture;
    auto& device = fixture.addDevice();
    fixture.addSilent ("Nothing Connected");
    // Minus one puts the press before any packet, while the finder is still on its first output.
    fixture.interrupts.watch (device.device(), { { -1, 0.0 } });

    const auto run = fixture.run ({ "--find" });

    EXPECT_EQ (run.status, exitInterrupted);
    EXPECT_EQ (run.out, "");
    EXPECT_EQ (CliFixture::seenBy (device), std::vector<std::vector<unsigned char>> { CliFixture::identityRequest });
    // The Q5v was added first, so its output is asked first and this one would be next. With the
    // ports added the other way round, this check would no longer show that the search stopped.
    EXPECT_TRUE (fixture.sentTo ("Nothing Connected").empty());
}
}
