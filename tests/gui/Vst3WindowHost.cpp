// A VST3 host with a top-level window of its own for the effect's editor, for the real-input
// cases: the editor shown in an X window named "Tolvane VST3 host", the host's run loop on the
// main thread, as Ardour runs it on its GUI thread. Prints "window <id>" once the editor is
// shown. When its standard input closes, prints each parameter as
// "<title>\t<controller's value, as text>\t<the last edit the host was sent, as text, or ->".
//
// usage: tolvane-vst3-window-host LIBRARY

#include "Vst3BareHost.h"

#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

// Last: Xlib's macros clash with names in the headers above.
#include "XParentWindow.h"

using namespace Steinberg;

namespace
{
/** Keeps the last value the editor sent the host for each parameter. */
class EditsSeen final : public vst3host::ComponentHandlerBase
{
public:
    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue value) override
    {
        last[id] = value;
        return kResultOk;
    }

    std::map<Vst::ParamID, Vst::ParamValue> last;
};

std::string ascii (const Vst::String128 text)
{
    std::string out;

    for (int i = 0; i < 128 && text[i] != 0; ++i)
        out += text[i] < 128 ? (char) text[i] : '?';

    return out;
}

bool inputClosed()
{
    pollfd input { STDIN_FILENO, POLLIN, 0 };
    char buffer[256];
    return poll (&input, 1, 0) > 0 && read (STDIN_FILENO, buffer, sizeof buffer) <= 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s LIBRARY\n", argv[0]);
        return 2;
    }

    EditsSeen edits;
    vst3host::Plugin plugin;

    if (const auto error = plugin.open (argv[1], &edits); ! error.empty())
    {
        std::fprintf (stderr, "%s\n", error.c_str());
        return 1;
    }

    auto* view = plugin.controller->createView (Vst::ViewType::kEditor);
    ViewRect size {};

    if (view == nullptr || view->getSize (&size) != kResultOk)
    {
        std::fprintf (stderr, "the controller made no editor\n");
        return 1;
    }

    ParentWindow window ((unsigned) size.getWidth(), (unsigned) size.getHeight(), "Tolvane VST3 host");
    vst3host::RunLoopFrame frame;

    if (! window.ok() || view->setFrame (&frame) != kResultOk
        || view->attached (reinterpret_cast<void*> (window.id()), kPlatformTypeX11EmbedWindowID) != kResultOk)
    {
        std::fprintf (stderr, "the editor could not be shown\n");
        return 1;
    }

    std::printf ("window %lu\n", (unsigned long) window.id());
    std::fflush (stdout);
    frame.runUntil (inputClosed, std::chrono::minutes (5));

    for (int32 i = 0; i < plugin.controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};

        if (plugin.controller->getParameterInfo (i, info) != kResultOk)
            continue;

        const auto edited = edits.last.find (info.id);
        const auto text = [&] (Vst::ParamValue normalised)
        {
            Vst::String128 shown {};
            plugin.controller->getParamStringByValue (info.id, normalised, shown);
            return ascii (shown);
        };

        std::printf ("%s\t%s\t%s\n", ascii (info.title).c_str(), text (plugin.controller->getParamNormalized (info.id)).c_str(), edited == edits.last.end() ? "-" : text (edited->second).c_str());
    }

    view->removed();
    view->setFrame (nullptr);
    view->release();
    plugin.close();
    return 0;
}
