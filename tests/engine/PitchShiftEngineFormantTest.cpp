#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "PitchShiftEngineInspector.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <string>
#include <vector>

using namespace engine_test;

namespace
{
constexpr std::uint32_t fixedSeed = 432u;

// ---------------------------------------------------------------------------------------------
// Output fingerprint

/** 64-bit FNV-1a over the bit patterns of every output sample, channel after channel. */
std::uint64_t fingerprint (const ChannelArrays& output)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const auto& channel : output)
        for (const float sample : channel)
        {
            std::uint32_t bits = 0;
            std::memcpy (&bits, &sample, sizeof bits);
            for (int byte = 0; byte < 4; ++byte)
            {
                hash ^= (bits >> (8 * byte)) & 0xffu;
                hash *= 1099511628211ull;
            }
        }
    return hash;
}

/** Tone, then silence long enough for the bypass, then tone and noise again; only the raw output of
    std::mt19937 is used, which the standard fixes, so the signal is the same on every library. */
ChannelArrays fingerprintSignal (int channels, double sampleRate)
{
    const auto length = static_cast<std::size_t> (sampleRate * 1.2);
    const auto tone = makeTone ({ { 220.0, 0.3 }, { 660.0, 0.15 }, { 2500.0, 0.05 } }, sampleRate, length);
    std::mt19937 noise (3u);
    ChannelArrays signal (static_cast<std::size_t> (channels), std::vector<float> (length));
    for (std::size_t i = 0; i < length; ++i)
    {
        const double seconds = static_cast<double> (i) / sampleRate;
        const bool silent = seconds >= 0.5 && seconds < 0.75;
        for (std::size_t c = 0; c < signal.size(); ++c)
        {
            const float noiseSample = (static_cast<float> (noise() >> 8) / 16777216.0f - 0.5f) * 0.02f;
            signal[c][i] = silent ? 0.0f : tone[i] * (c == 0 ? 1.0f : 0.7f) + noiseSample;
        }
    }
    return signal;
}

ChannelArrays processWithVaryingCalls (PitchShiftEngine& engine, const ChannelArrays& input)
{
    std::mt19937 lengths (11u);
    return processInCalls (engine, input, [&lengths] { return 1 + static_cast<int> (lengths() % 1500u); });
}
} // namespace

struct FingerprintCase
{
    const char* name;
    int channels;
    double sampleRate;
    std::uint64_t expected;
};

class FormantOptionOff : public testing::TestWithParam<FingerprintCase> {};

TEST_P (FormantOptionOff, LeavesTheOutputBitIdentical)
{
    // The fingerprints pin the engine's output with the option off, recorded with glibc's maths;
    // another C library's sine and exponential may differ in the last bit. A change of the phase
    // handling changes them: record them anew only once the new output has been measured.
   #if ! defined (__GLIBC__)
    GTEST_SKIP() << "fingerprints recorded with glibc's maths";
   #endif
    const auto& param = GetParam();
    PitchShiftEngine engine (fixedSeed);
    prepareLikePlugin (engine, param.channels, param.sampleRate);
    const auto output = processWithVaryingCalls (engine, fingerprintSignal (param.channels, param.sampleRate));
    EXPECT_EQ (fingerprint (output), param.expected) << param.name;
}

INSTANTIATE_TEST_SUITE_P (Layouts, FormantOptionOff,
                          testing::Values (FingerprintCase { "StereoAt48k", 2, 48000.0, 6946055732872681129ull },
                                           FingerprintCase { "MonoAt44k1", 1, 44100.0, 15676633486088137890ull }),
                          [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// ---------------------------------------------------------------------------------------------
// What the option is for: the spectral envelope of a voice-like tone

namespace
{
constexpr double voiceRate = 48000.0;
constexpr double voiceFundamental = 150.0;
constexpr double firstFormant = 900.0;
constexpr double secondFormant = 2400.0;
constexpr std::size_t voiceMeasured = 65536;
constexpr std::size_t voiceSettle = 14400;
// The engine's bins at 48 kHz: 2560-point spectra.
constexpr double engineBinHz = voiceRate / 2560.0;

/** Amplitude of a harmonic at frequency f: two resonances over a low floor. */
double voiceEnvelope (double f)
{
    const auto resonance = [f] (double centre, double width) { return std::exp (-((f - centre) / width) * ((f - centre) / width)); };
    return 0.02 + resonance (firstFormant, 250.0) + 0.7 * resonance (secondFormant, 300.0);
}

/** Every harmonic of the fundamental up to 8 kHz at the envelope's amplitude, with spread phases
    so that the waveform stays free of tall pulses. */
std::vector<float> voiceTone (std::size_t length)
{
    std::vector<float> tone (length);
    const int harmonics = static_cast<int> (8000.0 / voiceFundamental);
    for (int k = 1; k <= harmonics; ++k)
    {
        const double frequency = voiceFundamental * k;
        const double amplitude = 0.08 * voiceEnvelope (frequency);
        const double phase = twoPi * 0.5 * k * k / harmonics;
        for (std::size_t i = 0; i < length; ++i)
            tone[i] += static_cast<float> (amplitude * std::sin (twoPi * frequency * static_cast<double> (i) / voiceRate + phase));
    }
    return tone;
}

double harmonicAmplitude (const std::vector<double>& magnitudes, double fundamental, int harmonic)
{
    const double binWidth = voiceRate / static_cast<double> (2 * magnitudes.size());
    const auto low = static_cast<std::size_t> ((harmonic - 0.25) * fundamental / binWidth);
    const auto high = static_cast<std::size_t> ((harmonic + 0.25) * fundamental / binWidth);
    return *std::max_element (magnitudes.begin() + static_cast<std::ptrdiff_t> (low),
                              magnitudes.begin() + static_cast<std::ptrdiff_t> (high + 1));
}

/** The envelope's peak between low and high: a parabola fitted by least squares to the log
    amplitudes of the harmonics within fitWidth of the strongest one there, which is exact for a
    Gaussian resonance and averages out the ripple that a smoothed envelope leaves between harmonics. */
double envelopePeak (const std::vector<double>& magnitudes, double fundamental, double low, double high)
{
    constexpr double fitWidth = 350.0;
    int strongest = static_cast<int> (std::ceil (low / fundamental));
    for (int k = strongest; k * fundamental <= high; ++k)
        if (harmonicAmplitude (magnitudes, fundamental, k) > harmonicAmplitude (magnitudes, fundamental, strongest))
            strongest = k;

    // Normal equations of y = a + b x + c x^2, with x in hertz from the strongest harmonic.
    double sums[5] = {};
    double moments[3] = {};
    const int reach = static_cast<int> (fitWidth / fundamental);
    for (int k = std::max (1, strongest - reach); k <= strongest + reach; ++k)
    {
        const double x = (k - strongest) * fundamental;
        const double y = std::log (harmonicAmplitude (magnitudes, fundamental, k));
        double power = 1.0;
        for (int p = 0; p < 5; ++p, power *= x)
        {
            sums[p] += power;
            if (p < 3)
                moments[p] += power * y;
        }
    }
    const auto determinant = [] (double a, double b, double c, double d, double e, double f, double g, double h, double i) {
        return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    };
    const double full = determinant (sums[0], sums[1], sums[2], sums[1], sums[2], sums[3], sums[2], sums[3], sums[4]);
    const double linear = determinant (sums[0], moments[0], sums[2], sums[1], moments[1], sums[3], sums[2], moments[2], sums[4]) / full;
    const double quadratic = determinant (sums[0], sums[1], moments[0], sums[1], sums[2], moments[1], sums[2], sums[3], moments[2]) / full;
    return strongest * fundamental - linear / (2.0 * quadratic);
}

struct EnvelopeCase
{
    const char* name;
    float pitchRatio;
    bool keepFormantWithPitch;
    float formantRatio;
    /** Where the envelope should come out, as a factor on the input's formant frequencies. */
    double envelopeRatio;
    /** Leaves the fundamental to the estimator instead of fixing it at the tone's own. */
    bool estimatesBase;
};
} // namespace

class FormantEnvelopePlacement : public testing::TestWithParam<EnvelopeCase> {};

TEST_P (FormantEnvelopePlacement, PutsTheResonancesWhereTheRatiosSay)
{
    const auto& param = GetParam();
    PitchShiftEngine engine (fixedSeed);
    engine.prepare (1, windowLengthAt (voiceRate), hopAt (voiceRate), false);
    engine.setPitchRatio (param.pitchRatio);
    engine.setKeepFormantWithPitch (param.keepFormantWithPitch);
    engine.setFormantRatio (param.formantRatio);
    if (! param.estimatesBase)
        engine.setFormantBaseFrequency (static_cast<float> (voiceFundamental / voiceRate));

    const auto output = processInCallsOf (engine, { voiceTone (voiceSettle + voiceMeasured) }, 512)[0];
    const auto magnitudes = paddedMagnitudes (output, voiceSettle, voiceMeasured);
    const double fundamental = voiceFundamental * static_cast<double> (param.pitchRatio);

    for (const double formant : { firstFormant, secondFormant })
    {
        const double expected = formant * param.envelopeRatio;
        const double measured = envelopePeak (magnitudes, fundamental, expected - 700.0 * param.envelopeRatio,
                                              expected + 700.0 * param.envelopeRatio);
        EXPECT_NEAR (measured, expected, 3.0 * engineBinHz)
            << param.name << ": the resonance at " << formant << " Hz came out at " << measured << " Hz, expected " << expected;
    }
}

INSTANTIATE_TEST_SUITE_P (
    Ratios, FormantEnvelopePlacement,
    testing::Values (EnvelopeCase { "Unshifted", 1.0f, false, 1.0f, 1.0, false },
                     EnvelopeCase { "OptionOffMovesWithThePitch", 0.75f, false, 1.0f, 0.75, false },
                     EnvelopeCase { "KeptWhileThePitchFalls", 0.75f, true, 1.0f, 1.0, false },
                     EnvelopeCase { "KeptWhileThePitchFallsEstimated", 0.75f, true, 1.0f, 1.0, true },
                     EnvelopeCase { "KeptWhileThePitchRises", 1.25f, true, 1.0f, 1.0, false },
                     EnvelopeCase { "KeptAtThePluginRatio", shiftRatio, true, 1.0f, 1.0, false },
                     EnvelopeCase { "KeptAndMovedByTheFormantRatio", 0.75f, true, 1.2f, 1.2, false },
                     EnvelopeCase { "FormantRatioOnTopOfThePitch", 0.75f, false, 1.2f, 0.9, false }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// ---------------------------------------------------------------------------------------------
// The formant steps on spectra built bin by bin

namespace
{
/** An engine whose spectral sizes are set by hand: B bins, spectra of 2B points. */
struct HandSizedEngine
{
    HandSizedEngine (int channels, int bins) : engine (fixedSeed), inspector (engine)
    {
        inspector.channelCount() = channels;
        inspector.binCount() = bins;
        auto& transform = inspector.transform();
        transform.fftSize = 2 * static_cast<std::uint64_t> (bins);
        transform.binCount = static_cast<std::uint64_t> (bins);
        transform.hopSamples = static_cast<std::uint64_t> (bins / 2);
        inspector.bandStates().assign (static_cast<std::size_t> (channels * bins), {});
        inspector.formantEnvelope().assign (static_cast<std::size_t> (bins + 2), 0.0f);
        inspector.pitchRatio() = 1.0f;
        inspector.scaleCeiling() = 1.0f;
    }

    float& power (int channel, int bin)
    {
        return inspector.bandStates()[static_cast<std::size_t> (channel * inspector.binCount() + bin)].power;
    }

    float& envelope (int bin) { return inspector.formantEnvelope()[static_cast<std::size_t> (bin)]; }

    PitchShiftEngine engine;
    PitchShiftEngineInspector inspector;
};

struct Peak
{
    int bin;
    float value;
};

/** An envelope of zeros with the given peaks, plus the two zero entries past the top. */
std::vector<float> envelopeWithPeaks (int bins, const std::vector<Peak>& peaks)
{
    std::vector<float> envelope (static_cast<std::size_t> (bins + 2), 0.0f);
    for (const auto& peak : peaks)
        envelope[static_cast<std::size_t> (peak.bin)] = peak.value;
    return envelope;
}
} // namespace

struct FormantBaseCase
{
    const char* name;
    float baseFrequency;
    float expectedBaseBin;
    bool runsTheEstimator;
};

class FormantEnvelopeStep : public testing::TestWithParam<FormantBaseCase> {};

TEST_P (FormantEnvelopeStep, SumsThePowersAndTakesTheFixedOrEstimatedBase)
{
    // 32-point spectra: a base of 0.125 cycles per sample lies at bin 3.5; the estimator, from its
    // zero state, returns the bin of the one maximum, 5.
    const auto& param = GetParam();
    constexpr int bins = 16;
    HandSizedEngine sized (2, bins);
    for (int b = 0; b < bins; ++b)
    {
        sized.power (0, b) = static_cast<float> (b);
        sized.power (1, b) = b == 5 ? 100.0f : 0.5f;
    }
    sized.envelope (bins) = 9.0f;
    sized.envelope (bins + 1) = 9.0f;
    sized.inspector.formantBaseFrequency() = param.baseFrequency;
    if (! param.runsTheEstimator)
    {
        sized.inspector.baseEstimateSum() = 7.0f;
        sized.inspector.baseEstimateWeight() = 2.0f;
    }

    sized.inspector.formantStep (0);

    for (int b = 0; b < bins; ++b)
        EXPECT_EQ (sized.envelope (b), static_cast<float> (b) + (b == 5 ? 100.0f : 0.5f)) << param.name << ", bin " << b;
    EXPECT_EQ (sized.envelope (bins), 0.0f) << param.name;
    EXPECT_EQ (sized.envelope (bins + 1), 0.0f) << param.name;
    EXPECT_FLOAT_EQ (sized.inspector.formantBaseBin(), param.expectedBaseBin) << param.name;
    if (! param.runsTheEstimator)
    {
        EXPECT_EQ (sized.inspector.baseEstimateSum(), 7.0f) << param.name << ": the estimator's state must stay";
        EXPECT_EQ (sized.inspector.baseEstimateWeight(), 2.0f) << param.name;
    }
}

INSTANTIATE_TEST_SUITE_P (Bases, FormantEnvelopeStep,
                          testing::Values (FormantBaseCase { "FixedSkipsTheEstimator", 0.125f, 3.5f, false },
                                           FormantBaseCase { "ZeroIsEstimated", 0.0f, 5.0f, true },
                                           FormantBaseCase { "NegativeIsEstimated", -0.25f, 5.0f, true },
                                           // 32 x 0.01 - 0.5 would be a negative width.
                                           FormantBaseCase { "FixedBelowHalfABinSmoothsNothing", 0.01f, 0.0f, false }),
                          [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

struct EstimatorCase
{
    const char* name;
    std::vector<Peak> peaks;
    float expected;
};

class FormantBaseEstimator : public testing::TestWithParam<EstimatorCase> {};

TEST_P (FormantBaseEstimator, ReducesTheStrongestMaximumByTheSpacingOfTheNextTwo)
{
    // From the zero state the average is this block's value alone: the reduced bin itself.
    const auto& param = GetParam();
    constexpr int bins = 64;
    HandSizedEngine sized (1, bins);
    sized.inspector.formantEnvelope() = envelopeWithPeaks (bins, param.peaks);
    EXPECT_FLOAT_EQ (sized.inspector.estimateFormantBase(), param.expected) << param.name;
}

INSTANTIATE_TEST_SUITE_P (
    Envelopes, FormantBaseEstimator,
    testing::Values (
        EstimatorCase { "SinglePeak", { { 20, 1.0f } }, 20.0f },
        // Harmonics six bins apart: 23 mod 6; the third (29) is too far from 5 to reduce it again.
        EstimatorCase { "HarmonicsReduceToTheirSpacingRemainder",
                        { { 5, 0.3f }, { 11, 0.5f }, { 17, 0.8f }, { 23, 1.0f }, { 29, 0.6f }, { 35, 0.2f } }, 5.0f },
        EstimatorCase { "QuietSecondSkipsBothReductions", { { 40, 1.0f }, { 28, 0.05f }, { 30, 0.04f } }, 40.0f },
        EstimatorCase { "SecondAtExactlyATenthDoesNotCount", { { 40, 10.0f }, { 28, 1.0f } }, 40.0f },
        // 0.1f is slightly above a tenth once compared in double precision.
        EstimatorCase { "SecondAtTheFloatNearestATenthCounts", { { 40, 1.0f }, { 28, 0.1f } }, 4.0f },
        EstimatorCase { "SecondTooClose", { { 40, 1.0f }, { 38, 0.5f } }, 40.0f },
        EstimatorCase { "SecondAtAnEighthOfTheBin", { { 40, 1.0f }, { 35, 0.5f } }, 40.0f },
        EstimatorCase { "SecondAtSevenEighthsOfTheBin", { { 40, 1.0f }, { 5, 0.5f } }, 40.0f },
        EstimatorCase { "ThirdReducesWhenTheSecondIsTooClose", { { 28, 0.02f }, { 38, 0.5f }, { 40, 1.0f } }, 4.0f },
        EstimatorCase { "QuietThirdIsIgnored", { { 28, 0.01f }, { 38, 0.5f }, { 40, 1.0f } }, 40.0f },
        // 40 mod 12 = 4; the third is then measured from 4, not from 40 (which would give 0).
        EstimatorCase { "ThirdMeasuredFromTheReducedBin", { { 30, 0.3f }, { 40, 1.0f }, { 52, 0.5f } }, 4.0f },
        // Had the later maximum displaced the first, 22 would stay 22.
        EstimatorCase { "EqualLaterMaximumDoesNotDisplace", { { 20, 1.0f }, { 22, 1.0f } }, 20.0f },
        // Second 30 gives 20 mod 10 = 0; had the equal 35 taken its place, 20 mod 15 = 5.
        EstimatorCase { "EqualLaterSecondDoesNotDisplace", { { 20, 1.0f }, { 30, 0.5f }, { 35, 0.5f } }, 0.0f },
        EstimatorCase { "PlateauCountsAtItsLastBin", { { 30, 1.0f }, { 31, 1.0f } }, 31.0f },
        EstimatorCase { "EndBinsAreNoMaxima", { { 0, 1.0f }, { 63, 2.0f } }, 0.0f },
        EstimatorCase { "MaximumMustRiseAboveBinZero", { { 0, 1.0f }, { 10, 0.5f } }, 0.0f }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST (FormantBaseEstimator, AveragesOverBlocksWeightedByTheStrongestMaximum)
{
    constexpr int bins = 64;
    HandSizedEngine sized (1, bins);
    sized.inspector.formantEnvelope() = envelopeWithPeaks (bins, { { 20, 1.0f } });
    EXPECT_FLOAT_EQ (sized.inspector.estimateFormantBase(), 20.0f);

    // Sum 5 + (90 - 5) / 4 = 26.25 over weight 0.25 + (3 - 0.25) / 4 = 0.9375.
    sized.inspector.formantEnvelope() = envelopeWithPeaks (bins, { { 30, 3.0f } });
    EXPECT_FLOAT_EQ (sized.inspector.estimateFormantBase(), 28.0f);
    EXPECT_FLOAT_EQ (sized.inspector.baseEstimateSum(), 26.25f);
    EXPECT_FLOAT_EQ (sized.inspector.baseEstimateWeight(), 0.9375f);
}

TEST (FormantBaseEstimator, DecaysTowardZeroWithoutAMaximumAboveBinZero)
{
    constexpr int bins = 64;
    HandSizedEngine sized (1, bins);
    for (int b = 0; b < bins; ++b)
        sized.envelope (b) = 1.0f / static_cast<float> (b + 1);
    sized.inspector.baseEstimateSum() = 20.0f;
    sized.inspector.baseEstimateWeight() = 1.0f;

    for (int block = 1; block <= 12; ++block)
    {
        const double expected = 20.0 * std::pow (0.75, block);
        EXPECT_NEAR (sized.inspector.estimateFormantBase(), expected, expected * 1e-6) << "block " << block;
    }
}

TEST (FormantBaseEstimator, ForgetsAnEnvelopeThatIsNotFinite)
{
    constexpr int bins = 64;
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        HandSizedEngine sized (1, bins);
        sized.inspector.baseEstimateSum() = 20.0f;
        sized.inspector.baseEstimateWeight() = 1.0f;
        sized.inspector.formantEnvelope() = envelopeWithPeaks (bins, { { 0, bad }, { 20, bad } });

        EXPECT_EQ (sized.inspector.estimateFormantBase(), 0.0f) << bad;
        EXPECT_EQ (sized.inspector.baseEstimateSum(), 0.0f) << bad;
        EXPECT_EQ (sized.inspector.baseEstimateWeight(), 0.0f) << bad;
    }
}

struct EnvelopeSmoothingCase
{
    const char* name;
    float baseBin;
    std::vector<Peak> peaks;
};

class FormantSmoothing : public testing::TestWithParam<EnvelopeSmoothingCase> {};

TEST_P (FormantSmoothing, SpreadsEachPeakWithADecayOfQPerBin)
{
    // q = 1 - 1 / (base / 2 + 1). The max sweeps leave every bin at the largest of the peaks decayed
    // by q per bin of distance; that profile falls by no more than q per bin, so the min sweeps,
    // whose growth of 1 / q could only lower a steeper flank, leave it as it is.
    const auto& param = GetParam();
    constexpr int bins = 48;
    HandSizedEngine sized (1, bins);
    sized.inspector.formantEnvelope() = envelopeWithPeaks (bins, param.peaks);
    sized.inspector.formantBaseBin() = param.baseBin;

    sized.inspector.formantStep (1);

    const double q = 1.0 - 1.0 / (static_cast<double> (param.baseBin) * 0.5 + 1.0);
    for (int b = 0; b < bins; ++b)
    {
        double expected = 0.0;
        for (const auto& peak : param.peaks)
            expected = std::max (expected, static_cast<double> (peak.value) * std::pow (q, std::abs (b - peak.bin)));
        EXPECT_NEAR (sized.envelope (b), expected, expected * 2e-6) << param.name << ", bin " << b;
    }
    EXPECT_EQ (sized.envelope (bins), 0.0f) << param.name;
    EXPECT_EQ (sized.envelope (bins + 1), 0.0f) << param.name;
}

INSTANTIATE_TEST_SUITE_P (
    Peaks, FormantSmoothing,
    testing::Values (EnvelopeSmoothingCase { "HalvingPerBin", 2.0f, { { 24, 1.0f } } },
                     EnvelopeSmoothingCase { "WideSmoothing", 8.0f, { { 24, 3.0f } } },
                     EnvelopeSmoothingCase { "PeakAtTheTopBin", 8.0f, { { 47, 1.0f } } },
                     EnvelopeSmoothingCase { "PeakAtBinZero", 8.0f, { { 0, 1.0f } } },
                     EnvelopeSmoothingCase { "TwoUnequalPeaks", 4.0f, { { 10, 1.0f }, { 30, 0.25f } } },
                     // q = 0: no sweep changes anything, not even the min sweeps' 0 x infinity.
                     EnvelopeSmoothingCase { "BaseZeroKeepsTheRawSum", 0.0f, { { 10, 0.3f }, { 11, 2.0f }, { 12, 0.7f }, { 40, 1.0f } } }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

struct CorrectionCase
{
    const char* name;
    float pitchRatio;
    bool keepFormantWithPitch;
    float formantRatio;
    float scaleCeiling;
    int bin;
    float expectedScale;
};

class FormantCorrection : public testing::TestWithParam<CorrectionCase> {};

TEST_P (FormantCorrection, ScalesEveryChannelsPowerByTheEnvelopeAtItsSource)
{
    // 32-point spectra with the envelope env[b] = b + 1, so the envelope at a source position x
    // inside the bins is x + 1; from bin 15 to 16 it falls to the zero entries past the top.
    const auto& param = GetParam();
    constexpr int bins = 16;
    HandSizedEngine sized (2, bins);
    for (int b = 0; b < bins; ++b)
    {
        sized.envelope (b) = static_cast<float> (b + 1);
        sized.power (0, b) = 1.0f;
        sized.power (1, b) = 3.0f;
    }
    sized.inspector.pitchRatio() = param.pitchRatio;
    sized.inspector.scaleCeiling() = param.scaleCeiling;
    sized.inspector.keepFormantWithPitch() = param.keepFormantWithPitch;
    sized.inspector.formantRatio() = param.formantRatio;
    sized.inspector.inverseFormantRatio() = 1.0f / param.formantRatio;

    sized.inspector.formantStep (2);

    EXPECT_NEAR (sized.power (0, param.bin), param.expectedScale, 1e-5f) << param.name;
    EXPECT_NEAR (sized.power (1, param.bin), 3.0f * param.expectedScale, 3e-5f) << param.name;
}

INSTANTIATE_TEST_SUITE_P (
    Sources, FormantCorrection,
    testing::Values (
        // Bin 0 at ratio 2 reads position (0.5 / 2) - 0.5 = -0.25.
        CorrectionCase { "SourceBelowBinZeroGivesZero", 1.0f, false, 2.0f, 1.0f, 0, 0.0f },
        CorrectionCase { "SourceInside", 1.0f, false, 2.0f, 1.0f, 5, 3.25f / 6.0f },
        CorrectionCase { "SourceJustBelowTheTop", 1.0f, false, 0.5f, 1.0f, 7, 15.5f / 8.0f },
        // Position 14.5 / 0.9 - 0.5, between the top bin and the first zero entry.
        CorrectionCase { "SourceBetweenTheTopBinAndTheZeroEntries", 1.0f, false, 0.9f, 1.0f, 14,
                         (16.0f - 16.0f * (14.5f / 0.9f - 15.5f)) / 15.0f },
        CorrectionCase { "SourceAtTheTopGivesZero", 1.0f, false, 0.5f, 1.0f, 8, 0.0f },
        CorrectionCase { "SourceFarAboveTheTopGivesZero", 1.0f, false, 0.25f, 1.0f, 15, 0.0f },
        // Above the ceiling the map continues with slope 1: 0.5 x 0.1 + 5.5 / 32, at position 6.6.
        CorrectionCase { "SourceAboveTheCeiling", 1.0f, false, 0.5f, 0.1f, 5, 7.6f / 6.0f },
        CorrectionCase { "KeptWithThePitch", 0.75f, true, 1.0f, 1.0f, 8, 6.875f / 9.0f },
        CorrectionCase { "KeptAndMovedByTheFormantRatio", 0.75f, true, 1.5f, 1.0f, 8, 4.75f / 9.0f },
        CorrectionCase { "NotKeptIgnoresThePitch", 0.75f, false, 1.5f, 1.0f, 8, (8.5f / 1.5f + 0.5f) / 9.0f }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST (FormantCorrection, AZeroEnvelopeUnderALoudSourceLeavesAZeroPowerFinite)
{
    // Bin 1 at ratio 0.5 reads position 2.5, half of 1e10; over the guard alone that scale
    // overflows, and zero times infinity would be NaN.
    constexpr int bins = 16;
    HandSizedEngine sized (1, bins);
    sized.envelope (2) = 1e10f;
    sized.inspector.formantRatio() = 0.5f;
    sized.inspector.inverseFormantRatio() = 2.0f;

    sized.inspector.formantStep (2);

    EXPECT_EQ (sized.power (0, 1), 0.0f);
    for (int b = 0; b < bins; ++b)
        EXPECT_TRUE (std::isfinite (sized.power (0, b))) << "bin " << b;
}

// ---------------------------------------------------------------------------------------------
// Settings and step counts

TEST (FormantSettings, RatioKeepsItsReciprocalAndRefusesRatiosThatPlaceNothing)
{
    PitchShiftEngine engine (fixedSeed);
    PitchShiftEngineInspector inspector (engine);
    engine.setFormantRatio (1.25f);
    EXPECT_EQ (inspector.formantRatio(), 1.25f);
    EXPECT_EQ (inspector.inverseFormantRatio(), 0.8f);

    for (const float refused : { 0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        engine.setFormantRatio (refused);
        EXPECT_EQ (inspector.formantRatio(), 1.25f) << refused;
        EXPECT_EQ (inspector.inverseFormantRatio(), 0.8f) << refused;
    }
}

TEST (FormantSettings, BaseFrequencyThatIsNotFiniteMeansEstimated)
{
    PitchShiftEngine engine (fixedSeed);
    PitchShiftEngineInspector inspector (engine);
    for (const auto& [given, stored] : { std::pair { 0.01f, 0.01f }, std::pair { -0.5f, -0.5f },
                                         std::pair { std::numeric_limits<float>::quiet_NaN(), 0.0f },
                                         std::pair { std::numeric_limits<float>::infinity(), 0.0f } })
    {
        engine.setFormantBaseFrequency (given);
        EXPECT_EQ (inspector.formantBaseFrequency(), stored) << given;
    }
    engine.setKeepFormantWithPitch (true);
    EXPECT_TRUE (inspector.keepFormantWithPitch());
}

struct FormantStepCountCase
{
    const char* name;
    int channels;
    float pitchRatio;
    bool keepFormantWithPitch;
    float formantRatio;
    bool shapesFormants;
    std::uint64_t spectralSteps;
    std::uint64_t blockSteps;
};

class FormantStepCounts : public testing::TestWithParam<FormantStepCountCase> {};

TEST_P (FormantStepCounts, GrowByThreeWhenTheOptionShapes)
{
    const auto& param = GetParam();
    PitchShiftEngine engine (fixedSeed);
    PitchShiftEngineInspector inspector (engine);
    engine.prepare (param.channels, windowLengthAt (48000.0), hopAt (48000.0), false);
    engine.setPitchRatio (param.pitchRatio);
    engine.setKeepFormantWithPitch (param.keepFormantWithPitch);
    engine.setFormantRatio (param.formantRatio);

    // The second block analyses only the newest frame.
    const auto tone = makeTone ({ { 440.0, 0.5 } }, 48000.0, 700);
    processInCallsOf (engine, ChannelArrays (static_cast<std::size_t> (param.channels), tone), 700);

    EXPECT_EQ (inspector.progress().shapesFormants, param.shapesFormants) << param.name;
    EXPECT_EQ (inspector.spectralStepCount(), param.spectralSteps) << param.name;
    EXPECT_EQ (inspector.progress().blockStepCount, param.blockSteps) << param.name;
    EXPECT_EQ (inspector.progress().blockStepIndex, param.blockSteps) << param.name;
}

INSTANTIATE_TEST_SUITE_P (
    Settings, FormantStepCounts,
    testing::Values (FormantStepCountCase { "StereoOff", 2, shiftRatio, false, 1.0f, false, 17, 23 },
                     FormantStepCountCase { "StereoKept", 2, shiftRatio, true, 1.0f, true, 20, 26 },
                     FormantStepCountCase { "MonoKept", 1, shiftRatio, true, 1.0f, true, 19, 23 },
                     FormantStepCountCase { "MonoFormantRatio", 1, shiftRatio, false, 1.2f, true, 19, 23 },
                     // Keeping needs a block that moves frequencies; a formant ratio does not.
                     FormantStepCountCase { "KeptWithoutRemapping", 1, 1.0f, true, 1.0f, false, 12, 16 },
                     FormantStepCountCase { "FormantRatioWithoutRemapping", 1, 1.0f, false, 1.2f, true, 15, 19 }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST (FormantOption, BadSamplesAreForgottenOnceTheyLeaveTheInputRing)
{
    constexpr double sampleRate = 48000.0;
    constexpr std::size_t badStart = 20000;
    const auto recovered = badStart + 64 + static_cast<std::size_t> (windowLengthAt (sampleRate) + hopAt (sampleRate));

    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e30f })
    {
        auto input = voiceTone (recovered + 20000);
        std::fill_n (input.begin() + static_cast<std::ptrdiff_t> (badStart), 64, bad);

        PitchShiftEngine engine (fixedSeed);
        PitchShiftEngineInspector inspector (engine);
        prepareLikePlugin (engine, 2, sampleRate);
        engine.setKeepFormantWithPitch (true);
        const auto output = processInCallsOf (engine, { input, input }, 512);

        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t i = recovered; i < output[c].size(); ++i)
                ASSERT_TRUE (std::isfinite (output[c][i])) << bad << ": channel " << c << ", sample " << i;
        EXPECT_GT (rms (output[0], output[0].size() - 9600, 9600), 0.01) << bad;
        EXPECT_TRUE (std::isfinite (inspector.formantBaseBin())) << bad;
        EXPECT_GT (inspector.baseEstimateWeight(), 0.0f) << bad;
    }
}
