/*
 * Checks MixedRadixFft, a complex transform on split real and imaginary arrays whose size, as the
 * plan cases show, splits into a power-of-two inner length and an outer factor. resize builds a
 * plan of FftStep records, each a kind and an offset, together with the twiddle tables and buffers
 * that plan uses. forwardStep and inverseStep each carry out one record, and running every record
 * in order gives the whole transform. The tests compare results with a direct DFT and pin the
 * exact plan and table layout for chosen sizes. They also check the gather, butterfly and twiddle
 * routines on their own.
 */
#include <gtest/gtest.h>

#include "DirectDft.h"
#include "MixedRadixFft.h"

#include <cmath>
#include <cstring>
#include <string>

namespace
{
// Single-precision error stays near 1e-7 of the signal's energy; a wrong twiddle, a swapped
// row or a sign error in a butterfly costs per cent.
constexpr double maximumRelativeError = 3e-6;
// Per-sample tolerance before scaling by the size, because the round trip multiplies values by the
// size.
constexpr float sampleTolerance = 2e-5f;

using Kind = FftStepKind;

using directdft::noiseSignal;
using directdft::SplitSignal;

/** Runs every plan record in order, as the real transform does. */
SplitSignal runPlan (MixedRadixFft& fft, const SplitSignal& input, bool inverse)
{
    // Each record receives the same input and output arrays; the output starts zeroed and holds
    // the result once the last record has run.
    SplitSignal output (input.real.size());
    for (std::size_t step = 0; step < fft.plan.size(); ++step)
    {
        if (inverse)
            fft.inverseStep (step, input.real.data(), input.imag.data(), output.real.data(),
                             output.imag.data());
        else
            fft.forwardStep (step, input.real.data(), input.imag.data(), output.real.data(),
                             output.imag.data());
    }
    return output;
}

class MixedRadixFftSizes : public ::testing::TestWithParam<std::size_t>
{
};

std::string sizeName (const ::testing::TestParamInfo<std::size_t>& info)
{
    return "M" + std::to_string (info.param);
}
} // namespace

TEST_P (MixedRadixFftSizes, ForwardAndInverseMatchDirectDft)
{
    const std::size_t size = GetParam();
    MixedRadixFft fft;
    fft.resize (size);
    const SplitSignal input = noiseSignal (size, 21);

    // Forward uses exponent sign -1 and inverse +1, with no 1/size scaling in either direction.
    const auto forward = runPlan (fft, input, false).toComplex();
    const auto inverse = runPlan (fft, input, true).toComplex();

    EXPECT_LT (directdft::relativeError (forward, directdft::complexDft (input.toComplex(), -1)),
               maximumRelativeError);
    EXPECT_LT (directdft::relativeError (inverse, directdft::complexDft (input.toComplex(), +1)),
               maximumRelativeError);
}

TEST_P (MixedRadixFftSizes, InverseAfterForwardReturnsSizeTimesInputAndLeavesInputUntouched)
{
    const std::size_t size = GetParam();
    MixedRadixFft fft;
    fft.resize (size);
    const SplitSignal input = noiseSignal (size, 23);
    const SplitSignal inputCopy = input;

    const SplitSignal spectrum = runPlan (fft, input, false);
    // The spectrum fed back through the inverse should give size times the input, and the input
    // arrays must come through bit-identical.
    const SplitSignal roundTrip = runPlan (fft, spectrum, true);

    EXPECT_EQ (0, std::memcmp (input.real.data(), inputCopy.real.data(), size * sizeof (float)));
    EXPECT_EQ (0, std::memcmp (input.imag.data(), inputCopy.imag.data(), size * sizeof (float)));
    const auto scale = static_cast<float> (size);
    for (std::size_t i = 0; i < size; ++i)
    {
        EXPECT_NEAR (roundTrip.real[i], scale * input.real[i], scale * sampleTolerance) << i;
        EXPECT_NEAR (roundTrip.imag[i], scale * input.imag[i], scale * sampleTolerance) << i;
    }
}

// Covers powers of two, small odd sizes, and the engine's mixed sizes such as 1280 = 256 × 5.
INSTANTIATE_TEST_SUITE_P (EngineAndEdgeSizes, MixedRadixFftSizes,
                          ::testing::Values (1, 2, 4, 8, 16, 32, 64, 256, 1024, 3, 5, 7, 15, 6, 20,
                                             640, 768, 1280, 2560),
                          sizeName);

namespace
{
// Expected split and plan for one size; innerSize × outerSize equals the size except for 0, which
// keeps inner 1 and outer 0.
struct PlanCase
{
    std::size_t size;
    std::uint64_t innerSize;
    std::uint64_t outerSize;
    std::vector<FftStep> plan;
};

// Builds the generic row layout: a gather, the inner transform of row 0, one inner record for each
// further row at offset row × inner, a twiddle pass and the outer butterflies. Inner 1 with outer
// 7 gives ten records, the inner ones at offsets 1 to 6.
std::vector<FftStep> rowPlan (Kind gather, Kind butterfly, std::uint64_t inner, std::uint64_t outer)
{
    std::vector<FftStep> plan { { gather, 0 }, { Kind::firstInner, 0 } };
    for (std::uint64_t row = 1; row < outer; ++row)
        plan.push_back ({ Kind::inner, row * inner });
    plan.push_back ({ Kind::twiddle, 0 });
    plan.push_back ({ butterfly, 0 });
    return plan;
}

// Powers of two up to 1024 need one direct record; factors 3 and 5 get their own gather and
// butterfly kinds, while 7 and 15 use the any-size kinds.
const PlanCase planCases[] = {
    { 0, 1, 0, {} },
    { 1, 1, 1, { { Kind::direct, 0 } } },
    { 1024, 1024, 1, { { Kind::direct, 0 } } },
    { 640, 128, 5,
      { { Kind::gather5, 0 }, { Kind::firstInner, 0 }, { Kind::inner, 128 }, { Kind::inner, 256 },
        { Kind::inner, 384 }, { Kind::inner, 512 }, { Kind::twiddle, 0 }, { Kind::radix5, 0 } } },
    { 768, 256, 3,
      { { Kind::gather3, 0 }, { Kind::firstInner, 0 }, { Kind::inner, 256 }, { Kind::inner, 512 },
        { Kind::twiddle, 0 }, { Kind::radix3, 0 } } },
    { 1280, 256, 5,
      { { Kind::gather5, 0 }, { Kind::firstInner, 0 }, { Kind::inner, 256 }, { Kind::inner, 512 },
        { Kind::inner, 768 }, { Kind::inner, 1024 }, { Kind::twiddle, 0 }, { Kind::radix5, 0 } } },
    { 2560, 512, 5,
      { { Kind::gather5, 0 }, { Kind::firstInner, 0 }, { Kind::inner, 512 }, { Kind::inner, 1024 },
        { Kind::inner, 1536 }, { Kind::inner, 2048 }, { Kind::twiddle, 0 }, { Kind::radix5, 0 } } },
    { 7, 1, 7, rowPlan (Kind::gatherAny, Kind::radixAny, 1, 7) },
    { 15, 1, 15, rowPlan (Kind::gatherAny, Kind::radixAny, 1, 15) },
};

class MixedRadixFftPlans : public ::testing::TestWithParam<PlanCase>
{
};

std::string planName (const ::testing::TestParamInfo<PlanCase>& info)
{
    return "M" + std::to_string (info.param.size);
}

// Prints each record as (kind number, offset), so a mismatch shows both whole plans side by side.
std::string describe (const std::vector<FftStep>& plan)
{
    std::string text;
    for (const auto& step : plan)
        text += "(" + std::to_string (static_cast<int> (step.kind)) + ","
                + std::to_string (step.offset) + ") ";
    return text;
}
} // namespace

TEST_P (MixedRadixFftPlans, PlanIsExactlyThis)
{
    const PlanCase& expected = GetParam();
    MixedRadixFft fft;
    fft.resize (expected.size);

    EXPECT_EQ (fft.innerSize, expected.innerSize);
    EXPECT_EQ (fft.outerSize, expected.outerSize);
    EXPECT_EQ (describe (fft.plan), describe (expected.plan));
    // An empty plan allocates no tables, so for size 0 only the split and the plan are checked.
    if (expected.size == 0)
        return;

    EXPECT_EQ (fft.innerFft.size(), expected.innerSize);
    EXPECT_EQ (fft.rows.size(), expected.size);
    // Row 0's twiddles are all 1 and are not stored, so the tables hold (outer - 1) × inner
    // entries: 1280 gives 4 × 256 = 1024.
    EXPECT_EQ (fft.twiddleReal.size(), (expected.outerSize - 1) * expected.innerSize);
    EXPECT_EQ (fft.twiddleImag.size(), (expected.outerSize - 1) * expected.innerSize);
    // Only the any-size butterfly needs per-outer twiddles and scratch of outer entries; the fixed
    // radices leave both empty.
    const bool anyButterfly = ! fft.plan.empty() && fft.plan.back().kind == Kind::radixAny;
    EXPECT_EQ (fft.outerTwiddles.size(), anyButterfly ? expected.outerSize : 0u);
    EXPECT_EQ (fft.outerScratch.size(), anyButterfly ? expected.outerSize : 0u);
}

INSTANTIATE_TEST_SUITE_P (NamedSizes, MixedRadixFftPlans, ::testing::ValuesIn (planCases), planName);

TEST (MixedRadixFft, NewObjectIsUnsized)
{
    MixedRadixFft fft;
    EXPECT_EQ (fft.innerSize, 1u);
    EXPECT_EQ (fft.outerSize, 0u);
    EXPECT_TRUE (fft.plan.empty());
    EXPECT_EQ (fft.innerFft.size(), 0u);
}

TEST (MixedRadixFft, ResizingToZeroAfterUseLeavesAnEmptyPlanThatRunsNothing)
{
    MixedRadixFft fft;
    fft.resize (15);
    fft.resize (0);
    EXPECT_TRUE (fft.plan.empty());
    EXPECT_TRUE (fft.outerTwiddles.empty());
    float value = 1.0f;
    // With an empty plan a step must neither read nor write, even with all four pointers aliased
    // to one value.
    fft.forwardStep (0, &value, &value, &value, &value);
    EXPECT_EQ (value, 1.0f);
}

TEST (MixedRadixFft, TwiddleTableFollowsRowAndColumn)
{
    MixedRadixFft fft;
    fft.resize (1280);
    for (std::uint64_t j = 1; j < 5; ++j)
    {
        for (std::uint64_t i = 0; i < 256; i += 17)
        {
            // The expected angle is built in the same order and precision as the table so the
            // comparison can be exact: row j and column i give -2π·i·j/1280, so j = 1 and i = 17
            // give -2π·17/1280.
            const auto angle = static_cast<float> (((static_cast<double> (i) * -6.283185307179586) / 256.0)
                                                   * static_cast<double> (j) / 5.0);
            const std::size_t index = (j - 1) * 256 + i;
            EXPECT_EQ (fft.twiddleReal[index], std::cos (angle)) << "row " << j << " column " << i;
            EXPECT_EQ (fft.twiddleImag[index], std::sin (angle)) << "row " << j << " column " << i;
        }
    }
}

TEST (MixedRadixFft, OddButterfliesTurnRowOneIntoUnitRotations)
{
    // An impulse at index 1 transforms to e^(∓2πi·r/outer) in row r, which exercises every
    // rotation of each odd butterfly in both directions.
    for (const std::size_t outer : { 3u, 5u, 7u })
    {
        MixedRadixFft fft;
        fft.resize (outer);
        SplitSignal impulse (outer);
        impulse.real[1] = 1.0f;
        for (const bool inverse : { false, true })
        {
            const SplitSignal output = runPlan (fft, impulse, inverse);
            for (std::size_t r = 0; r < outer; ++r)
            {
                const auto expected = directdft::turn (r, outer, inverse ? +1 : -1);
                EXPECT_NEAR (output.real[r], expected.real(), 1e-6) << outer << " row " << r << " inverse " << inverse;
                EXPECT_NEAR (output.imag[r], expected.imag(), 1e-6) << outer << " row " << r << " inverse " << inverse;
            }
        }
    }
}

TEST (MixedRadixFft, GathersRegroupEveryKthValueIntoRows)
{
    constexpr std::size_t count = 6;
    using Gather = void (*) (const float*, float*, std::size_t);
    const std::pair<std::size_t, Gather> gathers[] = {
        { 2, gatherStride2 }, { 3, gatherStride3 }, { 4, gatherStride4 }, { 5, gatherStride5 }
    };
    for (const auto& [stride, gather] : gathers)
    {
        std::vector<float> source (count * stride), destination (count * stride, -1.0f);
        for (std::size_t n = 0; n < source.size(); ++n)
            source[n] = static_cast<float> (n);
        // Each gatherStride routine splits interleaved data into stride rows: with stride 3 and
        // count 6, destination[6] takes source[1] and destination[7] takes source[4].
        gather (source.data(), destination.data(), count);
        for (std::size_t j = 0; j < stride; ++j)
            for (std::size_t i = 0; i < count; ++i)
                EXPECT_EQ (destination[j * count + i], source[i * stride + j]) << "stride " << stride;
    }

    constexpr std::size_t outer = 7, inner = 3;
    std::vector<float> real (outer * inner), imag (outer * inner), outReal (outer * inner), outImag (outer * inner);
    for (std::size_t n = 0; n < real.size(); ++n)
    {
        real[n] = static_cast<float> (n);
        imag[n] = -static_cast<float> (n);
    }
    // The generic gather does the same for any sizes: outReal[j·inner + i] takes real[i·outer +
    // j]. The imaginary input is negated so that a mix-up between the parts would show.
    gatherTransposed (real.data(), imag.data(), outReal.data(), outImag.data(), outer, inner);
    for (std::size_t j = 0; j < outer; ++j)
    {
        for (std::size_t i = 0; i < inner; ++i)
        {
            EXPECT_EQ (outReal[j * inner + i], real[i * outer + j]);
            EXPECT_EQ (outImag[j * inner + i], imag[i * outer + j]);
        }
    }
}

TEST (MixedRadixFft, TwiddleMultiplyWorksInPlaceAndApart)
{
    constexpr std::size_t count = 37;
    const auto x = noiseSignal (count, 31), w = noiseSignal (count, 33);
    for (const bool conjugate : { false, true })
    {
        SplitSignal apart (count);
        SplitSignal inPlace = x;
        const auto multiply = conjugate ? twiddleConjugate : twiddleMultiply;
        // Computes x·w, or x·conj(w) for twiddleConjugate, once into separate arrays and once with
        // the output aliased to x; the two must agree exactly, so the routine has to read both
        // parts of a value before writing either.
        multiply (apart.real.data(), apart.imag.data(), x.real.data(), x.imag.data(),
                  w.real.data(), w.imag.data(), count);
        multiply (inPlace.real.data(), inPlace.imag.data(), inPlace.real.data(),
                  inPlace.imag.data(), w.real.data(), w.imag.data(), count);
        for (std::size_t e = 0; e < count; ++e)
        {
            const std::complex<float> xe (x.real[e], x.imag[e]), we (w.real[e], w.imag[e]);
            const auto expected = xe * (conjugate ? std::conj (we) : we);
            EXPECT_NEAR (apart.real[e], expected.real(), 1e-6f) << e;
            EXPECT_NEAR (apart.imag[e], expected.imag(), 1e-6f) << e;
            EXPECT_EQ (inPlace.real[e], apart.real[e]) << e;
            EXPECT_EQ (inPlace.imag[e], apart.imag[e]) << e;
        }
    }
}

// The split never leaves an even outer size, but the record runner carries out those kinds
// as well: hand-built plans for outer sizes 2 and 4 must still compute the DFT.
TEST (MixedRadixFft, EvenOuterRecordsComputeTheDftWhenPlanned)
{
    for (const std::uint64_t outer : { 2u, 4u })
    {
        constexpr std::uint64_t inner = 8;
        const std::uint64_t size = inner * outer;
        MixedRadixFft fft;
        fft.resize (size);
        // resize picks its own plan for this power-of-two size; these fields are then overwritten
        // to force an inner size of 8 with an even outer factor.
        fft.innerSize = inner;
        fft.outerSize = outer;
        fft.innerFft.resize (inner);
        fft.twiddleReal.assign ((outer - 1) * inner, 0.0f);
        fft.twiddleImag.assign ((outer - 1) * inner, 0.0f);
        for (std::uint64_t j = 1; j < outer; ++j)
        {
            for (std::uint64_t i = 0; i < inner; ++i)
            {
                // The twiddle for row j, column i is e^(-2πi·i·j/size), placed at the same index
                // layout resize uses.
                const auto w = directdft::turn (i * j, size, -1);
                fft.twiddleReal[(j - 1) * inner + i] = static_cast<float> (w.real());
                fft.twiddleImag[(j - 1) * inner + i] = static_cast<float> (w.imag());
            }
        }
        fft.plan = outer == 2 ? rowPlan (Kind::gather2, Kind::radix2, inner, outer)
                              : rowPlan (Kind::gather4, Kind::radix4, inner, outer);

        const SplitSignal input = noiseSignal (size, 41);
        for (const bool inverse : { false, true })
        {
            const auto output = runPlan (fft, input, inverse).toComplex();
            EXPECT_LT (directdft::relativeError (output, directdft::complexDft (input.toComplex(), inverse ? 1 : -1)),
                       maximumRelativeError)
                << "outer " << outer << " inverse " << inverse;
        }
    }
}
