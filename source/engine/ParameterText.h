#pragma once

#include "ParameterFacts.h"

#include <optional>
#include <string>
#include <string_view>

/** A parameter's value as text and back, in the form its facts name: what the editor's readouts
    show and read, what hosts show beside their own controls and what the renderer reads. Plain
    C++ and locale-free, so that every surface gives the same text for the same value. */
namespace tolvane::ParameterText
{
/** The text of a plain value: "-14.0 dB", "8.0 dB", "140 ms", "On". */
std::string format (const ParameterFact& fact, float plain);

/** Typed text read in the text's units and clamped to the parameter's range: "+3 dB", "-18",
    "150 ms". A text without a leading number reads as 0, as a readout always took it; nullopt
    for not-a-number, which would otherwise pass the clamping. */
std::optional<float> read (const ParameterFact& fact, std::string_view text);

/** The bounds of what read() takes, in the text's units (10 to 260 for Speed's milliseconds). */
struct Bounds
{
    float lo, hi;
};
Bounds textBounds (const ParameterFact& fact);
} // namespace tolvane::ParameterText
