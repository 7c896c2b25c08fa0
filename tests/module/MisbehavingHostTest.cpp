// A host that gets VST3 calls wrong, through the built module and the SDK's interfaces alone. Each
// row makes one wrong call on a prepared instance and checks the code that the host gets back;
// then the instance must still be whole: its state and its controller's values as they were, and
// a tone sent through it comes out finite, lowered to 432 Hz, at about its level.

#include "ComponentInstance.h"
#include "ConnectedInstance.h"
#include "HostMessage.h"
#include "MemoryStream.h"
#include "BuiltModule.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

using namespace Steinberg;
using VelantorTest::ConnectedInstance;

using VelantorTest::pluginModule;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr std::int32_t preparedBlockSize = 1024;
constexpr double toneHz = 440.0;
constexpr double shiftedToneHz = 432.0;
constexpr double leftAmplitude = 0.5;
constexpr double rightAmplitude = 0.25;
constexpr int toneLength = 24000;
// Past the latency (one 50 ms window) and the engine's first windows.
constexpr int settledFrom = 9600;
constexpr double pitchToleranceCents = 5.0;
constexpr float untouchedSample = -7.0f;

constexpr Vst::ParamID enabledParameterId = 537889601;
constexpr Vst::ParamID bypassParameterId = 1652125811;
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

ConnectedInstance::Channels stereoTone (int start, int length)
{
    ConnectedInstance::Channels channels;

    for (const auto amplitude : { leftAmplitude, rightAmplitude })
    {
        const auto tone = SignalAnalysis::sine (toneHz, amplitude, sampleRate, start + length);
        channels.emplace_back (tone.begin() + start, tone.end());
    }

    return channels;
}

bool isFinite (const std::vector<float>& samples)
{
    return std::all_of (samples.begin(), samples.end(), [] (float x) { return std::isfinite (x); });
}

/** Sends the tone through in blocks of blockLength and checks what a listener would notice: the
    tone at expectedHz (lowered to 432 Hz unless the plug-in passes it through), at about its level. */
void expectToneThrough (ConnectedInstance& instance, int blockLength, double expectedHz = shiftedToneHz)
{
    ConnectedInstance::Channels output (2);

    for (int start = 0; start < toneLength; start += blockLength)
    {
        const auto length = std::min (blockLength, toneLength - start);
        ConnectedInstance::Channels block (2, std::vector<float> (static_cast<std::size_t> (length), untouchedSample));
        ASSERT_EQ (instance.process (stereoTone (start, length), block, {}), kResultTrue) << "block at " << start;

        for (std::size_t channel = 0; channel < block.size(); ++channel)
            output[channel].insert (output[channel].end(), block[channel].begin(), block[channel].end());
    }

    const auto input = stereoTone (0, toneLength);

    for (std::size_t channel = 0; channel < output.size(); ++channel)
    {
        ASSERT_TRUE (isFinite (output[channel])) << "channel " << channel;
        const auto* settled = output[channel].data() + settledFrom;
        const auto pitch = SignalAnalysis::dominantFrequency (settled, toneLength - settledFrom, sampleRate, 300.0, 600.0);
        EXPECT_NEAR (SignalAnalysis::centsBetween (expectedHz, pitch), 0.0, pitchToleranceCents)
            << "channel " << channel << ": " << pitch << " Hz";

        const auto level = SignalAnalysis::rms (settled, toneLength - settledFrom);
        const auto inputLevel = SignalAnalysis::rms (input[channel].data() + settledFrom, toneLength - settledFrom);
        EXPECT_GT (level, 0.5 * inputLevel) << "channel " << channel;
        EXPECT_LT (level, 2.0 * inputLevel) << "channel " << channel;
    }
}

//==============================================================================
// The wrong calls. Each leaves the instance prepared and processing.

tresult parameterInfoAt (ConnectedInstance& instance, int32 index)
{
    Vst::ParameterInfo info {};
    return instance.controller->getParameterInfo (index, info);
}

/** Sets processing up again with this largest block, as a host does between deactivating and
    activating; returns what setupProcessing answers. */
tresult setUpAgain (ConnectedInstance& instance, int32 maximumBlockSize)
{
    instance.unprepare();
    const auto result = instance.setUp (sampleRate, maximumBlockSize);
    instance.activate();
    return result;
}

/** One block of the tone with the process data changed by alter; a refused call must leave the
    output as it was. */
tresult processAltered (ConnectedInstance& instance, const std::function<void (Vst::ProcessData&)>& alter)
{
    ConnectedInstance::Channels output (2, std::vector<float> (preparedBlockSize, untouchedSample));
    const auto result = instance.process (stereoTone (0, preparedBlockSize), output, {}, alter);

    if (result != kResultTrue)
    {
        for (const auto& channel : output)
            EXPECT_TRUE (std::all_of (channel.begin(), channel.end(), [] (float x) { return x == untouchedSample; }))
                << "a refused call wrote output";
    }

    return result;
}

/** A block of 64-bit samples (DC 0.25) after the plug-in refused them: it must not read them as
    32-bit samples. */
tresult processSixtyFourBitBlock (ConnectedInstance& instance)
{
    EXPECT_EQ (instance.processor->canProcessSampleSize (Vst::kSample64), kResultFalse);
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample64, preparedBlockSize, sampleRate };
    EXPECT_EQ (instance.processor->setupProcessing (setup), kResultFalse);

    constexpr double untouchedDouble = -7.0;
    std::vector<std::vector<double>> input (2, std::vector<double> (preparedBlockSize, 0.25));
    std::vector<std::vector<double>> output (2, std::vector<double> (preparedBlockSize, untouchedDouble));
    std::vector<double*> inputPointers { input[0].data(), input[1].data() };
    std::vector<double*> outputPointers { output[0].data(), output[1].data() };
    Vst::AudioBusBuffers inputBus {};
    inputBus.numChannels = 2;
    inputBus.channelBuffers64 = inputPointers.data();
    Vst::AudioBusBuffers outputBus {};
    outputBus.numChannels = 2;
    outputBus.channelBuffers64 = outputPointers.data();

    Vst::ProcessData data {};
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample64;
    data.numSamples = preparedBlockSize;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inputBus;
    data.outputs = &outputBus;
    const auto result = instance.processor->process (data);

    for (const auto& channel : output)
        EXPECT_TRUE (std::all_of (channel.begin(), channel.end(), [] (double x) { return x == untouchedDouble; }))
            << "a refused call wrote output";

    return result;
}

/** A parameter flush whose one change holds this value for "enabled". */
tresult flushEnabled (ConnectedInstance& instance, double value)
{
    VelantorTest::ParameterChanges changes { { { enabledParameterId, value } } };
    Vst::ProcessData data {};
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.inputParameterChanges = &changes;
    return instance.processor->process (data);
}

/** The instance's own saved stream with one piece of text replaced. */
std::vector<std::uint8_t> savedStreamWith (ConnectedInstance& instance, const std::string& text, const std::string& replacement)
{
    auto bytes = instance.saveState();
    const auto found = std::search (bytes.begin(), bytes.end(), text.begin(), text.end());
    EXPECT_NE (found, bytes.end()) << text;

    if (found != bytes.end())
    {
        const auto at = bytes.erase (found, found + static_cast<std::ptrdiff_t> (text.size()));
        bytes.insert (at, replacement.begin(), replacement.end());
    }

    return bytes;
}

/** Restores a stream that says "enabled" is off but that the plug-in must refuse, damaged by
    damage; then hands the same stream to the controller, as a host does after restoring the
    component, whose values must stay those of the component. */
tresult restoreRefusedState (ConnectedInstance& instance, const std::function<void (std::vector<std::uint8_t>&)>& damage)
{
    auto bytes = savedStreamWith (instance, "value=\"1.0\"", "value=\"0.0\"");
    damage (bytes);
    const auto result = instance.restoreState (bytes);

    VelantorTest::MemoryStream stream { bytes };
    instance.controller->setComponentState (&stream);
    return result;
}

tresult notifyComponent (ConnectedInstance& instance, Vst::IMessage* message)
{
    return FUnknownPtr<Vst::IConnectionPoint> (instance.component)->notify (message);
}

tresult notifyController (ConnectedInstance& instance, Vst::IMessage* message)
{
    return FUnknownPtr<Vst::IConnectionPoint> (instance.controller)->notify (message);
}

/** Notifies the component while it has no controller, as it is before a host that connects the
    two through proxies has passed it the controller's message; connects the two again after. */
tresult notifyUnconnectedComponent (ConnectedInstance& instance, Vst::IMessage* message)
{
    instance.disconnect();
    const auto result = notifyComponent (instance, message);
    instance.connect();
    return result;
}

/** The framework's message that names the component's controller, naming an address that holds
    no controller. */
tresult notifyForgedControllerAddress (ConnectedInstance& instance)
{
    auto message = owned (new VelantorTest::HostMessage());
    message->setMessageID ("JuceVST3EditController");
    const std::vector<std::uint8_t> notAController (64, 0xAB);
    message->getAttributes()->setInt ("JuceVST3EditController", static_cast<int64> (reinterpret_cast<std::intptr_t> (notAController.data())));
    return notifyUnconnectedComponent (instance, message);
}

//==============================================================================
struct Misstep
{
    const char* name;
    std::function<tresult (ConnectedInstance&)> call;
    tresult expected;
    /** The blocks in which the tone then goes through. */
    int toneBlockLength = preparedBlockSize;
};

void PrintTo (const Misstep& misstep, std::ostream* os) { *os << misstep.name; }

std::vector<Misstep> missteps()
{
    const auto withoutAttributes = [] { return owned (new VelantorTest::HostMessage (false)); };

    return {
        { "parameterInfoAtMinusOne", [] (auto& i) { return parameterInfoAt (i, -1); }, kInvalidArgument },
        { "parameterInfoOnePastTheLast", [] (auto& i) { return parameterInfoAt (i, 2); }, kInvalidArgument },
        { "parameterInfoAt1000", [] (auto& i) { return parameterInfoAt (i, 1000); }, kInvalidArgument },

        // Blocks longer than the set-up's largest go through in pieces.
        { "blocksOf4096AfterALargestOf512", [] (auto& i) { return setUpAgain (i, 512); }, kResultOk, 4096 },
        { "blocksAfterALargestOfOne", [] (auto& i) { return setUpAgain (i, 1); }, kResultOk },
        { "blocksAfterALargestOfMinusOne", [] (auto& i) { return setUpAgain (i, -1); }, kResultOk, 4096 },
        { "largestBlockOfInt32Max", [] (auto& i) { return setUpAgain (i, std::numeric_limits<int32>::max()); }, kResultOk, 8192 },

        { "negativeSampleCount", [] (auto& i) { return processAltered (i, [] (auto& data) { data.numSamples = -1; }); }, kInvalidArgument },
        { "inputBusArrayMissing", [] (auto& i) { return processAltered (i, [] (auto& data) { data.inputs = nullptr; }); }, kInvalidArgument },
        { "negativeOutputBusCount", [] (auto& i) { return processAltered (i, [] (auto& data) { data.numOutputs = -1; }); }, kInvalidArgument },
        { "negativeChannelCount", [] (auto& i) { return processAltered (i, [] (auto& data) { data.inputs[0].numChannels = -2; }); }, kInvalidArgument },
        { "sixtyFourBitSamplesAfterRefusingThem", processSixtyFourBitBlock, kInvalidArgument },

        // Values that are no number are ignored on every path.
        { "notANumberInTheParameterQueue", [] (auto& i) { return flushEnabled (i, notANumber); }, kResultTrue },
        { "negativeInfinityInTheParameterQueue", [] (auto& i) { return flushEnabled (i, -infinity); }, kResultTrue },
        { "notANumberThroughTheController", [] (auto& i) { return i.controller->setParamNormalized (enabledParameterId, notANumber); }, kInvalidArgument },
        { "infinityThroughTheController", [] (auto& i) { return i.controller->setParamNormalized (bypassParameterId, infinity); }, kInvalidArgument },
        { "notANumberInARestoredState",
          [] (auto& i) { return i.restoreState (savedStreamWith (i, "value=\"1.0\"", "value=\"nan\"")); },
          kResultTrue },

        { "damagedState", [] (auto& i) { return restoreRefusedState (i, [] (auto& bytes) { bytes[0] = 'W'; }); }, kResultFalse },
        { "privateSectionLargerThanTheStream",
          [] (auto& i) { return restoreRefusedState (i, [] (auto& bytes) { std::fill (bytes.end() - 23, bytes.end() - 15, 0xFF); }); },
          kResultFalse },

        { "componentMessageWithoutAttributes", [=] (auto& i) { return notifyUnconnectedComponent (i, withoutAttributes()); }, kInvalidArgument },
        { "controllerTextMessageWithoutAttributes",
          [=] (auto& i)
          {
              auto message = withoutAttributes();
              message->setMessageID ("TextMessage");
              return notifyController (i, message);
          },
          kInvalidArgument },
        { "componentNullMessage", [] (auto& i) { return notifyUnconnectedComponent (i, nullptr); }, kInvalidArgument },
        { "controllerNullMessage", [] (auto& i) { return notifyController (i, nullptr); }, kInvalidArgument },
        { "forgedControllerAddress", notifyForgedControllerAddress, kResultFalse },
    };
}

/** A table's test that creates instances from the module's factory. */
template <typename Row>
using FactoryTest = VelantorTest::BuiltModuleFactoryTest<::testing::TestWithParam<Row>>;

class MisbehavingHost : public FactoryTest<Misstep>
{
protected:
    void SetUp() override
    {
        BuiltModuleFactoryTest::SetUp();
        ASSERT_FALSE (HasFatalFailure());
        instance = std::make_unique<ConnectedInstance> (*factory);
        ASSERT_TRUE (instance->isComplete());
        instance->prepare (sampleRate, preparedBlockSize);
    }

    void TearDown() override
    {
        if (instance != nullptr && instance->isComplete())
            instance->unprepare();
    }

    std::unique_ptr<ConnectedInstance> instance;
};

TEST_P (MisbehavingHost, GetsAnErrorCodeAndLeavesThePlugInWhole)
{
    const auto stateBefore = instance->saveState();

    EXPECT_EQ (GetParam().call (*instance), GetParam().expected);

    EXPECT_EQ (instance->saveState(), stateBefore);
    EXPECT_EQ (instance->controller->getParamNormalized (enabledParameterId), 1.0);
    EXPECT_EQ (instance->controller->getParamNormalized (bypassParameterId), 0.0);
    expectToneThrough (*instance, GetParam().toneBlockLength);
}

INSTANTIATE_TEST_SUITE_P (Table, MisbehavingHost, ::testing::ValuesIn (missteps()),
                          [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

//==============================================================================
// A host that releases the edit controller and keeps the component: having terminated it first,
// or, carelessly, not. What the component then changes must not reach the controller that is gone
// (the controller listened to the processor and its bypass); the component keeps working, and a
// controller that the host connects later shows the component's values.

struct ControllerRelease
{
    const char* name;
    bool terminateFirst;
};

void PrintTo (const ControllerRelease& release, std::ostream* os) { *os << release.name; }

struct ComponentChange
{
    const char* name;
    std::function<void (ConnectedInstance&, IPluginFactory&)> make;
    bool enabledAfter;
    bool bypassedAfter;
};

void PrintTo (const ComponentChange& change, std::ostream* os) { *os << change.name; }

/** The state that a fresh instance saves after a parameter flush with these changes. */
std::vector<std::uint8_t> stateAfterFlushing (IPluginFactory& factory, const std::vector<VelantorTest::ParameterChange>& changes)
{
    ConnectedInstance source { factory };
    EXPECT_TRUE (source.isComplete());
    source.prepare (sampleRate, preparedBlockSize);
    source.flushParameters (changes);
    auto bytes = source.saveState();
    source.unprepare();
    return bytes;
}

void restoreStateAfterFlushing (ConnectedInstance& instance, IPluginFactory& factory, const std::vector<VelantorTest::ParameterChange>& changes)
{
    EXPECT_EQ (instance.restoreState (stateAfterFlushing (factory, changes)), kResultTrue);
}

std::vector<ComponentChange> componentChanges()
{
    return {
        { "bypassInARestoredState", [] (auto& i, auto& f) { restoreStateAfterFlushing (i, f, { { bypassParameterId, 1.0 } }); }, true, true },
        { "enabledInARestoredState", [] (auto& i, auto& f) { restoreStateAfterFlushing (i, f, { { enabledParameterId, 0.0 } }); }, false, false },
        { "enabledFromTheHostQueue", [] (auto& i, auto&) { i.flushParameters ({ { enabledParameterId, 0.0 } }); }, false, false },
        // Another rate changes the latency in samples, which the processor announces.
        { "reactivationAtAnotherRate",
          [] (auto& i, auto&)
          {
              i.unprepare();
              i.prepare (44100.0, preparedBlockSize);
          },
          true, false },
    };
}

using ReleasedController = FactoryTest<std::tuple<ControllerRelease, ComponentChange>>;

TEST_P (ReleasedController, ComponentChangesReachNoControllerThatIsGone)
{
    const auto& [release, change] = GetParam();
    ConnectedInstance instance { *factory };
    ASSERT_TRUE (instance.isComplete());
    instance.prepare (sampleRate, preparedBlockSize);

    instance.releaseController (release.terminateFirst);
    change.make (instance, *factory);

    const auto expectedState = stateAfterFlushing (*factory, { { enabledParameterId, change.enabledAfter ? 1.0 : 0.0 },
                                                               { bypassParameterId, change.bypassedAfter ? 1.0 : 0.0 } });
    EXPECT_EQ (instance.saveState(), expectedState);
    expectToneThrough (instance, preparedBlockSize, change.enabledAfter && ! change.bypassedAfter ? shiftedToneHz : toneHz);

    // As a host does when it opens the edit side again: a new controller, told the component's state.
    instance.createController (*factory);
    ASSERT_TRUE (instance.isComplete());
    VelantorTest::MemoryStream componentState { instance.saveState() };
    instance.controller->setComponentState (&componentState);
    EXPECT_EQ (instance.controller->getParamNormalized (enabledParameterId), change.enabledAfter ? 1.0 : 0.0);
    EXPECT_EQ (instance.controller->getParamNormalized (bypassParameterId), change.bypassedAfter ? 1.0 : 0.0);

    instance.unprepare();
}

INSTANTIATE_TEST_SUITE_P (Table, ReleasedController,
                          ::testing::Combine (::testing::Values (ControllerRelease { "terminated", true },
                                                                 ControllerRelease { "notTerminated", false }),
                                              ::testing::ValuesIn (componentChanges())),
                          [] (const auto& caseInfo)
                          {
                              return std::string (std::get<0> (caseInfo.param).name) + "_" + std::get<1> (caseInfo.param).name;
                          });

using ControllerReleasedAfterItsComponent = FactoryTest<ControllerRelease>;

// The host lets the component go before the controller, as it may: a terminated controller has
// let the processor go already and must not reach back into it; one that was not still holds it.
TEST_P (ControllerReleasedAfterItsComponent, LeavesWithoutTouchingTheComponent)
{
    auto instance = std::make_unique<ConnectedInstance> (*factory);
    ASSERT_TRUE (instance->isComplete());
    auto controller = instance->controller;

    instance->releaseController (GetParam().terminateFirst);
    instance.reset();
    EXPECT_EQ (controller->getParameterCount(), GetParam().terminateFirst ? 0 : 2);
    controller = nullptr;
}

INSTANTIATE_TEST_SUITE_P (Table, ControllerReleasedAfterItsComponent,
                          ::testing::Values (ControllerRelease { "terminated", true }, ControllerRelease { "notTerminated", false }),
                          [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

//==============================================================================
/** A host's go-between for messages: whatever reaches it goes on to one connection point. */
class ConnectionProxy : public VelantorTest::HostConnectionPoint
{
public:
    explicit ConnectionProxy (Vst::IConnectionPoint& destinationPoint) : destination (destinationPoint) {}

    tresult PLUGIN_API notify (Vst::IMessage* message) override { return destination.notify (message); }

private:
    Vst::IConnectionPoint& destination;
};

// Hosts that connect the two through proxies leave the controller to name itself in a message;
// the component must still find its live controller by that message.
TEST (MisbehavingHostProxies, ControllerConnectedThroughProxiesIsFoundByItsMessage)
{
    ASSERT_TRUE (pluginModule().isLoaded()) << pluginModule().error();
    auto factory = owned (pluginModule().getFactory());
    VelantorTest::HostApplication host;

    FUnknown* created = nullptr;
    ASSERT_EQ (factory->createInstance (VelantorTest::componentClassId(), Vst::IComponent::iid, reinterpret_cast<void**> (&created)), kResultOk);
    auto component = owned (static_cast<Vst::IComponent*> (created));
    ASSERT_EQ (component->initialize (&host), kResultOk);

    TUID controllerId {};
    ASSERT_EQ (component->getControllerClassId (controllerId), kResultTrue);
    ASSERT_EQ (factory->createInstance (controllerId, Vst::IEditController::iid, reinterpret_cast<void**> (&created)), kResultOk);
    auto controller = owned (static_cast<Vst::IEditController*> (created));
    ASSERT_EQ (controller->initialize (&host), kResultOk);
    EXPECT_EQ (controller->getParameterCount(), 0);

    FUnknownPtr<Vst::IConnectionPoint> componentPoint (component), controllerPoint (controller);
    ConnectionProxy towardsController { *controllerPoint }, towardsComponent { *componentPoint };
    componentPoint->connect (&towardsController);
    controllerPoint->connect (&towardsComponent);

    // The controller shows the processor's parameters once the component has named it.
    EXPECT_EQ (controller->getParameterCount(), 2);

    componentPoint->disconnect (&towardsController);
    controllerPoint->disconnect (&towardsComponent);
    controller->terminate();
    component->terminate();
}
} // namespace
