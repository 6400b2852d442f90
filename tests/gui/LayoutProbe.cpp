// Prints where the editor's controls are, in editor pixels, so that a test that drives the real
// window with X input finds them from the layout rather than from numbers of its own.
//   tolvane-layout-probe EDITOR_WIDTH EDITOR_HEIGHT
//   tolvane-layout-probe --screen SCREEN_WIDTH SCREEN_HEIGHT   (the editor's size on that screen first)

#include "editor/DeviceNotice.h"
#include "editor/WindowSizing.h"
#include "menubar/MenuBar.h"
#include "panel/PanelLayout.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
void printRect (const char* name, juce::Rectangle<int> r, int dy)
{
    std::printf ("%s %d %d %d %d\n", name, r.getX(), r.getY() + dy, r.getWidth(), r.getHeight());
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3 && ! (argc == 4 && std::strcmp (argv[1], "--screen") == 0))
    {
        std::fprintf (stderr, "usage: tolvane-layout-probe [--screen] WIDTH HEIGHT\n");
        return 2;
    }

    int width = std::atoi (argv[argc - 2]);
    int height = std::atoi (argv[argc - 1]);

    if (argc == 4)
    {
        const auto sizing = tolvane::WindowSizing::compute ({ 0, 0, width, height });
        width = sizing.width;
        height = sizing.height;
    }

    std::printf ("editor 0 0 %d %d\n", width, height);

    const int menuHeight = tolvane::WindowSizing::menuBarHeightFor (height);
    const auto menu = MenuBar::computeLayout ((float) width, (float) menuHeight);
    printRect ("presets", menu.presetButton, 0);
    printRect ("save", menu.saveButton, 0);
    std::printf ("menu-item 0 0 0 %d\n", menu.itemHeight);

    const auto panel = tolvane::PanelLayout::compute ((float) width, (float) (height - menuHeight));
    printRect ("power", panel.powerButton, menuHeight);
    printRect ("device-notice", DeviceNotice::placeInPanel (width, height - menuHeight), menuHeight);

    const char* names[] = { "target", "speed", "range", "output" };

    for (int i = 0; i < tolvane::PanelLayout::numKnobs; ++i)
    {
        printRect (names[i], panel.knobs[(size_t) i], menuHeight);
        printRect ((juce::String (names[i]) + "-readout").toRawUTF8(), panel.readouts[(size_t) i], menuHeight);
    }

    return 0;
}
