// SPDX-License-Identifier: GPL-3.0-or-later
#include "FaultScriptParser.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace
{
std::vector<std::string> split (const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::stringstream stream (text);
    std::string part;

    while (std::getline (stream, part, separator))
        parts.push_back (part);

    return parts;
}

bool parseHexByte (const std::string& text, int& value)
{
    if (text.empty() || text.size() > 2)
        return false;

    char* end = nullptr;
    const long parsed = std::strtol (text.c_str(), &end, 16);

    if (*end != '\0' || parsed < 0 || parsed > 0xFF)
        return false;

    value = static_cast<int> (parsed);
    return true;
}

bool parseMilliseconds (const std::string& text, double& value)
{
    if (text.empty())
        return false;

    char* end = nullptr;
    value = std::strtod (text.c_str(), &end);
    return *end == '\0' && value >= 0.0 && value <= 600000.0;
}

// Four printable 7-bit ASCII characters (space to tilde): the identity reply carries them
// as they are, and anything else would not survive a command line or a SysEx.
std::string parseRevision (const std::string& text, SoftwareRevision& revision)
{
    const auto printable = [] (char c) { return c >= 0x20 && c <= 0x7E; };

    if (text.size() != revision.size() || ! std::all_of (text.begin(), text.end(), printable))
        return "a software revision is exactly 4 printable ASCII characters, like EMU0: \"" + text + "\"";

    std::copy (text.begin(), text.end(), revision.begin());
    return {};
}

// One or two hex digits, 00 to 7E: 7F is no device's own ID but the call to all of them.
std::string parseDeviceId (const std::string& text, std::uint8_t& deviceId)
{
    const auto hexDigit = [] (char c) { return std::isxdigit (static_cast<unsigned char> (c)) != 0; };
    const bool digits = ! text.empty() && text.size() <= 2 && std::all_of (text.begin(), text.end(), hexDigit);
    const long value = digits ? std::strtol (text.c_str(), nullptr, 16) : allCallDeviceId;

    if (value >= allCallDeviceId)
        return "a device ID is two hex digits from 00 to 7E: \"" + text + "\"";

    deviceId = static_cast<std::uint8_t> (value);
    return {};
}

std::string parseStep (const std::string& text, StepFault& fault)
{
    if (text == "identify")   { fault.step = DeviceStep::Identify;  return {}; }
    if (text == "versionup")  { fault.step = DeviceStep::VersionUp; return {}; }
    if (text == "processed")  { fault.step = DeviceStep::Processed; return {}; }
    if (text == "packet")     { fault.step = DeviceStep::Packet;    return {}; }

    if (text.rfind ("packet:", 0) == 0)
    {
        char* end = nullptr;
        const long index = std::strtol (text.c_str() + 7, &end, 10);

        if (text.size() == 7 || *end != '\0' || index < 0 || index > 79)
            return "packet index must be 0 to 79: " + text;

        fault.step = DeviceStep::Packet;
        fault.packet = static_cast<int> (index);
        return {};
    }

    return "unknown step: " + text;
}

// "+notes:N" after an answer: N note messages at full speed just before it.
std::string parseNotesBefore (const std::string& text, int& notes)
{
    const std::string prefix = "notes:";

    if (text.rfind (prefix, 0) != 0 || text.size() == prefix.size())
        return "after + an answer takes notes:N, like 00+notes:1900: +" + text;

    char* end = nullptr;
    const long count = std::strtol (text.c_str() + prefix.size(), &end, 10);

    if (*end != '\0' || count < 1 || count > 100000)
        return "notes before an answer must be 1 to 100000: +" + text;

    notes = static_cast<int> (count);
    return {};
}

// "*N" after an answer (and its delay): the answer N times, each its delay after the one
// before, so that a device which keeps answering for seconds fits on one command line.
constexpr long mostRepeats = 1000000;

std::string parseRepeats (const std::string& text, int& repeats)
{
    char* end = nullptr;
    const long count = std::strtol (text.c_str(), &end, 10);

    if (text.empty() || *end != '\0' || count < 1 || count > mostRepeats)
        return "an answer repeats 1 to " + std::to_string (mostRepeats) + " times, like 52/4C@0.2*100000: *" + text;

    repeats = static_cast<int> (count);
    return {};
}

std::string parseAnswer (const std::string& whole, DeviceStep step, ScriptedAnswer& answer, int& repeats)
{
    const auto plus = whole.find ('+');
    const std::string repeated = whole.substr (0, plus);

    if (plus != std::string::npos)
        if (auto problem = parseNotesBefore (whole.substr (plus + 1), answer.notesBefore); ! problem.empty())
            return problem;

    const auto star = repeated.find ('*');
    const std::string text = repeated.substr (0, star);
    repeats = 1;

    if (star != std::string::npos)
        if (auto problem = parseRepeats (repeated.substr (star + 1), repeats); ! problem.empty())
            return problem;

    const auto at = text.find ('@');
    const std::string value = text.substr (0, at);

    if (at != std::string::npos && ! parseMilliseconds (text.substr (at + 1), answer.delayMs))
        return "bad delay in answer: " + text;

    if (step == DeviceStep::Identify)
    {
        const auto parts = split (value, '/');

        if (parts.size() != 2 || ! parseHexByte (parts[0], answer.manufacturer) || ! parseHexByte (parts[1], answer.model))
            return "an identity answer is MAKER/MODEL in hex, like 52/4B: " + text;

        return {};
    }

    if (! parseHexByte (value, answer.code))
        return "a result code is one hex byte, like 00, FF or 0B: " + text;

    return {};
}

std::string parseFault (const std::string& text, FaultScript& script)
{
    const auto equals = text.find ('=');

    if (equals == std::string::npos)
        return "a fault is STEP=ANSWERS: " + text;

    StepFault fault;

    if (auto problem = parseStep (text.substr (0, equals), fault); ! problem.empty())
        return problem;

    const std::string answers = text.substr (equals + 1);

    if (answers != "none")
    {
        for (const auto& part : split (answers, ','))
        {
            ScriptedAnswer answer;
            int repeats = 1;

            if (auto problem = parseAnswer (part, fault.step, answer, repeats); ! problem.empty())
                return problem;

            fault.answers.insert (fault.answers.end(), static_cast<std::size_t> (repeats), answer);
        }

        if (fault.answers.empty())
            return "no answers given (use none to drop the answer): " + text;
    }

    script.faults.push_back (fault);
    return {};
}

std::string parseNoise (const std::string& text, NoiseScript& noise)
{
    for (const auto& kind : split (text, ','))
    {
        if (kind == "notes")        noise.notes = true;
        else if (kind == "clock")   noise.clock = true;
        else if (kind == "sensing") noise.activeSensing = true;
        else if (kind == "foreign") noise.foreignSysEx = true;
        else if (kind == "short")   noise.shortSysEx = true;
        else if (kind == "echo")    noise.echo = true;
        else if (kind == "other")   noise.otherPort = true;
        else if (kind.rfind ("burst=", 0) == 0)
        {
            char* end = nullptr;
            const long burst = std::strtol (kind.c_str() + 6, &end, 10);

            if (kind.size() == 6 || *end != '\0' || burst < 1 || burst > 10000)
                return "burst must be 1 to 10000: " + kind;

            noise.burst = static_cast<int> (burst);
        }
        else
            return "unknown noise: " + kind;
    }

    return {};
}
}

bool FaultScriptParser::takesValue (const std::string& option)
{
    return option == "--fault" || option == "--noise" || option == "--flash-write-ms" || option == "--reply-delay-ms"
        || option == "--revision" || option == "--device-id";
}

bool FaultScriptParser::knows (const std::string& option)
{
    return takesValue (option) || option == "--silent" || option == "--din";
}

std::string FaultScriptParser::apply (FaultScript& script, const std::string& option, const std::string& value)
{
    if (option == "--silent")         { script.silent = true; return {}; }
    if (option == "--din")            { script.dinPacing = true; return {}; }
    if (option == "--fault")          return parseFault (value, script);
    if (option == "--noise")          return parseNoise (value, script.noise);
    if (option == "--revision")       return parseRevision (value, script.softwareRevision);
    if (option == "--device-id")      return parseDeviceId (value, script.deviceId);

    if (option == "--flash-write-ms")
        return parseMilliseconds (value, script.flashWriteMs) ? std::string() : "bad milliseconds: " + value;

    if (option == "--reply-delay-ms")
        return parseMilliseconds (value, script.replyDelayMs) ? std::string() : "bad milliseconds: " + value;

    return "unknown option: " + option;
}
