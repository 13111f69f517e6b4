// SPDX-License-Identifier: GPL-3.0-or-later
// Two Q5v devices behind identical interfaces: their ports have one name, so only their
// addresses tell them apart. Each is updated by its address alone; the shared name is
// refused with the addresses to choose from, and then nothing is sent to either.
#include "CliFixture.h"

#include "../../cli/ExitStatus.h"

namespace
{
/** Two emulated devices: the first on client 128 (input 128:0, output 128:1), the second
    on client 129 (129:0, 129:1). */
class TwinDevices : public testing::Test
{
protected:
    TwinDevices() : first (fixture.addDevice()), second (fixture.addDevice()) {}

    void expectNothingOpenedOrSent()
    {
        EXPECT_EQ (fixture.counted.inputsOpened + fixture.counted.outputsOpened, 0);
        EXPECT_TRUE (first.device().seen().empty());
        EXPECT_TRUE (second.device().seen().empty());
    }

    CliFixture fixture;
    VirtualDeviceLink& first;
    VirtualDeviceLink& second;
};

TEST_F (TwinDevices, ListGivesEachPortsAddressBesideItsName)
{
    const auto run = fixture.run ({ "--list" });

    EXPECT_EQ (run.status, exitCompleted);
    EXPECT_EQ (run.outLines(), (std::vector<std::string> { "input: 128:0 \"Q5v Emulator\"", "input: 129:0 \"Q5v Emulator\"",
                                                           "output: 128:1 \"Q5v Emulator\"", "output: 129:1 \"Q5v Emulator\"" }));
    EXPECT_EQ (run.err, "");
    expectNothingOpenedOrSent();
}

struct AddressedUpdate
{
    std::vector<std::string> arguments;
    bool updatesSecond;
    std::string through;   // the line that says which ports the update goes through
};

const AddressedUpdate addressedUpdates[] = {
    { { "--in", "129:0", "--out", "129:1" }, true,
      "Updating through input 129:0 \"Q5v Emulator\" and output 129:1 \"Q5v Emulator\"." },
    { { "--in=128:0", "--out=128:1" }, false,
      "Updating through input 128:0 \"Q5v Emulator\" and output 128:1 \"Q5v Emulator\"." },
    // A client number stands for that client's one port each way.
    { { "--port", "129" }, true, "Updating through input 129:0 \"Q5v Emulator\" and output 129:1 \"Q5v Emulator\"." },
    { { "--port=128" }, false, "Updating through input 128:0 \"Q5v Emulator\" and output 128:1 \"Q5v Emulator\"." },
    { { "--in", "129", "--out", "129:1" }, true,
      "Updating through input 129:0 \"Q5v Emulator\" and output 129:1 \"Q5v Emulator\"." },
};

class UpdateByAddress : public TwinDevices,
                        public testing::WithParamInterface<AddressedUpdate> {};

TEST_P (UpdateByAddress, UpdatesThatDeviceAndSendsTheOtherNothing)
{
    const auto& example = GetParam();
    auto& chosen = example.updatesSecond ? second : first;
    auto& other = example.updatesSecond ? first : second;

    const auto run = fixture.run (example.arguments);

    EXPECT_EQ (run.status, exitCompleted) << run.out << run.err;
    EXPECT_EQ (run.outLines().at (0).rfind (example.through, 0), 0u) << run.out;
    EXPECT_TRUE (chosen.device().flashEquals (DeviceFirmData::orbekap_bin, DeviceFirmData::romDataSize));
    EXPECT_TRUE (other.device().seen().empty());
}

INSTANTIATE_TEST_SUITE_P (Cases, UpdateByAddress, testing::ValuesIn (addressedUpdates));

struct RefusedChoice
{
    std::vector<std::string> arguments;
    std::vector<std::string> problems;
};

const RefusedChoice refusedChoices[] = {
    // The name the two share: there is no more of it to give, only the address.
    { { "--port", "Q5v Emulator" },
      { "q5v-update: \"Q5v Emulator\" matches 2 input ports named \"Q5v Emulator\", at 128:0 and 129:0; "
        "give the address of the one you mean",
        "q5v-update: \"Q5v Emulator\" matches 2 output ports named \"Q5v Emulator\", at 128:1 and 129:1; "
        "give the address of the one you mean" } },
    { { "--in", "129:0", "--out", "emulator" },
      { "q5v-update: \"emulator\" matches 2 output ports named \"Q5v Emulator\", at 128:1 and 129:1; "
        "give the address of the one you mean" } },
    // An emulator's input and output are ports of their own: 128:0 is only an input.
    { { "--port", "128:0" },
      { "q5v-update: no output port is at 128:0; the output ports are: 128:1 \"Q5v Emulator\", 129:1 \"Q5v Emulator\"" } },
    { { "--port", "130" },
      { "q5v-update: no input port is at 130; the input ports are: 128:0 \"Q5v Emulator\", 129:0 \"Q5v Emulator\"",
        "q5v-update: no output port is at 130; the output ports are: 128:1 \"Q5v Emulator\", 129:1 \"Q5v Emulator\"" } },
};

class RefusedAmongTwins : public TwinDevices,
                          public testing::WithParamInterface<RefusedChoice> {};

TEST_P (RefusedAmongTwins, SaysWhichAddressesThereAreAndSendsNothing)
{
    const auto run = fixture.run (GetParam().arguments);

    EXPECT_EQ (run.status, exitUsage);
    EXPECT_EQ (run.out, "");
    EXPECT_EQ (run.errLines(), GetParam().problems);
    expectNothingOpenedOrSent();
}

INSTANTIATE_TEST_SUITE_P (Cases, RefusedAmongTwins, testing::ValuesIn (refusedChoices));
}
