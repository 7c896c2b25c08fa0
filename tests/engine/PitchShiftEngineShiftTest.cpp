/*
 * Checks PitchShiftEngine in several ways: that it moves each partial by shiftRatio to within a
 * fraction of a cent, keeps a sine's level within 1 dB, and delays an onset by its reported
 * latency without changing the length. It also checks that hits do not sound ahead of themselves,
 * that the output is identical whatever the call lengths, and that non-finite or huge input never
 * reaches the output. Each test runs a fresh engine with the same seed through helpers from
 * EngineTestSupport.h. It then measures the result with a zero-padded magnitude spectrum, an RMS
 * level or a first-crossing search. The sine, partials and onset suites cross small tables with
 * 44.1, 48 and 96 kHz.
 */
#include <gtest/gtest.h>

#include "EngineTestSupport.h"

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>

using namespace engine_test;

namespace
{
// Every engine gets this one seed, so runs repeat exactly. The call-length test depends on that to
// compare outputs sample for sample.
constexpr std::uint32_t fixedSeed = 432u;
// Single sines must land within 0.5 cent. The dense-partial tests below allow 1 cent, and the
// measuring helpers themselves are checked to 0.1 cent.
constexpr double centsTolerance = 0.5;
constexpr double levelToleranceDb = 1.0;
constexpr double settleSeconds = 0.2;

/** Long enough for a fine peak even at 96 kHz; a power of two keeps the padded FFT small. */
std::size_t measuredLength (double sampleRate) { return sampleRate > 50000.0 ? 131072u : 65536u; }

// Output before this point is left out of every measurement; at 48 kHz that is 9600 samples.
std::size_t settleSamples (double sampleRate) { return static_cast<std::size_t> (sampleRate * settleSeconds); }

/** Shifts a mono tone at the plug-in's settings and returns the output from the settle point on. */
std::vector<float> shiftTone (const std::vector<Partial>& partials, double sampleRate, int callLength = 512)
{
    PitchShiftEngine engine (fixedSeed);
    prepareLikePlugin (engine, 1, sampleRate);
    // Feeds exactly settle plus measured samples, e.g. 9600 + 65536 = 75136 at 48 kHz. The
    // measured span therefore runs to the last output sample.
    const auto total = settleSamples (sampleRate) + measuredLength (sampleRate);
    // processInCallsOf returns one vector per channel, and [0] takes the only channel.
    return processInCallsOf (engine, { makeTone (partials, sampleRate, total) }, callLength)[0];
}

void expectPartialsShifted (const std::vector<Partial>& partials, double sampleRate, const std::string& name)
{
    const auto output = shiftTone (partials, sampleRate);
    const auto magnitudes = paddedMagnitudes (output, settleSamples (sampleRate), measuredLength (sampleRate));
    for (const auto& partial : partials)
    {
        // Each partial's target is its own frequency times shiftRatio. A 1320 Hz partial must land
        // at 1320 * shiftRatio, not at a fixed offset in hertz from a 440 Hz one.
        const double expected = partial.frequency * static_cast<double> (shiftRatio);
        const double measured = peakFrequencyNear (magnitudes, sampleRate, expected);
        // The check is in cents, so the same tolerance holds at 55 Hz as at 12 kHz.
        EXPECT_NEAR (centsBetween (measured, expected), 0.0, centsTolerance)
            << name << ": partial " << partial.frequency << " Hz came out at " << measured << " Hz, expected " << expected;
    }
}
} // namespace

TEST (FrequencyMeasurement, FindsAKnownSineWithinATenthOfACent)
{
    // Checks the measuring helpers on plain, unshifted sines before they are used to judge the
    // engine. A clean tone at a low, a middle and a high frequency must read back within 0.1 cent.
    for (const double frequency : { 107.3, 432.0, 11781.8 })
    {
        const auto tone = makeTone ({ { frequency, 0.3 } }, 48000.0, 65536);
        const auto measured = peakFrequencyNear (paddedMagnitudes (tone, 0, 65536), 48000.0, frequency);
        EXPECT_NEAR (centsBetween (measured, frequency), 0.0, 0.1) << frequency << " Hz";
    }
}

struct SineCase
{
    double sampleRate;
    double frequency;
};

class PitchShiftEngineSine : public testing::TestWithParam<SineCase> {};

TEST_P (PitchShiftEngineSine, ComesOutLoweredByTheRatioAtTheSameLevel)
{
    const auto& param = GetParam();
    // std::to_string prints a double with six decimals, e.g. "440.000000 Hz at 48000.000000 Hz".
    // The string only labels failures.
    const auto name = std::to_string (param.frequency) + " Hz at " + std::to_string (param.sampleRate) + " Hz";
    constexpr double amplitude = 0.5;
    expectPartialsShifted ({ { param.frequency, amplitude } }, param.sampleRate, name);

    const auto output = shiftTone ({ { param.frequency, amplitude } }, param.sampleRate);
    const double level = rms (output, settleSamples (param.sampleRate), measuredLength (param.sampleRate));
    // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt(2), about 0.354. The output's RMS over the
    // measured span must stay within 1 dB of that value.
    EXPECT_NEAR (decibels (level / (amplitude / std::sqrt (2.0))), 0.0, levelToleranceDb) << name;
}

std::vector<SineCase> allSineCases()
{
    std::vector<SineCase> cases;
    // Gives eighteen cases: six frequencies from 55 Hz to 12 kHz at each of three rates. The
    // highest frequency, 12 kHz, stays below 22.05 kHz, the Nyquist limit of the lowest rate.
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const double frequency : { 55.0, 110.0, 440.0, 1000.0, 4000.0, 12000.0 })
            cases.push_back ({ rate, frequency });
    return cases;
}

INSTANTIATE_TEST_SUITE_P (RatesAndFrequencies, PitchShiftEngineSine, testing::ValuesIn (allSineCases()),
                          [] (const auto& caseInfo) {
                              // Test names must be alphanumeric and unique, so both numbers are
                              // truncated to integers, e.g. "440HzAt48000". No two cases share a
                              // truncated pair.
                              return std::to_string (static_cast<int> (caseInfo.param.frequency)) + "HzAt"
                                     + std::to_string (static_cast<int> (caseInfo.param.sampleRate));
                          });

// ---------------------------------------------------------------------------------------------
// Every partial of music on its own ratio

namespace
{
constexpr double partialToleranceCents = 1.0;
// These tests allow twice the single-sine tolerance and five times the settling time, for tones
// whose partials lie a few bins apart.
constexpr double partialSettleSeconds = 1.0;

/** The width of the engine's bins in hertz at the plug-in's settings. */
double engineBinHz (double sampleRate)
{
    // Configures a throwaway transform with the plug-in's window and hop only to read its fftSize.
    // The bin width is the sample rate divided by that size.
    OverlapAddTransform transform;
    transform.configure (1, 1, static_cast<std::uint64_t> (windowLengthAt (sampleRate)),
                         static_cast<std::uint64_t> (hopAt (sampleRate)));
    return sampleRate / static_cast<double> (transform.fftSize);
}

std::vector<Partial> harmonicTone (double fundamental, bool equalAmplitudes)
{
    // Builds twenty harmonics, either all at 0.6 / 20 = 0.03 or falling as 0.3 / k, from 0.3 down
    // to 0.015. On 82.41 Hz the top harmonic is 1648.2 Hz.
    constexpr int harmonics = 20;
    std::vector<Partial> partials;
    for (int k = 1; k <= harmonics; ++k)
        partials.push_back ({ fundamental * k, equalAmplitudes ? 0.6 / harmonics : 0.3 / k });
    return partials;
}

/** A named case of a table at one of the sample rates that hosts commonly run. */
template <typename Case>
struct AtRate
{
    Case what;
    double sampleRate;
};

// Google Test finds this PrintTo by argument-dependent lookup and uses it to print a parameter in
// failure messages, e.g. "Click at 48000".
template <typename Case>
void PrintTo (const AtRate<Case>& param, std::ostream* os) { *os << param.what.name << " at " << param.sampleRate; }

template <typename Case>
std::vector<AtRate<Case>> atEveryRate (const std::vector<Case>& table)
{
    std::vector<AtRate<Case>> cases;
    for (const auto& entry : table)
        for (const double rate : { 44100.0, 48000.0, 96000.0 })
            cases.push_back ({ entry, rate });
    return cases;
}

template <typename Case>
std::string nameAtRate (const testing::TestParamInfo<AtRate<Case>>& caseInfo)
{
    // Produces names such as "SinesFourBinsApartAt96000".
    return std::string (caseInfo.param.what.name) + "At" + std::to_string (static_cast<int> (caseInfo.param.sampleRate));
}

struct PartialsCase
{
    const char* name;
    // Receives the engine's bin width in hertz so a case can place partials a fixed number of bins
    // apart at every rate. Cases that don't need it ignore the argument.
    std::function<std::vector<Partial> (double binHz)> partials;
};

using PartialsAtRate = AtRate<PartialsCase>;
} // namespace

class PitchShiftEnginePartials : public testing::TestWithParam<PartialsAtRate> {};

TEST_P (PitchShiftEnginePartials, EachComesOutAtTheRatioOfItsOwnFrequency)
{
    // Partials a few bins apart must each keep their own phase advance: moved together by one
    // shift in hertz, the low ones would land tens of cents off and the tone turn inharmonic.
    const auto& param = GetParam();
    const double rate = param.sampleRate;
    const auto partials = param.what.partials (engineBinHz (rate));
    // One second of output is skipped before measuring, e.g. 44100 samples at 44.1 kHz.
    const auto start = static_cast<std::size_t> (rate * partialSettleSeconds);

    PitchShiftEngine engine (fixedSeed);
    prepareLikePlugin (engine, 1, rate);
    const auto output = processInCallsOf (engine, { makeTone (partials, rate, start + measuredLength (rate)) }, 512)[0];
    const auto magnitudes = paddedMagnitudes (output, start, measuredLength (rate));

    for (const auto& partial : partials)
    {
        const double expected = partial.frequency * static_cast<double> (shiftRatio);
        const double measured = peakFrequencyNear (magnitudes, rate, expected);
        EXPECT_NEAR (centsBetween (measured, expected), 0.0, partialToleranceCents)
            << param.what.name << " at " << rate << " Hz: the partial at " << partial.frequency << " Hz came out at "
            << measured << " Hz, expected " << expected;
    }
}

std::vector<PartialsAtRate> allPartialsCases()
{
    // The last two cases set their spacing in bins, not in hertz: the second sine sits at 1000 +
    // 4b or 300 + 8b, where b is engineBinHz at that rate. The spacing in bins is therefore the
    // same at every rate.
    const std::vector<PartialsCase> signals {
        { "HarmonicToneOnLowE", [] (double) { return harmonicTone (82.41, false); } },
        { "HarmonicToneOnA110EqualPartials", [] (double) { return harmonicTone (110.0, true); } },
        { "HarmonicToneOnD147", [] (double) { return harmonicTone (146.83, false); } },
        { "ChordOverTwoOctaves",
          [] (double) { return std::vector<Partial> { { 164.81, 0.2 }, { 246.94, 0.2 }, { 415.30, 0.2 }, { 659.26, 0.2 } }; } },
        { "SinesFourBinsApart", [] (double binHz) { return std::vector<Partial> { { 1000.0, 0.3 }, { 1000.0 + 4.0 * binHz, 0.3 } }; } },
        { "SinesEightBinsApart", [] (double binHz) { return std::vector<Partial> { { 300.0, 0.3 }, { 300.0 + 8.0 * binHz, 0.3 } }; } },
    };
    return atEveryRate (signals);
}

INSTANTIATE_TEST_SUITE_P (SignalsAndRates, PitchShiftEnginePartials, testing::ValuesIn (allPartialsCases()),
                          nameAtRate<PartialsCase>);

TEST (PitchShiftEngine, ShiftsEachToneOfATwoToneSignal)
{
    expectPartialsShifted ({ { 440.0, 0.3 }, { 1320.0, 0.3 } }, 48000.0, "two tones at 48 kHz");
    expectPartialsShifted ({ { 1000.0, 0.3 }, { 6000.0, 0.2 } }, 44100.0, "two tones at 44.1 kHz");
}

TEST (PitchShiftEngine, ShiftsEveryPartialOfAHarmonicTone)
{
    std::vector<Partial> partials;
    for (int harmonic = 1; harmonic <= 8; ++harmonic)
        partials.push_back ({ 220.0 * harmonic, 0.4 / harmonic });
    expectPartialsShifted (partials, 48000.0, "harmonic tone on 220 Hz");
}

TEST (PitchShiftEngine, KeepsTheLengthAndDelaysAnOnsetByTheLatency)
{
    constexpr double sampleRate = 48000.0;
    constexpr std::size_t onset = 20000;
    constexpr float threshold = 0.25f;

    std::vector<float> input (48000, 0.0f);
    // Input is silence for the first 20000 samples, then a 440 Hz tone at amplitude 0.5 for the
    // remaining 28000. The onset counts as the first sample reaching 0.25.
    const auto tone = makeTone ({ { 440.0, 0.5 } }, sampleRate, input.size() - onset);
    std::copy (tone.begin(), tone.end(), input.begin() + onset);

    // Returns the index of the first sample whose magnitude reaches the threshold, or -1 if none
    // does. The delay is the difference of these indices between output and input.
    const auto firstAbove = [] (const std::vector<float>& signal) {
        for (std::size_t i = 0; i < signal.size(); ++i)
            if (std::abs (signal[i]) >= threshold)
                return static_cast<long> (i);
        return -1L;
    };

    // Spreading each block's work over its hop delays the output by one hop more.
    for (const bool spreadWork : { false, true })
    {
        PitchShiftEngine engine (fixedSeed);
        // Calls prepare directly instead of prepareLikePlugin, so the spreadWork flag can be set
        // both ways.
        engine.prepare (1, windowLengthAt (sampleRate), hopAt (sampleRate), spreadWork);
        engine.setPitchRatio (shiftRatio);
        const int latency = engine.inputDelay() + engine.outputDelay();
        // The two expected latencies differ by 600 samples, which the comment above ties to one
        // extra hop at 48 kHz.
        EXPECT_EQ (latency, spreadWork ? 3000 : 2400);

        const auto output = processInCallsOf (engine, { input }, 512)[0];
        ASSERT_EQ (output.size(), input.size());
        const long delay = firstAbove (output) - firstAbove (input);
        // Allows up to one hop between the measured delay and the reported latency, since the
        // output tone may reach the threshold somewhat earlier or later than the input's.
        EXPECT_NEAR (static_cast<double> (delay), latency, hopAt (sampleRate)) << (spreadWork ? "spread" : "not spread");
    }
}

namespace
{
using NoiseSource = std::function<float()>;

struct OnsetCase
{
    const char* name;
    /** Adds one hit into the signal from the given sample on. */
    std::function<void (std::vector<float>&, std::size_t, double, const NoiseSource&)> addHit;
    /** Ceiling on the output's level in the 50 ms before a hit against the 50 ms from it on. */
    double largestPreEchoDb;
};

using OnsetAtRate = AtRate<OnsetCase>;

/** A kick (a sine falling from 130 to 50 Hz) with a snap of noise. */
void addDrumHit (std::vector<float>& signal, std::size_t start, double rate, const NoiseSource& noise)
{
    // Each hit lasts 0.3 s. The sine's frequency starts at 50 + 80 = 130 Hz and falls toward 50 Hz
    // with a 20 ms time constant under a 60 ms amplitude decay. The noise snap dies with a 10 ms
    // constant.
    for (std::size_t i = 0; i < static_cast<std::size_t> (0.3 * rate); ++i)
    {
        const double t = static_cast<double> (i) / rate;
        signal[start + i] += static_cast<float> (0.6 * std::exp (-t / 0.06) * std::sin (twoPi * (50.0 + 80.0 * std::exp (-t / 0.02)) * t)
                                                 + 0.3 * std::exp (-t / 0.01) * noise());
    }
}

/** Eight samples of alternating sign, dying away. */
void addClick (std::vector<float>& signal, std::size_t start, double, const NoiseSource&)
{
    // Writes amplitudes 0.8, then -0.8 * e^-0.5 ≈ -0.485, then 0.8 * e^-1 ≈ 0.294, and so on for
    // eight samples.
    for (std::size_t i = 0; i < 8; ++i)
        signal[start + i] += static_cast<float> ((i % 2 == 0 ? 0.8 : -0.8) * std::exp (-0.5 * static_cast<double> (i)));
}
} // namespace

class PitchShiftEngineOnsets : public testing::TestWithParam<OnsetAtRate> {};

TEST_P (PitchShiftEngineOnsets, DoNotSoundAheadOfThemselves)
{
    // Carrying phases on from hop to hop would spread each hit over the whole window ahead of it;
    // a peak whose power jumps takes the input's phase, which keeps the hit's own alignment. The
    // hits fall at different places within the hop.
    const auto& param = GetParam();
    const double rate = param.sampleRate;
    constexpr int hits = 4;
    constexpr double listenSeconds = 0.05;
    constexpr double guardSeconds = 0.002;
    // Places hits half a second apart from 1 s on, each 97 samples further off the half-second
    // grid than the last. Hit 3 at 48 kHz, for example, lands at 120000 + 291 = 120291.
    const auto hitAt = [rate] (int hit) { return static_cast<std::size_t> ((1.0 + 0.5 * hit) * rate) + 97u * static_cast<std::size_t> (hit); };

    std::mt19937 noise (9u);
    // noise() >> 8 keeps 24 bits, giving 0 to 16777215. Dividing by 8388608 gives 0 to just under
    // 2, and subtracting 1 gives a value in [-1, 1).
    const NoiseSource noiseSample = [&noise] { return static_cast<float> (noise() >> 8) / 8388608.0f - 1.0f; };
    std::vector<float> input (static_cast<std::size_t> (3.0 * rate));
    for (auto& sample : input)
        sample = 1e-4f * noiseSample();
    for (int hit = 0; hit < hits; ++hit)
        param.what.addHit (input, hitAt (hit), rate, noiseSample);

    PitchShiftEngine engine (fixedSeed);
    prepareLikePlugin (engine, 1, rate);
    const auto latency = static_cast<std::size_t> (engine.inputDelay() + engine.outputDelay());
    const auto output = processInCallsOf (engine, { input }, 512)[0];

    // At 48 kHz, listen is 2400 samples and guard is 96. The before window covers the 2304 samples
    // ending 96 samples ahead of the expected hit, and the after window covers the 2400 samples
    // from the hit on.
    const auto listen = static_cast<std::size_t> (listenSeconds * rate);
    const auto guard = static_cast<std::size_t> (guardSeconds * rate);
    for (int hit = 0; hit < hits; ++hit)
    {
        // Expects each hit in the output exactly the reported latency after its input position.
        const auto heard = hitAt (hit) + latency;
        const double before = rms (output, heard - listen, listen - guard);
        const double after = rms (output, heard, listen);
        // Compares RMS levels, so for a drum hit the 50 ms before it must be more than 36 dB below
        // the 50 ms from it on.
        EXPECT_LT (decibels (before / after), param.what.largestPreEchoDb) << param.what.name << " " << hit << " at " << rate << " Hz";
    }
}

std::vector<OnsetAtRate> allOnsetCases()
{
    // Measured: drum hits 40 to 50 dB down and clicks 25 to 32 dB; with the phases chained across
    // the bins instead, drum hits came out 32 to 37 dB down and clicks 27 to 30 dB.
    const std::vector<OnsetCase> onsets { { "DrumHit", addDrumHit, -36.0 }, { "Click", addClick, -23.0 } };
    return atEveryRate (onsets);
}

INSTANTIATE_TEST_SUITE_P (HitsAndRates, PitchShiftEngineOnsets, testing::ValuesIn (allOnsetCases()), nameAtRate<OnsetCase>);

TEST (PitchShiftEngine, OutputDoesNotDependOnTheCallLengths)
{
    constexpr double sampleRate = 48000.0;
    const auto left = makeTone ({ { 330.0, 0.4 }, { 2500.0, 0.1 } }, sampleRate, 40000);
    auto right = makeTone ({ { 523.0, 0.4 } }, sampleRate, 40000);
    std::mt19937 noise (3);
    std::uniform_real_distribution<float> noiseSample (-0.05f, 0.05f);
    for (auto& sample : right)
        sample += noiseSample (noise);
    // The two channels carry different content, so each must match its own channel of the
    // reference.
    const ChannelArrays input { left, right };

    PitchShiftEngine reference (fixedSeed);
    prepareLikePlugin (reference, 2, sampleRate);
    // Calls of one sample each form the reference. Every other split must reproduce it exactly,
    // since EXPECT_EQ compares the float vectors element by element with ==.
    const auto expected = processInCallsOf (reference, input, 1);

    for (const int callLength : { 64, 512, 4096 })
    {
        PitchShiftEngine engine (fixedSeed);
        prepareLikePlugin (engine, 2, sampleRate);
        EXPECT_EQ (processInCallsOf (engine, input, callLength), expected) << "calls of " << callLength;
    }

    std::mt19937 lengths (11);
    // The split into calls of 1 to 3000 samples is random but seeded, so it is the same on every
    // run.
    std::uniform_int_distribution<int> lengthOf (1, 3000);
    PitchShiftEngine engine (fixedSeed);
    prepareLikePlugin (engine, 2, sampleRate);
    EXPECT_EQ (processInCalls (engine, input, [&] { return lengthOf (lengths); }), expected) << "random call lengths";
}

struct BadSampleCase
{
    const char* name;
    float value;
};

class PitchShiftEngineBadSamples : public testing::TestWithParam<BadSampleCase> {};

TEST_P (PitchShiftEngineBadSamples, NeverReachTheOutputAndAreForgottenOnceOutOfTheInputRing)
{
    const auto& param = GetParam();
    constexpr double sampleRate = 48000.0;
    constexpr std::size_t badStart = 30000;
    // Measurement starts a full window plus one hop after the 64 bad samples end, where the pitch
    // and level checks are expected to pass again.
    const auto recovered = badStart + 64 + static_cast<std::size_t> (windowLengthAt (sampleRate) + hopAt (sampleRate));

    // Makes the tone long enough to allow the settle time and a 65536-sample measurement after
    // recovery.
    auto input = makeTone ({ { 440.0, 0.5 } }, sampleRate, recovered + settleSamples (sampleRate) + 65536);
    std::fill_n (input.begin() + badStart, 64, param.value);

    PitchShiftEngine engine (fixedSeed);
    prepareLikePlugin (engine, 2, sampleRate);
    // Both channels get the same input; channel 0 is checked for pitch and channel 1 for level.
    const auto output = processInCallsOf (engine, { input, input }, 512);

    // ASSERT_TRUE ends the test at the first non-finite sample, so one failure does not log every
    // later sample.
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < output[c].size(); ++i)
            ASSERT_TRUE (std::isfinite (output[c][i])) << param.name << ": channel " << c << ", sample " << i;

    const auto measureFrom = recovered + settleSamples (sampleRate);
    const double expected = 440.0 * static_cast<double> (shiftRatio);
    const double measured = peakFrequencyNear (paddedMagnitudes (output[0], measureFrom, 65536), sampleRate, expected);
    EXPECT_NEAR (centsBetween (measured, expected), 0.0, centsTolerance) << param.name;
    EXPECT_NEAR (decibels (rms (output[1], measureFrom, 65536) / (0.5 / std::sqrt (2.0))), 0.0, levelToleranceDb) << param.name;
}

// Uses three non-finite values plus 1e30, a finite value whose square already exceeds the largest
// float.
INSTANTIATE_TEST_SUITE_P (Values, PitchShiftEngineBadSamples,
                          testing::Values (BadSampleCase { "NaN", std::numeric_limits<float>::quiet_NaN() },
                                           BadSampleCase { "Infinity", std::numeric_limits<float>::infinity() },
                                           BadSampleCase { "NegativeInfinity", -std::numeric_limits<float>::infinity() },
                                           BadSampleCase { "Huge", 1e30f }),
                          [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });
