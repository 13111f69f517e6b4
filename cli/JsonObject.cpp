// SPDX-License-Identifier: GPL-3.0-or-later
#include "JsonObject.h"

namespace
{
// Builds the inside of a JSON object as one growing string. The typed add() methods format their
// value and pass it to addRaw(), which writes the comma, the quoted name and the colon; text()
// puts the braces around the result. Names are not checked, so adding one twice writes it twice.
const char* const hexDigits = "0123456789abcdef";
}

JsonObject& JsonObject::add (const char* name, const juce::String& value)
{
    addRaw (name, quoted (value.toStdString()));
    return *this;
}

// Without this overload a string literal would convert to bool in preference to juce::String, and
// be written as true. value must not be null.
JsonObject& JsonObject::add (const char* name, const char* value)
{
    addRaw (name, quoted (value));
    return *this;
}

JsonObject& JsonObject::add (const char* name, int value)
{
    addRaw (name, std::to_string (value));
    return *this;
}

JsonObject& JsonObject::add (const char* name, bool value)
{
    addRaw (name, value ? "true" : "false");
    return *this;
}

JsonObject& JsonObject::addAll (const JsonObject& other)
{
    // An empty other must add nothing, or a stray comma would be left at the end.
    if (! other.fields.empty())
        fields += (fields.empty() ? "" : ",") + other.fields;

    return *this;
}

std::string JsonObject::text() const
{
    return "{" + fields + "}";
}

void JsonObject::addRaw (const char* name, const std::string& value)
{
    if (! fields.empty())
        fields += ',';

    fields += quoted (name) + ":" + value;
}

std::string JsonObject::quoted (const std::string& utf8)
{
    std::string text = "\"";

    for (const char c : utf8)
    {
        const auto byte = static_cast<unsigned char> (c);

        switch (c)
        {
            case '"':  text += "\\\""; break;
            case '\\': text += "\\\\"; break;
            case '\b': text += "\\b"; break;
            case '\f': text += "\\f"; break;
            case '\n': text += "\\n"; break;
            case '\r': text += "\\r"; break;
            case '\t': text += "\\t"; break;
            default:
                // Bytes of 0x80 and above are UTF-8 sequences, which JSON carries as they are.
                if (byte < 0x20)
                    text += std::string ("\\u00") + hexDigits[byte >> 4] + hexDigits[byte & 0x0F];
                else
                    text += c;
        }
    }

    return text + "\"";
}
