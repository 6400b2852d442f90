#pragma once

#include <cstring>

namespace tolvane
{
/** How a parameter's value reads as text: the editor's readouts, the hosts' parameter texts
    and typed entry, and the renderer's options all use this one form (ParameterText.h). */
enum class TextForm
{
    signedDecibels, // "-14.0 dB", "+3.5 dB", "0.0 dB"
    decibels, // "8.0 dB"
    milliseconds, // the 0 to 100 Speed setting shown as 10 to 260 ms: "140 ms"
    onOff // "On", "Off"
};

/** What there is to know of one parameter: the one place each fact is written. The parameter
    tree, the engine's defaults, the texts hosts and the editor show, the factory presets and the
    tools all read it. */
struct ParameterFact
{
    const char* id; // as hosts, saved states and preset files know it
    const char* name; // as hosts show it
    float min, max, step, defaultValue; // plain values
    TextForm text;
    const char* unit; // of the text, which hosts show as the parameter's label: "dB", "ms" or ""
    bool isSwitch; // on (1) or off (0)
};

namespace ParameterFacts
{
    inline constexpr ParameterFact power { "power", "Power", 0.0f, 1.0f, 1.0f, 1.0f, TextForm::onOff, "", true };
    inline constexpr ParameterFact target { "target", "Target", -24.0f, -6.0f, 0.01f, -14.0f, TextForm::signedDecibels, "dB", false };
    inline constexpr ParameterFact speed { "speed", "Speed", 0.0f, 100.0f, 0.01f, 52.0f, TextForm::milliseconds, "ms", false };
    inline constexpr ParameterFact range { "range", "Range", 1.0f, 18.0f, 0.01f, 8.0f, TextForm::decibels, "dB", false };
    inline constexpr ParameterFact output { "output", "Output", -12.0f, 12.0f, 0.01f, 0.0f, TextForm::signedDecibels, "dB", false };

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
