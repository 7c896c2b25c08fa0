#include <gtest/gtest.h>

#include "Fft.h"

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{
constexpr long double twoPi = 6.283185307179586476925286766559L;

/** The transform by its definition, in long double. */
std::vector<std::complex<long double>> directDft (const std::vector<std::complex<double>>& input, std::size_t size)
{
    std::vector<std::complex<long double>> output (size);
    for (std::size_t k = 0; k < size; ++k)
        for (std::size_t n = 0; n < input.size(); ++n)
            output[k] += std::complex<long double> (input[n]) * std::polar (1.0L, -twoPi * (long double) ((k * n) % size) / (long double) size);
    return output;
}

std::vector<double> randomReal (std::size_t length, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);
    std::vector<double> values (length);
    for (auto& value : values)
        value = uniform (generator);
    return values;
}

/** Largest error over the bins, relative to the largest bin of the reference. */
template <typename Computed>
double relativeError (const Computed& computed, const std::vector<std::complex<long double>>& reference, std::size_t bins)
{
    long double largest = 0.0L, error = 0.0L;
    for (std::size_t k = 0; k < bins; ++k)
    {
        largest = std::max (largest, std::abs (reference[k]));
        error = std::max (error, std::abs (std::complex<long double> (computed[k]) - reference[k]));
    }
    return (double) (error / largest);
}

class FftSizes : public ::testing::TestWithParam<std::size_t> {};

TEST_P (FftSizes, MatchesTheDirectTransform)
{
    const auto size = GetParam();
    const auto real = randomReal (size, 1), imaginary = randomReal (size, 2);
    std::vector<std::complex<double>> data (size);
    for (std::size_t n = 0; n < size; ++n)
        data[n] = { real[n], imaginary[n] };
    const auto reference = directDft (data, size);

    SignalAnalysis::Fft (size).transform (data);

    EXPECT_LT (relativeError (data, reference, size), 1.0e-13);
}

// Two real signals, one shorter than the size (zero-padded), from one transform.
TEST_P (FftSizes, TwoRealSpectraMatchTheirDirectTransforms)
{
    const auto size = GetParam();
    const auto first = randomReal (size, 3), second = randomReal (size / 2 + 1, 4);
    std::vector<std::complex<double>> firstSpectrum, secondSpectrum, scratch;

    SignalAnalysis::Fft (size).transformTwoReal (first, second, firstSpectrum, secondSpectrum, scratch);

    ASSERT_EQ (firstSpectrum.size(), size / 2 + 1);
    ASSERT_EQ (secondSpectrum.size(), size / 2 + 1);
    EXPECT_LT (relativeError (firstSpectrum, directDft ({ first.begin(), first.end() }, size), size / 2 + 1), 1.0e-13);
    EXPECT_LT (relativeError (secondSpectrum, directDft ({ second.begin(), second.end() }, size), size / 2 + 1), 1.0e-13);
}

INSTANTIATE_TEST_SUITE_P (Sizes, FftSizes, ::testing::Values (2, 4, 8, 64, 1024, 4096));

TEST (PowerOfTwoAtLeast, RoundsUpToAPowerOfTwo)
{
    EXPECT_EQ (SignalAnalysis::powerOfTwoAtLeast (0), 2u);
    EXPECT_EQ (SignalAnalysis::powerOfTwoAtLeast (2), 2u);
    EXPECT_EQ (SignalAnalysis::powerOfTwoAtLeast (3), 4u);
    EXPECT_EQ (SignalAnalysis::powerOfTwoAtLeast (17640), 32768u);
}
} // namespace
