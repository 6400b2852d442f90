// Arbitrary text typed into the value readouts, read and written as the panel does.

#include "FuzzSupport.h"
#include "panel/ValueText.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // A text editor only ever hands over well-formed text.
    if (size > 4096 || ! juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (data), (int) size))
        return 0;

    auto& p = tolvane::fuzz::processor();
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    using namespace tolvane::ValueText;

    const std::pair<const char*, Bounds> decibels[] = { { "target", targetBounds }, { "range", rangeBounds }, { "output", outputBounds } };

    for (const auto& [id, bounds] : decibels)
    {
        if (const auto v = readDecibels (text, bounds))
        {
            tolvane::fuzz::check (*v >= bounds.lo && *v <= bounds.hi, "typed decibels clamped");
            p.setParamValue (id, *v);
        }
    }

    if (const auto v = readSpeedMilliseconds (text))
    {
        tolvane::fuzz::check (*v >= 0.0f && *v <= 100.0f, "typed milliseconds clamped");
        p.setParamValue ("speed", *v);
    }

    for (const auto* id : { "target", "speed", "range", "output" })
        tolvane::fuzz::check (format (id, p.apvts.getRawParameterValue (id)->load()).isNotEmpty(), "readout text");

    tolvane::fuzz::checkInvariants (p);
    return 0;
}
