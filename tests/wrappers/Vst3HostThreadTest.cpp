// The built VST3 as a bare host drives it, through the SDK's interfaces alone: what the plug-in
// calls back when the host sets a state. On Linux the framework runs its messages on a thread of
// its own until an editor adopts the host's run loop, so a call back can reach the host in the
// middle of whatever it is doing; Ardour rereads every parameter on a restart, and one that came
// while it set a session's values made it take an instance's defaults for them.

#include <gtest/gtest.h>

#include "ProcessThreads.h"
#include "Vst3BareHost.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib's macros clash with names in the headers above.
#include "XParentWindow.h"

using namespace Steinberg;
using namespace vst3host;

namespace
{
/** Notes every call whose thread is not the one the host created it on. */
class ComponentHandler final : public ComponentHandlerBase
{
public:
    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return note ("beginEdit"); }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return note ("performEdit"); }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return note ("endEdit"); }

    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        return note ("restartComponent (" + std::to_string (flags) + ")");
    }

    /** Every call so far, with the thread it came on: "restartComponent (4) from the plug-in's thread". */
    std::vector<std::string> calls()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return noted;
    }

    void forget()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        noted.clear();
    }

private:
    tresult note (const std::string& call)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        noted.push_back (call + (std::this_thread::get_id() == hostThread ? " from the host's thread" : " from the plug-in's thread"));
        return kResultOk;
    }

    const std::thread::id hostThread = std::this_thread::get_id();
    std::mutex mutex;
    std::vector<std::string> noted;
};

std::string joined (const std::vector<std::string>& lines)
{
    std::string all;

    for (const auto& line : lines)
        all += line + "; ";

    return all;
}

class BareHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ (plugin.open (std::string (TOLVANE_VST3_BUNDLE) + "/Contents/x86_64-linux/Tolvane.so", &handler), "");
        component = plugin.component;
        controller = plugin.controller;
    }

    void TearDown() override { plugin.close(); }

    // Long enough for the plug-in's own message thread to deliver anything it has deferred.
    static void letThePlugInsMessagesRun() { std::this_thread::sleep_for (std::chrono::milliseconds (500)); }

    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Plugin plugin;
    ComponentHandler handler;
};

TEST_F (BareHost, SyncingTheControllerWithoutLoadingAStateSendsTheHostNoRestart)
{
    // As hosts sync a new instance (SetUp did it once): the component's state to the controller.
    for (int sync = 0; sync < 3; ++sync)
    {
        MemoryStream state;
        ASSERT_EQ (component->getState (&state), kResultOk);
        ASSERT_GT (state.size(), 0u);
        state.rewind();
        ASSERT_TRUE (accepted (controller->setComponentState (&state)));
    }

    letThePlugInsMessagesRun();
    EXPECT_TRUE (handler.calls().empty()) << joined (handler.calls());
}

TEST_F (BareHost, ALoadedStateIsInTheControllerAtOnceAndTheHostIsToldToReread)
{
    // A host reads the parameters after setComponentState; they must be the new ones already.
    ASSERT_GT (controller->getParameterCount(), 1);
    std::vector<Vst::ParamID> ids;

    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        ASSERT_EQ (controller->getParameterInfo (i, info), kResultOk);

        if ((info.flags & Vst::ParameterInfo::kIsReadOnly) == 0)
            ids.push_back (info.id);
    }

    letThePlugInsMessagesRun();
    handler.forget();
    std::vector<Vst::ParamValue> defaults;

    for (auto id : ids)
        defaults.push_back (controller->getParamNormalized (id));

    // Move every parameter to the far end of its range, exact for stepped ones too, and keep that state.
    for (size_t i = 0; i < ids.size(); ++i)
        controller->setParamNormalized (ids[i], defaults[i] < 0.5 ? 1.0 : 0.0);

    MemoryStream changed;
    ASSERT_EQ (component->getState (&changed), kResultOk);

    std::vector<Vst::ParamValue> saved;

    for (auto id : ids)
        saved.push_back (controller->getParamNormalized (id));

    ASSERT_NE (saved, defaults) << "the changed state must differ from the defaults";

    for (size_t i = 0; i < ids.size(); ++i)
        controller->setParamNormalized (ids[i], defaults[i]);

    changed.rewind();
    ASSERT_EQ (component->setState (&changed), kResultOk);
    changed.rewind();
    ASSERT_TRUE (accepted (controller->setComponentState (&changed)));

    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_DOUBLE_EQ (controller->getParamNormalized (ids[i]), saved[i]) << "parameter " << ids[i];

    // Hosts that keep a copy of the values (Ardour does) are told to reread them, once.
    letThePlugInsMessagesRun();
    const auto calls = handler.calls();
    EXPECT_EQ (std::count_if (calls.begin(), calls.end(), [] (const std::string& c)
                              { return c.rfind ("restartComponent (4)", 0) == 0; }),
               1)
        << joined (calls);
}
// A host closes the module once its last instance goes. Every thread of the module, those its
// editor started included, must have ended by then, and the module's code stays: a thread left
// in unmapped code crashes the host later, in whatever it is doing.
class ModuleUnload : public BareHost
{
protected:
    void SetUp() override { ASSERT_TRUE (parent.ok()) << "needs an X display"; }
    void TearDown() override {}

    void close()
    {
        BareHost::TearDown();
        component = nullptr;
        controller = nullptr;
    }

    ParentWindow parent;
};

TEST_F (ModuleUnload, ClosingTheModuleLeavesNoThreadOfItRunning)
{
    const std::string library = std::string (TOLVANE_VST3_BUNDLE) + "/Contents/x86_64-linux/Tolvane.so";
    const auto before = processthreads::threadNames();

    for (int round = 0; round < 50 && ! HasFailure(); ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        BareHost::SetUp();
        ASSERT_FALSE (HasFatalFailure());

        // Every other round with the editor shown for a while.
        if (round % 2 == 0)
        {
            auto* view = controller->createView (Vst::ViewType::kEditor);
            ASSERT_NE (view, nullptr);
            RunLoopFrame frame;
            ASSERT_EQ (view->setFrame (&frame), kResultOk);
            ASSERT_EQ (view->attached (reinterpret_cast<void*> (parent.id()), kPlatformTypeX11EmbedWindowID), kResultOk);
            EXPECT_TRUE (frame.watchesAny()) << "the editor did not take the host's run loop";
            frame.runFor (std::chrono::milliseconds (60));
            view->removed();
            view->setFrame (nullptr);
            view->release();
        }

        close();
        EXPECT_TRUE (processthreads::isMapped (library)) << library << " was unloaded";
        const auto after = processthreads::settledThreads (before);
        EXPECT_EQ (after, before) << "threads left running: " << processthreads::joined (after);
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
}
} // namespace
