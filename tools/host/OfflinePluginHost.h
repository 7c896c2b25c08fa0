#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** Loads a VST3 bundle through the framework's VST3 hosting, as a DAW would, and runs audio
    through it offline (as fast as it computes, not in real time). Message thread only. */
namespace OfflinePluginHost
{
/** Where the build command installs the plug-in: ~/.vst3/Velantor.vst3. */
juce::File installedBundle();

/** Creates an instance of the first plug-in in the bundle, with the bus layout and preparation
    left to the caller. On failure returns null and describes the failure in error. */
std::unique_ptr<juce::AudioPluginInstance> create (const juce::File& bundle, double sampleRate, int blockSize,
                                                   juce::String& error);

/** Asks for numChannels in and out; false when the plug-in refuses. */
bool setChannels (juce::AudioPluginInstance& plugin, int numChannels);

/** Creates an instance of the first plug-in in the bundle, prepared for the given channel
    count (mono or stereo in and out), sample rate and block size. On failure returns null and
    describes the failure in error. */
std::unique_ptr<juce::AudioPluginInstance> load (const juce::File& bundle, int numChannels,
                                                 double sampleRate, int blockSize, juce::String& error);

/** Processes the whole buffer in place, in blocks of at most blockSize samples; the output comes
    out as the plug-in returns it, late by its latency. */
void render (juce::AudioProcessor& plugin, juce::AudioBuffer<float>& audio, int blockSize);

/** Processes the whole buffer in place as an offline render is expected to come out: aligned with
    the input and as long as it, so a sound at input sample n is at output sample n. The plug-in's
    reported latency is dropped from the start and flushed out with silence after the input.
    False, with the buffer unchanged, when the input and the latency together are too long. */
bool renderAligned (juce::AudioProcessor& plugin, juce::AudioBuffer<float>& audio, int blockSize);

/** The instance's parameter whose name is given, or null. */
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name);
} // namespace OfflinePluginHost
