// SPDX-License-Identifier: GPL-3.0-or-later
// --json: what the JSON writer makes of awkward text, and the events of whole runs as a
// strict JSON parser (python3's) reads them, against what the manual page documents.
#include "CliFixture.h"

#include "../../cli/ExitStatus.h"
#include "../../cli/JsonEvents.h"

#include <fstream>
#include <iterator>
#include <map>
#include <regex>

namespace
{
struct QuotedCase
{
    const char* why;
    std::string text, json;
};

const QuotedCase quotedCases[] = {
    { "plain", "Q5v Emulator", R"("Q5v Emulator")" },
    { "empty", "", R"("")" },
    { "quote and backslash", "a \"b\" \\c", R"("a \"b\" \\c")" },
    { "the short escapes", "\b\f\n\r\t", R"("\b\f\n\r\t")" },
    { "other control characters", std::string ("\x01\x1f", 2) + std::string (1, '\0'), R"("\u0001\u001f\u0000")" },
    { "DEL needs no escape", "\x7f", "\"\x7f\"" },
    { "UTF-8 kept as it is", "Ger\xc3\xa4t \xe2\x86\x92 \xf0\x9f\x8e\xb9", "\"Ger\xc3\xa4t \xe2\x86\x92 \xf0\x9f\x8e\xb9\"" },
    { "a slash is left alone", "USB/MIDI", R"("USB/MIDI")" },
};

TEST (JsonObject, QuotesOnlyWhatJsonRequires)
{
    for (const auto& c : quotedCases)
        EXPECT_EQ (JsonObject::quoted (c.text), c.json) << c.why;
}

TEST (JsonObject, KeepsTheFieldsInTheOrderAdded)
{
    JsonObject device;
    device.add ("device", "128:0");

    const auto object = JsonObject().add ("event", "progress").addAll (device).add ("packets", 3).add ("ok", false)
                            .addAll (JsonObject()).add ("name", juce::String (juce::CharPointer_UTF8 ("\xc3\x9c")));

    EXPECT_EQ (object.text(), "{\"event\":\"progress\",\"device\":\"128:0\",\"packets\":3,\"ok\":false,\"name\":\"\xc3\x9c\"}");
    EXPECT_EQ (JsonObject().text(), "{}");
}

std::string fileText (const char* path)
{
    std::ifstream file (path);
    return { std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>() };
}

#if JUCE_WINDOWS
/** The events of one run, each line read by the toolkit's JSON parser: a Windows build's
    tests run under wine, which cannot start the Linux python3 the strict check needs. The
    writer is the same code on every platform, and the native build checks it strictly. */
std::vector<juce::var> parsedEvents (const std::string& out)
{
    juce::StringArray lines;
    lines.addLines (juce::String::fromUTF8 (out.data(), static_cast<int> (out.size())));
    lines.removeEmptyStrings();
    std::vector<juce::var> events;

    for (const auto& line : lines)
    {
        juce::var event;

        if (juce::JSON::parse (line, event).failed() || ! event.isObject()
            || event.getDynamicObject()->getProperties().getName (0).toString() != "event")
            ADD_FAILURE() << "not a JSON object that starts with its event: " << line;
        else
            events.push_back (event);
    }

    return events;
}
#else
/** The events of one run as python3's json module read them; a failure if any line is
    not a JSON object that starts with its event. */
std::vector<juce::var> parsedEvents (const std::string& out)
{
    const auto file = juce::File::createTempFile (".jsonl");
    file.replaceWithData (out.data(), out.size());

    juce::ChildProcess python;
    std::vector<juce::var> events;

    if (! python.start (juce::StringArray { "python3", Q5V_JSON_LINES_CHECK, file.getFullPathName() },
                        juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        ADD_FAILURE() << "python3 does not start";
        return events;
    }

    const auto parsed = python.readAllProcessOutput();
    python.waitForProcessToFinish (60000);
    file.deleteFile();

    if (python.getExitCode() != 0)
    {
        ADD_FAILURE() << "python3 refused the events: " << parsed << "\nin:\n" << out;
        return events;
    }

    juce::StringArray lines;
    lines.addLines (parsed);
    lines.removeEmptyStrings();

    for (const auto& line : lines)
        events.push_back (juce::JSON::parse (line));

    return events;
}
#endif

std::vector<juce::var> eventsNamed (const std::vector<juce::var>& events, const char* name)
{
    std::vector<juce::var> chosen;
    std::copy_if (events.begin(), events.end(), std::back_inserter (chosen),
                  [name] (const juce::var& event) { return event["event"].toString() == name; });
    return chosen;
}

/** Whether the JSON EVENTS section of q5v-update(1) gives name, as a word of its own. */
bool manualGives (const juce::String& name)
{
    static const auto section = []
    {
        const auto manual = fileText (Q5V_UPDATE_MANUAL_PATH);
        const auto start = manual.find (".SH JSON EVENTS");
        return start == std::string::npos ? std::string() : manual.substr (start, manual.find (".SH ", start + 1) - start);
    }();

    return std::regex_search (section, std::regex ("(^|[^a-z_])" + name.toStdString() + "([^a-z_]|$)"));
}

/** Every event and field name is one the manual page documents, so that none is added or
    renamed unnoticed. */
void expectDocumented (const std::vector<juce::var>& events)
{
    juce::StringArray names;

    for (const auto& event : events)
        if (auto* object = event.getDynamicObject())
            for (const auto& property : object->getProperties())
                names.addIfNotAlreadyThere (property.name.toString());

    for (const auto& name : names)
        EXPECT_TRUE (manualGives (name)) << "q5v-update(1) does not give the field " << name;
}

/** A run with --json: nothing but events on stdout, the lines for people on stderr. */
std::vector<juce::var> runForEvents (CliFixture& fixture, std::vector<std::string> arguments, int expectedStatus)
{
    arguments.push_back ("--json");
    const auto run = fixture.run (arguments, true);
    EXPECT_EQ (run.status, expectedStatus) << run.err;

    const auto events = parsedEvents (run.out);
    expectDocumented (events);

    // The run ends in exactly one end event, which says the exit status.
    EXPECT_EQ (eventsNamed (events, "end").size(), 1u);

    if (! events.empty())
    {
        EXPECT_EQ (events.back()["event"].toString(), "end");
        EXPECT_EQ (static_cast<int> (events.back()["exit_status"]), expectedStatus);
        EXPECT_EQ (events.back()["ending"].toString(), ExitStatusRowFor (expectedStatus).name);
    }

    return events;
}

TEST (JsonEvents, ListGivesEveryPortWithItsNameAsTheSystemSpellsIt)
{
    CliFixture fixture;
    const juce::String odd (juce::CharPointer_UTF8 ("Ger\xc3\xa4t \"A\"\\B\tC"));
    fixture.addDevice();
    fixture.addSilent (odd);

    const auto events = runForEvents (fixture, { "--list" }, exitCompleted);
    const auto ports = eventsNamed (events, "port");

    ASSERT_EQ (ports.size(), 4u);
    const char* const directions[] = { "input", "input", "output", "output" };
    const juce::String names[] = { "Q5v Emulator", odd, "Q5v Emulator", odd };
    const char* const addresses[] = { "128:0", "129:0", "128:1", "129:1" };

    for (size_t i = 0; i < ports.size(); ++i)
    {
        EXPECT_EQ (ports[i]["direction"].toString(), directions[i]);
        EXPECT_EQ (ports[i]["name"].toString(), names[i]);
        EXPECT_EQ (ports[i]["address"].toString(), addresses[i]);
    }
}

TEST (JsonEvents, FindGivesEachPairAndWhetherTheUpdateReachesIt)
{
    CliFixture fixture;
    fixture.addDevice();
    fixture.addDeviceWithId (0x10);

    const auto events = runForEvents (fixture, { "--find" }, exitCompleted);
    const auto found = eventsNamed (events, "found");

    ASSERT_EQ (found.size(), 2u);

    // Each pair on its own device's client: the addresses tell the two apart.
    EXPECT_NE (found[0]["input_address"].toString(), found[1]["input_address"].toString());

    for (const auto& pair : found)
    {
        const auto client = pair["input_address"].toString().upToFirstOccurrenceOf (":", false, false);
        EXPECT_EQ (pair["input_address"].toString(), client + ":0");
        EXPECT_EQ (pair["output_address"].toString(), client + ":1");
        EXPECT_EQ (pair["input"].toString(), "Q5v Emulator");
        EXPECT_EQ (pair["output"].toString(), "Q5v Emulator");
        EXPECT_EQ (pair["model"].toString(), "4B");
        EXPECT_EQ (pair["revision"].toString(), "454D5530");
        EXPECT_EQ (pair["revision_text"].toString(), "EMU0");
    }

    const auto& reachable = found[0]["reachable"] ? found[0] : found[1];
    const auto& unreachable = found[0]["reachable"] ? found[1] : found[0];
    EXPECT_TRUE (static_cast<bool> (reachable["reachable"]));
    EXPECT_EQ (reachable["device_id"].toString(), "00");
    EXPECT_FALSE (reachable.hasProperty ("unreachable_because"));
    EXPECT_FALSE (static_cast<bool> (unreachable["reachable"]));
    EXPECT_EQ (unreachable["device_id"].toString(), "10");
    EXPECT_TRUE (unreachable["unreachable_because"].toString().contains ("the update addresses device 00"));
}

TEST (JsonEvents, AWholeUpdateGivesProgressExchangesAndTheBox)
{
    CliFixture fixture;
    fixture.addDevice();

    const auto events = runForEvents (fixture, { "--port", "Q5v", "--verbose" }, exitCompleted);
    const auto progress = eventsNamed (events, "progress");
    const auto exchanges = eventsNamed (events, "exchange");

    ASSERT_EQ (progress.size(), 80u);

    for (size_t i = 0; i < progress.size(); ++i)
    {
        EXPECT_EQ (static_cast<int> (progress[i]["packets"]), static_cast<int> (i + 1));
        EXPECT_EQ (static_cast<int> (progress[i]["bytes"]), static_cast<int> (i + 1) * 4096);
        EXPECT_EQ (static_cast<int> (progress[i]["packets_total"]), 80);
        EXPECT_EQ (static_cast<int> (progress[i]["bytes_total"]), 327680);
    }

    ASSERT_EQ (exchanges.size(), 83u);
    EXPECT_EQ (static_cast<int> (exchanges.front()["step"]), 1);
    EXPECT_EQ (exchanges.front()["request_start"].toString(), "F07E000601F7");
    EXPECT_EQ (static_cast<int> (exchanges.front()["request_size"]), 6);
    EXPECT_TRUE (exchanges.front()["answer_start"].toString().startsWith ("F07E00"));
    EXPECT_EQ (static_cast<int> (exchanges[2]["request_size"]), 4700);
    EXPECT_EQ (static_cast<int> (exchanges.back()["step"]), 4);
    EXPECT_EQ (static_cast<int> (exchanges.back()["status"]), 0);

    const auto& end = events.back();
    EXPECT_EQ (end["message"].toString(), "Version update completed!");
    EXPECT_EQ (end["title"].toString(), "");
    EXPECT_EQ (end["meaning"].toString(), "The device acknowledged every packet and the end of the update.");
    EXPECT_FALSE (end.hasProperty ("stage")) << "no step failed";
    EXPECT_FALSE (end.hasProperty ("status"));
}

TEST (JsonEvents, AFailedUpdateEndsWithItsBoxTextStageAndStatus)
{
    CliFixture fixture;
    fixture.addDevice (answering (DeviceStep::Packet, { code (0xFF) }, 2));

    const auto events = runForEvents (fixture, { "--port", "Q5v" }, exitTimeOutBase + 3);

    EXPECT_EQ (eventsNamed (events, "progress").size(), 2u);
    EXPECT_TRUE (eventsNamed (events, "exchange").empty()) << "exchanges only with --verbose";

    ASSERT_FALSE (events.empty());
    const auto& end = events.back();
    EXPECT_EQ (end["title"].toString(), "ERROR");
    EXPECT_EQ (end["message"].toString(), "Time out error. 3-(1)");
    EXPECT_EQ (static_cast<int> (end["stage"]), 3);
    EXPECT_EQ (static_cast<int> (end["status"]), 1);
    EXPECT_TRUE (end["meaning"].toString().startsWith ("The device refused a data packet as damaged"));
}

TEST (JsonEvents, AllDevicesNameTheirDeviceInEachEventAndEndEachOnTheirOwn)
{
    CliFixture fixture;
    fixture.addDevice();
    fixture.addDevice (answering (DeviceStep::Packet, { code (0xFF) }, 2));
    fixture.addDevice();

    const auto run = fixture.run ({ "--all", "--json" }, true);
    EXPECT_EQ (run.status, exitNotAllCompleted) << run.err;

    const auto events = parsedEvents (run.out);
    expectDocumented (events);
    ASSERT_FALSE (events.empty());

    // Every event but the last belongs to a device, and each device's last is its own end.
    const juce::StringArray labels { "128:0/128:1", "129:0/129:1", "130:0/130:1" };
    std::map<juce::String, std::vector<juce::var>> byDevice;

    for (size_t i = 0; i + 1 < events.size(); ++i)
    {
        const auto device = events[i]["device"].toString();
        ASSERT_TRUE (labels.contains (device)) << juce::JSON::toString (events[i], true);
        byDevice[device].push_back (events[i]);
    }

    const int statuses[] = { exitCompleted, exitTimeOutBase + 3, exitCompleted };
    const char* const messages[] = { "Version update completed!", "Time out error. 3-(1)", "Version update completed!" };
    const size_t packets[] = { 80, 2, 80 };

    for (int i = 0; i < labels.size(); ++i)
    {
        const auto& own = byDevice[labels[i]];
        SCOPED_TRACE (labels[i]);
        ASSERT_GE (own.size(), 2u);
        EXPECT_EQ (own.front()["event"].toString(), "found");
        EXPECT_EQ (own.front()["input_address"].toString() + "/" + own.front()["output_address"].toString(), labels[i]);
        EXPECT_EQ (eventsNamed (own, "progress").size(), packets[i]);
        ASSERT_EQ (eventsNamed (own, "end").size(), 1u);
        EXPECT_EQ (own.back()["event"].toString(), "end");
        EXPECT_EQ (static_cast<int> (own.back()["exit_status"]), statuses[i]);
        EXPECT_EQ (own.back()["ending"].toString(), ExitStatusRowFor (statuses[i]).name);
        EXPECT_EQ (own.back()["message"].toString(), messages[i]);
    }

    EXPECT_EQ (static_cast<int> (byDevice[labels[1]].back()["stage"]), 3);
    EXPECT_EQ (static_cast<int> (byDevice[labels[1]].back()["status"]), 1);

    const auto& last = events.back();
    EXPECT_EQ (last["event"].toString(), "end");
    EXPECT_FALSE (last.hasProperty ("device"));
    EXPECT_FALSE (last.hasProperty ("message"));
    EXPECT_EQ (static_cast<int> (last["exit_status"]), exitNotAllCompleted);
    EXPECT_EQ (last["ending"].toString(), "not_all_completed");
    EXPECT_EQ (static_cast<int> (last["devices"]), 3);
    EXPECT_EQ (static_cast<int> (last["completed"]), 2);
}

TEST (JsonEvents, ARunThatFailsBeforeAnyUpdateSaysItsProblem)
{
    const struct { std::vector<std::string> arguments; bool service; int status; const char* problem; } cases[] = {
        { { "--bogus" }, true, exitUsage, "unknown option --bogus (see --help)" },
        { { "--list" }, false, exitNoMidiService, "no MIDI service here" },
        { { "--auto" }, false, exitNoMidiService, "no MIDI service here" },
        { { "--find" }, true, exitNoDevice, "no Q5v answered; the input ports are: 128:0 \"Thru\"; the output ports are: 128:1 \"Thru\"" },
    };

    for (const auto& c : cases)
    {
        CliFixture fixture;
        fixture.addSilent ("Thru");
        fixture.whyNoMidiService = c.service ? "" : "no MIDI service here";

        const auto events = runForEvents (fixture, c.arguments, c.status);
        ASSERT_FALSE (events.empty());
        EXPECT_EQ (events.back()["problem"].toString(), c.problem);
        EXPECT_FALSE (events.back().hasProperty ("message"));
    }
}

TEST (JsonEvents, HelpGoesToStderrAndStdoutHoldsOnlyTheEnd)
{
    CliFixture fixture;
    const auto run = fixture.run ({ "-h", "--json" });

    EXPECT_EQ (run.status, exitCompleted);
    EXPECT_EQ (run.out, "{\"event\":\"end\",\"exit_status\":0,\"ending\":\"ok\"}\n");
    EXPECT_EQ (run.err.rfind ("Usage: q5v-update ", 0), 0u);
}

TEST (JsonEvents, TheManualPageGivesEveryEventAndEnding)
{
    ASSERT_FALSE (manualGives ("no_such_field"));
    ASSERT_TRUE (manualGives ("JSON")) << "q5v-update(1) has no JSON EVENTS section";

    for (const auto* event : JsonEvents::names)
        EXPECT_TRUE (manualGives (event)) << event;

    for (const auto& row : exitStatusRows)
        EXPECT_TRUE (manualGives (row.name)) << row.name;
}
}
