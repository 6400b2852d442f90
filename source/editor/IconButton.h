#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The menu strip's button: a rounded text button when it has a text, otherwise a borderless
    icon (a gear) with a soft halo under the mouse. Paints itself; no look-and-feel drawing. */
class IconButton final : public juce::Button
{
public:
    enum class IconType : int
    {
        None = 0,
        Settings = 1
    };

    explicit IconButton (const juce::String& buttonName);
    ~IconButton() override;

    void setText (const juce::String& newText);

    /** A text whose end (a marker, an arrow) always shows: when the whole is too wide for the
        button, the body is cut at its end with an ellipsis instead. */
    void setText (const juce::String& body, const juce::String& fixedEnd);
    void setIconType (IconType newType);
    void setIconSize (float width, float height);

    const juce::String& getText() const noexcept { return text; }

    /** Where the label text goes and at which font height, for a button of the given size. */
    struct TextPlacement
    {
        juce::Rectangle<int> area;
        float fontHeight;
    };

    static TextPlacement placeText (int width, int height, float textWidth);
    static float fontHeightFor (int height);

    /** The label's font in a button of this height. */
    static juce::Font labelFont (int height);

    /** The width a label may take in a button of this width. */
    static float availableTextWidth (int width);

    /** body + fixedEnd if it fits in maxWidth with the font; otherwise as much of the body's
        start and end as fits, with an ellipsis between them, and fixedEnd. Names of a series
        ("Take 3", "Take 37") differ at their end, which must stay readable. */
    static juce::String fitText (const juce::Font& font, const juce::String& body, const juce::String& fixedEnd, float maxWidth);

    /** The label as painted at the button's present size. */
    const juce::String& getShownText() const noexcept { return shownText; }

    void resized() override;

    /** Space presses a focused button as Return does, as on a dialog's buttons. */
    bool keyPressed (const juce::KeyPress& key) override;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    void paintText (juce::Graphics& g, bool highlighted, bool down);
    void paintIcon (juce::Graphics& g, bool highlighted, bool down);
    void updateShownText();

    juce::String text, textBody, textEnd, shownText; // shownText: fitted when the text or the size changes
    IconType iconType = IconType::None;
    bool hasCustomIconSize = false;
    float customIconWidth = 0.0f;
    float customIconHeight = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconButton)
};
