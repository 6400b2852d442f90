// The built VST3 as a bare host drives it, through the SDK's interfaces alone: what the plug-in
// calls back when the host sets a state. On Linux the framework runs its messages on a thread of
// its own until an editor adopts the host's run loop, so a call back can reach the host in the
// middle of whatever it is doing; Ardour rereads every parameter on a restart, and one that came
// while it set a session's values made it take an instance's defaults for them.

#include <gtest/gtest.h>

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include "ProcessThreads.h"

#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Steinberg
{
DEF_CLASS_IID (IPlugView)
DEF_CLASS_IID (IPlugFrame)
} // namespace Steinberg

namespace Steinberg::Linux
{
DEF_CLASS_IID (IRunLoop)
} // namespace Steinberg::Linux

namespace Steinberg::Vst
{
DEF_CLASS_IID (IComponent)
DEF_CLASS_IID (IEditController)
DEF_CLASS_IID (IComponentHandler)
DEF_CLASS_IID (IConnectionPoint)
} // namespace Steinberg::Vst

// Last: Xlib's macros clash with names in the headers above.
#include "XParentWindow.h"

using namespace Steinberg;

namespace
{
class MemoryStream final : public IBStream
{
public:
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, IBStream::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *obj = this;
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        const auto n = std::max<int32> (0, std::min<int32> (numBytes, (int32) data.size() - position));
        std::memcpy (buffer, data.data() + position, (size_t) n);
        position += n;

        if (numBytesRead != nullptr)
            *numBytesRead = n;

        return kResultOk;
    }

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        data.resize ((size_t) std::max<int32> ((int32) data.size(), position + numBytes));
        std::memcpy (data.data() + position, buffer, (size_t) numBytes);
        position += numBytes;

        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;

        return kResultOk;
    }

    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position
                                                                       : (int64) data.size();
        position = (int32) std::clamp<int64> (base + pos, 0, (int64) data.size());

        if (result != nullptr)
            *result = position;

        return kResultOk;
    }

    tresult PLUGIN_API tell (int64* pos) override
    {
        *pos = position;
        return kResultOk;
    }

    void rewind() { position = 0; }
    size_t size() const { return data.size(); }

private:
    std::vector<char> data;
    int32 position = 0;
};

/** Notes every call whose thread is not the one the host created it on. */
class ComponentHandler final : public Vst::IComponentHandler
{
public:
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, Vst::IComponentHandler::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *obj = this;
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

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

/** The frame a Linux host gives an editor, with the run loop the SDK requires of it there. The
    loop runs on the thread that calls runFor(), as a host's runs on its GUI thread; the
    framework then handles the editor on that thread rather than on one of its own. */
class RunLoopFrame final : public IPlugFrame, public Linux::IRunLoop
{
public:
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *obj = static_cast<IPlugFrame*> (this);
            return kResultOk;
        }

        if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
        {
            *obj = static_cast<Linux::IRunLoop*> (this);
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* newSize) override
    {
        return view != nullptr && newSize != nullptr ? view->onSize (newSize) : kInvalidArgument;
    }

    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        handlers.push_back ({ handler, fd });
        return kResultOk;
    }

    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        handlers.erase (std::remove_if (handlers.begin(), handlers.end(), [handler] (const Registered& r)
                                        { return r.handler == handler; }),
                        handlers.end());
        return kResultOk;
    }

    // The framework's editor keeps its timers on a thread of its own.
    tresult PLUGIN_API registerTimer (Linux::ITimerHandler*, Linux::TimerInterval) override { return kNotImplemented; }
    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler*) override { return kNotImplemented; }

    bool watchesAny() const { return ! handlers.empty(); }

    void runFor (std::chrono::milliseconds duration)
    {
        const auto end = std::chrono::steady_clock::now() + duration;

        while (std::chrono::steady_clock::now() < end)
        {
            std::vector<pollfd> fds;

            for (const auto& r : handlers)
                fds.push_back ({ r.fd, POLLIN, 0 });

            if (poll (fds.data(), (nfds_t) fds.size(), 5) <= 0)
                continue;

            // A handler can register or unregister others while it runs.
            const auto ready = handlers;

            for (size_t i = 0; i < fds.size(); ++i)
                if ((fds[i].revents & POLLIN) != 0 && std::find (handlers.begin(), handlers.end(), ready[i]) != handlers.end())
                    ready[i].handler->onFDIsSet (ready[i].fd);
        }
    }

private:
    struct Registered
    {
        Linux::IEventHandler* handler;
        Linux::FileDescriptor fd;
        bool operator== (const Registered& other) const { return handler == other.handler && fd == other.fd; }
    };

    std::vector<Registered> handlers;
};

std::string joined (const std::vector<std::string>& lines)
{
    std::string all;

    for (const auto& line : lines)
        all += line + "; ";

    return all;
}

// The SDK's base controller answers setComponentState with "not implemented" once it has done its part.
bool accepted (tresult r) { return r == kResultOk || r == kNotImplemented; }

template <typename Interface>
Interface* create (IPluginFactory& factory, const TUID cid)
{
    void* obj = nullptr;
    return factory.createInstance (cid, Interface::iid, &obj) == kResultOk ? static_cast<Interface*> (obj) : nullptr;
}

template <typename Interface>
Interface* query (FUnknown* object)
{
    void* obj = nullptr;
    return object->queryInterface (Interface::iid, &obj) == kResultOk ? static_cast<Interface*> (obj) : nullptr;
}

class BareHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string library = std::string (TOLVANE_VST3_BUNDLE) + "/Contents/x86_64-linux/Tolvane.so";
        module = dlopen (library.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (module, nullptr) << dlerror();

        auto* entry = reinterpret_cast<bool (*) (void*)> (dlsym (module, "ModuleEntry"));
        auto* getFactory = reinterpret_cast<IPluginFactory* (*) ()> (dlsym (module, "GetPluginFactory"));
        ASSERT_NE (entry, nullptr);
        ASSERT_NE (getFactory, nullptr);
        ASSERT_TRUE (entry (module));
        factory = getFactory();
        ASSERT_NE (factory, nullptr);

        for (int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
        {
            PClassInfo info {};

            if (factory->getClassInfo (i, &info) == kResultOk && std::string (info.category) == kVstAudioEffectClass)
                component = create<Vst::IComponent> (*factory, info.cid);
        }

        ASSERT_NE (component, nullptr);
        ASSERT_EQ (component->initialize (nullptr), kResultOk);

        TUID controllerId {};
        ASSERT_EQ (component->getControllerClassId (controllerId), kResultOk);
        controller = create<Vst::IEditController> (*factory, controllerId);
        ASSERT_NE (controller, nullptr);
        ASSERT_EQ (controller->initialize (nullptr), kResultOk);

        componentPoint = query<Vst::IConnectionPoint> (component);
        controllerPoint = query<Vst::IConnectionPoint> (controller);
        ASSERT_NE (componentPoint, nullptr);
        ASSERT_NE (controllerPoint, nullptr);
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
        controller->setComponentHandler (&handler);

        // As hosts do when they instantiate: the controller learns the component's state.
        MemoryStream state;
        ASSERT_EQ (component->getState (&state), kResultOk);
        state.rewind();
        ASSERT_TRUE (accepted (controller->setComponentState (&state)));
    }

    void TearDown() override
    {
        if (controller != nullptr)
            controller->setComponentHandler (nullptr);

        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }

        for (FUnknown* object : { (FUnknown*) componentPoint, (FUnknown*) controllerPoint })
            if (object != nullptr)
                object->release();

        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }

        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }

        if (factory != nullptr)
            factory->release();

        if (module != nullptr)
        {
            if (auto* exit = reinterpret_cast<bool (*)()> (dlsym (module, "ModuleExit")))
                exit();

            dlclose (module);
        }
    }

    // Long enough for the plug-in's own message thread to deliver anything it has deferred.
    static void letThePlugInsMessagesRun() { std::this_thread::sleep_for (std::chrono::milliseconds (500)); }

    void* module = nullptr;
    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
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
        module = nullptr;
        factory = nullptr;
        component = nullptr;
        controller = nullptr;
        componentPoint = controllerPoint = nullptr;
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
