/*
 * Checks a radix-four FFT's recursive forward and inverse transforms against a direct DFT on
 * noise, for power-of-two sizes from 2 to 64. Neither direction scales its result, so a round trip
 * returns the input times the size. Further tests fix the twiddle table's length and values, the
 * size-two and size-four base cases, and a strided call that transforms interleaved columns
 * independently. The transform helper always passes a stride of 1 and the object's own scratch
 * buffers.
 */
#include <gtest/gtest.h>

#include "DirectDft.h"
#include "RadixFourFft.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace
{
// Single-precision rounding over log2(64) stages stays near 1e-7 of the signal's energy; a
// wrong twiddle or a swapped row costs several per cent.
constexpr double maximumRelativeError = 2e-6;
// Absolute per-sample tolerance; the round-trip test multiplies it by the size because outputs
// grow by that factor, e.g. 64 * 1e-5 at N 64.
constexpr float sampleTolerance = 1e-5f;

using directdft::noiseSignal;
using directdft::SplitSignal;

// Allocates an output of the size set by resize and picks the direction; the result is returned by
// value.
SplitSignal transform (RadixFourFft& fft, const SplitSignal& input, bool inverse)
{
    const std::size_t size = fft.size();
    SplitSignal output (size);
    if (inverse)
        fft.inverseRecursive (size, 1, input.real.data(), input.imag.data(), output.real.data(),
                              output.imag.data(), fft.scratchReal(), fft.scratchImag());
    else
        fft.forwardRecursive (size, 1, input.real.data(), input.imag.data(), output.real.data(),
                              output.imag.data(), fft.scratchReal(), fft.scratchImag());
    return output;
}

class RadixFourFftSizes : public ::testing::TestWithParam<std::size_t>
{
};

// Produces test names such as N16 from the size parameter.
std::string sizeName (const ::testing::TestParamInfo<std::size_t>& info)
{
    return "N" + std::to_string (info.param);
}
} // namespace

TEST_P (RadixFourFftSizes, ForwardAndInverseMatchDirectDft)
{
    const std::size_t size = GetParam();
    RadixFourFft fft;
    fft.resize (size);
    const SplitSignal input = noiseSignal (size, 7);

    const auto forward = transform (fft, input, false).toComplex();
    const auto inverse = transform (fft, input, true).toComplex();

    // Forward is compared with the DFT using exponent sign -1 and inverse with +1, under the same
    // relative error bound.
    EXPECT_LT (directdft::relativeError (forward, directdft::complexDft (input.toComplex(), -1)),
               maximumRelativeError);
    EXPECT_LT (directdft::relativeError (inverse, directdft::complexDft (input.toComplex(), +1)),
               maximumRelativeError);
}

TEST_P (RadixFourFftSizes, InverseAfterForwardReturnsSizeTimesInputAndLeavesInputUntouched)
{
    const std::size_t size = GetParam();
    RadixFourFft fft;
    fft.resize (size);
    const SplitSignal input = noiseSignal (size, 11);
    // The copy and the byte comparisons below prove the transforms never write into their input;
    // memcmp demands bit-identical floats, which is stricter than equality.
    const SplitSignal inputCopy = input;

    // Forward then inverse, and inverse then forward, must both give size times the input, since
    // no step divides by the size.
    const SplitSignal roundTrip = transform (fft, transform (fft, input, false), true);
    const SplitSignal otherWay = transform (fft, transform (fft, input, true), false);

    EXPECT_EQ (0, std::memcmp (input.real.data(), inputCopy.real.data(), size * sizeof (float)));
    EXPECT_EQ (0, std::memcmp (input.imag.data(), inputCopy.imag.data(), size * sizeof (float)));
    const auto scale = static_cast<float> (size);
    for (std::size_t i = 0; i < size; ++i)
    {
        EXPECT_NEAR (roundTrip.real[i], scale * input.real[i], scale * sampleTolerance) << i;
        EXPECT_NEAR (roundTrip.imag[i], scale * input.imag[i], scale * sampleTolerance) << i;
        EXPECT_NEAR (otherWay.real[i], scale * input.real[i], scale * sampleTolerance) << i;
        EXPECT_NEAR (otherWay.imag[i], scale * input.imag[i], scale * sampleTolerance) << i;
    }
}

TEST_P (RadixFourFftSizes, ImpulsesGiveOnesAndUnitRotations)
{
    const std::size_t size = GetParam();
    RadixFourFft fft;
    fft.resize (size);
    // An impulse at 0 must transform to all ones, and one at 1 to the unit rotation of bin k, with
    // the exponent sign flipped for the inverse.
    SplitSignal atZero (size), atOne (size);
    atZero.real[0] = 1.0f;
    atOne.real[1] = 1.0f;

    for (const bool inverse : { false, true })
    {
        const SplitSignal flat = transform (fft, atZero, inverse);
        const SplitSignal rotating = transform (fft, atOne, inverse);
        for (std::size_t k = 0; k < size; ++k)
        {
            const auto expected = directdft::turn (k, size, inverse ? +1 : -1);
            EXPECT_NEAR (flat.real[k], 1.0f, sampleTolerance) << k;
            EXPECT_NEAR (flat.imag[k], 0.0f, sampleTolerance) << k;
            EXPECT_NEAR (rotating.real[k], expected.real(), sampleTolerance) << k << " inverse " << inverse;
            EXPECT_NEAR (rotating.imag[k], expected.imag(), sampleTolerance) << k << " inverse " << inverse;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (PowersOfTwo, RadixFourFftSizes,
                          ::testing::Values (2, 4, 8, 16, 32, 64), sizeName);

TEST (RadixFourFft, TwiddleTableHoldsThreeQuartersOfTheSize)
{
    RadixFourFft fft;
    // A default-constructed transform holds no twiddles and no scratch until resize is called.
    EXPECT_EQ (fft.twiddles.size(), 0u);
    EXPECT_EQ (fft.scratch.size(), 0u);

    // Entries are three quarters of the size, rounded down: 64 gives 48, 2 gives 1 and 1 gives
    // none.
    const std::pair<std::size_t, std::size_t> sizeToEntries[] = { { 1, 0 }, { 2, 1 }, { 4, 3 },
                                                                  { 64, 48 }, { 256, 192 } };
    for (const auto& [size, entries] : sizeToEntries)
    {
        fft.resize (size);
        EXPECT_EQ (fft.twiddles.size(), entries) << "N " << size;
        EXPECT_EQ (fft.scratch.size(), size) << "N " << size;
        for (std::size_t k = 0; k < entries; ++k)
        {
            // The angle is rounded to float once, then the single-precision cosine and sine.
            const auto angle = static_cast<float> ((static_cast<double> (k) * -6.283185307179586)
                                                   / static_cast<double> (size));
            // Exact equality pins the table to the float computation; the second check bounds its
            // distance from the double-precision rotation by 5e-7.
            EXPECT_EQ (fft.twiddles[k], std::complex<float> (std::cos (angle), std::sin (angle)))
                << "N " << size << " k " << k;
            EXPECT_NEAR (std::abs (fft.twiddles[k] - std::complex<float> (directdft::turn (k, size, -1))),
                         0.0f, 5e-7f)
                << "N " << size << " k " << k;
        }
    }
}

// At size two both directions reduce to sum and difference: (3 - i) + (5 + 2i) = 8 + i and (3 - i)
// - (5 + 2i) = -2 - 3i.
TEST (RadixFourFft, SizeTwoIsSumAndDifferenceBothWays)
{
    RadixFourFft fft;
    fft.resize (2);
    SplitSignal input (2);
    input.real = { 3.0f, 5.0f };
    input.imag = { -1.0f, 2.0f };

    for (const bool inverse : { false, true })
    {
        const SplitSignal output = transform (fft, input, inverse);
        EXPECT_EQ (output.at (0), std::complex<float> (8.0f, 1.0f));
        EXPECT_EQ (output.at (1), std::complex<float> (-2.0f, -3.0f));
    }
}

TEST (RadixFourFft, SizeFourRunsStraightFromInputToOutputWithoutScratch)
{
    RadixFourFft fft;
    fft.resize (4);
    // NaN-filled scratch stays NaN only if the size-four path never writes it, and any read of it
    // would turn the output checked below into NaN.
    const float sentinel = std::numeric_limits<float>::quiet_NaN();
    float scratchReal[4] = { sentinel, sentinel, sentinel, sentinel };
    float scratchImag[4] = { sentinel, sentinel, sentinel, sentinel };
    const SplitSignal input = noiseSignal (4, 3);
    SplitSignal output (4);

    fft.forwardRecursive (4, 1, input.real.data(), input.imag.data(), output.real.data(),
                          output.imag.data(), scratchReal, scratchImag);

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE (std::isnan (scratchReal[i]));
        EXPECT_TRUE (std::isnan (scratchImag[i]));
    }
    EXPECT_LT (directdft::relativeError (output.toComplex(), directdft::complexDft (input.toComplex(), -1)),
               maximumRelativeError);
}

TEST (RadixFourFft, StridedCallTransformsEveryColumnOnItsOwn)
{
    // Element r of column c sits at r * columns + c, so a stride of 3 interleaves three 16-point
    // signals that must each match their own DFT.
    constexpr std::size_t length = 16, columns = 3;
    RadixFourFft fft;
    fft.resize (length);
    SplitSignal input = noiseSignal (length * columns, 5);
    SplitSignal output (length * columns), scratch (length * columns);

    fft.forwardRecursive (length, columns, input.real.data(), input.imag.data(),
                          output.real.data(), output.imag.data(), scratch.real.data(),
                          scratch.imag.data());

    for (std::size_t c = 0; c < columns; ++c)
    {
        directdft::ComplexVector column (length), result (length);
        for (std::size_t r = 0; r < length; ++r)
        {
            column[r] = input.at (r * columns + c);
            result[r] = output.at (r * columns + c);
        }
        EXPECT_LT (directdft::relativeError (result, directdft::complexDft (column, -1)),
                   maximumRelativeError)
            << "column " << c;
    }
}
