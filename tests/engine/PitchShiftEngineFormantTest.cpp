#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "PitchShiftEngineInspector.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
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
    // The fingerprints were recorded from the engine before the formant option was written.
    const auto& param = GetParam();
    PitchShiftEngine engine (fixedSeed);
    prepareLikePlugin (engine, param.channels, param.sampleRate);
    const auto output = processWithVaryingCalls (engine, fingerprintSignal (param.channels, param.sampleRate));
    EXPECT_EQ (fingerprint (output), param.expected) << param.name;
}

INSTANTIATE_TEST_SUITE_P (Layouts, FormantOptionOff,
                          testing::Values (FingerprintCase { "StereoAt48k", 2, 48000.0, 9324726317198645279ull },
                                           FingerprintCase { "MonoAt44k1", 1, 44100.0, 1395641919522223130ull }),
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
