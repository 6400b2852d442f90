#pragma once

// Lets the GUI code be written against the JUCE 8 font API while building on JUCE 7.

#include <juce_graphics/juce_graphics.h>

#if JUCE_MAJOR_VERSION < 8
namespace juce
{
/** The subset of JUCE 8's FontOptions that this code uses, converting to a Font. */
class FontOptions
{
public:
    FontOptions() = default;
    explicit FontOptions (float fontHeight)
        : height (fontHeight) {}
    FontOptions (float fontHeight, int styleFlags)
        : height (fontHeight), flags (styleFlags) {}
    FontOptions (const String& typefaceName, float fontHeight, int styleFlags)
        : name (typefaceName), height (fontHeight), flags (styleFlags) {}

    FontOptions withHeight (float h) const
    {
        auto o = *this;
        o.height = h;
        return o;
    }
    FontOptions withStyle (const String& s) const
    {
        auto o = *this;
        o.style = s;
        return o;
    }
    FontOptions withName (const String& n) const
    {
        auto o = *this;
        o.name = n;
        return o;
    }

    float getHeight() const noexcept { return height; }

    operator Font() const
    {
        Font f (name.isEmpty() ? Font::getDefaultSansSerifFontName() : name, height, flags);

        if (style.isNotEmpty())
            f.setTypefaceStyle (style);

        return f;
    }

private:
    String name;
    String style;
    float height = 14.0f;
    int flags = Font::plain;
};
} // namespace juce
#endif
