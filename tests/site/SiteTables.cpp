/*
    glazewheel-site-tables: prints the code's tables, the parameters (plugin/ParameterTable.h) and
    the factory presets (presets/FactoryPresets.h), as JSON, every number as the exact decimal of
    its value, for the page test (tests/site/page-test.mjs), which holds the product page to them.
    The page is made from the same tables by its own generator; this only reads them out, so that
    the test compares what a visitor sees with the values themselves.
*/

#include "plugin/ParameterTable.h"
#include "presets/FactoryPresets.h"

#include <cstdio>
#include <string>

namespace
{

std::string jsonString (const char* text)
{
    std::string quoted = "\"";

    for (; *text != 0; ++text)
    {
        const auto c = (unsigned char) *text;

        if (c == '"' || c == '\\')
        {
            quoted += '\\';
            quoted += (char) c;
        }
        else if (c < 0x20)
        {
            char escaped[8];
            std::snprintf (escaped, sizeof (escaped), "\\u%04x", c);
            quoted += escaped;
        }
        else
        {
            quoted += (char) c;
        }
    }

    return quoted + "\"";
}

std::string jsonNumber (double value)
{
    char text[40];
    std::snprintf (text, sizeof (text), "%.17g", value);
    return text;
}

} // namespace

int main()
{
    std::string json = "{\n  \"parameters\": [";

    for (size_t i = 0; i < glazewheel::numParameters; ++i)
    {
        const auto& row = glazewheel::parameterTable[i];
        json += std::string (i == 0 ? "\n" : ",\n") + "    { \"id\": " + jsonString (row.id) + ", \"name\": " + jsonString (row.name)
                + ", \"minimum\": " + jsonNumber (row.minimum) + ", \"maximum\": " + jsonNumber (row.maximum)
                + ", \"default\": " + jsonNumber (row.defaultValue) + ", \"skew\": " + jsonNumber (row.skew) + " }";
    }

    json += "\n  ],\n  \"presets\": [";

    for (size_t p = 0; p < glazewheel::factoryPresets.size(); ++p)
    {
        const auto& preset = glazewheel::factoryPresets[p];
        json += std::string (p == 0 ? "\n" : ",\n") + "    { \"name\": " + jsonString (preset.name) + ", \"values\": [";

        for (size_t i = 0; i < glazewheel::numParameters; ++i)
            json += (i == 0 ? "" : ", ") + jsonNumber (preset.values[i]);

        json += "], \"description\": " + jsonString (preset.description) + " }";
    }

    json += "\n  ]\n}\n";
    return std::fputs (json.c_str(), stdout) >= 0 && std::fflush (stdout) == 0 ? 0 : 1;
}
