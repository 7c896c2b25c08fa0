// Loads and unloads the built module a hundred times, as a host does that scans plug-ins or opens
// and closes projects, with a component created, its state saved and restored, and released each
// time. The module must unload completely every time, and under LeakSanitizer (the sanitizer
// build) a leak check afterwards must find nothing. An executable of its own: nothing else in
// the process may hold the module.

#include "ComponentInstance.h"
#include "PluginModule.h"
#include "SanitizerChecks.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using namespace Steinberg;

namespace
{
constexpr int loadCount = 100;

/** Whether the file is mapped into this process, from /proc/self/maps. */
bool isMapped (const std::string& path)
{
    std::ifstream maps ("/proc/self/maps");
    std::string line;

    while (std::getline (maps, line))
        if (line.find (path) != std::string::npos)
            return true;

    return false;
}

TEST (ModuleLifecycle, LoadsAndUnloadsAHundredTimesWithoutLeaks)
{
    for (int round = 0; round < loadCount; ++round)
    {
        {
            VelantorTest::PluginModule module { VELANTOR_VST3_MODULE_PATH };
            ASSERT_TRUE (module.isLoaded()) << module.error() << " in round " << round;
            auto factory = owned (module.getFactory());
            ASSERT_TRUE (factory) << "round " << round;

            VelantorTest::ComponentInstance instance (*factory);
            ASSERT_TRUE (instance.isValid()) << "round " << round;
            const auto state = instance.saveState();
            ASSERT_FALSE (state.empty()) << "round " << round;
            EXPECT_EQ (instance.restoreState (state), kResultTrue) << "round " << round;
        }

        ASSERT_FALSE (isMapped (VELANTOR_VST3_MODULE_PATH)) << "still loaded after round " << round;
    }

    EXPECT_TRUE (SanitizerChecks::noLeaksSoFar());
}
} // namespace
