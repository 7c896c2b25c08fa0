/*
 * Exercises the pitch-shift engine through its public calls and through an inspector that reads
 * and overwrites its private state. The tests pin down several behaviours: the starting values
 * after construction, the latency after preparation at several rates, and pass-through after a
 * refused preparation. They also check which fields clear, setPitchRatio and a repeated prepare
 * reset or keep. The reset tests first run a second of tone so the bands are non-zero. They then
 * plant distinctive values through the inspector, so a kept field and a reset field can be told
 * apart.
 */
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "PitchShiftEngineInspector.h"

#include <cmath>
#include <limits>
#include <string>

using namespace engine_test;

namespace
{
// A fixed seed makes the phase generator reproducible, so construction can be compared against a
// std::mt19937 built from the same seed.
constexpr std::uint32_t fixedSeed = 20240432u;

/** Runs a second of a tone through a stereo 48 kHz engine so that its state is no longer fresh. */
void runSomeSound (PitchShiftEngine& engine, int channels = 2, double sampleRate = 48000.0)
{
    // The length in samples equals the rate, so the tone lasts one second at any rate, e.g. 96000
    // samples at 96 kHz.
    const auto tone = makeTone ({ { 440.0, 0.5 } }, sampleRate, static_cast<std::size_t> (sampleRate));
    // Every channel gets its own copy of the same tone, fed in 512-sample calls rather than one
    // large block.
    processInCallsOf (engine, ChannelArrays (static_cast<std::size_t> (channels), tone), 512);
}

// Returns true only when every band's three spectra and its power are exactly zero. With no bands
// at all it also returns true, so callers assert the false case before the call under test.
bool allBandsZero (PitchShiftEngineInspector& inspector)
{
    for (const auto& band : inspector.bandStates())
        if (band.spectrum != std::complex<float> {} || band.previousSpectrum != std::complex<float> {}
            || band.outputSpectrum != std::complex<float> {} || band.power != 0.0f)
            return false;
    return true;
}

// Matches the progress of a fresh or cleared engine: samplesSinceBlock at the largest uint64
// value, every count and flag zero or false, and a zero time ratio.
bool isResetProgress (const PitchShiftEngine::BlockProgress& progress)
{
    return progress.samplesSinceBlock == std::numeric_limits<std::uint64_t>::max() && progress.blockStepCount == 0
           && progress.blockStepIndex == 0 && ! progress.analyseNewInput && ! progress.analysePreviousInput
           && ! progress.remapsFrequencies && ! progress.shapesFormants && progress.timeRatio == 0.0f;
}

// Keeps only each prediction's power, so before-and-after comparisons work on a plain float
// vector.
std::vector<float> predictionPowers (PitchShiftEngineInspector& inspector)
{
    std::vector<float> powers;
    for (const auto& prediction : inspector.predictions())
        powers.push_back (prediction.power);
    return powers;
}
} // namespace

TEST (PitchShiftEngine, ConstructionGivesTheStartingValues)
{
    PitchShiftEngine engine (fixedSeed);
    PitchShiftEngineInspector inspector (engine);

    EXPECT_TRUE (isResetProgress (inspector.progress()));
    EXPECT_EQ (inspector.silentSamples(), 0u);
    EXPECT_TRUE (inspector.silenceArmed());
    EXPECT_EQ (inspector.pitchRatio(), 1.0f);
    EXPECT_EQ (inspector.scaleCeiling(), 0.5f);
    EXPECT_FALSE (inspector.customMap());
    EXPECT_EQ (inspector.lastInputOffset(), -1);
    EXPECT_EQ (inspector.channelCount(), 0);
    EXPECT_TRUE (inspector.bandStates().empty());
    // Equality with a freshly seeded generator shows that construction draws no numbers from it.
    EXPECT_EQ (inspector.phaseRandom(), std::mt19937 (fixedSeed));
    EXPECT_EQ (engine.inputDelay() + engine.outputDelay(), 0);
}

TEST (PitchShiftEngine, EachEngineDrawsItsOwnSeed)
{
    PitchShiftEngine first, second;
    // Default-constructed engines are expected to seed themselves differently, so their generators
    // compare unequal.
    EXPECT_NE (PitchShiftEngineInspector (first).phaseRandom(), PitchShiftEngineInspector (second).phaseRandom());
}

// Each expected latency is the rate divided by 20, e.g. 44100 / 20 = 2205 and 80 / 20 = 4.
struct LatencyCase
{
    double sampleRate;
    int channels;
    int expectedLatency;
};

class PitchShiftEngineLatency : public testing::TestWithParam<LatencyCase> {};

TEST_P (PitchShiftEngineLatency, IsOneWindow)
{
    const auto& param = GetParam();
    PitchShiftEngine engine (fixedSeed);
    prepareLikePlugin (engine, param.channels, param.sampleRate);
    EXPECT_EQ (engine.inputDelay() + engine.outputDelay(), param.expectedLatency) << param.sampleRate << " Hz";
}

// Names come out as 48000Hz and so on; the rate is cast to int, so every listed rate must differ
// in its integer part.
INSTANTIATE_TEST_SUITE_P (CommonRates, PitchShiftEngineLatency,
                          testing::Values (LatencyCase { 44100.0, 2, 2205 }, LatencyCase { 48000.0, 2, 2400 },
                                           LatencyCase { 96000.0, 1, 4800 }, LatencyCase { 80.0, 1, 4 }),
                          [] (const auto& caseInfo) { return std::to_string (static_cast<int> (caseInfo.param.sampleRate)) + "Hz"; });

struct RefusedPreparation
{
    const char* name;
    int channels;
    int windowLength;
    int hop;
};

class PitchShiftEngineRefusal : public testing::TestWithParam<RefusedPreparation> {};

TEST_P (PitchShiftEngineRefusal, LeavesTheEngineUnpreparedAndPassingAudioThrough)
{
    const auto& param = GetParam();
    // Each case runs on a fresh engine and on one already prepared at 48 kHz, so a refusal must
    // also drop an earlier good preparation.
    for (const bool preparedBefore : { false, true })
    {
        PitchShiftEngine engine (fixedSeed);
        if (preparedBefore)
            prepareLikePlugin (engine, 2, 48000.0);

        engine.prepare (param.channels, param.windowLength, param.hop, false);
        // These calls after the refused prepare must not bring processing back: latency stays zero
        // and process copies input straight to output.
        engine.setPitchRatio (shiftRatio);
        engine.clear();
        EXPECT_EQ (engine.inputDelay() + engine.outputDelay(), 0) << param.name;

        const ChannelArrays input { { 0.25f, -0.5f, 0.75f }, { 1.0f, 0.0f, -1.0f } };
        // Filling the output with 9 makes any sample the engine fails to write show up as a
        // mismatch.
        ChannelArrays output (2, std::vector<float> (3, 9.0f));
        engine.process (input, 3, output, 3);
        EXPECT_EQ (output, input) << param.name << (preparedBefore ? " after a good preparation" : "");
    }
}

// The 79 Hz and 19 Hz rates sit just under the 80 Hz that the next test prepares successfully, so
// the sizes derived from them are expected to be refused.
INSTANTIATE_TEST_SUITE_P (UnusableSizes, PitchShiftEngineRefusal,
                          testing::Values (RefusedPreparation { "HopZeroAt79Hz", 1, windowLengthAt (79.0), hopAt (79.0) },
                                           RefusedPreparation { "BothZeroAt19Hz", 1, windowLengthAt (19.0), hopAt (19.0) },
                                           RefusedPreparation { "NegativeHop", 2, 2400, -600 },
                                           RefusedPreparation { "NoChannels", 0, 2400, 600 },
                                           RefusedPreparation { "SizesOverflowingInt", 1, std::numeric_limits<int>::max(), 2 }),
                          [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// Only finiteness is required here: 400 samples of a 10 Hz tone, fed in 7-sample calls.
TEST (PitchShiftEngine, WorksAtTheLowestUsableRate)
{
    PitchShiftEngine engine (fixedSeed);
    prepareLikePlugin (engine, 1, 80.0);
    const ChannelArrays input { makeTone ({ { 10.0, 0.5 } }, 80.0, 400) };
    const auto output = processInCallsOf (engine, input, 7);
    for (const float sample : output[0])
        ASSERT_TRUE (std::isfinite (sample));
}

TEST (PitchShiftEngine, SetPitchRatioRestoresTheCeilingAndDropsTheCustomMap)
{
    PitchShiftEngine engine (fixedSeed);
    PitchShiftEngineInspector inspector (engine);
    // A non-default ceiling and map are planted first so that the reset done by setPitchRatio is
    // observable.
    inspector.scaleCeiling() = 0.25f;
    inspector.customMap() = [] (float frequency) { return frequency * 2.0f; };

    engine.setPitchRatio (0.9818182f);

    EXPECT_EQ (inspector.pitchRatio(), 0.9818182f);
    EXPECT_EQ (inspector.scaleCeiling(), 1.0f);
    EXPECT_FALSE (inspector.customMap());
}

TEST (PitchShiftEngine, ClearResetsTheStreamAndKeepsTheRest)
{
    PitchShiftEngine engine (fixedSeed);
    PitchShiftEngineInspector inspector (engine);
    prepareLikePlugin (engine, 2, 48000.0);
    runSomeSound (engine);

    // Distinct planted values let the checks below separate fields that clear resets
    // (silentSamples, flags, base estimate) from one it keeps (formantBaseBin).
    inspector.silentSamples() = 77;
    inspector.silenceArmed() = false;
    inspector.seekPending() = true;
    inspector.baseEstimateSum() = 3.0f;
    inspector.baseEstimateWeight() = 4.0f;
    inspector.formantBaseBin() = 5.0f;
    // Predictions, bin energy, the generator, the smoothing carry and the step count are
    // snapshotted to show that clear leaves them alone.
    const auto powersBefore = predictionPowers (inspector);
    const auto energyBefore = inspector.binEnergy();
    const auto randomBefore = inspector.phaseRandom();
    const auto carryBefore = inspector.smoothingCarry();
    const auto stepsBefore = inspector.spectralStepCount();
    ASSERT_FALSE (allBandsZero (inspector));

    engine.clear();

    EXPECT_TRUE (isResetProgress (inspector.progress()));
    EXPECT_TRUE (allBandsZero (inspector));
    EXPECT_EQ (inspector.lastInputOffset(), -1);
    EXPECT_EQ (inspector.silentSamples(), 0u);
    // clear does not re-arm silence handling: the false planted above stays false, unlike the true
    // a new engine starts with.
    EXPECT_FALSE (inspector.silenceArmed());
    EXPECT_FALSE (inspector.seekPending());
    EXPECT_EQ (inspector.baseEstimateSum(), 0.0f);
    EXPECT_EQ (inspector.baseEstimateWeight(), 0.0f);
    EXPECT_EQ (inspector.formantBaseBin(), 5.0f);
    EXPECT_EQ (predictionPowers (inspector), powersBefore);
    EXPECT_EQ (inspector.binEnergy(), energyBefore);
    EXPECT_EQ (inspector.phaseRandom(), randomBefore);
    EXPECT_EQ (inspector.smoothingCarry(), carryBefore);
    EXPECT_EQ (inspector.spectralStepCount(), stepsBefore);
    EXPECT_EQ (inspector.pitchRatio(), shiftRatio);

    auto& transform = inspector.transform();
    // After clear, the input ring's write position is 2400 and the output ring's read position is
    // 600, matching the 2400-sample latency. Both snapshots must equal the rings' contents.
    EXPECT_EQ (transform.inputRing.writePos, 2400u);
    EXPECT_EQ (transform.outputRing.readPos, 600u);
    EXPECT_EQ (inspector.inputSnapshot().samples, transform.inputRing.samples);
    EXPECT_EQ (inspector.outputSnapshot().samples, transform.outputRing.samples);
    EXPECT_EQ (engine.inputDelay() + engine.outputDelay(), 2400);
}

TEST (PitchShiftEngine, PreparingAgainZeroesBandsAndKeepsPredictionsAndCounters)
{
    PitchShiftEngine engine (fixedSeed);
    PitchShiftEngineInspector inspector (engine);
    prepareLikePlugin (engine, 2, 48000.0);
    runSomeSound (engine);

    inspector.silentSamples() = 77;
    inspector.silenceArmed() = false;
    inspector.seekPending() = true;
    inspector.baseEstimateSum() = 3.0f;
    const int offsetBefore = inspector.lastInputOffset();
    const auto powersBefore = predictionPowers (inspector);
    const auto randomBefore = inspector.phaseRandom();
    ASSERT_FALSE (allBandsZero (inspector));

    // The channel count and sizes are unchanged, so this prepare only resets. Unlike clear, it
    // keeps lastInputOffset, silentSamples, both flags and the base estimate sum.
    engine.prepare (2, 2400, 600, false);

    EXPECT_TRUE (isResetProgress (inspector.progress()));
    EXPECT_TRUE (allBandsZero (inspector));
    EXPECT_EQ (predictionPowers (inspector), powersBefore);
    EXPECT_EQ (inspector.lastInputOffset(), offsetBefore);
    EXPECT_EQ (inspector.silentSamples(), 77u);
    EXPECT_FALSE (inspector.silenceArmed());
    EXPECT_TRUE (inspector.seekPending());
    EXPECT_EQ (inspector.baseEstimateSum(), 3.0f);
    EXPECT_EQ (inspector.phaseRandom(), randomBefore);
    EXPECT_EQ (inspector.pitchRatio(), shiftRatio);
    EXPECT_EQ (inspector.scaleCeiling(), 1.0f);
    EXPECT_EQ (inspector.transform().outputRing.readPos, 600u);
}

TEST (PitchShiftEngine, PreparingForOtherSizesResizesEverything)
{
    PitchShiftEngine engine (fixedSeed);
    PitchShiftEngineInspector inspector (engine);
    prepareLikePlugin (engine, 2, 48000.0);
    runSomeSound (engine);

    // Switching to mono at 96 kHz must resize every per-bin table to 2560 entries and double the
    // latency from 2400 to 4800.
    prepareLikePlugin (engine, 1, 96000.0);

    EXPECT_EQ (inspector.channelCount(), 1);
    EXPECT_EQ (inspector.binCount(), 2560);
    EXPECT_EQ (inspector.bandStates().size(), 2560u);
    EXPECT_EQ (inspector.predictions().size(), 2560u);
    EXPECT_EQ (inspector.binMap().size(), 2560u);
    EXPECT_EQ (engine.inputDelay() + engine.outputDelay(), 4800);
    // Running sound afterwards checks that processing works on the resized buffers.
    runSomeSound (engine, 1, 96000.0);
}
