#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <unistd.h>

namespace
{
/** One message manager for the whole run; the parameter tree and editors need it. */
class JuceEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override { init = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { init.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> init;
};
// A bare X server (Xvfb, no window manager) answers some of the framework's requests with
// errors such as BadAtom; Xlib's default handler would end the process on the first one.
int ignoreXErrors (Display*, XErrorEvent*) { return 0; }
} // namespace

int main (int argc, char** argv)
{
    XSetErrorHandler (ignoreXErrors);

    // Whatever runs the binary, user presets land in the build tree, never in a real home;
    // one folder per process, because CTest runs tests in parallel processes.
    const auto home = juce::File (TOLVANE_TEST_HOME).getChildFile (juce::String ((int) getpid()));
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
    const int result = RUN_ALL_TESTS();
    home.deleteRecursively();
    return result;
}
