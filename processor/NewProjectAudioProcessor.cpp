#include "NewProjectAudioProcessor.h"
#include "SavedStateText.h"

#include "NewProjectAudioProcessorEditor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_set>

namespace
{
constexpr const char* enabledParameterId = "enabled";
constexpr float onThreshold = 0.5f;
constexpr float pitchRatio = 432.0f / 440.0f;
constexpr double windowSeconds = 0.05;
constexpr double hopSeconds = 0.0125;
// Windows beyond this many samples (sample rates above about 20 MHz) are refused rather than
// risking an overflowing size; no real host runs that fast.
constexpr double largestWindowLength = 1 << 20;

// Switching between the effect and the delayed dry signal fades over 10 ms. At that length the
// fade's own slope (at most twice the level over 10 ms) stays below the sample-to-sample steps of
// a tone at the same level down to about 32 Hz, so no switch clicks; and it is short against the
// beat of the two pitches (8 Hz at 440 Hz), so their overlap is heard as neither a phasing nor an
// echo.
constexpr double crossfadeSeconds = 0.01;

/** The element of a state blob as the framework writes it ("VC2!", the text's length as a
    little-endian 32-bit number, the text, a zero byte), or nothing. It reads the blob as the
    framework's getXmlFromBinary does, but hands the text to the framework's parser only when the
    parser can take it safely. */
std::unique_ptr<juce::XmlElement> parseStateBlob (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 blobMagic = 0x21324356;
    constexpr int headerSize = 8;

    if (data == nullptr || sizeInBytes <= headerSize)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != blobMagic)
        return {};

    const auto length = static_cast<int> (juce::ByteOrder::littleEndianInt (bytes + 4));

    if (length <= 0)
        return {};

    const std::string_view available (bytes + headerSize, (size_t) std::min (length, sizeInBytes - headerSize));
    const auto text = available.substr (0, available.find ('\0'));

    if (! SavedStateText::isSafeToParse (text))
        return {};

    return juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));
}

/** Whether a node of the tree names one property twice. XML forbids a repeated attribute, but the
    framework's parser keeps both: the parameter state would then read the first and a save write
    the last, so the state would change across a save and a restore. */
bool repeatsAProperty (const juce::ValueTree& tree)
{
    std::unordered_set<juce::String> names;

    for (int i = 0; i < tree.getNumProperties(); ++i)
        if (! names.insert (tree.getPropertyName (i).toString()).second)
            return true;

    for (const auto& child : tree)
        if (repeatsAProperty (child))
            return true;

    return false;
}

/** Whether text that the framework reads as a number ends its numeric start with an exponent of
    more significant digits than the framework's reader holds: it gathers them in an int, which
    overflows (undefined behaviour) from the tenth. Every number written so is zero or infinite. */
bool hasExponentBeyondTheReader (const juce::String& text)
{
    constexpr int digitsTheReaderHolds = 9;
    auto character = text.getCharPointer().findEndOfWhitespace();
    const auto skipDigits = [&character] { while (character.isDigit()) ++character; };

    if (*character == '-' || *character == '+')
        ++character;

    skipDigits();

    if (*character == '.')
    {
        ++character;
        skipDigits();
    }

    if (*character != 'e' && *character != 'E')
        return false;

    ++character;

    if (*character == '-' || *character == '+')
        ++character;

    while (*character == '0')
        ++character;

    int significantDigits = 0;

    for (; character.isDigit(); ++character)
        ++significantDigits;

    return significantDigits > digitsTheReaderHolds;
}

/** Whether a parameter's node has a value that, read as a number the way the framework's
    parameter state reads it, is not finite once narrowed to a float, or that the framework
    cannot read safely at all. */
bool holdsUnusableValue (const juce::ValueTree& node)
{
    if (! node.hasProperty ("value"))
        return false;

    const auto& value = node.getProperty ("value");

    if (value.isString() && hasExponentBeyondTheReader (value.toString()))
        return true;

    const auto number = static_cast<double> (value);
    return ! std::isfinite (number) || std::abs (number) > std::numeric_limits<float>::max();
}
} // namespace

NewProjectAudioProcessor::NewProjectAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, juce::Identifier ("Parameters"), createParameterLayout())
{
}

NewProjectAudioProcessor::~NewProjectAudioProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout NewProjectAudioProcessor::createParameterLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameterList;
    parameterList.push_back (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { enabledParameterId, 0 },
                                                                         "Enabled",
                                                                         true,
                                                                         juce::AudioParameterBoolAttributes()));
    return { parameterList.begin(), parameterList.end() };
}

const juce::String NewProjectAudioProcessor::getName() const { return "Velantor"; }

void NewProjectAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const auto numChannels = getTotalNumOutputChannels();
    // A hop needs at least one sample (80 Hz); rates below that, NaN and absurdly high rates leave
    // the processor as it was instead of handing the engine sizes it cannot work with.
    const bool rateIsUsable = sampleRate * hopSeconds >= 1.0 && sampleRate * windowSeconds <= largestWindowLength;

    if (rateIsUsable && numChannels > 0)
    {
        const auto scratchLength = std::max (samplesPerBlock, 0);
        preparedSampleRate = sampleRate;
        numPreparedChannels = numChannels;
        preparedBlockSize = scratchLength;

        pitchShifter.prepare (numChannels, (int) (sampleRate * windowSeconds), (int) (sampleRate * hopSeconds), false);
        pitchShifter.setPitchRatio (pitchRatio);
        dryPath.prepare (numChannels, pitchShifter.inputDelay() + pitchShifter.outputDelay(),
                         (int) (sampleRate * crossfadeSeconds));

        inputScratch.resize ((size_t) numChannels);
        outputScratch.resize ((size_t) numChannels);

        for (size_t channel = 0; channel < (size_t) numChannels; ++channel)
        {
            inputScratch[channel].resize ((size_t) scratchLength);
            outputScratch[channel].resize ((size_t) scratchLength);
        }

        gainStage.prepare (numChannels, sampleRate);
        isPrepared = true;
    }

    setLatencySamples (pitchShifter.inputDelay() + pitchShifter.outputDelay());
}

void NewProjectAudioProcessor::releaseResources()
{
    reset();
}

void NewProjectAudioProcessor::reset()
{
    // Hosts also call this when they pause processing without deactivating (VST3's
    // setProcessing), possibly on the audio thread: after it nothing heard before may sound
    // again, and it only clears what preparation sized.
    if (! isPrepared)
        return;

    pitchShifter.clear();
    dryPath.clear();
    gainStage.reset();
}

void NewProjectAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processAudio (buffer, isEnabled());
}

void NewProjectAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processAudio (buffer, false);
}

bool NewProjectAudioProcessor::isEnabled() const
{
    return parameters.getRawParameterValue (enabledParameterId)->load() > onThreshold;
}

void NewProjectAudioProcessor::processAudio (juce::AudioBuffer<float>& buffer, bool effectWanted)
{
    juce::ScopedNoDenormals noDenormals;

    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());

    // Before any preparation no latency is reported, and a block of another channel count than
    // the prepared one has no delay line: either passes as it came.
    if (! isPrepared || buffer.getNumChannels() != numPreparedChannels)
        return;

    const int numSamples = buffer.getNumSamples();

    if (numSamples == 0)
        return;

    // The engine and the gain stage run whether their output is heard or not, so that switching
    // on fades into the current sound at a current gain, never into what they held when switched
    // off. In silence the engine's own bypass keeps this cheap.
    growScratchBuffers (numSamples);
    copyInput (buffer, numSamples);
    pitchShifter.process (inputScratch, numSamples, outputScratch, numSamples);
    const float gain = gainStage.nextGain (inputScratch, outputScratch, numPreparedChannels, numSamples);

    auto* const* channels = buffer.getArrayOfWritePointers();
    dryPath.delay (channels, numPreparedChannels, numSamples);
    dryPath.mix (channels, outputScratch, gain, numPreparedChannels, numSamples, effectWanted);
}

void NewProjectAudioProcessor::growScratchBuffers (int numSamples)
{
    if (numSamples <= preparedBlockSize)
        return;

    for (size_t channel = 0; channel < (size_t) numPreparedChannels; ++channel)
    {
        inputScratch[channel].resize ((size_t) numSamples);
        outputScratch[channel].resize ((size_t) numSamples);
    }

    preparedBlockSize = numSamples;
}

void NewProjectAudioProcessor::copyInput (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    for (int channel = 0; channel < numPreparedChannels; ++channel)
    {
        const float* source = buffer.getReadPointer (channel);
        float* destination = inputScratch[(size_t) channel].data();

        // NaN or infinity would stay in the engine's overlap and the energies for good; they
        // enter as silence instead.
        for (int i = 0; i < numSamples; ++i)
            destination[i] = std::isfinite (source[i]) ? source[i] : 0.0f;
    }
}

double NewProjectAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool NewProjectAudioProcessor::acceptsMidi() const { return false; }
bool NewProjectAudioProcessor::producesMidi() const { return false; }
bool NewProjectAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* NewProjectAudioProcessor::createEditor() { return new NewProjectAudioProcessorEditor (*this); }
bool NewProjectAudioProcessor::hasEditor() const { return true; }

int NewProjectAudioProcessor::getNumPrograms() { return 1; }
int NewProjectAudioProcessor::getCurrentProgram() { return 0; }
void NewProjectAudioProcessor::setCurrentProgram (int) {}
const juce::String NewProjectAudioProcessor::getProgramName (int) { return {}; }
void NewProjectAudioProcessor::changeProgramName (int, const juce::String&) {}

void NewProjectAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = parameters.copyState();
    const auto xml = state.createXml();
    copyXmlToBinary (*xml, destData);
}

void NewProjectAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreStateInformation (data, sizeInBytes);
}

bool NewProjectAudioProcessor::restoreStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = parseStateBlob (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()))
        return false;

    auto restored = juce::ValueTree::fromXml (*xml);

    if (repeatsAProperty (restored))
        return false;

    replaceUnusableValuesIn (restored);
    keepValuesOfParametersMissingFrom (restored);
    parameters.replaceState (restored);
    storeParameterValuesInState();
    return true;
}

void NewProjectAudioProcessor::replaceUnusableValuesIn (juce::ValueTree& restored) const
{
    // The framework would hand a value that is no number a parameter can hold ("nan", "inf",
    // "1e300") to the parameter, and every later save would write it back; the parameter keeps
    // its current value instead.
    for (auto* parameter : getParameters())
    {
        const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter);
        auto node = ranged != nullptr ? restored.getChildWithProperty ("id", ranged->paramID) : juce::ValueTree();

        if (holdsUnusableValue (node))
            node.setProperty ("value", ranged->convertFrom0to1 (ranged->getValue()), nullptr);
    }
}

void NewProjectAudioProcessor::storeParameterValuesInState()
{
    // A restored value that is not one of the parameter's own ("5.0", "0.4") sets the parameter to
    // its nearest legal value but stays in the tree as written, and the framework's save writes
    // only values that changed since; writing each value back makes every save hold what the
    // parameters hold.
    for (auto* parameter : getParameters())
    {
        const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter);
        auto node = ranged != nullptr ? parameters.state.getChildWithProperty ("id", ranged->paramID) : juce::ValueTree();

        if (node.isValid())
            node.setProperty ("value", ranged->convertFrom0to1 (ranged->getValue()), nullptr);
    }
}

void NewProjectAudioProcessor::keepValuesOfParametersMissingFrom (juce::ValueTree& restored) const
{
    // A parameter that the restored tree does not mention keeps its value. The framework would
    // append an empty node for it and, seeing that node arrive, reset the parameter to its
    // default, so the node is added here already holding the current value.
    for (auto* parameter : getParameters())
    {
        const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter);

        if (ranged == nullptr || restored.getChildWithProperty ("id", ranged->paramID).isValid())
            continue;

        juce::ValueTree node ("PARAM");
        node.setProperty ("id", ranged->paramID, nullptr);
        node.setProperty ("value", ranged->convertFrom0to1 (ranged->getValue()), nullptr);
        restored.appendChild (node, nullptr);
    }
}

bool NewProjectAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new NewProjectAudioProcessor();
}
