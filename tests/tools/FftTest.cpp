/*
 * Checks SignalAnalysis::Fft against directdft's direct sum. It covers a complex transform of
 * random data at sizes 2 to 1024, the two-real-signals transform against zero-padded half spectra,
 * one long single-bin carrier, and the rounding of powerOfTwoAtLeast.
 */
#include <gtest/gtest.h>

#include "DirectDft.h"
#include "Fft.h"

#include <algorithm>
#include <complex>
#include <string>
#include <vector>

namespace
{
// Bound on directdft::relativeError between the Fft's result and the direct sum.
constexpr double tolerance = 1.0e-13;

// Callers pass different seeds for the real and imaginary parts and for each of the two real
// signals.
std::vector<double> randomReal (std::size_t length, unsigned seed)
{
    const auto values = directdft::noise (length, seed);
    return { values.begin(), values.end() };
}

/** The direct transform of a real signal zero-padded to size, bins 0 to size / 2. */
directdft::ComplexVector directHalfSpectrum (const std::vector<double>& signal, std::size_t size)
{
    directdft::ComplexVector padded (size);
    std::copy (signal.begin(), signal.end(), padded.begin());
    auto spectrum = directdft::complexDft (padded, -1);
    spectrum.resize (size / 2 + 1);
    return spectrum;
}

class FftSizes : public ::testing::TestWithParam<std::size_t> {};

TEST_P (FftSizes, MatchesTheDirectTransform)
{
    const auto size = GetParam();
    const auto real = randomReal (size, 1), imaginary = randomReal (size, 2);
    directdft::ComplexVector data (size);
    for (std::size_t n = 0; n < size; ++n)
        data[n] = { real[n], imaginary[n] };
    // Computed before transform, which overwrites data in place.
    const auto reference = directdft::complexDft (data, -1);

    SignalAnalysis::Fft (size).transform (data);

    EXPECT_LT (directdft::relativeError (data, reference), tolerance);
}

// Two real signals, one shorter than the size (zero-padded), from one transform.
TEST_P (FftSizes, TwoRealSpectraMatchTheirDirectTransforms)
{
    const auto size = GetParam();
    // The second signal has size / 2 + 1 samples, e.g. 3 of 4, so transformTwoReal must pad it
    // with zeros.
    const auto first = randomReal (size, 3), second = randomReal (size / 2 + 1, 4);
    std::vector<std::complex<double>> firstSpectrum, secondSpectrum, scratch;

    SignalAnalysis::Fft (size).transformTwoReal (first, second, firstSpectrum, secondSpectrum, scratch);

    ASSERT_EQ (firstSpectrum.size(), size / 2 + 1);
    ASSERT_EQ (secondSpectrum.size(), size / 2 + 1);
    EXPECT_LT (directdft::relativeError (firstSpectrum, directHalfSpectrum (first, size)), tolerance);
    EXPECT_LT (directdft::relativeError (secondSpectrum, directHalfSpectrum (second, size)), tolerance);
}

INSTANTIATE_TEST_SUITE_P (Sizes, FftSizes, ::testing::Values (2, 4, 8, 64, 1024),
                          [] (const auto& sizeInfo) { return "size" + std::to_string (sizeInfo.param); });

// At the sizes that the measurement uses, too long for the direct sum: a carrier on one bin comes
// out as that bin alone, at full size and in phase.
TEST (Fft, OneBinCarrierAtLongSizeIsOneBin)
{
    constexpr std::size_t size = 65536, bin = 12345;
    directdft::ComplexVector data (size);
    for (std::size_t n = 0; n < size; ++n)
        data[n] = directdft::turn (n * bin, size, +1);

    SignalAnalysis::Fft (size).transform (data);

    for (std::size_t k = 0; k < size; ++k)
        ASSERT_LT (std::abs (data[k] - std::complex<double> (k == bin ? (double) size : 0.0, 0.0)), 1.0e-9 * size)
            << "bin " << k;
}

TEST (PowerOfTwoAtLeast, RoundsUpToAPowerOfTwo)
{
    // 0 rounds to 2, the smallest result, and 17640 to 32768 = 2^15.
    EXPECT_EQ (SignalAnalysis::powerOfTwoAtLeast (0), 2u);
    EXPECT_EQ (SignalAnalysis::powerOfTwoAtLeast (2), 2u);
    EXPECT_EQ (SignalAnalysis::powerOfTwoAtLeast (3), 4u);
    EXPECT_EQ (SignalAnalysis::powerOfTwoAtLeast (17640), 32768u);
}
} // namespace
