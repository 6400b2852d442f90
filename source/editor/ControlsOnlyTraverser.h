#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <vector>

/** Tab and Shift-Tab move between the controls alone. The panel takes the focus for a click on
    its background, so that a click leaves no control focused; as a Tab stop it showed nothing. */
class ControlsOnlyTraverser final : public juce::KeyboardFocusTraverser
{
public:
    explicit ControlsOnlyTraverser (std::vector<const juce::Component*> containersToSkip)
        : skipped (std::move (containersToSkip))
    {
    }

    juce::Component* getDefaultComponent (juce::Component* parent) override
    {
        const auto all = getAllComponents (parent);
        return all.empty() ? nullptr : all.front();
    }

    juce::Component* getNextComponent (juce::Component* current) override { return step (current, true); }
    juce::Component* getPreviousComponent (juce::Component* current) override { return step (current, false); }

    std::vector<juce::Component*> getAllComponents (juce::Component* parent) override
    {
        auto all = juce::KeyboardFocusTraverser::getAllComponents (parent);
        all.erase (std::remove_if (all.begin(), all.end(), [this] (const juce::Component* c)
                                   { return std::find (skipped.begin(), skipped.end(), c) != skipped.end(); }),
                   all.end());
        return all;
    }

private:
    // Past either end: nullptr, and the framework wraps round to the other end.
    juce::Component* step (juce::Component* current, bool forward)
    {
        if (current == nullptr)
            return nullptr;

        auto* container = current->findKeyboardFocusContainer();
        const auto all = getAllComponents (container != nullptr ? container : current->getTopLevelComponent());
        const auto at = std::find (all.begin(), all.end(), current);

        // From a skipped container (after a click on its background): the first or last control.
        if (at == all.end())
            return all.empty() ? nullptr : (forward ? all.front() : all.back());

        if (forward)
            return std::next (at) == all.end() ? nullptr : *std::next (at);

        return at == all.begin() ? nullptr : *std::prev (at);
    }

    std::vector<const juce::Component*> skipped;
};
