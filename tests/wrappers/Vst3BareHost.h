#pragma once

// A bare VST3 host on the SDK's interfaces alone: the module loaded with dlopen, one instance of
// its effect with its controller, and the frame and run loop a Linux host gives an editor.
// Include it in one source file of a program: it defines the interfaces' ids.

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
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

namespace vst3host
{
using namespace Steinberg;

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
        runUntil ([]
                  { return false; },
                  duration);
    }

    /** Runs the loop until done() says so, or for at most this long. */
    void runUntil (const std::function<bool()>& done, std::chrono::milliseconds longest)
    {
        const auto end = std::chrono::steady_clock::now() + longest;

        while (! done() && std::chrono::steady_clock::now() < end)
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

/** A host's side of the edits: takes every call. Not reference-counted; the host owns it. */
class ComponentHandlerBase : public Vst::IComponentHandler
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

    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent (int32) override { return kResultOk; }
};

// The SDK's base controller answers setComponentState with "not implemented" once it has done its part.
inline bool accepted (tresult r) { return r == kResultOk || r == kNotImplemented; }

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

/** One instance of the module's effect, as a host makes it: component and controller created,
    initialised and connected, and the controller told the component's state. */
class Plugin
{
public:
    /** Empty when the instance is ready, else what failed. */
    std::string open (const std::string& library, Vst::IComponentHandler* handler)
    {
        module = dlopen (library.c_str(), RTLD_NOW | RTLD_LOCAL);

        if (module == nullptr)
            return dlerror();

        auto* entry = reinterpret_cast<bool (*) (void*)> (dlsym (module, "ModuleEntry"));
        auto* getFactory = reinterpret_cast<IPluginFactory* (*) ()> (dlsym (module, "GetPluginFactory"));

        if (entry == nullptr || getFactory == nullptr || ! entry (module))
            return "no ModuleEntry or GetPluginFactory, or ModuleEntry failed";

        if ((factory = getFactory()) == nullptr)
            return "no factory";

        for (int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
        {
            PClassInfo info {};

            if (factory->getClassInfo (i, &info) == kResultOk && std::string (info.category) == kVstAudioEffectClass)
                component = create<Vst::IComponent> (*factory, info.cid);
        }

        if (component == nullptr || component->initialize (nullptr) != kResultOk)
            return "no audio effect component, or it failed to initialise";

        TUID controllerId {};

        if (component->getControllerClassId (controllerId) != kResultOk
            || (controller = create<Vst::IEditController> (*factory, controllerId)) == nullptr
            || controller->initialize (nullptr) != kResultOk)
            return "no controller, or it failed to initialise";

        componentPoint = query<Vst::IConnectionPoint> (component);
        controllerPoint = query<Vst::IConnectionPoint> (controller);

        if (componentPoint == nullptr || controllerPoint == nullptr)
            return "component or controller is no connection point";

        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
        controller->setComponentHandler (handler);

        // As hosts do when they instantiate: the controller learns the component's state.
        MemoryStream state;

        if (component->getState (&state) != kResultOk)
            return "the component gave no state";

        state.rewind();
        return accepted (controller->setComponentState (&state)) ? "" : "the controller refused the component's state";
    }

    void close()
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

        *this = Plugin();
    }

    void* module = nullptr;
    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
};
} // namespace vst3host
