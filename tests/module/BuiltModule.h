#pragma once

#include "PluginModule.h"

namespace VelantorTest
{
/** The plug-in module that this build made, loaded once for the whole test program and
    unloaded at its end. */
PluginModule& pluginModule();
} // namespace VelantorTest
