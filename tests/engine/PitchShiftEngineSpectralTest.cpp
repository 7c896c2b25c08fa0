/*
 * Tests the spectral stage of PitchShiftEngine by reaching into its state through
 * PitchShiftEngineInspector and building spectra bin by bin, without running audio through it.
 * HandSizedEngine sets the FFT size, hop, channel count and every per-band and per-bin buffer by
 * hand, and its helpers index the channel-major band and prediction arrays. The tests follow the
 * order that the step layout gives: bin powers and energy, zig-zag smoothing, peak location, the
 * bin map, per-channel prediction, peak phase locking, eight prediction chunks and the update
 * step. Many expected values are worked out from closed forms, such as the smoother's impulse
 * response or a smoothstep blend between peaks.
 */
#include <gtest/gtest.h>

#include "PitchShiftEngineInspector.h"

#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
// Passed to every PitchShiftEngine built here, so each test constructs the engine with the same
// argument.
constexpr std::uint32_t fixedSeed = 440u;
// Pitch ratio that every HandSizedEngine starts with, about 0.981818. Below the ceiling, a
// normalised frequency of 0.25 maps to 0.25 × 0.981818 = 0.24545455.
constexpr float shiftRatio = 432.0f / 440.0f;
constexpr double twoPi = 6.283185307179586;
// Used as a peak target, power, slope and map position to check how the engine handles values that
// are not a number.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

using Complex = std::complex<float>;
using Group = PitchShiftEngineInspector::SpectralGroup;

/** An engine whose spectral sizes are set by hand, so that spectra can be built bin by bin. */
struct HandSizedEngine
{
    // fftSize is twice the bin count, so bin b sits at the normalised frequency (b + 0.5) /
    // fftSize; with 64 bins, bin 10 lies at 10.5 / 128. Every buffer that the spectral steps read
    // is sized here, because nothing else in these tests allocates them.
    HandSizedEngine (int channels, int bins, std::uint64_t hop) : engine (fixedSeed), inspector (engine)
    {
        inspector.channelCount() = channels;
        inspector.binCount() = bins;
        auto& transform = inspector.transform();
        transform.fftSize = 2 * static_cast<std::uint64_t> (bins);
        transform.binCount = static_cast<std::uint64_t> (bins);
        transform.hopSamples = hop;

        // Band states and predictions hold one entry per channel and bin, stored channel after
        // channel; band() and prediction() index them the same way.
        const auto bands = static_cast<std::size_t> (channels * bins);
        inspector.bandStates().assign (bands, {});
        inspector.predictions().assign (bands, {});
        inspector.binEnergy().assign (static_cast<std::size_t> (bins), 0.0f);
        inspector.smoothedBinEnergy().assign (static_cast<std::size_t> (bins), 0.0f);
        inspector.binMap().assign (static_cast<std::size_t> (bins), {});
        // Only capacity is reserved; the peak list itself starts empty.
        inspector.spectralPeaks().reserve (static_cast<std::size_t> (bins / 2));
        inspector.pitchRatio() = shiftRatio;
        // A ceiling of 1.0 lies above every bin's normalised frequency, the highest of which is
        // just below 0.5. mapFrequency therefore scales by the ratio alone unless a test lowers
        // the ceiling.
        inspector.scaleCeiling() = 1.0f;
    }

    PitchShiftEngine::BandState& band (int channel, int bin)
    {
        // Index channel × binCount + bin: with 16 bins, band (1, 3) is entry 19.
        return inspector.bandStates()[static_cast<std::size_t> (channel * inspector.binCount() + bin)];
    }

    PitchShiftEngine::BandPrediction& prediction (int channel, int bin)
    {
        return inspector.predictions()[static_cast<std::size_t> (channel * inspector.binCount() + bin)];
    }

    // Each bin reads from its own position with slope 1, so a prediction reads exactly its own
    // bin.
    void setIdentityMap()
    {
        for (int b = 0; b < inspector.binCount(); ++b)
            inspector.binMap()[static_cast<std::size_t> (b)] = { static_cast<float> (b), 1.0f };
    }

    // These progress flags decide which step groups the layout holds; timeRatio is stored as
    // given.
    void setFlags (bool analyseNewInput, bool remapsFrequencies, bool shapesFormants, float timeRatio)
    {
        auto& progress = inspector.progress();
        progress.analyseNewInput = analyseNewInput;
        progress.remapsFrequencies = remapsFrequencies;
        progress.shapesFormants = shapesFormants;
        progress.timeRatio = timeRatio;
    }

    // Runs the eight chunk steps that the layout places after peak locking, in the order 0 to 7.
    void runChunks()
    {
        for (int chunk = 0; chunk < 8; ++chunk)
            inspector.predictChunk (chunk);
    }

    PitchShiftEngine engine;
    PitchShiftEngineInspector inspector;
};

/** Spectra with magnitudes between 0.5 and 1.5 and any phase, the same for every seed. */
std::vector<Complex> randomSpectrum (int bins, unsigned seed)
{
    // A seeded mt19937 makes each spectrum repeatable for its seed. The tests use seeds 2, 5, 10
    // to 12 and 20 to 21 as distinct fixed inputs.
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> magnitude (0.5f, 1.5f);
    std::uniform_real_distribution<float> phase (-3.14159f, 3.14159f);
    std::vector<Complex> spectrum (static_cast<std::size_t> (bins));
    for (auto& value : spectrum)
        value = std::polar (magnitude (generator), phase (generator));
    return spectrum;
}

// Phase of value relative to reference, in (−π, π]. Multiplying by the conjugate subtracts the
// reference's angle, so a phase change can be read without unwrapping.
float phaseOf (Complex value, Complex reference) { return std::arg (value * std::conj (reference)); }

// Distance between two phases around the circle, in [0, π]: remainder brings the difference into
// [−π, π] before abs. For a = 3.1 and b = −3.1 it gives |6.2 − 2π| ≈ 0.083, not 6.2. Working in
// double holds precision for the advances of about 31.6 rad used below.
float wrappedPhaseDistance (float a, float b)
{
    return static_cast<float> (std::abs (std::remainder (static_cast<double> (a) - static_cast<double> (b), twoPi)));
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Step layout

struct StepLayoutCase
{
    const char* name;
    int channels;
    bool analyseNewInput;
    bool remapsFrequencies;
    bool shapesFormants;
    // Groups in the order their steps run, each with the number of consecutive steps it takes. A
    // step's number is the running sum of the counts before it.
    std::vector<std::pair<Group, std::uint64_t>> groups;
};

class SpectralStepLayout : public testing::TestWithParam<StepLayoutCase> {};

// Walks the step numbers from 0. locateSpectralStep must return each group in turn, with an index
// counting from 0 inside the group, and the step after the last must decode to none.
TEST_P (SpectralStepLayout, DecodesEveryStepIntoItsGroupAndIndex)
{
    const auto& param = GetParam();
    HandSizedEngine sized (param.channels, 16, 4);
    sized.setFlags (param.analyseNewInput, param.remapsFrequencies, param.shapesFormants, 1.0f);

    std::uint64_t step = 0;
    for (const auto& [group, size] : param.groups)
    {
        // index and step advance together, so step keeps counting across groups while index
        // restarts at 0 for each group.
        for (std::uint64_t index = 0; index < size; ++index, ++step)
        {
            const auto target = sized.inspector.locateSpectralStep (step);
            EXPECT_EQ (target.group, group) << param.name << ", step " << step;
            EXPECT_EQ (target.index, index) << param.name << ", step " << step;
        }
    }
    EXPECT_EQ (sized.inspector.locateSpectralStep (step).group, Group::none) << param.name << ": one past the last step";
}

// In these cases energy, two smoothing passes and peaks appear only with remapping. Formants add
// one step per channel only when formants are shaped, and channel prediction takes one step per
// channel. Update appears only with new input. Mono plugin: 1 + 2 + 1 + 1 + 1 + 1 + 8 + 1 = 16
// steps.
INSTANTIATE_TEST_SUITE_P (
    Flags, SpectralStepLayout,
    testing::Values (
        StepLayoutCase { "MonoPlugin", 1, true, true, false,
                         { { Group::energy, 1 }, { Group::smoothing, 2 }, { Group::peaks, 1 }, { Group::map, 1 },
                           { Group::channelPrediction, 1 }, { Group::peakLocks, 1 }, { Group::chunks, 8 }, { Group::update, 1 } } },
        StepLayoutCase { "StereoPlugin", 2, true, true, false,
                         { { Group::energy, 1 }, { Group::smoothing, 2 }, { Group::peaks, 1 }, { Group::map, 1 },
                           { Group::channelPrediction, 2 }, { Group::peakLocks, 1 }, { Group::chunks, 8 }, { Group::update, 1 } } },
        StepLayoutCase { "NoNewInput", 2, false, true, false,
                         { { Group::energy, 1 }, { Group::smoothing, 2 }, { Group::peaks, 1 }, { Group::map, 1 },
                           { Group::channelPrediction, 2 }, { Group::peakLocks, 1 }, { Group::chunks, 8 } } },
        StepLayoutCase { "NoRemapping", 2, true, false, false,
                         { { Group::map, 1 }, { Group::channelPrediction, 2 }, { Group::peakLocks, 1 }, { Group::chunks, 8 },
                           { Group::update, 1 } } },
        StepLayoutCase { "FormantSlots", 3, true, true, true,
                         { { Group::energy, 1 }, { Group::smoothing, 2 }, { Group::peaks, 1 }, { Group::map, 1 },
                           { Group::formants, 3 }, { Group::channelPrediction, 3 }, { Group::peakLocks, 1 }, { Group::chunks, 8 },
                           { Group::update, 1 } } },
        StepLayoutCase { "NothingOptional", 1, false, false, false,
                         { { Group::map, 1 }, { Group::channelPrediction, 1 }, { Group::peakLocks, 1 }, { Group::chunks, 8 } } }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// Counts steps up to the first one that decodes to none. Stereo adds one channel prediction step,
// so 16 + 1 = 17.
TEST (SpectralStep, PluginLayoutHasSixteenStepsInMonoAndSeventeenInStereo)
{
    for (const auto& [channels, expected] : { std::pair { 1, 16u }, std::pair { 2, 17u } })
    {
        HandSizedEngine sized (channels, 16, 4);
        sized.setFlags (true, true, false, 1.0f);
        std::uint64_t steps = 0;
        while (sized.inspector.locateSpectralStep (steps).group != Group::none)
            ++steps;
        EXPECT_EQ (steps, expected) << channels << " channels";
    }
}

// ---------------------------------------------------------------------------------------------
// Bin energy and smoothing

TEST (SmoothBinEnergy, PassZeroStoresPowersAndSumsThemOverChannels)
{
    constexpr int bins = 8;
    HandSizedEngine sized (2, bins, 4);
    // A nonzero carry shows that pass 0 resets it to 0.
    sized.inspector.smoothingCarry() = 7.0f;
    for (int b = 0; b < bins; ++b)
    {
        // Channel 0 bin b has power b² + 1 and channel 1 has (−2)² = 4 in every bin, so bin 3 sums
        // to 10 + 4 = 14.
        sized.band (0, b).spectrum = { static_cast<float> (b), 1.0f };
        sized.band (1, b).spectrum = { 0.0f, -2.0f };
    }

    // Pass 0 is expected to copy the summed energy into the smoothed energy unchanged, whatever
    // width ratio is passed.
    sized.inspector.smoothBinEnergy (0, 4.0f);

    for (int b = 0; b < bins; ++b)
    {
        const auto expected = static_cast<float> (b * b + 5);
        EXPECT_EQ (sized.band (0, b).power, static_cast<float> (b * b + 1)) << "bin " << b;
        EXPECT_EQ (sized.band (1, b).power, 4.0f) << "bin " << b;
        EXPECT_EQ (sized.inspector.binEnergy()[static_cast<std::size_t> (b)], expected) << "bin " << b;
        EXPECT_EQ (sized.inspector.smoothedBinEnergy()[static_cast<std::size_t> (b)], expected) << "bin " << b;
    }
    EXPECT_EQ (sized.inspector.smoothingCarry(), 0.0f);
}

struct SmoothingCase
{
    const char* name;
    std::uint64_t fftSize;
    std::uint64_t hop;
};

class SmoothingWidth : public testing::TestWithParam<SmoothingCase>
{
protected:
    // Smoother coefficient k = 1 / (fftSize / hop / 2 + 1). For 2560 and 600 that is 1 / (2.1333 +
    // 1) ≈ 0.31915. A larger hop against the FFT size gives a larger k, and so a narrower spread.
    static double coefficient (const SmoothingCase& param)
    {
        const double widthRatio = static_cast<double> (param.fftSize) / static_cast<double> (param.hop);
        return 1.0 / (widthRatio * 0.5 + 1.0);
    }
};

TEST_P (SmoothingWidth, OneZigZagPassSpreadsAnImpulseSymmetrically)
{
    // Down then up, a first-order smoother with coefficient k turns a unit impulse far from the
    // ends into k (1 - k)^d / (2 - k) at a distance of d bins on either side.
    const auto& param = GetParam();
    // bins = fftSize / 2 makes HandSizedEngine's transform.fftSize equal the case's fftSize. The
    // impulse sits in the middle, 640 bins from each end at 48k, so the ends are far from the 20
    // bins checked on either side.
    const int bins = static_cast<int> (param.fftSize / 2);
    const int centre = bins / 2;
    HandSizedEngine sized (1, bins, param.hop);
    sized.band (0, centre).spectrum = { 1.0f, 0.0f };

    const auto widthRatio = static_cast<float> (param.fftSize) / static_cast<float> (param.hop);
    // Pass 0 stores the impulse's power of 1, and pass 1 runs one zig-zag over it.
    sized.inspector.smoothBinEnergy (0, widthRatio);
    sized.inspector.smoothBinEnergy (1, widthRatio);

    const double k = coefficient (param);
    for (int distance = 0; distance <= 20; ++distance)
    {
        // At48k with d = 0 this gives 0.31915 / 1.68085 ≈ 0.1899, and each further bin multiplies
        // it by 1 − k ≈ 0.681. The tolerance is relative, so it still holds at d = 20, where the
        // value is tiny.
        const double expected = k * std::pow (1.0 - k, distance) / (2.0 - k);
        for (const int b : { centre - distance, centre + distance })
            EXPECT_NEAR (sized.inspector.smoothedBinEnergy()[static_cast<std::size_t> (b)], expected, expected * 1e-4)
                << param.name << ", bin " << b;
    }
}

TEST_P (SmoothingWidth, FirstSweepStartsFromZeroAndPullsTheTopBinDown)
{
    // A constant c comes out of one zig-zag pass as c in the middle and c / (2 - k) at the top bin,
    // where the first sweep started from 0.
    const auto& param = GetParam();
    const int bins = static_cast<int> (param.fftSize / 2);
    HandSizedEngine sized (1, bins, param.hop);
    // (0, 1) has power 1, so c = 1 in every bin.
    for (int b = 0; b < bins; ++b)
        sized.band (0, b).spectrum = { 0.0f, 1.0f };

    const auto widthRatio = static_cast<float> (param.fftSize) / static_cast<float> (param.hop);
    sized.inspector.smoothBinEnergy (0, widthRatio);
    sized.inspector.smoothBinEnergy (1, widthRatio);

    const auto& smoothed = sized.inspector.smoothedBinEnergy();
    EXPECT_NEAR (smoothed[static_cast<std::size_t> (bins / 2)], 1.0f, 1e-5f) << param.name;
    // At48k this is 1 / (2 − 0.31915) ≈ 0.5949.
    EXPECT_NEAR (smoothed.back(), 1.0 / (2.0 - coefficient (param)), 1e-5) << param.name;
    // The top bin's value is kept as the carry that the next pass starts from.
    EXPECT_EQ (sized.inspector.smoothingCarry(), smoothed.back()) << param.name;

    // The second pass runs on from the carried value, so the top bin rises toward c again.
    sized.inspector.smoothBinEnergy (2, widthRatio);
    // Starting from about 0.59 instead of 0, the top bin ends higher, yet still below c = 1.
    EXPECT_GT (smoothed.back(), 1.0 / (2.0 - coefficient (param))) << param.name;
    EXPECT_LT (smoothed.back(), 1.0f) << param.name;
}

// Width ratios near 4.27, 4.65 and 4.27 give k of about 0.319, 0.301 and 0.319; 96k has the same
// ratio as 48k at twice the size.
INSTANTIATE_TEST_SUITE_P (Rates, SmoothingWidth,
                          testing::Values (SmoothingCase { "At48k", 2560, 600 }, SmoothingCase { "At44k1", 2560, 551 },
                                           SmoothingCase { "At96k", 5120, 1200 }),
                          [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// ---------------------------------------------------------------------------------------------
// Frequency map and peaks

struct FrequencyMapCase
{
    const char* name;
    float ratio;
    float ceiling;
    // Normalised frequency in cycles per sample, as peakAt builds it from (bin + 0.5) / fftSize.
    float frequency;
    float expected;
};

class MapFrequency : public testing::TestWithParam<FrequencyMapCase> {};

// Below the ceiling the frequency is multiplied by the ratio. Above it, the result is ceiling ×
// ratio plus the excess over the ceiling.
TEST_P (MapFrequency, ScalesUpToTheCeilingAndContinuesWithSlopeOneAbove)
{
    const auto& param = GetParam();
    HandSizedEngine sized (1, 8, 4);
    sized.inspector.pitchRatio() = param.ratio;
    sized.inspector.scaleCeiling() = param.ceiling;
    EXPECT_FLOAT_EQ (sized.inspector.mapFrequency (param.frequency), param.expected) << param.name;
}

// AboveTheCeiling: 0.1 × 0.981818 + (0.3 − 0.1) = 0.29818182. RaisingAboveTheCeiling: 0.2 × 1.5 +
// 0.1 = 0.4. AtTheCeiling shows the two rules agree at the ceiling, so the map has no jump there.
INSTANTIATE_TEST_SUITE_P (
    Cases, MapFrequency,
    testing::Values (FrequencyMapCase { "PluginRatio", shiftRatio, 1.0f, 0.25f, 0.24545455f },
                     FrequencyMapCase { "PluginRatioNearNyquist", shiftRatio, 1.0f, 0.49f, 0.48109091f },
                     FrequencyMapCase { "AtTheCeiling", shiftRatio, 0.1f, 0.1f, 0.098181818f },
                     FrequencyMapCase { "AboveTheCeiling", shiftRatio, 0.1f, 0.3f, 0.29818182f },
                     FrequencyMapCase { "RaisingBelowTheCeiling", 1.5f, 0.2f, 0.1f, 0.15f },
                     FrequencyMapCase { "RaisingAboveTheCeiling", 1.5f, 0.2f, 0.3f, 0.4f }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST (MapFrequency, ACustomMapReplacesTheRatioRule)
{
    HandSizedEngine sized (1, 8, 4);
    // The custom map ignores the pitch ratio: it gives 0.5 − 0.125 = 0.375, which scaling by
    // 0.981818 would not.
    sized.inspector.customMap() = [] (float frequency) { return 0.5f - frequency; };
    EXPECT_EQ (sized.inspector.mapFrequency (0.125f), 0.375f);
}

// With the smoothed energy flat at 0.5, the runs strictly above it are bins 3 to 5, 10 to 11 and
// 30 to 31. Each centre is weighted by the raw energy: (3·1 + 4·2 + 5·1) / 4 = 4 and (10·1 + 11·3)
// / 4 = 10.75. Weighting by the excess over 0.5 would give 10.83 for the second run instead.
TEST (LocatePeaks, FindsTheEnergyCentreOfEveryRunAboveTheSmoothedEnergy)
{
    constexpr int bins = 32;
    HandSizedEngine sized (1, bins, 4);
    auto& energy = sized.inspector.binEnergy();
    std::fill (sized.inspector.smoothedBinEnergy().begin(), sized.inspector.smoothedBinEnergy().end(), 0.5f);
    energy[3] = 1.0f;
    energy[4] = 2.0f;
    energy[5] = 1.0f;
    energy[10] = 1.0f;
    energy[11] = 3.0f;
    energy[20] = 0.5f; // equal to the smoothed value: not a peak
    energy[30] = 2.0f; // a run reaching the top bin
    energy[31] = 2.0f;

    sized.inspector.locatePeaks();

    const std::vector<double> centres { 4.0, 10.75, 30.5 };
    const auto& peaks = sized.inspector.spectralPeaks();
    ASSERT_EQ (peaks.size(), centres.size());
    for (std::size_t i = 0; i < centres.size(); ++i)
    {
        EXPECT_FLOAT_EQ (peaks[i].sourceBin, static_cast<float> (centres[i])) << "peak " << i;
        // The target turns the mapped centre frequency back into a bin: (4 + 0.5) × 0.981818 − 0.5
        // ≈ 3.918.
        EXPECT_NEAR (peaks[i].targetBin, (centres[i] + 0.5) * (432.0 / 440.0) - 0.5, 1e-4) << "peak " << i;
    }
}

TEST (LocatePeaks, FindsNoneInAnEmptySpectrum)
{
    HandSizedEngine sized (1, 32, 4);
    // A stale peak left in the list must be cleared when no run is found.
    sized.inspector.spectralPeaks().push_back ({ 1.0f, 1.0f });
    sized.inspector.locatePeaks();
    EXPECT_TRUE (sized.inspector.spectralPeaks().empty());
}

// ---------------------------------------------------------------------------------------------
// Bin map

namespace
{
void expectIdentityMap (PitchShiftEngineInspector& inspector, const std::string& name)
{
    for (int b = 0; b < inspector.binCount(); ++b)
    {
        const auto point = inspector.binMap()[static_cast<std::size_t> (b)];
        EXPECT_EQ (point.sourceBin, static_cast<float> (b)) << name << ", bin " << b;
        EXPECT_EQ (point.slope, 1.0f) << name << ", bin " << b;
    }
}

// Builds a peak by mapping the bin's centre frequency (sourceBin + 0.5) / fftSize and turning the
// result back into a bin position. With fftSize 128 and the plugin ratio, bin 10 gives 10.5 ×
// 0.981818 − 0.5 = 9.809091.
PitchShiftEngine::SpectralPeak peakAt (PitchShiftEngineInspector& inspector, float sourceBin)
{
    const auto fftSize = static_cast<float> (inspector.transform().fftSize);
    return { sourceBin, fftSize * inspector.mapFrequency ((sourceBin + 0.5f) / fftSize) - 0.5f };
}
} // namespace

TEST (BuildBinMap, WithoutPeaksIsTheIdentity)
{
    HandSizedEngine sized (1, 64, 30);
    // Every point is filled with garbage first, to show that buildBinMap overwrites the whole map
    // even with no peaks.
    for (auto& point : sized.inspector.binMap())
        point = { -3.0f, 7.0f };
    sized.inspector.buildBinMap();
    expectIdentityMap (sized.inspector, "no peaks");
}

struct BlendedBinCase
{
    int bin;
    float sourceBin;
    float slope;
};

TEST (BuildBinMap, BlendsTheOffsetsOfPeaksAtTenAndTwenty)
{
    constexpr int bins = 64;
    HandSizedEngine sized (1, bins, 30);
    auto& inspector = sized.inspector;
    inspector.spectralPeaks() = { peakAt (inspector, 10.0f), peakAt (inspector, 20.0f) };
    EXPECT_NEAR (inspector.spectralPeaks()[0].targetBin, 9.809091f, 1e-5f);
    EXPECT_NEAR (inspector.spectralPeaks()[1].targetBin, 19.627273f, 1e-5f);

    inspector.buildBinMap();

    const auto& map = inspector.binMap();
    // The offsets are 10 − 9.809091 = 0.190909 and 20 − 19.627273 = 0.372727. An output bin at a
    // peak's target reads from that peak's source bin.
    const float lowerOffset = 10.0f - inspector.spectralPeaks()[0].targetBin;
    const float upperOffset = 20.0f - inspector.spectralPeaks()[1].targetBin;
    for (int b = 0; b < bins; ++b)
    {
        const auto point = map[static_cast<std::size_t> (b)];
        const float offset = point.sourceBin - static_cast<float> (b);
        // Bins 0 to 9 should take the lower offset and bins 19 and up the upper one, each with
        // slope 1. Bins 10 to 18 are blended, and since the offset rises there, the slope exceeds
        // 1.
        if (b <= 9 || b >= 19)
        {
            EXPECT_NEAR (offset, b <= 9 ? lowerOffset : upperOffset, 1e-5f) << "bin " << b;
            EXPECT_EQ (point.slope, 1.0f) << "bin " << b;
        }
        else
        {
            EXPECT_GT (offset, lowerOffset) << "bin " << b;
            EXPECT_LT (offset, upperOffset) << "bin " << b;
            EXPECT_GT (point.slope, 1.0f) << "bin " << b;
        }
    }

    // Smoothstep values from 3u^2 - 2u^3 between the two peaks, worked out by hand.
    for (const auto& expected : { BlendedBinCase { 10, 10.191113f, 1.002118f }, BlendedBinCase { 15, 15.289638f, 1.027686f },
                                  BlendedBinCase { 18, 18.359399f, 1.015363f } })
    {
        // The values fit u = (b − 9.809091) / 9.818182. For bin 10, u ≈ 0.01944 and 3u² − 2u³ ≈
        // 0.00112, so the offset is 0.190909 + 0.00112 × 0.181818 ≈ 0.191113. The slope is 1 +
        // 0.181818 × 6u(1 − u) / 9.818182 ≈ 1.002118.
        EXPECT_NEAR (map[static_cast<std::size_t> (expected.bin)].sourceBin, expected.sourceBin, 1e-4f) << "bin " << expected.bin;
        EXPECT_NEAR (map[static_cast<std::size_t> (expected.bin)].slope, expected.slope, 1e-4f) << "bin " << expected.bin;
    }
}

// A single peak, whether at the bottom bin, a fractional position or the top bin, must shift the
// whole map by source − target with slope 1.
TEST (BuildBinMap, OnePeakGivesOneConstantOffset)
{
    constexpr int bins = 64;
    for (const float centre : { 0.0f, 17.3f, 63.0f })
    {
        HandSizedEngine sized (1, bins, 30);
        auto& inspector = sized.inspector;
        const auto peak = peakAt (inspector, centre);
        inspector.spectralPeaks() = { peak };
        inspector.buildBinMap();
        for (int b = 0; b < bins; ++b)
        {
            const auto point = inspector.binMap()[static_cast<std::size_t> (b)];
            EXPECT_FLOAT_EQ (point.sourceBin, static_cast<float> (b) + (peak.sourceBin - peak.targetBin))
                << "peak at " << centre << ", bin " << b;
            EXPECT_EQ (point.slope, 1.0f) << "peak at " << centre << ", bin " << b;
        }
    }
}

TEST (BuildBinMap, WritesEveryBinWhateverTheTargets)
{
    // Only a custom map can produce such targets; the map must still be complete and defined.
    constexpr int bins = 32;
    // Targets far outside the spectrum, targets in reverse order, a target that is not a number,
    // and a NaN target between two valid peaks.
    const std::vector<std::vector<PitchShiftEngine::SpectralPeak>> peakLists {
        { { 5.0f, -40.0f }, { 9.0f, 1e9f } },
        { { 5.0f, 20.0f }, { 9.0f, 3.0f } },
        { { 5.0f, notANumber } },
        { { 5.0f, 4.0f }, { 9.0f, notANumber }, { 12.0f, 15.0f } },
    };
    for (std::size_t list = 0; list < peakLists.size(); ++list)
    {
        HandSizedEngine sized (1, bins, 8);
        // Sentinel that each written slope is compared against; only the slopes are checked.
        constexpr float untouched = -12345.0f;
        for (auto& point : sized.inspector.binMap())
            point = { untouched, untouched };
        sized.inspector.spectralPeaks() = peakLists[list];
        sized.inspector.buildBinMap();
        for (int b = 0; b < bins; ++b)
            EXPECT_NE (sized.inspector.binMap()[static_cast<std::size_t> (b)].slope, untouched) << "list " << list << ", bin " << b;
    }
}

// ---------------------------------------------------------------------------------------------
// Whole spectral step

TEST (SpectralStep, AnEmptySpectrumGivesTheIdentityMapAndSilence)
{
    // Runs every step in layout order on zero spectra, in mono and stereo. The result must be no
    // peaks, the identity map and zero output in every band.
    for (const int channels : { 1, 2 })
    {
        HandSizedEngine sized (channels, 64, 30);
        sized.setFlags (true, true, false, 600.0f);
        // Non-identity points show that the steps rewrite the map even when nothing is found.
        for (auto& point : sized.inspector.binMap())
            point = { 5.0f, 5.0f };

        for (std::uint64_t step = 0; sized.inspector.locateSpectralStep (step).group != Group::none; ++step)
            sized.inspector.spectralStep (step);

        const auto name = std::to_string (channels) + " channels";
        EXPECT_TRUE (sized.inspector.spectralPeaks().empty()) << name;
        expectIdentityMap (sized.inspector, name);
        for (const auto& band : sized.inspector.bandStates())
            ASSERT_EQ (band.outputSpectrum, Complex {}) << name;
    }
}

TEST (SpectralStep, WithoutRemappingTheMapStepSetsPowersAndTheIdentity)
{
    HandSizedEngine sized (2, 16, 4);
    // With neither new input nor remapping, step 0 is the map step, as the NothingOptional layout
    // shows.
    sized.setFlags (false, false, false, 1.0f);
    sized.band (1, 3).spectrum = { 3.0f, -4.0f };
    ASSERT_EQ (sized.inspector.locateSpectralStep (0).group, Group::map);

    sized.inspector.spectralStep (0);

    // 3² + 4² = 25 for the one band given a spectrum; the band left at zero keeps power 0.
    EXPECT_EQ (sized.band (1, 3).power, 25.0f);
    EXPECT_EQ (sized.band (0, 3).power, 0.0f);
    expectIdentityMap (sized.inspector, "without remapping");
}

TEST (SpectralStep, UpdateStepMakesTheNewestSpectrumThePreviousOne)
{
    HandSizedEngine sized (2, 16, 4);
    sized.setFlags (true, true, false, 1.0f);
    for (int c = 0; c < 2; ++c)
        for (int b = 0; b < 16; ++b)
            sized.band (c, b) = { Complex (static_cast<float> (b), static_cast<float> (c)), Complex (9.0f, 9.0f), Complex (), 0.0f };

    // Stereo with new input and remapping runs 1 + 2 + 1 + 1 + 2 + 1 + 8 = 16 steps before the
    // update, so the update is step 16.
    const std::uint64_t updateStep = 16;
    ASSERT_EQ (sized.inspector.locateSpectralStep (updateStep).group, Group::update);
    sized.inspector.spectralStep (updateStep);

    for (const auto& band : sized.inspector.bandStates())
        EXPECT_EQ (band.previousSpectrum, band.spectrum);
}

// ---------------------------------------------------------------------------------------------
// Channel prediction

struct SourcePositionCase
{
    const char* name;
    float sourceBin;
    float slope;
    float power;
};

class PredictChannelSource : public testing::TestWithParam<SourcePositionCase> {};

TEST_P (PredictChannelSource, InterpolatesPowersWithBinsOutsideTheSpectrumAsZero)
{
    // Bin b holds the power b + 1 and the spectrum b - i.
    const auto& param = GetParam();
    constexpr int bins = 8;
    HandSizedEngine sized (1, bins, 4);
    sized.setIdentityMap();
    for (int b = 0; b < bins; ++b)
    {
        sized.band (0, b).power = static_cast<float> (b + 1);
        sized.band (0, b).spectrum = { static_cast<float> (b), -1.0f };
    }
    // Only bin 2's map point changes; every other bin reads itself.
    sized.inspector.binMap()[2] = { param.sourceBin, param.slope };

    sized.inspector.predictChannel (0);

    // Power is interpolated linearly between the neighbouring bins and multiplied by the slope. At
    // 2.25, powers 3 and 4 give 3.25, and × 2 that is 6.5. At −0.5, bin −1 counts as 0 and bin 0
    // as 1, giving 0.5. At 7.5, bin 7's 8 and bin 8's 0 give 4.
    EXPECT_FLOAT_EQ (sized.prediction (0, 2).power, param.power) << param.name;
    // Strictly inside, the interpolated real part equals the position, because bin b's real part
    // is b; the slope does not scale the spectrum.
    const bool inside = param.sourceBin > 0.0f && param.sourceBin < static_cast<float> (bins - 1);
    if (inside)
    {
        EXPECT_NEAR (sized.prediction (0, 2).spectrum.real(), param.sourceBin, 1e-6f) << param.name;
    }
    // At −1, at 8 or beyond, or at a position that is not a number, every neighbour counts as
    // zero, so the spectrum must be zero. NaN fails both comparisons and lands in this branch.
    if (! (param.sourceBin > -1.0f && param.sourceBin < static_cast<float> (bins)))
    {
        EXPECT_EQ (sized.prediction (0, 2).spectrum, Complex {}) << param.name;
    }
}

// Negative or NaN slopes, and NaN or huge positions, are expected to give zero power, not a
// negative or NaN one.
INSTANTIATE_TEST_SUITE_P (
    Positions, PredictChannelSource,
    testing::Values (SourcePositionCase { "Between", 2.25f, 2.0f, 6.5f }, SourcePositionCase { "OnABin", 5.0f, 1.0f, 6.0f },
                     SourcePositionCase { "BelowTheFirstBin", -0.5f, 1.0f, 0.5f },
                     SourcePositionCase { "AboveTheLastBin", 7.5f, 1.0f, 4.0f },
                     SourcePositionCase { "AtMinusOne", -1.0f, 1.0f, 0.0f },
                     SourcePositionCase { "AtTheTop", 8.0f, 1.0f, 0.0f },
                     SourcePositionCase { "FarBelow", -1e30f, 1.0f, 0.0f }, SourcePositionCase { "FarAbove", 1e30f, 1.0f, 0.0f },
                     SourcePositionCase { "SourceNotANumber", notANumber, 1.0f, 0.0f },
                     SourcePositionCase { "SlopeNotANumber", 3.0f, notANumber, 0.0f },
                     SourcePositionCase { "NegativeSlope", 3.0f, -1.0f, 0.0f }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// ---------------------------------------------------------------------------------------------
// Peak locks and chunks

namespace
{
// Runs the stages in the layout's order: every channel's prediction, then peak locking over all
// channels, then the eight chunks. The tests then read each band's output spectrum.
void predictAndLock (HandSizedEngine& sized)
{
    for (int c = 0; c < sized.inspector.channelCount(); ++c)
        sized.inspector.predictChannel (c);
    sized.inspector.lockPeakPhases();
    sized.runChunks();
}
} // namespace

TEST (LockPeakPhases, APeakAdvancesByTheRatioTimesItsInputsAdvanceAndItsBinsFollowIt)
{
    // A sinusoid at bin position 20.97 read through a map that moves everything 0.427 bins down:
    // the output's peak must advance by the ratio times the input's advance over the hop (the
    // frequency of 20.97, not of the bin it lands on), and the bins around it must keep the
    // phase relations that the input shows between their sources.
    constexpr int bins = 64;
    constexpr std::uint64_t hop = 30;
    constexpr double tonePosition = 20.97;
    constexpr float mapOffset = 0.427f;
    HandSizedEngine sized (1, bins, hop);
    sized.setFlags (true, true, false, 1.0f);
    const double fftSize = 2.0 * bins;
    // The tone advances 2π × 30 × 21.47 / 128 ≈ 31.62 rad over the hop, using the same half-bin
    // offset as the bin centres.
    const double toneAdvance = twoPi * static_cast<double> (hop) * (tonePosition + 0.5) / fftSize;
    const auto lastOutput = randomSpectrum (bins, 2);
    for (int b = 0; b < bins; ++b)
    {
        const double distance = b - tonePosition;
        // A Gaussian magnitude around 20.97 gives the summed power a single local maximum.
        const auto magnitude = static_cast<float> (std::exp (-distance * distance / 3.0));
        // Phases that differ from bin to bin, as a window that is not centred gives them.
        const float phase = 0.4f + 0.3f * static_cast<float> (b);
        auto& band = sized.band (0, b);
        band.spectrum = std::polar (magnitude, phase);
        // Each bin's previous phase lags by the tone's advance, so every bin shows the tone's
        // frequency rather than its own centre's.
        band.previousSpectrum = std::polar (magnitude, static_cast<float> (phase - toneAdvance));
        band.power = magnitude * magnitude;
        // The last output is random, so the peak's phase must come from it turned by the advance,
        // not from the input.
        band.outputSpectrum = lastOutput[static_cast<std::size_t> (b)];
        // Output bin b reads source b + 0.427. Output 21 reads 21.427, which is 0.457 from the
        // tone and nearer than output 20's 20.427 at 0.543, so the lock is expected at 21.
        sized.inspector.binMap()[static_cast<std::size_t> (b)] = { static_cast<float> (b) + mapOffset, 1.0f };
    }

    predictAndLock (sized);

    ASSERT_EQ (sized.inspector.peakLocks().size(), 1u);
    const int peak = sized.inspector.peakLocks().front().outputBin;
    EXPECT_EQ (peak, 21);
    // 0.981818 × 31.62 ≈ 31.04 rad, compared around the circle.
    const auto expected = static_cast<float> (static_cast<double> (shiftRatio) * toneAdvance);
    EXPECT_LT (wrappedPhaseDistance (phaseOf (sized.band (0, peak).outputSpectrum, lastOutput[static_cast<std::size_t> (peak)]), expected),
               1e-4f);
    for (int b = 0; b < bins; ++b)
    {
        const auto& predicted = sized.prediction (0, b);
        const auto& output = sized.band (0, b).outputSpectrum;
        // Magnitudes follow the predicted powers, with a tolerance that grows with the power.
        EXPECT_NEAR (std::norm (output), predicted.power, 1e-5f + 1e-5f * predicted.power) << "bin " << b;
        // Bins with almost no power have a phase too poorly defined to compare.
        if (predicted.power > 1e-6f)
        {
            // Each bin's phase relative to the peak in the output must equal its prediction's
            // phase relative to the peak's prediction.
            EXPECT_LT (wrappedPhaseDistance (phaseOf (output, sized.band (0, peak).outputSpectrum),
                                             phaseOf (predicted.spectrum, sized.prediction (0, peak).spectrum)),
                       1e-3f)
                << "bin " << b;
        }
    }
}

struct RegionCase
{
    const char* name;
    std::vector<float> powers;
    std::vector<int> peaks;
    // End of each peak's region, one past its last bin; the last region ends at the bin count.
    std::vector<int> regionEnds;
};

class LockPeakRegions : public testing::TestWithParam<RegionCase> {};

TEST_P (LockPeakRegions, AreTheLocalMaximaSplitAtTheWeakestBinBetweenThem)
{
    // The powers summed over two channels; a power that is not a number adds nothing.
    const auto& param = GetParam();
    const int bins = static_cast<int> (param.powers.size());
    HandSizedEngine sized (2, bins, 4);
    sized.setFlags (true, true, false, 1.0f);
    for (int b = 0; b < bins; ++b)
    {
        sized.prediction (0, b).power = param.powers[static_cast<std::size_t> (b)];
        // Channel 1 is silent except for a NaN at bin 3. If the NaN counted, it would break the
        // plateau in EdgesAndAPlateau and the tie in FirstWeakestBinOfATie.
        sized.prediction (1, b).power = b == 3 ? notANumber : 0.0f;
    }

    sized.inspector.lockPeakPhases();

    const auto& locks = sized.inspector.peakLocks();
    ASSERT_EQ (locks.size(), param.peaks.size()) << param.name;
    for (std::size_t i = 0; i < locks.size(); ++i)
    {
        EXPECT_EQ (locks[i].outputBin, param.peaks[i]) << param.name << ", peak " << i;
        EXPECT_EQ (locks[i].regionEnd, param.regionEnds[i]) << param.name << ", peak " << i;
    }
}

// In these cases a bin above both neighbours, or an edge bin above its one neighbour, is a peak,
// and a plateau yields its first bin: bins 0, 2 and 7 in EdgesAndAPlateau. A region ends one past
// the weakest bin before the next peak, so the weakest bin joins the lower peak: bin 4, with power
// 0, ends peak 2's region at 5. The flat 1s at bins 4 and 5 of OnePeakHoldsEverything form no
// peak.
INSTANTIATE_TEST_SUITE_P (
    Powers, LockPeakRegions,
    testing::Values (RegionCase { "Silence", std::vector<float> (8, 0.0f), {}, {} },
                     RegionCase { "OnePeakHoldsEverything", { 0, 1, 3, 2, 1, 1, 0, 0 }, { 2 }, { 8 } },
                     RegionCase { "EdgesAndAPlateau", { 5, 1, 2, 2, 0, 0.25f, 0.5f, 3 }, { 0, 2, 7 }, { 2, 5, 8 } },
                     RegionCase { "FirstWeakestBinOfATie", { 1, 4, 1, 1, 4, 0, 0, 0 }, { 1, 4 }, { 3, 8 } }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST (LockPeakPhases, WithoutRemappingLocksNothingAndTheInputsPhasesPass)
{
    constexpr int bins = 32;
    HandSizedEngine sized (1, bins, 8);
    sized.setFlags (true, false, false, 1.0f);
    sized.setIdentityMap();
    const auto spectrum = randomSpectrum (bins, 5);
    for (int b = 0; b < bins; ++b)
    {
        // A last output at phase 2 in every bin would show up if the output carried it instead of
        // the input's phase.
        sized.band (0, b) = { spectrum[static_cast<std::size_t> (b)], {}, std::polar (1.0f, 2.0f), std::norm (spectrum[static_cast<std::size_t> (b)]) };
    }
    // A stale lock left in the list must be removed when remapping is off.
    sized.inspector.peakLocks().push_back ({ 3, bins, { 0.0f, 1.0f } });

    predictAndLock (sized);

    EXPECT_TRUE (sized.inspector.peakLocks().empty());
    for (int b = 0; b < bins; ++b)
        EXPECT_LT (std::abs (sized.band (0, b).outputSpectrum - spectrum[static_cast<std::size_t> (b)]), 1e-5f) << "bin " << b;
}

struct CarriedPhaseCase
{
    const char* name;
    bool analyseNewInput;
    /** Magnitude of the previous spectrum against the newest one. */
    float previousMagnitude;
    Complex lastOutput;
    /** Whether the peak keeps the last output's phase (turned by its advance) or takes the input's. */
    bool carries;
};

class LockPeakCarriedPhase : public testing::TestWithParam<CarriedPhaseCase> {};

TEST_P (LockPeakCarriedPhase, FallsBackToTheInputsPhaseOnlyAtAnOnsetOrWithoutALastOutput)
{
    // One peak at bin 10 whose input phase did not change over the hop, which the input's advance
    // takes for the whole number of turns nearest the bin's centre advance: carried on, the
    // output turns by the ratio times that, or by nothing without new input.
    const auto& param = GetParam();
    constexpr int bins = 32;
    constexpr std::uint64_t hop = 16;
    HandSizedEngine sized (1, bins, hop);
    sized.setFlags (param.analyseNewInput, true, false, 1.0f);
    sized.setIdentityMap();
    const Complex input = std::polar (2.0f, 0.5f);
    for (int b = 0; b < bins; ++b)
    {
        // A magnitude of 1 / (1 + |b − 10|) makes bin 10 the single peak.
        const float magnitude = 1.0f / static_cast<float> (1 + std::abs (b - 10));
        // The previous spectrum has the newest one's phase, scaled by previousMagnitude.
        sized.band (0, b) = { input * magnitude, input * magnitude * param.previousMagnitude, {}, std::norm (input * magnitude) };
    }
    sized.band (0, 10).outputSpectrum = param.lastOutput;

    predictAndLock (sized);

    ASSERT_EQ (sized.inspector.peakLocks().size(), 1u) << param.name;
    const auto output = sized.band (0, 10).outputSpectrum;
    // With 32 bins and a hop of 16, bin 10's centre advances 16 × 10.5 / 64 = 2.625 turns, and the
    // nearest whole number is 3. Carried on, the output turns by 0.981818 × 3 × 2π ≈ 18.51 rad.
    const double turns = std::round ((10.5 * static_cast<double> (hop)) / (2.0 * bins));
    const auto advance = static_cast<float> (param.analyseNewInput ? twoPi * static_cast<double> (shiftRatio) * turns : 0.0);
    const Complex expected = param.carries ? param.lastOutput * std::polar (1.0f, advance) : input;
    EXPECT_LT (wrappedPhaseDistance (std::arg (output), std::arg (expected)), 1e-4f) << param.name;
    // Whichever phase is chosen, the magnitude is the input's 2, not the last output's 0.1.
    EXPECT_NEAR (std::abs (output), std::abs (input), 1e-5f) << param.name;
}

// Previous magnitudes of 1 and 0.7 keep the carried phase, while 0.3 and 0 count as an onset, so
// the onset level lies between 0.3 and 0.7 of the newest magnitude. In these cases a zero last
// output falls back to the input.
INSTANTIATE_TEST_SUITE_P (
    Cases, LockPeakCarriedPhase,
    testing::Values (CarriedPhaseCase { "Steady", true, 1.0f, std::polar (0.1f, -2.0f), true },
                     CarriedPhaseCase { "RisingByLessThanTheOnsetLevel", true, 0.7f, std::polar (0.1f, -2.0f), true },
                     CarriedPhaseCase { "Onset", true, 0.3f, std::polar (0.1f, -2.0f), false },
                     CarriedPhaseCase { "FromNothing", true, 0.0f, std::polar (0.1f, -2.0f), false },
                     CarriedPhaseCase { "NoLastOutput", true, 1.0f, Complex {}, false },
                     CarriedPhaseCase { "NoNewInputHolds", false, 1.0f, std::polar (0.1f, -2.0f), true },
                     CarriedPhaseCase { "NoNewInputNorLastOutput", false, 1.0f, Complex {}, false }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST (PredictChunk, WithoutHistoryTheIdentityMapReproducesTheInputSpectrum)
{
    // First block after a clear: no last output, so every peak takes the input's phase.
    constexpr int bins = 64;
    // One, two and three channels, each with its own random spectrum.
    for (const int channels : { 1, 2, 3 })
    {
        HandSizedEngine sized (channels, bins, 30);
        sized.setIdentityMap();
        sized.setFlags (true, true, false, 1.0f);
        for (int c = 0; c < channels; ++c)
        {
            const auto spectrum = randomSpectrum (bins, static_cast<unsigned> (10 + c));
            for (int b = 0; b < bins; ++b)
            {
                const auto value = spectrum[static_cast<std::size_t> (b)];
                sized.band (c, b).spectrum = value;
                sized.band (c, b).power = std::norm (value);
            }
        }

        predictAndLock (sized);

        // The random spectra must produce at least one lock, so the peak path is exercised and not
        // only the path without peaks.
        ASSERT_FALSE (sized.inspector.peakLocks().empty());
        for (int c = 0; c < channels; ++c)
            for (int b = 0; b < bins; ++b)
                EXPECT_LT (std::abs (sized.band (c, b).outputSpectrum - sized.band (c, b).spectrum), 1e-5f)
                    << channels << " channels: channel " << c << ", bin " << b;
    }
}

struct LeadingChannelCase
{
    const char* name;
    float firstPower;
    float secondPower;
    int leader;
};

class PredictChunkLeader : public testing::TestWithParam<LeadingChannelCase> {};

TEST_P (PredictChunkLeader, OtherChannelsFollowTheLoudestChannelsPhase)
{
    // Each channel's last output is its input turned by a phase of its own; without new input the
    // loudest channel holds its own, and the other channel takes it over with the input's offset.
    const auto& param = GetParam();
    constexpr int bins = 64;
    const std::vector<float> historyPhase { 0.7f, -2.1f };
    HandSizedEngine sized (2, bins, 30);
    sized.setIdentityMap();
    for (int c = 0; c < 2; ++c)
    {
        const auto spectrum = randomSpectrum (bins, static_cast<unsigned> (20 + c));
        for (int b = 0; b < bins; ++b)
        {
            const auto value = spectrum[static_cast<std::size_t> (b)];
            sized.band (c, b).spectrum = value;
            sized.band (c, b).outputSpectrum = value * std::polar (1.0f, historyPhase[static_cast<std::size_t> (c)]);
            // Every bin of a channel gets the same power, so which channel leads depends only on
            // these two values.
            sized.band (c, b).power = c == 0 ? param.firstPower : param.secondPower;
        }
    }
    // New input is off, and the test expects the leading channel to keep its own history phase.
    sized.setFlags (false, true, false, 1.0f);

    predictAndLock (sized);

    // Both channels' output-over-input phase must equal the leader's history offset.
    const float expectedPhase = historyPhase[static_cast<std::size_t> (param.leader)];
    for (int c = 0; c < 2; ++c)
    {
        // A channel whose power is not a number is not checked.
        if (std::isnan (c == 0 ? param.firstPower : param.secondPower))
            continue;
        for (int b = 0; b < bins; ++b)
        {
            const auto& band = sized.band (c, b);
            EXPECT_LT (wrappedPhaseDistance (phaseOf (band.outputSpectrum, band.spectrum), expectedPhase), 1e-4f)
                << param.name << ": channel " << c << ", bin " << b;
            EXPECT_NEAR (std::norm (band.outputSpectrum), sized.prediction (c, b).power, 1e-5f)
                << param.name << ": channel " << c << ", bin " << b;
        }
    }
}

// Equal powers keep channel 0 as the leader, and a power that is not a number loses to a numeric
// one.
INSTANTIATE_TEST_SUITE_P (Powers, PredictChunkLeader,
                          testing::Values (LeadingChannelCase { "FirstLouder", 2.0f, 1.0f, 0 },
                                           LeadingChannelCase { "SecondLouder", 1.0f, 2.0f, 1 },
                                           LeadingChannelCase { "EqualPowersKeepTheFirst", 1.0f, 1.0f, 0 },
                                           LeadingChannelCase { "PowerNotANumberNeverLeads", notANumber, 1.0f, 1 }),
                          [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });
