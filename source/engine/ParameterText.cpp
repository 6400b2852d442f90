/*
 * Turns a parameter's plain value into its display text and turns typed text back into a plain
 * value, choosing the form from the fact's TextForm. Decibel forms keep the plain value with one
 * decimal, Speed maps its 0 to 100 setting linearly onto 10 to 260 ms, and switches read as On or
 * Off. Parsing goes through trim, upTo and leadingNumber, and numbers go through std::to_chars and
 * std::from_chars, so the text does not depend on the locale. textBounds gives the range that
 * read() accepts, in the same units as the text.
 */
#include "ParameterText.h"

#include <charconv>
#include <cmath>

namespace tolvane::ParameterText
{
namespace
{
    // The millisecond span that Speed's setting covers. format and read both map linearly between
    // these two values, so a setting of 52 shows as 0.52 * 250 + 10 = 140 ms.
    constexpr float minMs = 10.0f;
    constexpr float maxMs = 260.0f;

    // Blanks are removed from both ends. A text made only of blanks becomes empty, which
    // leadingNumber then reads as 0.
    std::string_view trim (std::string_view s)
    {
        const auto isBlank = [] (char c)
        { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };

        while (! s.empty() && isBlank (s.front()))
            s.remove_prefix (1);

        while (! s.empty() && isBlank (s.back()))
            s.remove_suffix (1);

        return s;
    }

    // Cuts the text at the first place the marker appears, so "3 dB extra" becomes "3 ". A text
    // without the marker comes back whole.
    std::string_view upTo (std::string_view s, std::string_view marker)
    {
        const auto at = s.find (marker);
        return at == std::string_view::npos ? s : s.substr (0, at);
    }

    std::string fixed (float value, int decimals)
    {
        char text[64];
        const auto result = std::to_chars (text, text + sizeof (text), (double) value, std::chars_format::fixed, decimals);
        return { text, result.ptr };
    }

    // ORing each byte with 0x20 folds ASCII capitals onto lower case, so "ON" and "On" both match
    // "on". Texts of different lengths never match.
    bool equalsIgnoringCase (std::string_view a, std::string_view b)
    {
        if (a.size() != b.size())
            return false;

        for (size_t i = 0; i < a.size(); ++i)
            if ((a[i] | 0x20) != (b[i] | 0x20))
                return false;

        return true;
    }

    float clamp (float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

    /** The leading number of a text: optional sign, digits, decimal point, exponent, "inf" or
        "nan"; reading stops at the first character that does not fit, and no number reads as 0. */
    double leadingNumber (std::string_view text)
    {
        text = trim (text);

        // A leading "+" is the number's own sign; the standard reader takes only "-".
        if (! text.empty() && text.front() == '+')
            text.remove_prefix (1);

        double value = 0.0;
        // from_chars stops at the first character it cannot use and still reports success, so "-18
        // dB" gives -18. Only a text with no number at the start fails, and that failure yields 0.
        const auto result = std::from_chars (text.data(), text.data() + text.size(), value, std::chars_format::general);
        return result.ec == std::errc() ? value : 0.0;
    }
} // namespace

std::string format (const ParameterFact& fact, float plain)
{
    switch (fact.text)
    {
        case TextForm::signedDecibels:
            // Only positive values get a "+". Zero shows as "0.0 dB", and -14 shows as "-14.0 dB"
            // because fixed writes the minus sign itself.
            return (plain > 0.0f ? "+" : "") + fixed (plain, 1) + " dB";

        case TextForm::decibels:
            return fixed (plain, 1) + " dB";

        case TextForm::milliseconds:
        {
            // The stored 0 to 100 setting is scaled to 0..1 and clamped, then rounded to whole
            // milliseconds. For example, 52 becomes 0.52, then 250 * 0.52 + 10 = 140, which shows
            // as "140 ms".
            const float x = plain * 0.01f;
            const float ms = x < 0.0f ? minMs : (x > 1.0f ? maxMs : (maxMs - minMs) * x + minMs);
            return std::to_string (std::lround (ms)) + " ms";
        }

        case TextForm::onOff:
            return plain >= 0.5f ? "On" : "Off";
    }

    return fixed (plain, 2);
}

std::optional<float> read (const ParameterFact& fact, std::string_view text)
{
    switch (fact.text)
    {
        case TextForm::signedDecibels:
        case TextForm::decibels:
        {
            // Worked example: "+3.5 dB" is trimmed, cut at "dB" and then at "%", giving "+3.5 ".
            // Every '+' is then removed, giving "3.5 ", which reads as 3.5 and is clamped to the
            // fact's range. For Target, "-30" clamps to -24.
            const auto number = upTo (upTo (trim (text), "dB"), "%");
            std::string digits;

            for (const auto c : number)
                if (c != '+')
                    digits += c;

            const auto v = (float) leadingNumber (digits);

            // NaN fails both comparisons in clamp and would come through unchanged. Infinity, by
            // contrast, clamps to min or max.
            if (std::isnan (v))
                return std::nullopt;

            return clamp (v, fact.min, fact.max);
        }

        case TextForm::milliseconds:
        {
            // Example: "150 ms" reads as 150, which maps to (150 - 10) / 250 = 0.56 and is stored
            // as 56. Anything below 10 ms gives 0, and anything above 260 ms gives 100.
            const auto m = (float) leadingNumber (upTo (trim (text), "ms"));

            if (std::isnan (m))
                return std::nullopt;

            const float n = m < minMs ? 0.0f : (m > maxMs ? 1.0f : (m - minMs) / (maxMs - minMs));
            return n < 0.0f ? 0.0f : (n > 1.0f ? 100.0f : n * 100.0f);
        }

        case TextForm::onOff:
        {
            const auto word = trim (text);

            // Words are checked before numbers: "yes" or "TRUE" read as 1, and "off" or "No" read
            // as 0. Otherwise the leading number, truncated toward zero, decides: "0.7" reads Off,
            // "2" reads On, and a text with no number reads Off.
            for (const auto* on : { "on", "yes", "true" })
                if (equalsIgnoringCase (word, on))
                    return 1.0f;

            for (const auto* off : { "off", "no", "false" })
                if (equalsIgnoringCase (word, off))
                    return 0.0f;

            const auto v = leadingNumber (word);

            if (! std::isfinite (v))
                return std::nullopt;

            return std::trunc (v) != 0.0 ? 1.0f : 0.0f;
        }
    }

    return std::nullopt;
}

Bounds textBounds (const ParameterFact& fact)
{
    // Speed's read() takes milliseconds, not the stored 0 to 100 setting, so its bounds are the
    // millisecond span. The other forms read in plain units and use the fact's own range.
    if (fact.text == TextForm::milliseconds)
        return { minMs, maxMs };

    return { fact.min, fact.max };
}
} // namespace tolvane::ParameterText
