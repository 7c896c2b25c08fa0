/*
 * Runs a complex FFT of any length as a list of small records that the caller executes one at a
 * time. resize() splits the length into a power-of-two inner size times an odd outer size, tables
 * the twiddles and writes the plan; runStep dispatches each record by its kind. For length 12 the
 * plan is gather3, firstInner, inner at offset 4, inner at offset 8, twiddle and radix3. Only the
 * gather reads the source, and it fills the member `rows`. From firstInner on, all work happens in
 * place in the destination, on split real and imaginary arrays read at unit stride.
 */
#include "MixedRadixFft.h"
#include "LoopHints.h"

#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586;

/** sqrt(0.75), formed in double and rounded once to float. */
const float radixThreeSine = static_cast<float> (std::sqrt (0.75));

constexpr float cos72 = 0.309017f;
constexpr float cos36 = 0.809017f;
constexpr float sin72 = 0.95105654f;
constexpr float sin36 = 0.58778524f;

/** -1 in the forward direction, +1 in the inverse one. */
template <bool isInverse>
constexpr float directionSign()
{
    return isInverse ? 1.0f : -1.0f;
}

// Regroups by decimation: row j of the destination gets every stride-th sample starting at j. With
// stride 3 and count 4, row 1 holds source[1], source[4], source[7] and source[10]. The outer loop
// runs over rows, so the writes are sequential.
template <std::size_t stride>
void gatherStride (const float* __restrict source, float* __restrict destination,
                   std::size_t count)
{
    for (std::size_t j = 0; j < stride; ++j)
        for (std::size_t i = 0; i < count; ++i)
            destination[j * count + i] = source[i * stride + j];
}

// Forms (xr + i xi)(wr + i wi), or (xr + i xi)(wr - i wi) when isConjugate, which is how the
// inverse reuses the forward twiddle table. The __restrict qualifiers promise that no output
// overlaps an input.
template <bool isConjugate>
void multiplyByTwiddles (float* __restrict outReal, float* __restrict outImag,
                         const float* __restrict inReal, const float* __restrict inImag,
                         const float* __restrict twiddleReal, const float* __restrict twiddleImag,
                         std::size_t count)
{
    for (std::size_t e = 0; e < count; ++e)
    {
        const float xr = inReal[e], xi = inImag[e], wr = twiddleReal[e], wi = twiddleImag[e];
        outReal[e] = isConjugate ? xr * wr + xi * wi : xr * wr - xi * wi;
        outImag[e] = isConjugate ? xi * wr - xr * wi : xr * wi + xi * wr;
    }
}

/** The record runs in place; a separate loop keeps it free of aliasing checks. */
template <bool isConjugate>
void multiplyByTwiddlesInPlace (float* __restrict real, float* __restrict imag,
                                const float* __restrict twiddleReal,
                                const float* __restrict twiddleImag, std::size_t count)
{
    for (std::size_t e = 0; e < count; ++e)
    {
        // Both parts of the element are read before either is written, so overwriting real[e]
        // cannot disturb the imaginary result.
        const float xr = real[e], xi = imag[e], wr = twiddleReal[e], wi = twiddleImag[e];
        real[e] = isConjugate ? xr * wr + xi * wi : xr * wr - xi * wi;
        imag[e] = isConjugate ? xi * wr - xr * wi : xr * wi + xi * wr;
    }
}

template <bool isConjugate>
void applyTwiddles (float* outReal, float* outImag, const float* inReal, const float* inImag,
                    const float* twiddleReal, const float* twiddleImag, std::size_t count)
{
    // Identical arrays go to the in-place loop, because the restrict-qualified copy loop may not
    // be given overlapping arrays.
    if (outReal == inReal && outImag == inImag)
        multiplyByTwiddlesInPlace<isConjugate> (outReal, outImag, twiddleReal, twiddleImag, count);
    else
        multiplyByTwiddles<isConjugate> (outReal, outImag, inReal, inImag, twiddleReal,
                                         twiddleImag, count);
}

// Three-point DFT down each of `columns` columns of three consecutive rows, in place. Outputs 1
// and 2 share the real-axis part x0 - (x1 + x2)/2 and differ only in the sign of i * sine * (x1 -
// x2), so each part is computed once. The direction enters only through the sign of sine.
template <bool isInverse>
void radixThreeStep (float* __restrict real, float* __restrict imag, std::size_t columns)
{
    const float sine = directionSign<isInverse>() * radixThreeSine;
    float* __restrict r0 = real;
    float* __restrict r1 = real + columns;
    float* __restrict r2 = real + 2 * columns;
    float* __restrict i0 = imag;
    float* __restrict i1 = imag + columns;
    float* __restrict i2 = imag + 2 * columns;

    VELANTOR_INDEPENDENT_ITERATIONS
    for (std::size_t c = 0; c < columns; ++c)
    {
        const float x0r = r0[c], x0i = i0[c], x1r = r1[c], x1i = i1[c], x2r = r2[c], x2i = i2[c];
        const float baseR = x0r - 0.5f * (x1r + x2r);
        const float baseI = x0i - 0.5f * (x1i + x2i);
        // i * sine * (x1 - x2)
        const float turnR = -sine * (x1i - x2i);
        const float turnI = sine * (x1r - x2r);
        r0[c] = x0r + x1r + x2r;
        i0[c] = x0i + x1i + x2i;
        r1[c] = baseR + turnR;
        i1[c] = baseI + turnI;
        r2[c] = baseR - turnR;
        i2[c] = baseI - turnI;
    }
}

// Four-point DFT per column, in place. Output 2, (x0 + x2) - (x1 + x3), needs no rotation. Outputs
// 1 and 3 are (x0 - x2) plus and minus i * sign * (x1 - x3), the only place the direction enters.
template <bool isInverse>
void radixFourStep (float* __restrict real, float* __restrict imag, std::size_t columns)
{
    const float sign = directionSign<isInverse>();
    float* __restrict r0 = real;
    float* __restrict r1 = real + columns;
    float* __restrict r2 = real + 2 * columns;
    float* __restrict r3 = real + 3 * columns;
    float* __restrict i0 = imag;
    float* __restrict i1 = imag + columns;
    float* __restrict i2 = imag + 2 * columns;
    float* __restrict i3 = imag + 3 * columns;

    VELANTOR_INDEPENDENT_ITERATIONS
    for (std::size_t c = 0; c < columns; ++c)
    {
        const float x0r = r0[c], x0i = i0[c], x1r = r1[c], x1i = i1[c];
        const float x2r = r2[c], x2i = i2[c], x3r = r3[c], x3i = i3[c];
        const float d02r = x0r - x2r, d02i = x0i - x2i;
        // i * sign * (x1 - x3)
        const float turnR = -sign * (x1i - x3i);
        const float turnI = sign * (x1r - x3r);
        r0[c] = x0r + x1r + x2r + x3r;
        i0[c] = x0i + x1i + x2i + x3i;
        r1[c] = d02r + turnR;
        i1[c] = d02i + turnI;
        r2[c] = (x0r + x2r) - (x1r + x3r);
        i2[c] = (x0i + x2i) - (x1i + x3i);
        r3[c] = d02r - turnR;
        i3[c] = d02i - turnI;
    }
}

// Five-point DFT per column, in place. Inputs are paired by mirror index, (1, 4) and (2, 3). Their
// sums build the parts a1 and a2, and their differences build the rotated parts b1 and b2, whose
// sign alone depends on the direction. Outputs k and 5 - k take a + b and a - b, so outputs 4 and
// 3 reuse the work done for 1 and 2.
template <bool isInverse>
void radixFiveStep (float* __restrict real, float* __restrict imag, std::size_t columns)
{
    const float s1 = directionSign<isInverse>() * sin72;
    const float s2 = directionSign<isInverse>() * sin36;
    float* __restrict r0 = real;
    float* __restrict r1 = real + columns;
    float* __restrict r2 = real + 2 * columns;
    float* __restrict r3 = real + 3 * columns;
    float* __restrict r4 = real + 4 * columns;
    float* __restrict i0 = imag;
    float* __restrict i1 = imag + columns;
    float* __restrict i2 = imag + 2 * columns;
    float* __restrict i3 = imag + 3 * columns;
    float* __restrict i4 = imag + 4 * columns;

    VELANTOR_INDEPENDENT_ITERATIONS
    for (std::size_t c = 0; c < columns; ++c)
    {
        const float x0r = r0[c], x0i = i0[c], x1r = r1[c], x1i = i1[c], x2r = r2[c];
        const float x2i = i2[c], x3r = r3[c], x3i = i3[c], x4r = r4[c], x4i = i4[c];

        const float sum14r = x1r + x4r, sum14i = x1i + x4i;
        const float sum23r = x2r + x3r, sum23i = x2i + x3i;
        const float diff14r = x1r - x4r, diff14i = x1i - x4i;
        const float diff23r = x2r - x3r, diff23i = x2i - x3i;

        const float a1r = x0r + cos72 * sum14r - cos36 * sum23r;
        const float a1i = x0i + cos72 * sum14i - cos36 * sum23i;
        const float a2r = x0r - cos36 * sum14r + cos72 * sum23r;
        const float a2i = x0i - cos36 * sum14i + cos72 * sum23i;

        // B = i * u: real part -u.im, imaginary part u.re.
        const float u1r = s1 * diff14r + s2 * diff23r, u1i = s1 * diff14i + s2 * diff23i;
        const float u2r = s2 * diff14r - s1 * diff23r, u2i = s2 * diff14i - s1 * diff23i;
        const float b1r = -u1i, b1i = u1r;
        const float b2r = -u2i, b2i = u2r;

        r0[c] = x0r + x1r + x2r + x3r + x4r;
        i0[c] = x0i + x1i + x2i + x3i + x4i;
        r1[c] = a1r + b1r;
        i1[c] = a1i + b1i;
        r4[c] = a1r - b1r;
        i4[c] = a1i - b1i;
        r2[c] = a2r + b2r;
        i2[c] = a2i + b2i;
        r3[c] = a2r - b2r;
        i3[c] = a2i - b2i;
    }
}
} // namespace

bool operator== (const FftStep& a, const FftStep& b)
{
    return a.kind == b.kind && a.offset == b.offset;
}

bool operator!= (const FftStep& a, const FftStep& b) { return ! (a == b); }

void gatherStride2 (const float* source, float* destination, std::size_t count)
{
    gatherStride<2> (source, destination, count);
}

void gatherStride3 (const float* source, float* destination, std::size_t count)
{
    gatherStride<3> (source, destination, count);
}

void gatherStride4 (const float* source, float* destination, std::size_t count)
{
    gatherStride<4> (source, destination, count);
}

void gatherStride5 (const float* source, float* destination, std::size_t count)
{
    gatherStride<5> (source, destination, count);
}

// General gather for any outer size: the same regrouping as gatherStride with stride = outer, done
// for both parts together. Consecutive writes read the source outer elements apart.
void gatherTransposed (const float* sourceReal, const float* sourceImag, float* destinationReal,
                       float* destinationImag, std::size_t outer, std::size_t inner)
{
    for (std::size_t j = 0; j < outer; ++j)
    {
        for (std::size_t i = 0; i < inner; ++i)
        {
            destinationReal[j * inner + i] = sourceReal[i * outer + j];
            destinationImag[j * inner + i] = sourceImag[i * outer + j];
        }
    }
}

void twiddleMultiply (float* outReal, float* outImag, const float* inReal, const float* inImag,
                      const float* twiddleReal, const float* twiddleImag, std::size_t count)
{
    applyTwiddles<false> (outReal, outImag, inReal, inImag, twiddleReal, twiddleImag, count);
}

void twiddleConjugate (float* outReal, float* outImag, const float* inReal, const float* inImag,
                       const float* twiddleReal, const float* twiddleImag, std::size_t count)
{
    applyTwiddles<true> (outReal, outImag, inReal, inImag, twiddleReal, twiddleImag, count);
}

MixedRadixFft::MixedRadixFft() = default;

// Each call starts from scratch, so a new size leaves no stale records or radixAny tables.
// Example, 40: the loop strips three factors of two, leaving innerSize 8 and outerSize 5. The
// twiddle table gets 4 rows of 8, and the plan is gather5, firstInner, inner at offsets 8, 16, 24
// and 32, twiddle, radix5.
void MixedRadixFft::resize (std::size_t size)
{
    outerSize = size;
    innerSize = 1;
    outerScratch.clear();
    outerTwiddles.clear();
    plan.clear();

    // Size 0 keeps an empty plan, so every step index is past its end; size() reports 0 because
    // outerSize stays 0.
    if (size == 0)
        return;

    while (outerSize % 2 == 0)
    {
        innerSize *= 2;
        outerSize /= 2;
    }

    rows.resize (size);
    innerFft.resize (innerSize);

    // Row 0 would need factors of 1 and is not stored, so the table has outerSize - 1 rows; a
    // power-of-two size gets an empty table.
    twiddleReal.resize ((outerSize - 1) * innerSize);
    twiddleImag.resize ((outerSize - 1) * innerSize);
    for (std::uint64_t i = 0; i < innerSize; ++i)
    {
        for (std::uint64_t j = 1; j < outerSize; ++j)
        {
            // The angle is formed in double and rounded to float once. For M = 12 (innerSize 4,
            // outerSize 3), column 1 of row 2 gets -2 pi * 2 / 12.
            const auto angle = static_cast<float> (((static_cast<double> (i) * -twoPi)
                                                    / static_cast<double> (innerSize))
                                                   * static_cast<double> (j)
                                                   / static_cast<double> (outerSize));
            const std::complex<float> twiddle { std::cos (angle), std::sin (angle) };
            twiddleReal[(j - 1) * innerSize + i] = twiddle.real();
            twiddleImag[(j - 1) * innerSize + i] = twiddle.imag();
        }
    }

    // A power of two needs no outer stage: one direct record runs the whole transform from source
    // to destination.
    if (outerSize <= 1)
    {
        plan.push_back ({ FftStepKind::direct, 0 });
        return;
    }

    FftStepKind gather = FftStepKind::gatherAny;
    FftStepKind butterfly = FftStepKind::radixAny;
    // Named gathers and butterflies cover outer sizes up to five; any other outer size, such as 7
    // or 9, uses gatherAny and the general radixAny butterfly.
    switch (outerSize)
    {
        case 2: gather = FftStepKind::gather2; butterfly = FftStepKind::radix2; break;
        case 3: gather = FftStepKind::gather3; butterfly = FftStepKind::radix3; break;
        case 4: gather = FftStepKind::gather4; butterfly = FftStepKind::radix4; break;
        case 5: gather = FftStepKind::gather5; butterfly = FftStepKind::radix5; break;
        default: break;
    }

    // One gather, one record per row, one twiddle pass and one butterfly pass make outerSize + 3
    // records.
    plan.reserve (outerSize + 3);
    plan.push_back ({ gather, 0 });
    plan.push_back ({ FftStepKind::firstInner, 0 });
    for (std::uint64_t row = 1; row < outerSize; ++row)
        plan.push_back ({ FftStepKind::inner, row * innerSize });
    plan.push_back ({ FftStepKind::twiddle, 0 });
    plan.push_back ({ butterfly, 0 });

    if (butterfly == FftStepKind::radixAny)
    {
        outerScratch.resize (outerSize);
        outerTwiddles.resize (outerSize);
        for (std::uint64_t k = 0; k < outerSize; ++k)
        {
            const auto angle = static_cast<float> ((static_cast<double> (k) * -twoPi)
                                                   / static_cast<double> (outerSize));
            outerTwiddles[k] = { std::cos (angle), std::sin (angle) };
        }
    }
}

void MixedRadixFft::forwardStep (std::size_t index, const float* sourceReal,
                                 const float* sourceImag, float* destinationReal,
                                 float* destinationImag)
{
    runStep<false> (index, sourceReal, sourceImag, destinationReal, destinationImag);
}

void MixedRadixFft::inverseStep (std::size_t index, const float* sourceReal,
                                 const float* sourceImag, float* destinationReal,
                                 float* destinationImag)
{
    runStep<true> (index, sourceReal, sourceImag, destinationReal, destinationImag);
}

void MixedRadixFft::innerForward (const float* inReal, const float* inImag, float* outReal,
                                  float* outImag)
{
    innerTransform<false> (inReal, inImag, outReal, outImag);
}

void MixedRadixFft::innerInverse (const float* inReal, const float* inImag, float* outReal,
                                  float* outImag)
{
    innerTransform<true> (inReal, inImag, outReal, outImag);
}

void MixedRadixFft::radix2Step (float* real, float* imag) const
{
    for (std::uint64_t c = 0; c < innerSize; ++c)
    {
        const float x0r = real[c], x0i = imag[c];
        const float x1r = real[innerSize + c], x1i = imag[innerSize + c];
        real[c] = x0r + x1r;
        imag[c] = x0i + x1i;
        real[innerSize + c] = x0r - x1r;
        imag[innerSize + c] = x0i - x1i;
    }
}

// std::complex<float> is laid out as two floats, so the M-element vector supplies 2M floats. The
// first M hold the real parts and the next M the imaginary parts, not interleaved pairs.
float* MixedRadixFft::rowsReal() { return reinterpret_cast<float*> (rows.data()); }

float* MixedRadixFft::rowsImag() { return rowsReal() + rows.size(); }

template <bool isInverse>
void MixedRadixFft::innerTransform (const float* inReal, const float* inImag, float* outReal,
                                    float* outImag)
{
    // When innerFft reports a size of at most 1, the transform is the identity, so the single
    // value is copied.
    if (innerFft.size() <= 1)
    {
        outReal[0] = inReal[0];
        outImag[0] = inImag[0];
        return;
    }

    if constexpr (isInverse)
        innerFft.inverseRecursive (innerSize, 1, inReal, inImag, outReal, outImag,
                                   innerFft.scratchReal(), innerFft.scratchImag());
    else
        innerFft.forwardRecursive (innerSize, 1, inReal, inImag, outReal, outImag,
                                   innerFft.scratchReal(), innerFft.scratchImag());
}

template <bool isInverse>
void MixedRadixFft::runStep (std::size_t index, const float* sourceReal, const float* sourceImag,
                             float* destinationReal, float* destinationImag)
{
    if (index >= plan.size())
        return;

    const FftStep step = plan[index];
    switch (step.kind)
    {
        case FftStepKind::direct:
            innerTransform<isInverse> (sourceReal, sourceImag, destinationReal, destinationImag);
            break;
        // Gather records write only the member rows. The destination is first written by
        // firstInner, so the source is not read after record 0.
        case FftStepKind::gather2:
            gatherStride2 (sourceReal, rowsReal(), innerSize);
            gatherStride2 (sourceImag, rowsImag(), innerSize);
            break;
        case FftStepKind::gather3:
            gatherStride3 (sourceReal, rowsReal(), innerSize);
            gatherStride3 (sourceImag, rowsImag(), innerSize);
            break;
        case FftStepKind::gather4:
            gatherStride4 (sourceReal, rowsReal(), innerSize);
            gatherStride4 (sourceImag, rowsImag(), innerSize);
            break;
        case FftStepKind::gather5:
            gatherStride5 (sourceReal, rowsReal(), innerSize);
            gatherStride5 (sourceImag, rowsImag(), innerSize);
            break;
        case FftStepKind::gatherAny:
            gatherTransposed (sourceReal, sourceImag, rowsReal(), rowsImag(), outerSize, innerSize);
            break;
        case FftStepKind::firstInner:
            innerTransform<isInverse> (rowsReal(), rowsImag(), destinationReal, destinationImag);
            break;
        case FftStepKind::inner:
            innerTransform<isInverse> (rowsReal() + step.offset, rowsImag() + step.offset,
                                       destinationReal + step.offset,
                                       destinationImag + step.offset);
            break;
        case FftStepKind::twiddle:
        {
            // Rows 1 onward of the destination are contiguous, like the table rows, so one pass
            // over (outerSize - 1) * innerSize elements twiddles them all in place. The inverse
            // multiplies by the conjugates.
            float* rowOneReal = destinationReal + innerSize;
            float* rowOneImag = destinationImag + innerSize;
            const std::size_t count = (outerSize - 1) * innerSize;
            if constexpr (isInverse)
                twiddleConjugate (rowOneReal, rowOneImag, rowOneReal, rowOneImag,
                                  twiddleReal.data(), twiddleImag.data(), count);
            else
                twiddleMultiply (rowOneReal, rowOneImag, rowOneReal, rowOneImag,
                                 twiddleReal.data(), twiddleImag.data(), count);
            break;
        }
        case FftStepKind::radix2: radix2Step (destinationReal, destinationImag); break;
        case FftStepKind::radix3:
            radixThreeStep<isInverse> (destinationReal, destinationImag, innerSize);
            break;
        case FftStepKind::radix4:
            radixFourStep<isInverse> (destinationReal, destinationImag, innerSize);
            break;
        case FftStepKind::radix5:
            radixFiveStep<isInverse> (destinationReal, destinationImag, innerSize);
            break;
        case FftStepKind::radixAny: radixAnyStep<isInverse> (destinationReal, destinationImag); break;
    }
}

// Direct outerSize-point DFT down each column, at a cost of outerSize^2 products per column. The
// column is copied first to outerScratch, used split as outerSize real floats then outerSize
// imaginary floats, because the results overwrite that same column. Output 0 is the plain sum;
// output m adds x[r] times table entry (m * r) mod outerSize to x[0].
template <bool isInverse>
void MixedRadixFft::radixAnyStep (float* real, float* imag)
{
    float* columnReal = reinterpret_cast<float*> (outerScratch.data());
    float* columnImag = columnReal + outerSize;

    for (std::uint64_t c = 0; c < innerSize; ++c)
    {
        float sumReal = 0.0f, sumImag = 0.0f;
        for (std::uint64_t r = 0; r < outerSize; ++r)
        {
            columnReal[r] = real[r * innerSize + c];
            columnImag[r] = imag[r * innerSize + c];
            sumReal += columnReal[r];
            sumImag += columnImag[r];
        }
        real[c] = sumReal;
        imag[c] = sumImag;

        for (std::uint64_t m = 1; m < outerSize; ++m)
        {
            float accReal = columnReal[0], accImag = columnImag[0];
            std::uint64_t power = 0; // (m * r) mod outerSize, stepped without a division
            for (std::uint64_t r = 1; r < outerSize; ++r)
            {
                // Because m < outerSize, adding m to a value below outerSize overshoots by less
                // than outerSize, so one subtraction restores the range. For outerSize 7 and m 3,
                // the powers run 3, 6, 2, 5, 1, 4.
                power += m;
                if (power >= outerSize)
                    power -= outerSize;
                const float wr = outerTwiddles[power].real();
                // Negating the imaginary part turns the table entry into its conjugate, the
                // inverse direction's rotation.
                const float wi = isInverse ? -outerTwiddles[power].imag() : outerTwiddles[power].imag();
                accReal += columnReal[r] * wr - columnImag[r] * wi;
                accImag += columnReal[r] * wi + columnImag[r] * wr;
            }
            real[m * innerSize + c] = accReal;
            imag[m * innerSize + c] = accImag;
        }
    }
}
