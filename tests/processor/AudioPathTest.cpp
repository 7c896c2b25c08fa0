#include <gtest/gtest.h>

#include "ProcessorTestAccess.h"

#include <cmath>
#include <limits>
#include <random>

namespace
{
using Access = NewProjectAudioProcessorTestAccess;

struct LatencyNotices : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            ++count;
    }
    int count = 0;
};

juce::AudioBuffer<float> noise (int numChannels, int numSamples, float amplitude, unsigned seed = 1)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> distribution (-amplitude, amplitude);
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (channel, i, distribution (generator));
    return buffer;
}

void process (NewProjectAudioProcessor& processor, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

void setEnabled (NewProjectAudioProcessor& processor, bool on)
{
    processor.parameters.getParameter ("enabled")->setValueNotifyingHost (on ? 1.0f : 0.0f);
}

bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        if (std::memcmp (a.getReadPointer (channel), b.getReadPointer (channel), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return a.getNumChannels() == b.getNumChannels() && a.getNumSamples() == b.getNumSamples();
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (channel, i)))
                return false;
    return true;
}

struct PreparationCase
{
    double sampleRate;
    int window;
    int hop;
};

void PrintTo (const PreparationCase& preparationCase, std::ostream* os) { *os << preparationCase.sampleRate << " Hz"; }

class Preparation : public ::testing::TestWithParam<PreparationCase> {};

TEST_P (Preparation, SizesEngineAndScratchAndReportsOneWindow)
{
    NewProjectAudioProcessor processor;
    Access access (processor);
    processor.prepareToPlay (GetParam().sampleRate, 512);

    EXPECT_EQ (processor.getLatencySamples(), GetParam().window);
    EXPECT_TRUE (access.isPrepared());
    EXPECT_EQ (access.numPreparedChannels(), 2);
    EXPECT_EQ (access.preparedSampleRate(), GetParam().sampleRate);
    EXPECT_EQ (access.preparedBlockSize(), 512);
    ASSERT_EQ (access.inputScratch().size(), 2u);
    ASSERT_EQ (access.outputScratch().size(), 2u);
    for (const auto* scratch : { &access.inputScratch(), &access.outputScratch() })
        for (const auto& channel : *scratch)
            EXPECT_EQ (channel, std::vector<float> (512, 0.0f));
    EXPECT_EQ (access.previousOutputSamples(), std::vector<float> (2, 0.0f));
    EXPECT_EQ (access.outputGain(), 1.0f);
}

INSTANTIATE_TEST_SUITE_P (Table, Preparation,
                          ::testing::Values (PreparationCase { 22050.0, 1102, 275 },
                                             PreparationCase { 44100.0, 2205, 551 },
                                             PreparationCase { 48000.0, 2400, 600 },
                                             PreparationCase { 96000.0, 4800, 1200 }),
                          [] (const auto& caseInfo) { return std::to_string ((int) caseInfo.param.sampleRate); });

TEST (Preparation, LatencyNoticeOnlyWhenTheValueChanges)
{
    NewProjectAudioProcessor processor;
    LatencyNotices notices;
    processor.addListener (&notices);

    processor.prepareToPlay (0.0, 512);
    EXPECT_EQ (notices.count, 0);
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_FALSE (Access (processor).isPrepared());

    processor.prepareToPlay (44100.0, 512);
    EXPECT_EQ (notices.count, 1);
    processor.prepareToPlay (44100.0, 512);
    EXPECT_EQ (notices.count, 1);
    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (notices.count, 2);
    EXPECT_EQ (processor.getLatencySamples(), 2400);
    processor.prepareToPlay (0.0, 512);
    EXPECT_EQ (notices.count, 2);
    EXPECT_EQ (processor.getLatencySamples(), 2400);
    EXPECT_EQ (Access (processor).preparedSampleRate(), 48000.0);
    processor.removeListener (&notices);
}

class UnusableSampleRate : public ::testing::TestWithParam<double> {};

TEST_P (UnusableSampleRate, LeavesProcessorAsItWasAndAudioUntouched)
{
    NewProjectAudioProcessor fresh;
    fresh.prepareToPlay (GetParam(), 512);
    EXPECT_FALSE (Access (fresh).isPrepared());
    EXPECT_EQ (fresh.getLatencySamples(), 0);

    const auto input = noise (2, 512, 0.5f);
    auto audio = input;
    process (fresh, audio);
    EXPECT_TRUE (identical (audio, input));

    NewProjectAudioProcessor prepared;
    prepared.prepareToPlay (48000.0, 512);
    prepared.prepareToPlay (GetParam(), 256);
    EXPECT_EQ (prepared.getLatencySamples(), 2400);
    EXPECT_EQ (Access (prepared).preparedSampleRate(), 48000.0);
    EXPECT_EQ (Access (prepared).preparedBlockSize(), 512);
}

INSTANTIATE_TEST_SUITE_P (Rates, UnusableSampleRate,
                          ::testing::Values (0.0, -44100.0, 1.0, 19.0, 50.0, 79.99,
                                             std::numeric_limits<double>::quiet_NaN(),
                                             std::numeric_limits<double>::infinity(), 1.0e12));

TEST (Preparation, LowestUsableRateWorks)
{
    NewProjectAudioProcessor processor;
    processor.prepareToPlay (80.0, 64);
    EXPECT_TRUE (Access (processor).isPrepared());
    EXPECT_EQ (processor.getLatencySamples(), 4);

    auto audio = noise (2, 64, 0.5f);
    for (int block = 0; block < 20; ++block)
        process (processor, audio);
    EXPECT_TRUE (allFinite (audio));
}

TEST (Preparation, NegativeBlockSizeCountsAsZero)
{
    NewProjectAudioProcessor processor;
    EXPECT_NO_THROW (processor.prepareToPlay (48000.0, -5));
    Access access (processor);
    EXPECT_EQ (access.preparedBlockSize(), 0);
    for (const auto& channel : access.inputScratch())
        EXPECT_TRUE (channel.empty());

    auto audio = noise (2, 256, 0.5f);
    process (processor, audio);
    EXPECT_EQ (access.preparedBlockSize(), 256);
    EXPECT_TRUE (allFinite (audio));
}

TEST (Preparation, StereoThenMono)
{
    NewProjectAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);

    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (processor.setBusesLayout (mono));
    processor.prepareToPlay (48000.0, 512);

    Access access (processor);
    EXPECT_EQ (access.numPreparedChannels(), 1);
    EXPECT_EQ (access.inputScratch().size(), 1u);
    EXPECT_EQ (access.outputScratch().size(), 1u);
    EXPECT_EQ (access.previousOutputSamples(), std::vector<float> (1, 0.0f));
}

TEST (Preparation, SecondPreparationShrinksGrownScratchAndResetsGainStage)
{
    NewProjectAudioProcessor processor;
    Access access (processor);
    processor.prepareToPlay (48000.0, 512);
    auto audio = noise (2, 2048, 0.5f);
    process (processor, audio);
    ASSERT_EQ (access.preparedBlockSize(), 2048);
    ASSERT_GT (access.inputEnergy(), 0.0f);

    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (access.preparedBlockSize(), 512);
    EXPECT_EQ (access.inputScratch()[0].size(), 512u);
    EXPECT_EQ (access.inputEnergy(), 0.0f);
    EXPECT_EQ (access.outputEnergy(), 0.0f);
    EXPECT_EQ (access.outputGain(), 1.0f);
    EXPECT_EQ (access.previousOutputSamples(), std::vector<float> (2, 0.0f));
}

TEST (Release, ClearsGainStageKeepsSizes)
{
    NewProjectAudioProcessor processor;
    Access access (processor);
    processor.releaseResources();
    EXPECT_FALSE (access.isPrepared());
    EXPECT_TRUE (access.previousOutputSamples().empty());

    processor.prepareToPlay (44100.0, 512);
    auto audio = noise (2, 1024, 0.5f);
    process (processor, audio);

    processor.releaseResources();
    processor.releaseResources();
    EXPECT_TRUE (access.isPrepared());
    EXPECT_EQ (access.preparedBlockSize(), 1024);
    EXPECT_EQ (access.inputScratch()[1].size(), 1024u);
    EXPECT_EQ (access.inputEnergy(), 0.0f);
    EXPECT_EQ (access.outputEnergy(), 0.0f);
    EXPECT_EQ (access.outputGain(), 1.0f);
    EXPECT_EQ (access.previousOutputSamples(), std::vector<float> (2, 0.0f));
    EXPECT_EQ (processor.getLatencySamples(), 2205);

    auto after = noise (2, 512, 0.5f);
    process (processor, after);
    EXPECT_GT (access.inputEnergy(), 0.0f);
}

TEST (ProcessBlock, OffReturnsBufferExactlyAndChangesNothing)
{
    NewProjectAudioProcessor processor;
    Access access (processor);
    processor.prepareToPlay (48000.0, 512);
    auto warmUp = noise (2, 512, 0.5f);
    process (processor, warmUp);

    const auto energies = std::make_pair (access.inputEnergy(), access.outputEnergy());
    const auto gain = access.outputGain();
    const auto previous = access.previousOutputSamples();
    const auto scratch = access.outputScratch();

    setEnabled (processor, false);
    const auto input = noise (2, 1024, 0.5f, 7);
    auto audio = input;
    process (processor, audio);

    EXPECT_TRUE (identical (audio, input));
    EXPECT_EQ (std::make_pair (access.inputEnergy(), access.outputEnergy()), energies);
    EXPECT_EQ (access.outputGain(), gain);
    EXPECT_EQ (access.previousOutputSamples(), previous);
    EXPECT_EQ (access.outputScratch(), scratch);
    EXPECT_EQ (access.preparedBlockSize(), 512);
}

TEST (ProcessBlock, BlocksThatCannotBeProcessedPassUnchanged)
{
    NewProjectAudioProcessor unprepared;
    const auto input = noise (2, 256, 0.5f);
    auto audio = input;
    process (unprepared, audio);
    EXPECT_TRUE (identical (audio, input));

    NewProjectAudioProcessor prepared;
    prepared.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> empty (2, 0);
    process (prepared, empty);
    EXPECT_EQ (Access (prepared).inputEnergy(), 0.0f);

    const auto monoInput = noise (1, 256, 0.5f);
    auto mono = monoInput;
    process (prepared, mono);
    EXPECT_TRUE (identical (mono, monoInput));
    EXPECT_EQ (Access (prepared).inputEnergy(), 0.0f);
}

TEST (ProcessBlock, ExtraOutputChannelsAreClearedEvenWhenOff)
{
    // Our layouts always pair equal channel counts; a host could still hand over more outputs.
    struct AnyLayoutProcessor : NewProjectAudioProcessor
    {
        bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }
    };

    AnyLayoutProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (processor.setBusesLayout (layout));
    ASSERT_EQ (processor.getTotalNumInputChannels(), 1);
    ASSERT_EQ (processor.getTotalNumOutputChannels(), 2);
    setEnabled (processor, false);

    auto audio = noise (2, 128, 0.5f);
    const auto input = audio;
    process (processor, audio);
    EXPECT_EQ (std::memcmp (audio.getReadPointer (0), input.getReadPointer (0), 128 * sizeof (float)), 0);
    EXPECT_EQ (audio.getMagnitude (1, 0, 128), 0.0f);
}

TEST (ProcessBlock, BlockGrowthNeverShrinks)
{
    NewProjectAudioProcessor processor;
    Access access (processor);
    processor.prepareToPlay (48000.0, 512);

    for (const auto& [length, expected] : { std::pair { 1024, 1024 }, std::pair { 256, 1024 }, std::pair { 4096, 4096 } })
    {
        auto audio = noise (2, length, 0.3f);
        process (processor, audio);
        EXPECT_EQ (access.preparedBlockSize(), expected) << "block of " << length;
        EXPECT_EQ (access.outputScratch()[1].size(), (size_t) expected);
    }
}

TEST (ProcessBlock, FirstBlockAfterPreparationUsesFreshEnergies)
{
    NewProjectAudioProcessor processor;
    Access access (processor);
    processor.prepareToPlay (48000.0, 512);
    auto audio = noise (2, 512, 0.5f);
    const auto input = audio;
    process (processor, audio);

    float sumIn = 0.0f, sumOut = 0.0f;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 512; ++i)
        {
            sumIn += input.getSample (channel, i) * input.getSample (channel, i);
            sumOut += access.outputScratch()[(size_t) channel][(size_t) i] * access.outputScratch()[(size_t) channel][(size_t) i];
        }

    const float a = std::exp (-512.0f / 48000.0f);
    EXPECT_EQ (access.inputEnergy(), (1.0f - a) * sumIn);
    EXPECT_EQ (access.outputEnergy(), (1.0f - a) * sumOut);
    EXPECT_GE (access.outputGain(), 0.85f);
    EXPECT_LE (access.outputGain(), 1.08f);

    for (int channel = 0; channel < 2; ++channel)
        EXPECT_EQ (access.previousOutputSamples()[(size_t) channel], audio.getSample (channel, 511));
}

TEST (ProcessBlock, OneSampleBlocks)
{
    NewProjectAudioProcessor processor;
    Access access (processor);
    processor.prepareToPlay (48000.0, 512);

    for (int block = 0; block < 3000; ++block)
    {
        juce::AudioBuffer<float> audio (2, 1);
        audio.setSample (0, 0, 0.5f * std::sin ((float) block * 0.05f));
        audio.setSample (1, 0, 0.25f);
        process (processor, audio);
        ASSERT_TRUE (allFinite (audio));
        EXPECT_EQ (access.previousOutputSamples()[0], audio.getSample (0, 0));
        EXPECT_EQ (access.previousOutputSamples()[1], audio.getSample (1, 0));
        EXPECT_EQ (audio.getSample (0, 0), access.outputScratch()[0][0] * access.outputGain());
    }
}

TEST (ProcessBlock, GainFallsAtOnceAndRisesWithQuarterSecondConstant)
{
    NewProjectAudioProcessor processor;
    Access access (processor);
    processor.prepareToPlay (48000.0, 512);

    // A loud stretch forces the gain down to the ceiling's need; quieter audio lets it climb back.
    auto loud = noise (2, 512, 0.99f);
    for (int block = 0; block < 200; ++block)
    {
        auto audio = loud;
        process (processor, audio);
    }
    const float lowGain = access.outputGain();
    EXPECT_LT (lowGain, 1.0f);

    float previousGain = lowGain;
    const float r = std::exp (-512.0f / (float) (48000.0 * 0.25));
    for (int block = 0; block < 100; ++block)
    {
        auto audio = noise (2, 512, 0.2f, 100u + (unsigned) block);
        process (processor, audio);
        const float gain = access.outputGain();
        EXPECT_GE (gain + 1.0e-6f, std::min (previousGain, gain)) << "block " << block;
        if (gain > previousGain)
        {
            // A rise moves the gain the fraction 1 - r of the way to its target, never past it.
            EXPECT_LE (gain, 1.08f);
            EXPECT_LE (gain - previousGain, (1.0f - r) * (1.08f - previousGain) + 1.0e-6f);
        }
        previousGain = gain;
    }
    EXPECT_GT (previousGain, lowGain);
}

TEST (ProcessBlock, BadSamplesDoNotPoisonTheState)
{
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), 3.0e38f };

    for (const float value : bad)
    {
        NewProjectAudioProcessor processor;
        Access access (processor);
        processor.prepareToPlay (48000.0, 512);

        for (int block = 0; block < 20; ++block)
        {
            auto audio = noise (2, 512, 0.3f, (unsigned) block);
            process (processor, audio);
        }

        auto poisoned = noise (2, 512, 0.3f);
        for (int i = 0; i < 512; i += 7)
            poisoned.setSample (i % 2, i, value);
        process (processor, poisoned);

        float lastRms = 0.0f;
        for (int block = 0; block < 100; ++block)
        {
            auto audio = noise (2, 512, 0.3f, 1000u + (unsigned) block);
            process (processor, audio);
            if (block > 20)
                ASSERT_TRUE (allFinite (audio)) << "value " << value << " block " << block;
            lastRms = audio.getRMSLevel (0, 0, 512);
        }

        EXPECT_TRUE (std::isfinite (access.inputEnergy()) && std::isfinite (access.outputEnergy())) << value;
        EXPECT_GE (access.outputGain(), 0.85f) << value;
        EXPECT_LE (access.outputGain(), 1.08f) << value;
        EXPECT_NEAR (lastRms, 0.3f / std::sqrt (3.0f), 0.05f) << value;
    }
}
} // namespace
