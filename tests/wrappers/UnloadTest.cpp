// A host closes a plug-in's library when its last instance goes (lilv when the last instance is
// freed, suil for a UI). Every thread the library started must have ended by then, and none of
// its code may go while one runs: the library stays loaded once it has been, and the threads
// end with the last instance. Also with a second copy of the library loaded beside the first,
// as when a packaged and a per-user bundle both lie on the LV2 path.

#include "Lv2BenchHost.h"
#include "ProcessThreads.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib's macros (None, Status) clash with names in the headers above.
#include "XParentWindow.h"

namespace
{
using namespace std::chrono_literals;
using namespace processthreads;

// Audio in and out, atom in and out, the latency output and the parameters' control ports.
const std::string portKinds = "aaooiucccccccc";
const std::vector<float> portValues = { 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, -14, 52, 8, 0 };

/** One copy of the library with one instance (unless it only serves another copy's instance a
    UI) and, while open, its UI. */
class LoadedPlugin
{
public:
    enum class Role
    {
        plugIn,
        uiOnly
    };

    explicit LoadedPlugin (std::string bundleFolder, Role role = Role::plugIn)
        : bundle (std::move (bundleFolder)), library (bundle + "/libTolvane.so"), ports (portKinds, portValues)
    {
        handle = dlopen (library.c_str(), RTLD_NOW | RTLD_LOCAL);

        if (handle == nullptr)
        {
            failure = dlerror();
            return;
        }

        const auto descriptorFunction = (LV2_Descriptor_Function) dlsym (handle, "lv2_descriptor");
        const auto uiFunction = (LV2UI_DescriptorFunction) dlsym (handle, "lv2ui_descriptor");

        for (uint32_t i = 0; descriptorFunction != nullptr && (descriptor = descriptorFunction (i)) != nullptr; ++i)
            if (std::strcmp (descriptor->URI, TOLVANE_LV2_URI) == 0)
                break;

        ownUiDescriptor = uiFunction != nullptr ? uiFunction (0) : nullptr;

        if (descriptor == nullptr || ownUiDescriptor == nullptr)
        {
            failure = "no plug-in or UI descriptor in " + library;
            return;
        }

        if (role == Role::uiOnly)
            return;

        instance = descriptor->instantiate (descriptor, 48000.0, (bundle + "/").c_str(), features.get());

        if (instance == nullptr)
        {
            failure = "instantiate failed";
            return;
        }

        ports.connect (*descriptor, instance);
        descriptor->activate (instance);
        run (8);
    }

    ~LoadedPlugin() { close(); }

    const std::string& error() const { return failure; }
    const std::string& libraryPath() const { return library; }

    void run (int cycles)
    {
        for (int c = 0; c < cycles; ++c)
        {
            ports.feed (c);
            descriptor->run (instance, lv2bench::frames);
        }
    }

    /** The UI, from this copy of the library or from another, as hosts that find the
        plug-in in two bundles may take it. */
    bool openUi (Window parent, const LoadedPlugin* uiLibrary = nullptr)
    {
        uiDescriptor = (uiLibrary != nullptr ? uiLibrary : this)->ownUiDescriptor;
        LV2_Feature parentFeature { LV2_UI__parent, reinterpret_cast<void*> (parent) };
        LV2_Feature instanceFeature { LV2_INSTANCE_ACCESS_URI, instance };
        LV2_URID_Map map { nullptr, lv2bench::mapUri };
        LV2_Feature mapFeature { LV2_URID__map, &map };
        const LV2_Feature* uiFeatures[] = { &parentFeature, &instanceFeature, &mapFeature, nullptr };

        LV2UI_Widget widget = nullptr;
        ui = uiDescriptor->instantiate (
            uiDescriptor, TOLVANE_LV2_URI, (bundle + "/").c_str(), [] (LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {}, this, &widget, uiFeatures);

        if (ui == nullptr)
            return false;

        idleInterface = static_cast<const LV2UI_Idle_Interface*> (uiDescriptor->extension_data (LV2_UI__idleInterface));
        return idleInterface != nullptr;
    }

    /** As a host's GUI loop does while the UI is shown: idle calls with audio running between them. */
    void showUiFor (std::chrono::milliseconds time)
    {
        for (auto end = std::chrono::steady_clock::now() + time; std::chrono::steady_clock::now() < end;)
        {
            idleInterface->idle (ui);
            run (4);
            std::this_thread::sleep_for (5ms);
        }
    }

    /** Opens this copy's own UI, shows it for a while and closes it again. */
    bool showOwnUiOnce (Window parent, std::chrono::milliseconds time)
    {
        if (! openUi (parent))
            return false;

        showUiFor (time);
        closeUi();
        return true;
    }

    void closeUi()
    {
        if (ui != nullptr)
            uiDescriptor->cleanup (ui);

        ui = nullptr;
    }

    /** Frees the instance and closes the library, as lilv does with the last instance. */
    void close()
    {
        closeUi();

        if (instance != nullptr)
        {
            descriptor->deactivate (instance);
            descriptor->cleanup (instance);
            instance = nullptr;
        }

        if (handle != nullptr)
            dlclose (handle);

        handle = nullptr;
    }

private:
    std::string bundle, library, failure;
    lv2bench::Features features;
    lv2bench::Ports ports;
    void* handle = nullptr;
    const LV2_Descriptor* descriptor = nullptr;
    const LV2UI_Descriptor* ownUiDescriptor = nullptr;
    const LV2UI_Descriptor* uiDescriptor = nullptr; // the open UI's
    LV2_Handle instance = nullptr;
    LV2UI_Handle ui = nullptr;
    const LV2UI_Idle_Interface* idleInterface = nullptr;
};

constexpr int rounds = 50;

class Unload : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (parent.ok()) << "needs an X display";

        // The second copy, in a folder of its own, as a per-user bundle beside the packaged one.
        copyFolder = std::filesystem::temp_directory_path() / ("tolvane-unload-" + std::to_string (getpid()));
        std::filesystem::remove_all (copyFolder);
        std::filesystem::create_directories (copyFolder);
        std::filesystem::copy (TOLVANE_LV2_BUNDLE, copyFolder / "Tolvane.lv2", std::filesystem::copy_options::recursive);
    }

    void TearDown() override { std::filesystem::remove_all (copyFolder); }

    std::string copiedBundle() const { return (copyFolder / "Tolvane.lv2").string(); }

    /** After a library is closed: its code is still there, and the threads are the host's own. */
    static void expectGone (const std::string& library, const std::vector<std::string>& threadsBefore)
    {
        EXPECT_TRUE (isMapped (library)) << library << " was unloaded";
        const auto after = settledThreads (threadsBefore);
        EXPECT_EQ (after, threadsBefore) << "threads left running: " << joined (after) << " (before: " << joined (threadsBefore) << ")";

        // Long enough for a thread left in unmapped code to be scheduled and crash the process.
        std::this_thread::sleep_for (50ms);
    }

    /** Rounds of: the library loaded with an instance, what the test does with it, audio run
        again, the library closed. */
    template <typename Body>
    void roundsOfOneInstance (Body&& body)
    {
        const auto before = threadNames();

        for (int round = 0; round < rounds && ! HasFailure(); ++round)
        {
            SCOPED_TRACE ("round " + std::to_string (round));
            std::string library;
            {
                LoadedPlugin plugin (TOLVANE_LV2_BUNDLE);
                ASSERT_EQ (plugin.error(), "");
                library = plugin.libraryPath();
                body (plugin, round);
                plugin.run (8);
            }
            expectGone (library, before);
        }
    }

    ParentWindow parent;
    std::filesystem::path copyFolder;
};

TEST_F (Unload, TheLastInstanceTakesEveryThreadOfTheLibraryWithIt)
{
    // Every other round without the editor, so both ways of closing are covered.
    roundsOfOneInstance ([this] (LoadedPlugin& plugin, int round)
                         {
        if (round % 2 == 0)
        {
            EXPECT_TRUE (plugin.showOwnUiOnce (parent.id(), 60ms));
        } });
}

TEST_F (Unload, TwoCopiesOfTheLibraryCloseInEitherOrder)
{
    const auto before = threadNames();

    for (int round = 0; round < rounds && ! HasFailure(); ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        auto first = std::make_unique<LoadedPlugin> (TOLVANE_LV2_BUNDLE);
        auto second = std::make_unique<LoadedPlugin> (copiedBundle());
        ASSERT_EQ (first->error(), "");
        ASSERT_EQ (second->error(), "");

        for (auto* plugin : { first.get(), second.get() })
        {
            ASSERT_TRUE (plugin->openUi (parent.id()));
            plugin->showUiFor (30ms);
        }

        // One copy's editor closes and its library goes while the other's runs on.
        auto& goesFirst = round % 2 == 0 ? first : second;
        auto& staysOn = round % 2 == 0 ? second : first;
        const auto goneLibrary = goesFirst->libraryPath();
        goesFirst.reset();
        EXPECT_TRUE (isMapped (goneLibrary)) << goneLibrary << " was unloaded";

        staysOn->showUiFor (60ms);
        staysOn->closeUi();
        staysOn->run (8);
        const auto lastLibrary = staysOn->libraryPath();
        staysOn.reset();
        expectGone (lastLibrary, before);
    }
}

// With the plug-in in two bundles, a host may take the UI from the other copy (the framework's
// own host does, and Ardour had both copies mapped): that copy then serves a UI without an
// instance of its own, and its library goes with the UI.
TEST_F (Unload, AUiTakenFromTheOtherCopyEndsItsThreadsBeforeItsLibraryGoes)
{
    roundsOfOneInstance ([this] (LoadedPlugin& plugin, int)
                         {
        // Its own UI once, so that every thread of its copy has started.
        ASSERT_TRUE (plugin.showOwnUiOnce (parent.id(), 60ms));
        const auto withThePlugIn = settledThreads (threadNames());

        auto uiLibrary = std::make_unique<LoadedPlugin> (copiedBundle(), LoadedPlugin::Role::uiOnly);
        ASSERT_EQ (uiLibrary->error(), "");
        ASSERT_TRUE (plugin.openUi (parent.id(), uiLibrary.get()));
        plugin.showUiFor (60ms);
        plugin.closeUi();

        const auto uiLibraryPath = uiLibrary->libraryPath();
        uiLibrary.reset();
        const auto after = settledThreads (withThePlugIn);
        EXPECT_EQ (after, withThePlugIn) << "the UI's copy left threads running: " << joined (after); });
}
} // namespace
