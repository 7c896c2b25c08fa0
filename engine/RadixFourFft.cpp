#include "RadixFourFft.h"
#include "LoopHints.h"

#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586;

/** Radix-4 butterfly of a pass on the values x0 ... x3 of one column (real and imaginary
    parts), with the twiddles w1 ... w3; writes the column's rows i, i + q, i + 2q, i + 3q.
    Plain float arguments keep every value in registers, so the loops around it vectorise.
    Butterfly 0 of every pass has the twiddles 1 + 0i, whose products are the values
    themselves: unitTwiddles skips them. */
template <bool isInverse, bool unitTwiddles>
inline void radixFourButterfly (float x0r, float x0i, float x1r, float x1i, float x2r, float x2i,
                                float x3r, float x3i, float w1r, float w1i, float w2r, float w2i,
                                float w3r, float w3i, float& row0r, float& row0i, float& row1r,
                                float& row1i, float& row2r, float& row2i, float& row3r,
                                float& row3i)
{
    // y = x * w forward, x * conj(w) inverse.
    float y1r = x1r, y1i = x1i, y2r = x2r, y2i = x2i, y3r = x3r, y3i = x3i;
    if constexpr (! unitTwiddles)
    {
        y1r = isInverse ? x1r * w1r + x1i * w1i : x1r * w1r - x1i * w1i;
        y1i = isInverse ? x1i * w1r - x1r * w1i : x1r * w1i + x1i * w1r;
        y2r = isInverse ? x2r * w2r + x2i * w2i : x2r * w2r - x2i * w2i;
        y2i = isInverse ? x2i * w2r - x2r * w2i : x2r * w2i + x2i * w2r;
        y3r = isInverse ? x3r * w3r + x3i * w3i : x3r * w3r - x3i * w3i;
        y3i = isInverse ? x3i * w3r - x3r * w3i : x3r * w3i + x3i * w3r;
    }

    const float d02r = x0r - y2r, d02i = x0i - y2i;
    const float d13r = y1r - y3r, d13i = y1i - y3i;

    row0r = x0r + y1r + y2r + y3r;
    row0i = x0i + y1i + y2i + y3i;
    row2r = (x0r + y2r) - (y1r + y3r);
    row2i = (x0i + y2i) - (y1i + y3i);

    // -i * d13 for the forward row q, +i * d13 for its row 3q; the inverse swaps the two.
    const float minusIr = d02r + d13i, minusIi = d02i - d13r;
    const float plusIr = d02r - d13i, plusIi = d02i + d13r;
    row1r = isInverse ? plusIr : minusIr;
    row1i = isInverse ? plusIi : minusIi;
    row3r = isInverse ? minusIr : plusIr;
    row3i = isInverse ? minusIi : plusIi;
}

/** One butterfly row i of a pass over all its columns. The four output rows share an array
    and never overlap; ivdep tells the compiler so, which it cannot prove for a run-time row
    length and would otherwise not vectorise the loop. A non-zero fixedStride turns the short
    rows of the inner passes into straight-line vector code instead of a loop that runs once
    or four times. */
template <bool isInverse, bool unitTwiddles, std::size_t fixedStride>
void radixFourColumns (const float* __restrict inReal, const float* __restrict inImag,
                       float* __restrict outReal, float* __restrict outImag,
                       std::size_t runtimeStride, std::size_t outRowStep, float w1r, float w1i,
                       float w2r, float w2i, float w3r, float w3i)
{
    const std::size_t stride = fixedStride != 0 ? fixedStride : runtimeStride;
    const std::size_t in1 = stride, in2 = 2 * stride, in3 = 3 * stride;
    const std::size_t out1 = outRowStep, out2 = 2 * outRowStep, out3 = 3 * outRowStep;
    VELANTOR_INDEPENDENT_ITERATIONS
    for (std::size_t c = 0; c < stride; ++c)
        radixFourButterfly<isInverse, unitTwiddles> (
            inReal[c], inImag[c], inReal[in1 + c], inImag[in1 + c], inReal[in2 + c],
            inImag[in2 + c], inReal[in3 + c], inImag[in3 + c], w1r, w1i, w2r, w2i, w3r, w3i,
            outReal[c], outImag[c], outReal[out1 + c], outImag[out1 + c], outReal[out2 + c],
            outImag[out2 + c], outReal[out3 + c], outImag[out3 + c]);
}

/** The outermost pass across its butterflies, twiddles read from per-butterfly tables. */
template <bool isInverse>
void radixFourAcross (const float* __restrict inReal, const float* __restrict inImag,
                      float* __restrict outReal, float* __restrict outImag,
                      const float* __restrict table, std::size_t quarter)
{
    const float* w1r = table;
    const float* w1i = table + quarter;
    const float* w2r = table + 2 * quarter;
    const float* w2i = table + 3 * quarter;
    const float* w3r = table + 4 * quarter;
    const float* w3i = table + 5 * quarter;
    const std::size_t out1 = quarter, out2 = 2 * quarter, out3 = 3 * quarter;
    VELANTOR_INDEPENDENT_ITERATIONS
    for (std::size_t i = 0; i < quarter; ++i)
        radixFourButterfly<isInverse, false> (
            inReal[4 * i], inImag[4 * i], inReal[4 * i + 1], inImag[4 * i + 1], inReal[4 * i + 2],
            inImag[4 * i + 2], inReal[4 * i + 3], inImag[4 * i + 3], w1r[i], w1i[i], w2r[i],
            w2i[i], w3r[i], w3i[i], outReal[i], outImag[i], outReal[out1 + i], outImag[out1 + i],
            outReal[out2 + i], outImag[out2 + i], outReal[out3 + i], outImag[out3 + i]);
}

/** Every butterfly row of a pass, its three twiddles taken from the table at stride
    tableStep (the powers come from the table, not from products). */
template <bool isInverse, std::size_t fixedStride>
void radixFourRowsWithTable (const std::complex<float>* twiddles, const float* inReal,
                             const float* inImag, float* outReal, float* outImag,
                             std::size_t quarter, std::size_t tableStep, std::size_t runtimeStride)
{
    const std::size_t stride = fixedStride != 0 ? fixedStride : runtimeStride;
    radixFourColumns<isInverse, true, fixedStride> (inReal, inImag, outReal, outImag, stride,
                                                    quarter * stride, 1.0f, 0.0f, 1.0f, 0.0f,
                                                    1.0f, 0.0f);
    for (std::size_t i = 1; i < quarter; ++i)
    {
        const std::complex<float> w1 = twiddles[tableStep * i];
        const std::complex<float> w2 = twiddles[2 * tableStep * i];
        const std::complex<float> w3 = twiddles[3 * tableStep * i];
        radixFourColumns<isInverse, false, fixedStride> (
            inReal + 4 * i * stride, inImag + 4 * i * stride, outReal + i * stride,
            outImag + i * stride, stride, quarter * stride, w1.real(), w1.imag(), w2.real(),
            w2.imag(), w3.real(), w3.imag());
    }
}

void radixTwoStage (std::size_t stride, const float* __restrict inReal,
                    const float* __restrict inImag, float* __restrict outReal,
                    float* __restrict outImag)
{
    for (std::size_t c = 0; c < stride; ++c)
    {
        outReal[c] = inReal[c] + inReal[stride + c];
        outImag[c] = inImag[c] + inImag[stride + c];
        outReal[stride + c] = inReal[c] - inReal[stride + c];
        outImag[stride + c] = inImag[c] - inImag[stride + c];
    }
}
} // namespace

RadixFourFft::RadixFourFft() { resize (0); }

void RadixFourFft::resize (std::size_t size)
{
    twiddles.resize ((3 * size) / 4);
    for (std::size_t k = 0; k < twiddles.size(); ++k)
    {
        const auto angle = static_cast<float> ((static_cast<double> (k) * -twoPi)
                                               / static_cast<double> (size));
        twiddles[k] = { std::cos (angle), std::sin (angle) };
    }

    scratch.resize (size);

    const std::size_t quarter = size / 4;
    outerPassTwiddles.resize (6 * quarter);
    float* table = outerPassTwiddles.data();
    for (std::size_t i = 0; i < quarter; ++i)
    {
        table[i] = twiddles[i].real();
        table[quarter + i] = twiddles[i].imag();
        table[2 * quarter + i] = twiddles[2 * i].real();
        table[3 * quarter + i] = twiddles[2 * i].imag();
        table[4 * quarter + i] = twiddles[3 * i].real();
        table[5 * quarter + i] = twiddles[3 * i].imag();
    }
}

float* RadixFourFft::scratchReal() { return reinterpret_cast<float*> (scratch.data()); }

float* RadixFourFft::scratchImag() { return scratchReal() + scratch.size(); }

void RadixFourFft::forwardRecursive (std::size_t n, std::size_t stride, const float* inReal,
                                     const float* inImag, float* outReal, float* outImag,
                                     float* scratchRealPart, float* scratchImagPart) const
{
    recurse<false> (n, stride, inReal, inImag, outReal, outImag, scratchRealPart, scratchImagPart);
}

void RadixFourFft::inverseRecursive (std::size_t n, std::size_t stride, const float* inReal,
                                     const float* inImag, float* outReal, float* outImag,
                                     float* scratchRealPart, float* scratchImagPart) const
{
    recurse<true> (n, stride, inReal, inImag, outReal, outImag, scratchRealPart, scratchImagPart);
}

void RadixFourFft::forwardPass (std::size_t n, std::size_t stride, const float* inReal,
                                const float* inImag, float* outReal, float* outImag) const
{
    pass<false> (n, stride, inReal, inImag, outReal, outImag);
}

void RadixFourFft::inversePass (std::size_t n, std::size_t stride, const float* inReal,
                                const float* inImag, float* outReal, float* outImag) const
{
    pass<true> (n, stride, inReal, inImag, outReal, outImag);
}

template <bool isInverse>
void RadixFourFft::recurse (std::size_t n, std::size_t stride, const float* inReal,
                            const float* inImag, float* outReal, float* outImag,
                            float* scratchRealPart, float* scratchImagPart) const
{
    if (n >= 8)
    {
        // The sub-transforms land in this level's scratch, which the pass then combines
        // into this level's output; the roles swap at every level.
        recurse<isInverse> (n / 4, 4 * stride, inReal, inImag, scratchRealPart, scratchImagPart,
                            outReal, outImag);
        pass<isInverse> (n, stride, scratchRealPart, scratchImagPart, outReal, outImag);
    }
    else if (n == 4)
    {
        pass<isInverse> (n, stride, inReal, inImag, outReal, outImag);
    }
    else if (n == 2)
    {
        radixTwoStage (stride, inReal, inImag, outReal, outImag);
    }
    else if (n == 1)
    {
        // A length-1 transform is the identity; callers normally copy it themselves.
        for (std::size_t c = 0; c < stride; ++c)
        {
            outReal[c] = inReal[c];
            outImag[c] = inImag[c];
        }
    }
}

template <bool isInverse>
void RadixFourFft::pass (std::size_t n, std::size_t stride, const float* inReal,
                         const float* inImag, float* outReal, float* outImag) const
{
    if (stride == 1 && n == size() && n >= 4)
    {
        outermostPass<isInverse> (inReal, inImag, outReal, outImag);
        return;
    }

    const std::size_t quarter = n / 4;
    const std::size_t tableStep = size() / n;

    // The engine's inner sizes (128 to 1024) all have passes at strides 4 and 16.
    if (stride == 16)
        radixFourRowsWithTable<isInverse, 16> (twiddles.data(), inReal, inImag, outReal, outImag,
                                               quarter, tableStep, stride);
    else if (stride == 4)
        radixFourRowsWithTable<isInverse, 4> (twiddles.data(), inReal, inImag, outReal, outImag,
                                              quarter, tableStep, stride);
    else
        radixFourRowsWithTable<isInverse, 0> (twiddles.data(), inReal, inImag, outReal, outImag,
                                              quarter, tableStep, stride);
}

template <bool isInverse>
void RadixFourFft::outermostPass (const float* inReal, const float* inImag, float* outReal,
                                  float* outImag) const
{
    radixFourAcross<isInverse> (inReal, inImag, outReal, outImag, outerPassTwiddles.data(),
                                size() / 4);
}
