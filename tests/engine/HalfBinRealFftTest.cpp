/*
 * Checks HalfBinRealFft, a real transform that maps N samples to N/2 complex bins centred halfway
 * between integer frequencies, so bin k sits at (k + 1/2)/N cycles per sample. Each transform runs
 * as forwardStep or inverseStep calls for steps 0 to stepCount() - 1 on the caller's buffers; the
 * helpers here call every step in order. The parameterised tests compare against directdft's
 * double-precision references and check the round trip, an impulse and centred cosines. The plain
 * tests pin the step counts, the buffer sizes, the out-of-range step and the unsized case.
 */
#include <gtest/gtest.h>

#include "DirectDft.h"
#include "HalfBinRealFft.h"

#include <cmath>
#include <cstring>
#include <string>

namespace
{
// Single-precision error stays near 1e-7 of the signal's energy; a wrong twiddle, a swapped
// bin or a fold that mixes the wrong pair costs per cent.
constexpr double maximumRelativeError = 3e-6;

using Bins = std::vector<std::complex<float>>;

// Allocates N/2 bins and runs every step in order into them.
Bins forward (HalfBinRealFft& fft, const std::vector<float>& samples)
{
    Bins bins (samples.size() / 2);
    for (std::size_t step = 0; step < fft.stepCount(); ++step)
        fft.forwardStep (step, samples.data(), bins.data());
    return bins;
}

// Returns two samples per bin; the inverse is unscaled, as the round-trip test shows.
std::vector<float> inverse (HalfBinRealFft& fft, const Bins& bins)
{
    std::vector<float> samples (bins.size() * 2);
    for (std::size_t step = 0; step < fft.stepCount(); ++step)
        fft.inverseStep (step, bins.data(), samples.data());
    return samples;
}

directdft::ComplexVector toDouble (const Bins& bins)
{
    return { bins.begin(), bins.end() };
}

class HalfBinRealFftSizes : public ::testing::TestWithParam<std::size_t>
{
};

std::string sizeName (const ::testing::TestParamInfo<std::size_t>& info)
{
    return "N" + std::to_string (info.param);
}
} // namespace

TEST_P (HalfBinRealFftSizes, ForwardAndInverseMatchDirectTransforms)
{
    const std::size_t size = GetParam();
    HalfBinRealFft fft;
    fft.resize (size);
    // The double copy feeds the reference transform, while the float original feeds the transform
    // under test.
    const std::vector<float> samples = directdft::noise (size, 51);
    const std::vector<double> samplesDouble (samples.begin(), samples.end());
    const auto noiseBins = directdft::noise (size, 53);
    Bins bins (size / 2);
    // Interleaved pairs of a second noise vector become the real and imaginary parts of N/2 random
    // bins.
    for (std::size_t k = 0; k < bins.size(); ++k)
        bins[k] = { noiseBins[2 * k], noiseBins[2 * k + 1] };

    EXPECT_LT (directdft::relativeError (forward (fft, samples), directdft::halfBinForward (samplesDouble)),
               maximumRelativeError);
    EXPECT_LT (directdft::relativeError (inverse (fft, bins), directdft::halfBinInverse (toDouble (bins), size)),
               maximumRelativeError);
}

TEST_P (HalfBinRealFftSizes, InverseAfterForwardReturnsSizeTimesInput)
{
    const std::size_t size = GetParam();
    HalfBinRealFft fft;
    fft.resize (size);
    const std::vector<float> samples = directdft::noise (size, 55);
    const std::vector<float> samplesCopy = samples;

    const Bins bins = forward (fft, samples);
    const Bins binsCopy = bins;
    const std::vector<float> roundTrip = inverse (fft, bins);

    // Neither direction may write into its input: the sample and bin arrays must stay
    // bit-identical.
    EXPECT_EQ (0, std::memcmp (samples.data(), samplesCopy.data(), size * sizeof (float)));
    EXPECT_EQ (0, std::memcmp (bins.data(), binsCopy.data(), bins.size() * sizeof (bins[0])));
    std::vector<float> scaled (size);
    for (std::size_t n = 0; n < size; ++n)
        scaled[n] = samples[n] * static_cast<float> (size);
    EXPECT_LT (directdft::relativeError (roundTrip, scaled), maximumRelativeError);
}

TEST_P (HalfBinRealFftSizes, ImpulseAtZeroGivesOneInEveryBin)
{
    const std::size_t size = GetParam();
    HalfBinRealFft fft;
    fft.resize (size);
    std::vector<float> impulse (size);
    // Every half-bin basis term is 1 at n = 0, so the impulse's spectrum is 1 in each bin.
    impulse[0] = 1.0f;

    const Bins bins = forward (fft, impulse);
    for (std::size_t k = 0; k < bins.size(); ++k)
        EXPECT_NEAR (std::abs (bins[k] - std::complex<float> (1.0f)), 0.0f, 1e-5f) << "bin " << k;
}

TEST_P (HalfBinRealFftSizes, CosineAtABinCentreFillsOnlyThatBin)
{
    const std::size_t size = GetParam();
    HalfBinRealFft fft;
    fft.resize (size);
    const std::size_t half = size / 2;

    for (const std::size_t centreBin : { std::size_t { 0 }, half / 3, half - 1 })
    {
        std::vector<float> cosine (size);
        for (std::size_t n = 0; n < size; ++n)
            cosine[n] = static_cast<float> (directdft::turn (n * (2 * centreBin + 1), 2 * size, 1).real());

        const Bins bins = forward (fft, cosine);
        // The tolerance grows with N because the peak value N/2 does: 2560 points allow 0.00512
        // against a peak of 1280.
        const float tolerance = 2e-6f * static_cast<float> (size);
        for (std::size_t k = 0; k < half; ++k)
        {
            const float expected = k == centreBin ? static_cast<float> (half) : 0.0f;
            EXPECT_NEAR (bins[k].real(), expected, tolerance) << "centre " << centreBin << " bin " << k;
            EXPECT_NEAR (bins[k].imag(), 0.0f, tolerance) << "centre " << centreBin << " bin " << k;
        }
    }
}

TEST_P (HalfBinRealFftSizes, InputMayChangeAfterStepZero)
{
    const std::size_t size = GetParam();
    HalfBinRealFft fft;
    fft.resize (size);
    std::vector<float> samples = directdft::noise (size, 57);
    const Bins expected = forward (fft, samples);

    Bins bins (size / 2);
    // Step 0 must take all it needs from the input: the samples are overwritten after it, yet the
    // later steps still give the bit-exact result.
    fft.forwardStep (0, samples.data(), bins.data());
    std::fill (samples.begin(), samples.end(), 1234.0f);
    for (std::size_t step = 1; step < fft.stepCount(); ++step)
        fft.forwardStep (step, samples.data(), bins.data());

    EXPECT_EQ (0, std::memcmp (bins.data(), expected.data(), bins.size() * sizeof (bins[0])));
}

// Sizes cover non-powers of two such as 6, 12 and the multiples of five as well as powers of two.
INSTANTIATE_TEST_SUITE_P (EngineSizes, HalfBinRealFftSizes,
                          ::testing::Values (2, 4, 6, 12, 1280, 2048, 2560, 5120), sizeName);

TEST (HalfBinRealFft, StepCountsFollowThePlan)
{
    // Size to expected step count; the unsized 0 still reports two. For 1280 the buffers asserted
    // below hold 640, 640, 321 and 640 entries.
    const std::pair<std::size_t, std::size_t> sizeToSteps[] = {
        { 2, 3 }, { 2048, 3 }, { 1536, 8 }, { 1280, 10 }, { 2560, 10 }, { 5120, 10 }, { 0, 2 }
    };
    for (const auto& [size, steps] : sizeToSteps)
    {
        HalfBinRealFft fft;
        fft.resize (size);
        EXPECT_EQ (fft.stepCount(), steps) << "N " << size;
        EXPECT_EQ (fft.spectrumBuffer.size(), size / 2) << "N " << size;
        EXPECT_EQ (fft.timeBuffer.size(), size / 2) << "N " << size;
        EXPECT_EQ (fft.foldTwiddles.size(), size / 4 + 1) << "N " << size;
        EXPECT_EQ (fft.shiftTwiddles.size(), size / 2) << "N " << size;
    }
}

TEST (HalfBinRealFft, SizeTwoExamples)
{
    HalfBinRealFft fft;
    fft.resize (2);

    // For N = 2 the single bin is 3 + 5·e^(-iπ/2) = 3 - 5i, and the inverse of 1 + 2i is 2·Re((1 +
    // 2i)·e^(iπn/2)), giving 2 and -4.
    const Bins bins = forward (fft, { 3.0f, 5.0f });
    EXPECT_NEAR (bins[0].real(), 3.0f, 1e-6f);
    EXPECT_NEAR (bins[0].imag(), -5.0f, 1e-6f);

    const std::vector<float> samples = inverse (fft, { { 1.0f, 2.0f } });
    EXPECT_NEAR (samples[0], 2.0f, 1e-6f);
    EXPECT_NEAR (samples[1], -4.0f, 1e-6f);
}

TEST (HalfBinRealFft, StepsPastTheEndRunTheLastStep)
{
    HalfBinRealFft fft;
    fft.resize (2560);
    const std::vector<float> samples = directdft::noise (2560, 59);
    const Bins expected = forward (fft, samples);

    Bins bins (1280);
    for (std::size_t step = 0; step + 1 < fft.stepCount(); ++step)
        fft.forwardStep (step, samples.data(), bins.data());
    // An index past the end runs the last step, so this call completes the transform that the
    // earlier calls began.
    fft.forwardStep (fft.stepCount() + 5, samples.data(), bins.data());

    EXPECT_EQ (0, std::memcmp (bins.data(), expected.data(), bins.size() * sizeof (bins[0])));
}

TEST (HalfBinRealFft, StepsOnAnUnsizedTransformTouchNothing)
{
    HalfBinRealFft fft;
    float sample = 7.0f;
    std::complex<float> bin { 1.0f, 2.0f };
    // With no resize, the steps must neither read nor write the single sample and bin given.
    for (std::size_t step = 0; step < 4; ++step)
    {
        fft.forwardStep (step, &sample, &bin);
        fft.inverseStep (step, &bin, &sample);
    }
    EXPECT_EQ (sample, 7.0f);
    EXPECT_EQ (bin, std::complex<float> (1.0f, 2.0f));
}
