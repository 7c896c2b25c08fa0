#pragma once

#include "PluginModule.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/base/smartpointer.h"

#include <gtest/gtest.h>

namespace VelantorTest
{
/** The plug-in module that this build made, loaded once for the whole test program and
    unloaded at its end. */
PluginModule& pluginModule();

/** A test that holds the built module's factory. Base is the test's GoogleTest base:
    ::testing::Test, or ::testing::TestWithParam<Row> for a table. A fixture that sets up more
    calls this SetUp first and stops on its fatal failure. */
template <typename Base = ::testing::Test>
class BuiltModuleFactoryTest : public Base
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (pluginModule().isLoaded()) << pluginModule().error();
        factory = Steinberg::owned (pluginModule().getFactory());
        ASSERT_TRUE (factory);
    }

    Steinberg::IPtr<Steinberg::IPluginFactory> factory;
};
} // namespace VelantorTest
