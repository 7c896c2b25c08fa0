// Ten minutes of stereo audio through the built Velantor.vst3, loaded through the framework's
// VST3 hosting and run as fast as it computes: blocks of random length from 1 to 8192 samples,
// "Enabled" and the host's "Bypass" toggled at random, the state saved and restored at random, the
// sample rate changed with a release and a preparation in between, the audio at any level up to
// full scale. Checks on every block: the output is finite, the estimated peak stays at the
// ceiling while the effect is heard alone (past the fade that switching on starts), nothing is
// allocated on the audio thread (every block is within the prepared size), and after the first
// minute the process's resident memory grows by no more than a few pages.
//
// The global allocation functions are replaced in this executable (tests/support); the module
// does not define its own, so its allocations arrive here too (checked below).

#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "OfflinePluginHost.h"
#include "SanitizerChecks.h"

#include <array>
#include <cmath>
#include <fstream>
#include <iostream>
#include <limits>
#include <random>
#include <unistd.h>

namespace
{
constexpr double soakSeconds = 600.0;
constexpr double settleSeconds = 60.0;
constexpr int largestBlock = 8192;
constexpr std::array<double, 4> sampleRates { 48000.0, 44100.0, 96000.0, 22050.0 };
constexpr float peakCeiling = 0.966051f;
// The gain stage estimates the peak at the target gain, then scales the gain by ceiling / peak; the
// estimate at the scaled gain rounds differently at every one of its float operations and lands a
// few float steps either side of the ceiling (two above has been seen).
const float ceilingWithRounding = peakCeiling * (1.0f + 4.0f * std::numeric_limits<float>::epsilon());
constexpr double loudestLevel = 1.0;
constexpr double highestFrequency = 16000.0;
constexpr double highestFrequencyShare = 0.45;
constexpr std::size_t mostSavedStates = 8;
// Switching fades between the dry signal and the effect over 10 ms.
constexpr double fadeSeconds = 0.01;
constexpr std::uint32_t seed = 20240611;
// After the first minute a saved state's blob may still find no free chunk of its size among those
// that the preparations at changing rates left behind, and take a page or two above the heap's
// high-water mark; where that happens moves with any allocation size in preparation (one more
// reserve of a few kilobytes is enough). Growth that goes on is a leak, which LeakSanitizer's run
// of this test reports in full.
constexpr long long residentSlackBytes = 16 * 1024;

juce::File builtBundle() { return juce::File (VELANTOR_BUNDLE_PATH); }

/** Resident memory of this process in bytes, from /proc/self/statm. */
long long residentBytes()
{
    std::ifstream statm ("/proc/self/statm");
    long long totalPages = 0;
    long long residentPages = 0;
    statm >> totalPages >> residentPages;
    return residentPages * sysconf (_SC_PAGESIZE);
}

/** Largest magnitude of the Catmull-Rom spline through p0..p3 at a quarter, half and three quarters
    of the way from p1 to p2: the plug-in's estimate of the peak between two samples. */
float splinePeakBetween (float p0, float p1, float p2, float p3)
{
    const float a = ((2.0f * p0 - 5.0f * p1) + 4.0f * p2) - p3;
    const float b = ((3.0f * p1 - p0) - 3.0f * p2) + p3;
    float peak = 0.0f;

    for (const auto [t, t2, t3] : { std::array<float, 3> { 0.25f, 0.0625f, 0.015625f },
                                    std::array<float, 3> { 0.5f, 0.25f, 0.125f },
                                    std::array<float, 3> { 0.75f, 0.5625f, 0.421875f } })
        peak = std::max (peak, std::abs (0.5f * ((a * t2 + ((p2 - p0) * t + 2.0f * p1)) + b * t3)));

    return peak;
}

/** The estimated peak of one output channel, continuing from the last sample of the block before. */
float estimatedPeak (const float* y, int numSamples, float previous)
{
    float peak = 0.0f;
    float p0 = previous;

    for (int j = 0; j < numSamples; ++j)
    {
        peak = std::max (peak, std::abs (y[j]));
        if (j + 1 < numSamples)
            peak = std::max (peak, splinePeakBetween (p0, y[j], y[j + 1], j + 2 < numSamples ? y[j + 2] : y[j + 1]));
        p0 = y[j];
    }

    return peak;
}

/** Stereo test audio in stretches of a few seconds: tones, chords, noise, sweeps and silence,
    each at a random level. */
class SoakSignal
{
public:
    explicit SoakSignal (std::mt19937& randomToUse) : random (randomToUse) {}

    void fill (juce::AudioBuffer<float>& block, int numSamples, double sampleRate)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            if (samplesLeft-- <= 0)
                startStretch (sampleRate);

            for (int channel = 0; channel < 2; ++channel)
                block.setSample (channel, i, (float) next (channel, sampleRate));
        }
    }

private:
    enum class Kind { tone, chord, noise, sweep, silence };

    void startStretch (double sampleRate)
    {
        kind = static_cast<Kind> (std::uniform_int_distribution<int> (0, 4) (random));
        level = std::uniform_real_distribution<double> (0.05, loudestLevel) (random);
        frequency = std::exp (std::uniform_real_distribution<double> (std::log (40.0), std::log (highestFrequency)) (random));
        samplesLeft = (int) (std::uniform_real_distribution<double> (0.2, 6.0) (random) * sampleRate);
    }

    double next (int channel, double sampleRate)
    {
        constexpr double twoPi = 6.283185307179586476925286766559;
        const double step = twoPi * std::min (frequency, highestFrequencyShare * sampleRate) / sampleRate;

        if (channel == 0)
        {
            phase = std::fmod (phase + step, twoPi);
            if (kind == Kind::sweep)
                frequency *= 1.0 + 2.0 / sampleRate;
        }

        switch (kind)
        {
            case Kind::tone:    return level * std::sin (phase + channel);
            case Kind::chord:   return level * (std::sin (phase) + std::sin (1.26 * phase + channel) + std::sin (1.5 * phase)) / 3.0;
            case Kind::noise:   return level * std::uniform_real_distribution<double> (-1.0, 1.0) (random);
            case Kind::sweep:   return level * std::sin (phase);
            case Kind::silence: return 0.0;
        }
        return 0.0;
    }

    std::mt19937& random;
    Kind kind = Kind::silence;
    double level = 0.0;
    double frequency = 440.0;
    double phase = 0.0;
    int samplesLeft = 0;
};

struct SavedState
{
    juce::MemoryBlock bytes;
    float enabled;
    float bypassed;
};

/** The plug-in in a host that behaves at random, and what the run has seen. */
class SoakRun
{
public:
    SoakRun (juce::AudioPluginInstance& pluginToUse, juce::AudioProcessorParameter& enabledToUse,
             juce::AudioProcessorParameter& bypassToUse)
        : plugin (pluginToUse), enabled (enabledToUse), bypass (bypassToUse)
    {
        savedStates.reserve (mostSavedStates);
    }

    /** Releases and prepares the plug-in at a new rate: in the first minute each rate once (so
        that every size it prepares for has been allocated before memory is watched), later now
        and then at random. */
    void changeSampleRate()
    {
        const bool settling = audioSeconds < settleSeconds;
        const bool due = settling ? nextRateIndex < sampleRates.size()
                                        && audioSeconds > (double) nextRateIndex * settleSeconds / (double) sampleRates.size()
                                  : chance (random) < 0.002;
        if (! due)
            return;

        sampleRate = settling ? sampleRates[nextRateIndex++] : sampleRates[(std::size_t) (chance (random) * sampleRates.size())];
        plugin.releaseResources();
        plugin.prepareToPlay (sampleRate, largestBlock);
        previousBlockProcessed = false;
        ++preparations;
    }

    /** Off and bypassed spells are short, so that most blocks go through the pitch shift. */
    void toggleParameters()
    {
        if (chance (random) < (enabled.getValue() > 0.5f ? 0.003 : 0.02))
            toggle (enabled);

        if (chance (random) < (bypass.getValue() > 0.5f ? 0.02 : 0.002))
            toggle (bypass);
    }

    void saveState()
    {
        if (chance (random) >= 0.01)
            return;

        SavedState saved { {}, enabled.getValue(), bypass.getValue() };
        plugin.getStateInformation (saved.bytes);
        if (savedStates.size() == mostSavedStates)
            savedStates.erase (savedStates.begin());
        savedStates.push_back (std::move (saved));
        ++saves;
    }

    /** Restores one of the last states saved; false when the parameters did not come back. */
    bool restoreState()
    {
        if (savedStates.empty() || chance (random) >= 0.007)
            return true;

        const auto& saved = savedStates[(std::size_t) (chance (random) * (double) savedStates.size())];
        plugin.setStateInformation (saved.bytes.getData(), (int) saved.bytes.getSize());
        ++restores;
        return enabled.getValue() == saved.enabled && bypass.getValue() == saved.bypassed;
    }

    /** Processes one block of random length; false, with the reason in failure, when a check fails. */
    bool processBlock (juce::String& failure)
    {
        const int length = chance (random) < 0.5 ? blockLengths (random) : shortBlockLengths (random);
        signal.fill (block, length, sampleRate);
        const bool processes = enabled.getValue() > 0.5f && bypass.getValue() < 0.5f;
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 2, length);
        const auto where = "block " + juce::String (blocks) + " of " + juce::String (length) + " samples at "
                           + juce::String (sampleRate) + " Hz";

        long allocations = 0;
        {
            ScopedAllocationCount count;
            plugin.processBlock (view, midi);
            allocations = count.allocations();
        }

        if (allocations != 0)
            failure = juce::String (allocations) + " allocations in " + where;

        for (int channel = 0; channel < 2 && failure.isEmpty(); ++channel)
            failure = checkOutput (view.getReadPointer (channel), length, channel, processes, where);

        processingSeconds = processes ? (previousBlockProcessed ? processingSeconds : 0.0) + length / sampleRate : 0.0;
        previousBlockProcessed = processes;
        processedBlocks += processes ? 1 : 0;
        ++blocks;
        audioSeconds += length / sampleRate;
        watchMemory();
        return failure.isEmpty();
    }

    bool isDone() const { return audioSeconds >= soakSeconds; }

    void report (std::ostream& out) const
    {
        out << blocks << " blocks (" << processedBlocks << " processed), " << toggles << " toggles, " << saves
            << " saves, " << restores << " restores, " << preparations << " preparations; highest peak "
            << highestPeak << "; resident memory " << settledResidentBytes / 1024
            << " KiB after the first minute, at most " << largestResidentBytes / 1024 << " KiB after it\n";
    }

    long long blocks = 0, processedBlocks = 0, toggles = 0, saves = 0, restores = 0, preparations = 0;
    long long settledResidentBytes = 0, largestResidentBytes = 0;

private:
    void toggle (juce::AudioProcessorParameter& parameter)
    {
        parameter.setValueNotifyingHost (parameter.getValue() > 0.5f ? 0.0f : 1.0f);
        ++toggles;
    }

    juce::String checkOutput (const float* output, int length, int channel, bool processes, const juce::String& where)
    {
        auto& previous = previousOutput[(std::size_t) channel];
        const auto lastSample = output[length - 1];

        for (int i = 0; i < length; ++i)
            if (! std::isfinite (output[i]))
                return "non-finite sample " + juce::String (i) + " in channel " + juce::String (channel) + " of " + where;

        // The plug-in continues its estimate from the effect's own last sample, so a block is
        // measured the same way only when the block before it ended with the effect alone; during
        // a fade the dry signal, which may go up to full scale, is part of the output.
        const bool measured = processes && previousBlockProcessed && processingSeconds >= fadeSeconds;
        const float peak = measured ? estimatedPeak (output, length, previous) : 0.0f;
        previous = lastSample;
        highestPeak = std::max (highestPeak, peak);

        if (peak > ceilingWithRounding)
            return "estimated peak " + juce::String (peak, 9) + " in channel " + juce::String (channel) + " of " + where;

        return {};
    }

    void watchMemory()
    {
        if (audioSeconds < settleSeconds)
            return;

        const auto resident = residentBytes();
        if (settledResidentBytes == 0)
            settledResidentBytes = resident;
        largestResidentBytes = std::max (largestResidentBytes, resident);
    }

    juce::AudioPluginInstance& plugin;
    juce::AudioProcessorParameter& enabled;
    juce::AudioProcessorParameter& bypass;
    std::mt19937 random { seed };
    std::uniform_real_distribution<double> chance { 0.0, 1.0 };
    std::uniform_int_distribution<int> blockLengths { 1, largestBlock };
    std::uniform_int_distribution<int> shortBlockLengths { 1, 256 };
    SoakSignal signal { random };
    juce::AudioBuffer<float> block { 2, largestBlock };
    juce::MidiBuffer midi;
    std::vector<SavedState> savedStates;
    double sampleRate = sampleRates[0];
    std::size_t nextRateIndex = 1;
    double audioSeconds = 0.0;
    double processingSeconds = 0.0;
    bool previousBlockProcessed = false;
    std::array<float, 2> previousOutput {};
    float highestPeak = 0.0f;
};

TEST (HostedSoak, TenMinutesOfRandomHostBehaviour)
{
    juce::String error;
    auto plugin = OfflinePluginHost::load (builtBundle(), 2, sampleRates[0], largestBlock, error);
    ASSERT_NE (plugin, nullptr) << error;

    auto* enabled = OfflinePluginHost::findParameter (*plugin, "Enabled");
    auto* bypass = OfflinePluginHost::findParameter (*plugin, "Bypass");
    ASSERT_NE (enabled, nullptr);
    ASSERT_NE (bypass, nullptr);

    {
        juce::MemoryBlock state;
        ScopedAllocationCount count;
        plugin->getStateInformation (state);
        ASSERT_GT (count.allocations(), 0) << "allocations made inside the module are not counted";
    }

    // The framework's hosting layer (in this executable) sizes its lists of channel pointers in its
    // first block; that block is left out of the count.
    {
        juce::AudioBuffer<float> silence (2, 1);
        silence.clear();
        juce::MidiBuffer midi;
        plugin->processBlock (silence, midi);
    }

    SoakRun run (*plugin, *enabled, *bypass);

    while (! run.isDone())
    {
        run.changeSampleRate();
        run.toggleParameters();
        run.saveState();
        ASSERT_TRUE (run.restoreState()) << "the parameters did not come back with restore " << run.restores;

        juce::String failure;
        ASSERT_TRUE (run.processBlock (failure)) << failure;
    }

    run.report (std::cout);
    EXPECT_GT (run.processedBlocks, run.blocks / 2);
    EXPECT_GT (run.restores, 10);

    // The address sanitizer holds freed memory back in quarantine, so memory is only watched
    // without it.
    if constexpr (! SanitizerChecks::underAddressSanitizer())
    {
        EXPECT_LE (run.largestResidentBytes, run.settledResidentBytes + residentSlackBytes);
    }
}
} // namespace
