/*
 * Finds the first VST3 plug-in in a bundle, creates it, gives it the same channel count in and
 * out, prepares it, then runs the message loop until it reports its latency. load runs these steps
 * in that order; create and setChannels also work alone for a caller that prepares the instance
 * itself. render passes a buffer through processBlock in place, block by block, with an empty MIDI
 * buffer. renderAligned pads the input with silence as long as the latency, renders, and copies
 * back the part that starts at the latency.
 */
#include "OfflinePluginHost.h"

#include <limits>

namespace OfflinePluginHost
{
namespace
{
/** The VST3 host reads the latency before it activates the plug-in, and the plug-in reports the
    latency of its activation afterwards, through a restart request that reaches the host on its
    message loop. So the loop runs until the report is in, however busy the machine; the limit
    only ends the wait for a plug-in that reports no latency (Velantor always has some). */
void waitForLatencyReport (juce::AudioPluginInstance& plugin)
{
    constexpr int waitLimitMs = 30000;

    // Each pass adds a nominal 5 ms, so a latency that stays at zero ends the loop after 6000
    // passes.
    for (int waited = 0; waited < waitLimitMs && plugin.getLatencySamples() == 0; waited += 5)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}
} // namespace

juce::File installedBundle()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3/Velantor.vst3");
}

std::unique_ptr<juce::AudioPluginInstance> create (const juce::File& bundle, double sampleRate, int blockSize,
                                                   juce::String& error)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    // Lists every plug-in type in the bundle; only the first is used.
    format.findAllTypesForFile (descriptions, bundle.getFullPathName());

    if (descriptions.isEmpty())
    {
        error = "no VST3 plug-in found in " + bundle.getFullPathName();
        return nullptr;
    }

    // Passes error through for the format to fill on failure.
    return format.createInstanceFromDescription (*descriptions[0], sampleRate, blockSize, error);
}

bool setChannels (juce::AudioPluginInstance& plugin, int numChannels)
{
    // The same canonical set is used for one input bus and one output bus; for example, 2 gives
    // stereo.
    const auto channelSet = juce::AudioChannelSet::canonicalChannelSet (numChannels);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSet);
    layout.outputBuses.add (channelSet);
    return plugin.setBusesLayout (layout);
}

std::unique_ptr<juce::AudioPluginInstance> load (const juce::File& bundle, int numChannels,
                                                 double sampleRate, int blockSize, juce::String& error)
{
    auto plugin = create (bundle, sampleRate, blockSize, error);

    if (plugin == nullptr)
        return nullptr;

    if (! setChannels (*plugin, numChannels))
    {
        error = "the plug-in refused " + juce::String (numChannels) + " channel(s)";
        return nullptr;
    }

    // The layout must be set before this call, which activates the plug-in and so leads to its
    // latency report.
    plugin->prepareToPlay (sampleRate, blockSize);
    waitForLatencyReport (*plugin);
    return plugin;
}

void render (juce::AudioProcessor& plugin, juce::AudioBuffer<float>& audio, int blockSize)
{
    juce::MidiBuffer midi;

    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        const int length = std::min (blockSize, audio.getNumSamples() - start);
        // Refers into audio's own channels from start, so processing writes straight into audio.
        // For example, 1000 samples in blocks of 256 run as 256, 256, 256 and 232.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, length);
        plugin.processBlock (block, midi);
    }
}

bool renderAligned (juce::AudioProcessor& plugin, juce::AudioBuffer<float>& audio, int blockSize)
{
    const int length = audio.getNumSamples();
    // A negative reported latency counts as none.
    const int latency = std::max (0, plugin.getLatencySamples());

    // Returns before allocating if length plus latency would overflow an int.
    if (latency > std::numeric_limits<int>::max() - length)
        return false;

    juce::AudioBuffer<float> padded (audio.getNumChannels(), length + latency);
    // Cleared so that the tail after the input is silence, which flushes out the plug-in's delayed
    // output.
    padded.clear();

    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        padded.copyFrom (channel, 0, audio, channel, 0, length);

    render (plugin, padded, blockSize);

    // With a latency of 64 and a length of 1000, padded samples 64 to 1063 become audio samples 0
    // to 999.
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        audio.copyFrom (channel, 0, padded, channel, latency, length);

    return true;
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    // Names are read capped at 100 characters, and the first match is returned.
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (100) == name)
            return parameter;

    return nullptr;
}
} // namespace OfflinePluginHost
