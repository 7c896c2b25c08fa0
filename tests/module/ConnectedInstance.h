#pragma once

#include "ParameterChanges.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace VelantorTest
{
/** One plug-in instance as a host sets it up: the component, its processor interface and the
    edit controller that the component names, connected to each other. Reports what goes wrong
    through GoogleTest's expectations. */
class ConnectedInstance
{
public:
    using Channels = std::vector<std::vector<float>>;

    explicit ConnectedInstance (Steinberg::IPluginFactory& factory);
    ~ConnectedInstance();

    ConnectedInstance (const ConnectedInstance&) = delete;
    ConnectedInstance& operator= (const ConnectedInstance&) = delete;

    bool isComplete() const { return component && processor && controller; }

    /** Connects the component and the controller directly to each other, as a host does. */
    void connect();
    void disconnect();

    /** Disconnects the controller and gives up every reference to it, terminating it first or,
        as a careless host does, not; the component stays. */
    void releaseController (bool terminateFirst);
    /** Creates, initialises and connects a controller for the component, as a host does when it
        opens the plug-in's edit side (again). */
    void createController (Steinberg::IPluginFactory& factory);

    std::vector<std::uint8_t> saveState();
    Steinberg::tresult restoreState (const std::vector<std::uint8_t>& bytes);

    /** Sets processing up with 32-bit samples; returns what setupProcessing answers. */
    Steinberg::tresult setUp (double sampleRate, std::int32_t maximumBlockSize);
    /** Switches the buses on, activates and starts processing. */
    void activate();
    /** setUp, which must succeed, then activate. */
    void prepare (double sampleRate, std::int32_t maximumBlockSize);
    void unprepare();

    /** A parameter flush: a process call carrying parameter changes and no audio. */
    void flushParameters (const std::vector<ParameterChange>& changes);

    /** Processes one block of separate input and output channels; returns the output. */
    Channels processBlock (Channels input, const std::vector<ParameterChange>& changes = {});

    /** Processes one block from input into output, which keeps its size, with the changes; alter
        may change the process data before the call. Returns what process answers. */
    Steinberg::tresult process (Channels input,
                                Channels& output,
                                const std::vector<ParameterChange>& changes,
                                const std::function<void (Steinberg::Vst::ProcessData&)>& alter = {});

    Steinberg::IPtr<Steinberg::Vst::IComponent> component;
    Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> processor;
    Steinberg::IPtr<Steinberg::Vst::IEditController> controller;

private:
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> componentConnection;
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> controllerConnection;
    bool connected = false;
};
} // namespace VelantorTest
