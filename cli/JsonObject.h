// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** One JSON object, written field by field in the order added, on one line. Strings are
    taken as UTF-8 and kept so; only what JSON requires is escaped (the quote, the
    backslash and the control characters), so that a port's name reads the same after
    any JSON parser has read it. */
class JsonObject final
{
public:
    JsonObject& add (const char* name, const juce::String& value);
    JsonObject& add (const char* name, const char* value);
    JsonObject& add (const char* name, int value);
    JsonObject& add (const char* name, bool value);

    /** Every field of other, after those added so far. */
    JsonObject& addAll (const JsonObject& other);

    /** The object: {"name":value,...}. */
    std::string text() const;

    /** text as a JSON string, quotes included. */
    static std::string quoted (const std::string& utf8);

private:
    void addRaw (const char* name, const std::string& value);

    std::string fields;   // "name":value pairs joined by commas
};
