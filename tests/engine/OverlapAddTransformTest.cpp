/*
 * Checks OverlapAddTransform, which windows a stretch of each channel's input ring into a half-bin
 * spectrum and overlap-adds synthesised frames into an output ring with a gain for each slot. The
 * call order follows the engine's. configure takes the channel counts, window and hop, setHop
 * picks the window shape and skew, then clear runs. Each hop pushes input for every channel,
 * advances the input once, then analyses and synthesises each channel; each sample is taken and
 * the output advanced. The tests pin sizes for ten sample rates and check window normalisation,
 * clearing, frame placement, exact reconstruction and degenerate sizes.
 */
#include <gtest/gtest.h>

#include "DirectDft.h"
#include "OverlapAddTransform.h"

#include <cmath>
#include <limits>
#include <string>

namespace
{
// Weight passed to clear; it scales the gains expected from frames before the first real one.
constexpr float clearWeight = 0.1f;
// Floor that every output gain slot keeps after clear.
constexpr float emptySlotGain = 1e-30f;

// Expected sizes for one sample rate; ringLength is window + hop + 1 and bins is half of fftSize.
struct SizeCase
{
    int sampleRate;
    std::uint64_t window, hop, quarterWindow, fftSize, bins, ringLength;
    double beta;
    std::uint64_t peakIndex;
};

// At 44100 Hz: window 2205, hop 551, quarter window ((2205 + 1) / 2 + 1) / 2 = 552, nextFastSize
// 640, FFT size 2560 and 1280 bins; the ring holds 2205 + 551 + 1 = 2757 samples.
const SizeCase sizeCases[] = {
    { 8000, 400, 100, 100, 512, 256, 501, 5.735618, 200 },
    { 11025, 551, 137, 138, 640, 320, 689, 5.772988, 275 },
    { 16000, 800, 200, 200, 1024, 512, 1001, 5.735618, 400 },
    { 22050, 1102, 275, 276, 1280, 640, 1378, 5.748033, 552 },
    { 32000, 1600, 400, 400, 2048, 1024, 2001, 5.735618, 800 },
    { 44100, 2205, 551, 552, 2560, 1280, 2757, 5.738716, 1101 },
    { 48000, 2400, 600, 600, 2560, 1280, 3001, 5.735618, 1200 },
    { 88200, 4410, 1102, 1103, 5120, 2560, 5513, 5.738716, 2206 },
    { 96000, 4800, 1200, 1200, 5120, 2560, 6001, 5.735618, 2400 },
    { 192000, 9600, 2400, 2400, 10240, 5120, 12001, 5.735618, 4800 },
};

// Both truncate through int as the engine helpers do, so 551.25 becomes 551.
std::uint64_t windowAt (double sampleRate) { return static_cast<std::uint64_t> (static_cast<int> (sampleRate * 0.05)); }
std::uint64_t hopAt (double sampleRate) { return static_cast<std::uint64_t> (static_cast<int> (sampleRate * 0.0125)); }

/** A transform made ready the way the engine prepares it. */
OverlapAddTransform preparedTransform (std::uint64_t channels, std::uint64_t window, std::uint64_t hop)
{
    OverlapAddTransform transform;
    transform.configure (channels, channels, window, hop);
    transform.setHop (hop, WindowShape::kaiser, 0.0f);
    transform.clear (clearWeight);
    return transform;
}

class OverlapAddTransformSizes : public ::testing::TestWithParam<SizeCase>
{
};

std::string rateName (const ::testing::TestParamInfo<SizeCase>& info)
{
    return std::to_string (info.param.sampleRate) + "Hz";
}
} // namespace

TEST_P (OverlapAddTransformSizes, SizesWindowShapeAndPeaksAreExactlyThese)
{
    const SizeCase& expected = GetParam();
    // Stops early if the truncated sizes differ from the table, because every later check compares
    // against those numbers.
    ASSERT_EQ (windowAt (expected.sampleRate), expected.window);
    ASSERT_EQ (hopAt (expected.sampleRate), expected.hop);

    const auto transform = preparedTransform (2, expected.window, expected.hop);

    // The FFT length is four times the fast size at or above a quarter of the window, so it covers
    // the whole window: 4 × 640 = 2560 ≥ 2205.
    EXPECT_EQ (nextFastSize (expected.quarterWindow) * 4, expected.fftSize);
    EXPECT_EQ (((expected.window + 1) / 2 + 1) / 2, expected.quarterWindow);
    EXPECT_EQ (transform.windowLength, expected.window);
    EXPECT_EQ (transform.hopSamples, expected.hop);
    EXPECT_EQ (transform.fftSize, expected.fftSize);
    EXPECT_EQ (transform.binCount, expected.bins);
    EXPECT_EQ (transform.inputRingLength, expected.ringLength);
    // Beta depends on both window and hop; every rate whose window is exactly four hops gives
    // 5.735618.
    EXPECT_NEAR (kaiserBeta (expected.window, expected.hop), expected.beta, 5e-7);
    EXPECT_EQ (transform.analysisPeakIndex, expected.peakIndex);
    EXPECT_EQ (transform.synthesisPeakIndex, expected.peakIndex);

    // Rings and spectra store channels end to end, hence the factor of two for this two-channel
    // transform; the gain is shared.
    EXPECT_EQ (transform.inputRing.samples.size(), 2 * expected.ringLength);
    EXPECT_EQ (transform.outputRing.samples.size(), 2 * expected.window);
    EXPECT_EQ (transform.outputRing.windowGain.size(), expected.window);
    EXPECT_EQ (transform.spectra.size(), 2 * expected.bins);
    EXPECT_EQ (transform.frameBuffer.size(), expected.fftSize);
    EXPECT_GE (transform.realFft.stepCount(), 3u);
}

// Summing analysis × synthesis over each set of indices one hop apart must give 1, which lets
// overlap-add of untouched frames return the input.
TEST_P (OverlapAddTransformSizes, EveryHopResidueClassOfWindowProductsSumsToOne)
{
    const SizeCase& sizes = GetParam();
    const auto transform = preparedTransform (1, sizes.window, sizes.hop);

    for (std::uint64_t j = 0; j < sizes.hop; ++j)
    {
        double sum = 0.0;
        for (std::uint64_t i = j; i < sizes.window; i += sizes.hop)
            sum += static_cast<double> (transform.analysisWindow[i]) * transform.synthesisWindow[i];
        ASSERT_NEAR (sum, 1.0, 1e-6) << "class " << j;
    }
    // With no skew the two windows are identical.
    EXPECT_EQ (transform.analysisWindow, transform.synthesisWindow);
}

INSTANTIATE_TEST_SUITE_P (SampleRates, OverlapAddTransformSizes, ::testing::ValuesIn (sizeCases), rateName);

TEST (OverlapAddTransform, NextFastSizeExamples)
{
    // Pairs of x and the size nextFastSize picks for it; 0 and 1 map to themselves.
    const std::pair<std::uint64_t, std::uint64_t> examples[] = {
        { 3, 4 },     { 5, 8 },     { 16, 16 },   { 17, 32 },    { 33, 48 },    { 100, 128 },
        { 129, 160 }, { 138, 160 }, { 552, 640 }, { 600, 640 },  { 1103, 1280 }, { 1200, 1280 },
        { 0, 0 },     { 1, 1 },     { 112, 128 }, { 2400, 2560 },
    };
    for (const auto& [x, size] : examples)
        EXPECT_EQ (nextFastSize (x), size) << "x " << x;

    // Near the top of the range, the search must still return a size no smaller than x and not
    // wrap.
    const std::uint64_t huge = std::numeric_limits<std::uint64_t>::max() / 4;
    EXPECT_GE (nextFastSize (huge), huge);
}

TEST (OverlapAddTransform, KaiserWindowForFourHopsHasItsNamedShape)
{
    constexpr std::uint64_t hop = 600, window = 4 * hop;
    EXPECT_NEAR (kaiserBeta (window, hop), 5.735618, 5e-7);
    EXPECT_NEAR (besselI0 (kaiserBeta (window, hop)), 52.854055, 5e-6);

    // Index 0 and the centre share a residue class, so their ratio survives normalisation
    // and shows the raw edge value 1 / I0(beta).
    const auto transform = preparedTransform (1, window, hop);
    EXPECT_NEAR (transform.synthesisWindow[0] / transform.synthesisWindow[window / 2], 1.0 / 52.854055, 1e-7);
}

TEST (OverlapAddTransform, BesselSeriesStopsOnEveryInput)
{
    // The series must end even where its terms do not shrink: infinite and very large inputs give
    // infinity, and NaN gives something other than infinity.
    EXPECT_EQ (besselI0 (0.0), 1.0);
    EXPECT_NEAR (besselI0 (1.0), 1.2660658777520082, 1e-4);
    EXPECT_NEAR (besselI0 (5.0), 27.239871823604442, 1e-3);
    EXPECT_TRUE (std::isinf (besselI0 (std::numeric_limits<double>::infinity())));
    EXPECT_TRUE (std::isinf (besselI0 (1e6)));
    EXPECT_FALSE (std::isinf (besselI0 (std::numeric_limits<double>::quiet_NaN())));
}

TEST (OverlapAddTransform, PeakMovesOffTheCentreWhereTheCentreClassIsLarger)
{
    const auto transform = preparedTransform (1, 2205, 551);
    const auto& window = transform.analysisWindow;
    // At 2205 samples and hop 551 the centre sample sits below both neighbours after
    // normalisation, so the peak index is 1101 and not the centre 1102.
    EXPECT_LT (window[1102], window[1101]);
    EXPECT_LT (window[1102], window[1103]);
    EXPECT_EQ (transform.analysisPeakIndex, 1101u);
}

TEST (OverlapAddTransform, ClearLeavesSilenceAndTheGainsOfEarlierFrames)
{
    constexpr std::uint64_t window = 2400, hop = 600, channels = 2;
    auto transform = preparedTransform (channels, window, hop);

    // clear leaves a full window written into the input ring, the output read position one hop in,
    // and silent output.
    EXPECT_EQ (transform.inputRing.writePos, window);
    EXPECT_EQ (transform.outputRing.readPos, hop);
    for (std::uint64_t c = 0; c < channels; ++c)
        EXPECT_EQ (transform.takeOutputSample (c), 0.0f) << "channel " << c;

    const auto& gain = transform.outputRing.windowGain;
    const auto& w = transform.synthesisWindow;
    const auto frameScale = static_cast<float> (transform.fftSize);
    for (std::uint64_t slot = 0; slot < window; ++slot)
    {
        double earlierFrames = 0.0;
        if (slot >= hop)
            for (std::uint64_t i = slot; i < window; i += hop)
                earlierFrames += w[i] * w[i] * frameScale;
        const double expected = earlierFrames * clearWeight + emptySlotGain;
        ASSERT_NEAR (gain[slot], expected, 1e-5 * frameScale) << "slot " << slot;
        ASSERT_GE (gain[slot], emptySlotGain) << "slot " << slot;
    }

    // Channel 1's bins start at binCount in spectra and must all be zero for the cleared channel.
    transform.analyseChannel (1, 0);
    for (std::uint64_t b = 0; b < transform.binCount; ++b)
        ASSERT_EQ (transform.spectra[transform.binCount + b], std::complex<float> {}) << "bin " << b;
}

TEST (OverlapAddTransform, FrameOneHopBackIsTheFrameThatEndedOneHopEarlier)
{
    constexpr std::uint64_t window = 2205, hop = 551;
    const auto input = directdft::noise (3 * window, 61);
    auto transform = preparedTransform (1, window, hop);
    auto earlier = preparedTransform (1, window, hop);

    // Push in odd lengths so the ring wraps at different places in the two transforms.
    const std::uint64_t pushed = 2 * window + 17;
    for (std::uint64_t at = 0; at < pushed; at += 300)
    {
        // Chunks of 300 end in a 227-sample push: 2 × 2205 + 17 = 4427 samples in all.
        const std::uint64_t count = std::min<std::uint64_t> (300, pushed - at);
        transform.pushInput (0, input.data() + at, count);
        transform.advanceInput (count);
    }
    // The reference gets just the window ending one hop before the newest sample, starting at 4427
    // - 551 - 2205 = 1671; analysing it with no delay must equal analysing the long stream with a
    // delay of one hop.
    earlier.pushInput (0, input.data() + pushed - hop - window, window);
    earlier.advanceInput (window);

    transform.analyseChannel (0, hop);
    earlier.analyseChannel (0, 0);
    EXPECT_EQ (transform.spectra, earlier.spectra);
}

TEST (OverlapAddTransform, AnalysisPutsTheWindowPeakAtFrameStartAndNegatesWhatWraps)
{
    constexpr std::uint64_t window = 400, hop = 100;
    auto transform = preparedTransform (1, window, hop);
    const auto input = directdft::noise (window, 63);
    transform.pushInput (0, input.data(), window);
    transform.advanceInput (window);
    transform.analyseChannel (0, 0);

    const std::uint64_t frameSize = transform.fftSize, peak = transform.analysisPeakIndex;
    std::vector<double> frame (frameSize, 0.0);
    // The reference rotates the windowed samples so the peak lands at index 0, and samples before
    // the peak wrap to the end negated, because a half-bin basis changes sign over one full frame.
    // With window 400, FFT 512 and peak 200, sample 0 goes to frame[312] negated and sample 399
    // goes to frame[199].
    for (std::uint64_t i = 0; i < window; ++i)
    {
        const double v = static_cast<double> (transform.analysisWindow[i]) * input[i];
        if (i < peak)
            frame[frameSize - peak + i] = -v;
        else
            frame[i - peak] = v;
    }
    const auto reference = directdft::halfBinForward (frame);
    EXPECT_LT (directdft::relativeError (transform.spectra, reference), 3e-6);
}

namespace
{
struct ReconstructionCase
{
    double sampleRate;
    std::uint64_t channels;
};

class OverlapAddTransformIdentity : public ::testing::TestWithParam<ReconstructionCase>
{
};

std::string reconstructionName (const ::testing::TestParamInfo<ReconstructionCase>& info)
{
    return std::to_string (static_cast<int> (info.param.sampleRate)) + "Hz_"
           + std::to_string (info.param.channels) + "ch";
}
} // namespace

// Every hop: feed the input up to the block start, analyse and synthesise every channel with
// the spectra untouched, then read one hop of output, as the engine's block schedule does.
TEST_P (OverlapAddTransformIdentity, UntouchedSpectraReturnTheInputExactlyOneWindowLater)
{
    const auto [sampleRate, channels] = GetParam();
    const std::uint64_t window = windowAt (sampleRate), hop = hopAt (sampleRate);
    const std::uint64_t length = 5 * window;
    auto transform = preparedTransform (channels, window, hop);

    std::vector<std::vector<float>> input, output (channels, std::vector<float> (length));
    for (std::uint64_t c = 0; c < channels; ++c)
        input.push_back (directdft::noise (length, 70 + static_cast<unsigned> (c)));

    std::uint64_t fed = 0;
    for (std::uint64_t t = 0; t < length; ++t)
    {
        if (t % hop == 0)
        {
            for (std::uint64_t c = 0; c < channels; ++c)
                transform.pushInput (c, input[c].data() + fed, t - fed);
            transform.advanceInput (t - fed);
            fed = t;
            for (std::uint64_t c = 0; c < channels; ++c)
                transform.analyseChannel (c, 0);
            for (std::uint64_t c = 0; c < channels; ++c)
                transform.synthesiseChannel (c);
        }
        for (std::uint64_t c = 0; c < channels; ++c)
            output[c][t] = transform.takeOutputSample (c);
        transform.advanceOutput (1);
    }

    for (std::uint64_t c = 0; c < channels; ++c)
    {
        // The first window of output is the silence left by clear; after it the output equals the
        // input one window earlier, within 1e-5.
        for (std::uint64_t t = 0; t < window; ++t)
            ASSERT_NEAR (output[c][t], 0.0f, 1e-5f) << "channel " << c << " sample " << t;
        for (std::uint64_t t = window; t < length; ++t)
            ASSERT_NEAR (output[c][t], input[c][t - window], 1e-5f) << "channel " << c << " sample " << t;
    }
}

INSTANTIATE_TEST_SUITE_P (MonoAndStereo, OverlapAddTransformIdentity,
                          ::testing::Values (ReconstructionCase { 44100.0, 1 }, ReconstructionCase { 44100.0, 2 },
                                             ReconstructionCase { 48000.0, 1 }, ReconstructionCase { 48000.0, 2 }),
                          reconstructionName);

TEST (OverlapAddTransform, ConfinedGaussianWindowIsNormalisedLikeTheKaiser)
{
    OverlapAddTransform transform;
    transform.configure (1, 1, 2400, 600);
    transform.setHop (600, WindowShape::confinedGaussian, 0.0f);

    for (std::uint64_t j = 0; j < 600; ++j)
    {
        double sum = 0.0;
        for (std::uint64_t i = j; i < 2400; i += 600)
            sum += static_cast<double> (transform.analysisWindow[i]) * transform.synthesisWindow[i];
        ASSERT_NEAR (sum, 1.0, 1e-6) << "class " << j;
    }
    // The confined Gaussian still peaks in the middle: index 1200 outweighs index 100.
    EXPECT_GT (transform.synthesisWindow[1200], transform.synthesisWindow[100]);
}

TEST (OverlapAddTransform, SkewedWindowsMirrorEachOtherUnnormalised)
{
    OverlapAddTransform transform;
    transform.configure (1, 1, 2400, 600);
    transform.setHop (600, WindowShape::kaiser, 0.3f);

    const auto& analysis = transform.analysisWindow;
    const auto& synthesis = transform.synthesisWindow;
    // A skew of 0.3 makes the analysis window the time reverse of the synthesis window, and the
    // synthesis peak stays near 1 because it is left unnormalised.
    for (std::uint64_t i = 0; i < 2400; ++i)
        ASSERT_EQ (analysis[i], synthesis[2399 - i]) << i;
    EXPECT_NEAR (*std::max_element (synthesis.begin(), synthesis.end()), 1.0f, 1e-3f);
    EXPECT_NE (transform.analysisPeakIndex, transform.synthesisPeakIndex);
    // The peaks mirror as well: the analysis peak is 2399 minus the synthesis peak.
    EXPECT_EQ (transform.analysisPeakIndex, 2399 - transform.synthesisPeakIndex);

    // Unequal peaks offset the two windows against each other in the gain.
    transform.clear (1.0f);
    for (float gain : transform.outputRing.windowGain)
        ASSERT_TRUE (std::isfinite (gain));

    // A skew that is not a number counts as none; one beyond +-1 is held inside it.
    for (const float skew : { std::numeric_limits<float>::quiet_NaN(), 5.0f, -5.0f })
    {
        transform.setHop (600, WindowShape::kaiser, skew);
        for (std::uint64_t i = 0; i < 2400; ++i)
            ASSERT_TRUE (std::isfinite (synthesis[i]) && std::isfinite (analysis[i])) << "skew " << skew << " index " << i;
    }
}

TEST (OverlapAddTransform, ZeroWindowOrHopNeitherDividesByZeroNorHangs)
{
    // Degenerate window and hop pairs, with zero in either; every call must return, and both
    // output and window values must stay finite.
    const std::pair<std::uint64_t, std::uint64_t> sizes[] = { { 0, 0 }, { 0, 10 }, { 100, 0 }, { 1, 1 }, { 3, 1 } };
    for (const auto& [window, hop] : sizes)
    {
        auto transform = preparedTransform (2, window, hop);
        const float samples[4] = { 1.0f, -1.0f, 0.5f, 0.25f };
        transform.pushInput (1, samples, 4);
        transform.advanceInput (4);
        transform.analyseChannel (1, hop);
        transform.synthesiseChannel (0);
        transform.synthesiseChannel (1);
        for (int i = 0; i < 8; ++i)
        {
            for (std::uint64_t c = 0; c < 2; ++c)
                ASSERT_TRUE (std::isfinite (transform.takeOutputSample (c))) << window << " / " << hop;
            transform.advanceOutput (1);
        }
        for (float value : transform.analysisWindow)
            ASSERT_TRUE (std::isfinite (value)) << window << " / " << hop;
    }
}

TEST (OverlapAddTransform, PushLongerThanTheRingKeepsItsNewestSamples)
{
    constexpr std::uint64_t window = 400, hop = 100;
    auto longPush = preparedTransform (1, window, hop);
    auto shortPush = preparedTransform (1, window, hop);
    const auto input = directdft::noise (3 * window, 65);
    // 1200 samples pushed at once exceed the 501-sample ring, so the long push must keep only its
    // newest samples and match twelve hop-sized pushes in write position and contents.
    const std::uint64_t ringLength = longPush.inputRingLength;

    longPush.pushInput (0, input.data(), input.size());
    longPush.advanceInput (input.size());
    for (std::uint64_t at = 0; at < input.size(); at += hop)
    {
        shortPush.pushInput (0, input.data() + at, hop);
        shortPush.advanceInput (hop);
    }

    EXPECT_EQ (longPush.inputRing.writePos, shortPush.inputRing.writePos);
    EXPECT_EQ (longPush.inputRing.samples, shortPush.inputRing.samples);
    EXPECT_EQ (longPush.inputRing.samples.size(), ringLength);
}
