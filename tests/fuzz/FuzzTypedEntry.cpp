// Arbitrary text typed into the value readouts or a host's parameter field, read and written
// as the panel and the host wrappers do.

#include "FuzzSupport.h"
#include "engine/ParameterText.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // A text editor only ever hands over well-formed text.
    if (size > 4096 || ! juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (data), (int) size))
        return 0;

    auto& p = tolvane::fuzz::processor();
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    using namespace tolvane;

    for (const auto* fact : ParameterFacts::all)
    {
        auto* parameter = p.apvts.getParameter (fact->id);

        if (const auto v = ParameterText::read (*fact, text.toStdString()))
        {
            tolvane::fuzz::check (*v >= fact->min && *v <= fact->max, "typed text clamped");
            p.setParamValue (fact->id, *v);
        }

        const auto normalised = parameter->getValueForText (text);
        tolvane::fuzz::check (normalised >= 0.0f && normalised <= 1.0f, "a host's typed text clamped");

        // What a readout or a host shows reads back as the value it shows.
        const auto plain = p.apvts.getRawParameterValue (fact->id)->load();
        const auto shown = ParameterText::format (*fact, plain);
        const auto back = ParameterText::read (*fact, shown);
        const auto resolution = fact->text == TextForm::milliseconds ? 0.2f : (fact->isSwitch ? 0.0f : 0.05f);
        tolvane::fuzz::check (! shown.empty() && back && std::abs (*back - plain) <= resolution + 1.0e-4f, "a shown value reads back");
    }

    tolvane::fuzz::checkInvariants (p);
    return 0;
}
