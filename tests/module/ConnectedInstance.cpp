/*
 * Hosts the module's component together with its edit controller, wires their connection points to
 * each other, and drives the processor directly with ProcessData built from vectors of channels.
 * The constructor creates, initialises and connects both. prepare runs setupProcessing and then
 * activates the buses, the component and processing; unprepare undoes the last two in reverse.
 * saveState and restoreState also expect the stream's reference count back at one, so the
 * component holds no reference to the stream afterwards. The destructor disconnects before
 * terminating the controller and then the component.
 */
#include "ConnectedInstance.h"

#include "ComponentInstance.h"
#include "MemoryStream.h"

#include <gtest/gtest.h>

using namespace Steinberg;

namespace VelantorTest
{
ConnectedInstance::ConnectedInstance (IPluginFactory& factory)
{
    FUnknown* created = nullptr;

    if (factory.createInstance (componentClassId(), Vst::IComponent::iid, reinterpret_cast<void**> (&created)) != kResultOk
        || created == nullptr)
        return;

    component = owned (static_cast<Vst::IComponent*> (created));
    component->initialize (nullptr);
    // FUnknownPtr queries the interface and holds null if the component does not offer it.
    processor = FUnknownPtr<Vst::IAudioProcessor> (component);
    componentConnection = FUnknownPtr<Vst::IConnectionPoint> (component);
    // The controller is created only once the component exists, because its class id comes from
    // the component.
    createController (factory);
}

ConnectedInstance::~ConnectedInstance()
{
    // Disconnecting first means neither side is still connected to the other when it is
    // terminated.
    disconnect();

    if (controller)
        controller->terminate();

    if (component)
        component->terminate();
}

void ConnectedInstance::connect()
{
    // A no-op when already connected or when either side lacks IConnectionPoint, so repeated calls
    // are harmless.
    if (connected || ! componentConnection || ! controllerConnection)
        return;

    // Each side is told about the other, as a host does, so messages can flow both ways.
    componentConnection->connect (controllerConnection);
    controllerConnection->connect (componentConnection);
    connected = true;
}

void ConnectedInstance::disconnect()
{
    if (! connected)
        return;

    componentConnection->disconnect (controllerConnection);
    controllerConnection->disconnect (componentConnection);
    connected = false;
}

// Drops the controller, optionally terminating it first. After this, controllerConnection is null,
// so connect() does nothing and the destructor skips the controller.
void ConnectedInstance::releaseController (bool terminateFirst)
{
    disconnect();

    if (controller && terminateFirst)
        controller->terminate();

    controllerConnection = nullptr;
    controller = nullptr;
}

void ConnectedInstance::createController (IPluginFactory& factory)
{
    TUID controllerId {};
    component->getControllerClassId (controllerId);

    FUnknown* created = nullptr;
    if (factory.createInstance (controllerId, Vst::IEditController::iid, reinterpret_cast<void**> (&created)) != kResultOk
        || created == nullptr)
        return;

    // owned takes over the reference createInstance returned, as in the component's case.
    controller = owned (static_cast<Vst::IEditController*> (created));
    controller->initialize (nullptr);
    controllerConnection = FUnknownPtr<Vst::IConnectionPoint> (controller);
    connect();
}

std::vector<std::uint8_t> ConnectedInstance::saveState()
{
    MemoryStream stream;
    EXPECT_EQ (component->getState (&stream), kResultOk);
    // A count of one means the component released every reference to the stream that it took
    // during getState.
    EXPECT_EQ (stream.referenceCount(), 1u);
    return stream.bytes();
}

tresult ConnectedInstance::restoreState (const std::vector<std::uint8_t>& bytes)
{
    MemoryStream stream { bytes };
    const auto result = component->setState (&stream);
    EXPECT_EQ (stream.referenceCount(), 1u);
    return result;
}

tresult ConnectedInstance::setUp (double sampleRate, std::int32_t maximumBlockSize)
{
    // The field order follows ProcessSetup: process mode, sample size, largest block, then rate.
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, maximumBlockSize, sampleRate };
    return processor->setupProcessing (setup);
}

void ConnectedInstance::prepare (double sampleRate, std::int32_t maximumBlockSize)
{
    // A fatal failure here returns from prepare only, so activate is skipped but the calling test
    // continues unless it checks for fatal failures.
    ASSERT_EQ (setUp (sampleRate, maximumBlockSize), kResultOk);
    activate();
}

void ConnectedInstance::activate()
{
    // Buses carry audio only once the host has switched them on.
    ASSERT_EQ (component->activateBus (Vst::kAudio, Vst::kInput, 0, true), kResultOk);
    ASSERT_EQ (component->activateBus (Vst::kAudio, Vst::kOutput, 0, true), kResultOk);
    // setActive comes after the buses are switched on, and setProcessing after setActive.
    ASSERT_EQ (component->setActive (true), kResultOk);
    processor->setProcessing (true);
}

void ConnectedInstance::unprepare()
{
    // Undoes activate in reverse order. The buses stay activated.
    processor->setProcessing (false);
    component->setActive (false);
}

// Calls process with zero samples and no buses, carrying only the parameter changes, as a host
// does to deliver changes while no audio is flowing.
void ConnectedInstance::flushParameters (const std::vector<ParameterChange>& changes)
{
    ParameterChanges parameterChanges { changes };
    Vst::ProcessData data {};
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.inputParameterChanges = &parameterChanges;
    ASSERT_EQ (processor->process (data), kResultTrue);
}

ConnectedInstance::Channels ConnectedInstance::processBlock (Channels input, const std::vector<ParameterChange>& changes)
{
    // Output matches the input's channel count and length and starts at -7.0f, so any sample the
    // plug-in leaves unwritten keeps that value instead of looking like silence.
    Channels output (input.size(), std::vector<float> (input.front().size(), -7.0f));
    EXPECT_EQ (process (std::move (input), output, changes), kResultTrue);
    return output;
}

// input is taken by value, so the processor may write through its pointers without touching the
// caller's data. The pointer vectors are locals that stay alive until process returns.
tresult ConnectedInstance::process (Channels input,
                                    Channels& output,
                                    const std::vector<ParameterChange>& changes,
                                    const std::function<void (Vst::ProcessData&)>& alter)
{
    std::vector<float*> inputPointers, outputPointers;

    for (auto& channel : input)
        inputPointers.push_back (channel.data());

    for (auto& channel : output)
        outputPointers.push_back (channel.data());

    Vst::AudioBusBuffers inputBus {};
    inputBus.numChannels = static_cast<int32> (input.size());
    inputBus.channelBuffers32 = inputPointers.data();
    Vst::AudioBusBuffers outputBus {};
    outputBus.numChannels = static_cast<int32> (output.size());
    outputBus.channelBuffers32 = outputPointers.data();

    ParameterChanges parameterChanges { changes };
    Vst::ProcessData data {};
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    // The block length comes from the first input channel, so input must have at least one channel
    // and all channels that length.
    data.numSamples = static_cast<int32> (input.front().size());
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inputBus;
    data.outputs = &outputBus;
    data.inputParameterChanges = &parameterChanges;

    // alter lets a test change the assembled ProcessData just before the call, for example its
    // counts or pointers.
    if (alter)
        alter (data);

    return processor->process (data);
}
} // namespace VelantorTest
