// SPDX-License-Identifier: GPL-3.0-or-later
#include "FaultScriptParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

TEST (FaultScriptParser, ReadIntoTheScript)
{
    FaultScript script;
    ASSERT_EQ (FaultScriptParser::apply (script, "--fault", "versionup=0B"), "");
    ASSERT_EQ (FaultScriptParser::apply (script, "--fault", "packet:7=FF,00@200"), "");
    ASSERT_EQ (FaultScriptParser::apply (script, "--fault", "identify=41/4B,52/4C@5.5"), "");
    ASSERT_EQ (FaultScriptParser::apply (script, "--fault", "processed=none"), "");
    ASSERT_EQ (FaultScriptParser::apply (script, "--fault", "packet:9=00+notes:1900,00@300+notes:3"), "");
    ASSERT_EQ (FaultScriptParser::apply (script, "--noise", "notes,clock,sensing,foreign,short,echo,other,burst=1000"), "");
    ASSERT_EQ (FaultScriptParser::apply (script, "--din", ""), "");
    ASSERT_EQ (FaultScriptParser::apply (script, "--flash-write-ms", "12.5"), "");
    ASSERT_EQ (FaultScriptParser::apply (script, "--reply-delay-ms", "3"), "");
    ASSERT_EQ (FaultScriptParser::apply (script, "--revision", "2.1b"), "");

    ASSERT_EQ (script.faults.size(), 5u);
    EXPECT_EQ (script.faults[0].step, DeviceStep::VersionUp);
    ASSERT_EQ (script.faults[0].answers.size(), 1u);
    EXPECT_EQ (script.faults[0].answers[0].code, 0x0B);

    EXPECT_EQ (script.faults[1].step, DeviceStep::Packet);
    EXPECT_EQ (script.faults[1].packet, 7);
    ASSERT_EQ (script.faults[1].answers.size(), 2u);
    EXPECT_EQ (script.faults[1].answers[0].code, 0xFF);
    EXPECT_EQ (script.faults[1].answers[1].code, 0x00);
    EXPECT_DOUBLE_EQ (script.faults[1].answers[1].delayMs, 200.0);

    ASSERT_EQ (script.faults[2].answers.size(), 2u);
    EXPECT_EQ (script.faults[2].answers[0].manufacturer, 0x41);
    EXPECT_EQ (script.faults[2].answers[1].model, 0x4C);
    EXPECT_DOUBLE_EQ (script.faults[2].answers[1].delayMs, 5.5);

    EXPECT_TRUE (script.faults[3].answers.empty()) << "none drops the answer";

    ASSERT_EQ (script.faults[4].answers.size(), 2u);
    EXPECT_EQ (script.faults[4].answers[0].notesBefore, 1900);
    EXPECT_EQ (script.faults[4].answers[1].notesBefore, 3);
    EXPECT_DOUBLE_EQ (script.faults[4].answers[1].delayMs, 300.0);
    EXPECT_EQ (script.faults[1].answers[0].notesBefore, 0);

    EXPECT_TRUE (script.noise.notes && script.noise.clock && script.noise.activeSensing && script.noise.foreignSysEx
                 && script.noise.shortSysEx && script.noise.echo && script.noise.otherPort);
    EXPECT_EQ (script.noise.burst, 1000);
    EXPECT_TRUE (script.dinPacing);
    EXPECT_DOUBLE_EQ (script.flashWriteMs, 12.5);
    EXPECT_DOUBLE_EQ (script.replyDelayMs, 3.0);
    EXPECT_EQ (script.softwareRevision, (SoftwareRevision { '2', '.', '1', 'b' }));
}

TEST (FaultScriptParser, RejectWhatTheyCannotRead)
{
    const struct { const char* option; const char* value; } cases[] = {
        { "--fault", "versionup" },        { "--fault", "reboot=00" },     { "--fault", "packet:80=00" },
        { "--fault", "packet:x=00" },      { "--fault", "versionup=GG" },  { "--fault", "versionup=100" },
        { "--fault", "identify=52" },      { "--fault", "packet=00@-1" },  { "--fault", "packet=" },
        { "--noise", "thunder" },          { "--noise", "burst=0" },       { "--flash-write-ms", "fast" },
        { "--reply-delay-ms", "-3" },      { "--bogus", "" },              { "--fault", "packet=00+notes:0" },
        { "--fault", "packet=00+chords:5" }, { "--fault", "packet=00+notes:" }, { "--fault", "packet=00+notes:100001" },
        { "--fault", "packet=00+notes:9x" }, { "--fault", "identify=52/4C*0" }, { "--fault", "identify=52/4C*" },
        { "--fault", "identify=52/4C*1000001" }, { "--fault", "identify=52/4C*-2" }, { "--fault", "packet=00*3x" },
        { "--fault", "packet=00*3@5" },
    };

    for (const auto& c : cases)
    {
        FaultScript script;
        EXPECT_NE (FaultScriptParser::apply (script, c.option, c.value), "") << c.option << " " << c.value;
    }
}

// *N gives N copies of one answer, each with the answer's own delay and notes, so a device
// that answers every 0.2 ms for 20 s is one short option; the answers around it stay as given.
TEST (FaultScriptParser, RepeatedAnswerBecomesThatManyCopies)
{
    const struct { const char* value; std::size_t copies; int model; double delayMs; int notesBefore; } cases[] = {
        { "identify=52/4C@0.2*100000", 100000, 0x4C, 0.2, 0 },
        { "identify=52/4C*1",          1,      0x4C, 0.0, 0 },
        { "identify=52/4C*3+notes:7",  3,      0x4C, 0.0, 7 },
        { "identify=52/4D@1.5*1000000", 1000000, 0x4D, 1.5, 0 },
    };

    for (const auto& c : cases)
    {
        FaultScript script;
        ASSERT_EQ (FaultScriptParser::apply (script, "--fault", c.value), "") << c.value;
        ASSERT_EQ (script.faults.size(), 1u);
        const auto& answers = script.faults[0].answers;
        ASSERT_EQ (answers.size(), c.copies) << c.value;

        const auto differs = [&c] (const ScriptedAnswer& a)
        { return a.manufacturer != 0x52 || a.model != c.model || a.delayMs != c.delayMs || a.notesBefore != c.notesBefore; };
        EXPECT_EQ (std::count_if (answers.begin(), answers.end(), differs), 0) << c.value;
    }

    FaultScript script;
    ASSERT_EQ (FaultScriptParser::apply (script, "--fault", "packet:2=FF,0B@2*2,00@9"), "");
    const auto& answers = script.faults[0].answers;
    ASSERT_EQ (answers.size(), 4u);
    EXPECT_EQ (answers[0].code, 0xFF);
    EXPECT_DOUBLE_EQ (answers[0].delayMs, 0.0);
    EXPECT_EQ (answers[1].code, 0x0B);
    EXPECT_EQ (answers[2].code, 0x0B);
    EXPECT_DOUBLE_EQ (answers[2].delayMs, 2.0);
    EXPECT_EQ (answers[3].code, 0x00);
    EXPECT_DOUBLE_EQ (answers[3].delayMs, 9.0);
}

TEST (FaultScriptParser, RevisionIsFourPrintableAsciiCharacters)
{
    const SoftwareRevision unchanged { 'E', 'M', 'U', '0' };
    const struct { const char* name; std::string value; bool accepted; } cases[] = {
        { "the default spelled out",  "EMU0",           true },
        { "a release number",         "1.20",           true },
        { "lowest and highest",       " ~ ~",           true },
        { "three characters",         "EMU",            false },
        { "five characters",          "EMU01",          false },
        { "empty",                    "",               false },
        { "a control character",      "EM\tU",          false },
        { "DEL",                      "EMU\x7F",        false },
        { "four bytes of UTF-8",      "EM\xC3\x9C",     false },   // "EMÜ"
        { "a NUL inside",             { 'E', '\0', 'U', '0' }, false },
    };

    for (const auto& c : cases)
    {
        FaultScript script;
        const auto problem = FaultScriptParser::apply (script, "--revision", c.value);

        EXPECT_EQ (problem.empty(), c.accepted) << c.name << ": " << problem;

        const auto expected = c.accepted ? SoftwareRevision { std::uint8_t (c.value[0]), std::uint8_t (c.value[1]),
                                                              std::uint8_t (c.value[2]), std::uint8_t (c.value[3]) }
                                         : unchanged;
        EXPECT_EQ (script.softwareRevision, expected) << c.name;   // a rejected value leaves the default
    }

    EXPECT_TRUE (FaultScriptParser::knows ("--revision"));
    EXPECT_TRUE (FaultScriptParser::takesValue ("--revision"));
}

TEST (FaultScriptParser, DeviceIdIsAnIdOfOneDeviceInHex)
{
    const struct { const char* name; std::string value; int id; } cases[] = {   // id -1: refused
        { "the updater's",          "00", 0x00 },
        { "one digit",              "5",  0x05 },
        { "either case",            "1a", 0x1A },
        { "the highest",            "7E", 0x7E },
        { "the call to all",        "7F", -1 },
        { "beyond 7 bits",          "80", -1 },
        { "three digits",           "010", -1 },
        { "a sign",                 "+1", -1 },
        { "not hex",                "g0", -1 },
        { "empty",                  "",   -1 },
    };

    for (const auto& c : cases)
    {
        FaultScript script;
        script.deviceId = 0x33;
        const auto problem = FaultScriptParser::apply (script, "--device-id", c.value);

        EXPECT_EQ (problem.empty(), c.id >= 0) << c.name << ": " << problem;
        EXPECT_EQ (script.deviceId, c.id >= 0 ? c.id : 0x33) << c.name;   // a refused value changes nothing
    }
}
