/*
 * Gives every test one shared module, created on first use and destroyed at program exit.
 */
#include "BuiltModule.h"

namespace VelantorTest
{
PluginModule& pluginModule()
{
    static PluginModule module { VELANTOR_VST3_MODULE_PATH };
    return module;
}
} // namespace VelantorTest
