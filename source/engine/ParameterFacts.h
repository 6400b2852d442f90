#pragma once

#include <cstring>

namespace tolvane
{
/** What there is to know of one parameter: the one place each fact is written. The parameter
    tree, the engine's defaults, typed entry, the factory presets and the tools all read it. */
struct ParameterFact
{
    const char* id; // as hosts, saved states and preset files know it
    const char* name; // as hosts show it
    float min, max, step, defaultValue; // plain values
    const char* unit; // "dB", or "" for a plain number
    bool isSwitch; // on (1) or off (0)
};

namespace ParameterFacts
{
    inline constexpr ParameterFact power { "power", "Power", 0.0f, 1.0f, 1.0f, 1.0f, "", true };
    inline constexpr ParameterFact target { "target", "Target", -24.0f, -6.0f, 0.01f, -14.0f, "dB", false };
    inline constexpr ParameterFact speed { "speed", "Speed", 0.0f, 100.0f, 0.01f, 52.0f, "", false };
    inline constexpr ParameterFact range { "range", "Range", 1.0f, 18.0f, 0.01f, 8.0f, "dB", false };
    inline constexpr ParameterFact output { "output", "Output", -12.0f, 12.0f, 0.01f, 0.0f, "dB", false };

    /** Host index order; listeners are added and removed in this order too. */
    inline constexpr const ParameterFact* all[] = { &power, &target, &speed, &range, &output };

    /** The parameter with this ID, or nullptr. */
    inline const ParameterFact* find (const char* id) noexcept
    {
        for (const auto* fact : all)
            if (std::strcmp (fact->id, id) == 0)
                return fact;

        return nullptr;
    }
} // namespace ParameterFacts
} // namespace tolvane
