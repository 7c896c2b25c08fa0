// Blocks longer than the set-up's largest go through the built module without an allocation on
// the audio thread: the VST3 layer cuts them into pieces that the prepared buffers hold. Nor does
// a host's pause (setProcessing false, then true), which hosts may send on the audio thread. The
// module's allocations reach this program's counting operator new because the platform's loader
// lets a library use the program's symbols, as on Linux.

#include "AllocationCounter.h"
#include "ConnectedInstance.h"
#include "PluginModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

using namespace Steinberg;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr std::int32_t largestBlock = 512;
constexpr std::int32_t longBlock = 4096;

/** A stereo block of a 440 Hz tone and the process data that hands it over, built before the
    counting starts. */
struct HostBlock
{
    explicit HostBlock (std::int32_t length)
        : input (2, std::vector<float> (static_cast<std::size_t> (length))),
          output (2, std::vector<float> (static_cast<std::size_t> (length)))
    {
        for (std::size_t i = 0; i < input[0].size(); ++i)
            input[0][i] = input[1][i] = static_cast<float> (0.5 * std::sin (2.0 * 3.141592653589793 * 440.0 * static_cast<double> (i) / sampleRate));

        inputBus.numChannels = outputBus.numChannels = 2;
        inputBus.channelBuffers32 = inputPointers;
        outputBus.channelBuffers32 = outputPointers;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = length;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inputBus;
        data.outputs = &outputBus;
    }

    std::vector<std::vector<float>> input, output;
    float* inputPointers[2] { input[0].data(), input[1].data() };
    float* outputPointers[2] { output[0].data(), output[1].data() };
    Vst::AudioBusBuffers inputBus {}, outputBus {};
    Vst::ProcessData data {};
};

/** A prepared instance of the module that has processed one block of the tone. */
class ModuleAllocation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (module.isLoaded()) << module.error();
        factory = owned (module.getFactory());
        instance = std::make_unique<VelantorTest::ConnectedInstance> (*factory);
        ASSERT_TRUE (instance->isComplete());
        instance->prepare (sampleRate, largestBlock);
        ASSERT_EQ (instance->processor->process (toneBlock.data), kResultTrue);
    }

    void TearDown() override
    {
        if (instance != nullptr && instance->isComplete())
            instance->unprepare();
    }

    VelantorTest::PluginModule module { VELANTOR_VST3_MODULE_PATH };
    IPtr<IPluginFactory> factory;
    std::unique_ptr<VelantorTest::ConnectedInstance> instance;
    HostBlock toneBlock { largestBlock };
};

TEST_F (ModuleAllocation, BlocksLongerThanTheLargestAllocateNothing)
{
    HostBlock block { longBlock };
    long allocations = 0;

    for (int call = 0; call < 8; ++call)
    {
        ScopedAllocationCount count;
        EXPECT_EQ (instance->processor->process (block.data), kResultTrue);
        allocations += count.allocations();
    }

    EXPECT_EQ (allocations, 0);
}

TEST_F (ModuleAllocation, PausingProcessingAllocatesNothing)
{
    long allocations = 0;

    for (int pause = 0; pause < 8; ++pause)
    {
        ScopedAllocationCount count;
        EXPECT_EQ (instance->processor->setProcessing (false), kResultTrue);
        EXPECT_EQ (instance->processor->setProcessing (true), kResultTrue);
        EXPECT_EQ (instance->processor->process (toneBlock.data), kResultTrue);
        allocations += count.allocations();
    }

    EXPECT_EQ (allocations, 0);
}
} // namespace
