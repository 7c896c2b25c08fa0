#include "RadixFourFft.h"

#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586;

struct SplitComplex
{
    float re;
    float im;
};

/** x * w forward, x * conj(w) inverse. */
template <bool isInverse>
inline SplitComplex rotate (SplitComplex x, SplitComplex w)
{
    if constexpr (isInverse)
        return { x.re * w.re + x.im * w.im, x.im * w.re - x.re * w.im };
    else
        return { x.re * w.re - x.im * w.im, x.re * w.im + x.im * w.re };
}

/** Radix-4 butterfly of the pass; results for rows i, i + q, i + 2q, i + 3q. */
template <bool isInverse>
inline void radixFourButterfly (SplitComplex x0, SplitComplex x1, SplitComplex x2,
                                SplitComplex x3, SplitComplex w1, SplitComplex w2,
                                SplitComplex w3, SplitComplex& row0, SplitComplex& row1,
                                SplitComplex& row2, SplitComplex& row3)
{
    const SplitComplex y0 = x0;
    const SplitComplex y1 = rotate<isInverse> (x1, w1);
    const SplitComplex y2 = rotate<isInverse> (x2, w2);
    const SplitComplex y3 = rotate<isInverse> (x3, w3);

    const SplitComplex difference02 { y0.re - y2.re, y0.im - y2.im };
    const SplitComplex difference13 { y1.re - y3.re, y1.im - y3.im };

    row0 = { y0.re + y1.re + y2.re + y3.re, y0.im + y1.im + y2.im + y3.im };
    row2 = { (y0.re + y2.re) - (y1.re + y3.re), (y0.im + y2.im) - (y1.im + y3.im) };

    // -i * d for the forward row q, +i * d for its row 3q; the inverse swaps the two.
    const SplitComplex minusI { difference02.re + difference13.im, difference02.im - difference13.re };
    const SplitComplex plusI { difference02.re - difference13.im, difference02.im + difference13.re };
    row1 = isInverse ? plusI : minusI;
    row3 = isInverse ? minusI : plusI;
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

    for (std::size_t i = 0; i < quarter; ++i)
    {
        const auto w1c = twiddles[tableStep * i];
        const auto w2c = twiddles[2 * tableStep * i];
        const auto w3c = twiddles[3 * tableStep * i];
        const SplitComplex w1 { w1c.real(), w1c.imag() };
        const SplitComplex w2 { w2c.real(), w2c.imag() };
        const SplitComplex w3 { w3c.real(), w3c.imag() };

        const float* __restrict x0r = inReal + 4 * i * stride;
        const float* __restrict x0i = inImag + 4 * i * stride;
        const float* __restrict x1r = x0r + stride;
        const float* __restrict x1i = x0i + stride;
        const float* __restrict x2r = x1r + stride;
        const float* __restrict x2i = x1i + stride;
        const float* __restrict x3r = x2r + stride;
        const float* __restrict x3i = x2i + stride;

        float* __restrict y0r = outReal + i * stride;
        float* __restrict y0i = outImag + i * stride;
        float* __restrict y1r = y0r + quarter * stride;
        float* __restrict y1i = y0i + quarter * stride;
        float* __restrict y2r = y1r + quarter * stride;
        float* __restrict y2i = y1i + quarter * stride;
        float* __restrict y3r = y2r + quarter * stride;
        float* __restrict y3i = y2i + quarter * stride;

        for (std::size_t c = 0; c < stride; ++c)
        {
            SplitComplex row0, row1, row2, row3;
            radixFourButterfly<isInverse> ({ x0r[c], x0i[c] }, { x1r[c], x1i[c] },
                                           { x2r[c], x2i[c] }, { x3r[c], x3i[c] }, w1, w2, w3,
                                           row0, row1, row2, row3);
            y0r[c] = row0.re;
            y0i[c] = row0.im;
            y1r[c] = row1.re;
            y1i[c] = row1.im;
            y2r[c] = row2.re;
            y2i[c] = row2.im;
            y3r[c] = row3.re;
            y3i[c] = row3.im;
        }
    }
}

template <bool isInverse>
void RadixFourFft::outermostPass (const float* inReal, const float* inImag, float* outReal,
                                  float* outImag) const
{
    const std::size_t quarter = size() / 4;
    const float* __restrict table = outerPassTwiddles.data();
    const float* __restrict w1r = table;
    const float* __restrict w1i = table + quarter;
    const float* __restrict w2r = table + 2 * quarter;
    const float* __restrict w2i = table + 3 * quarter;
    const float* __restrict w3r = table + 4 * quarter;
    const float* __restrict w3i = table + 5 * quarter;

    const float* __restrict xr = inReal;
    const float* __restrict xi = inImag;
    float* __restrict y0r = outReal;
    float* __restrict y0i = outImag;
    float* __restrict y1r = outReal + quarter;
    float* __restrict y1i = outImag + quarter;
    float* __restrict y2r = outReal + 2 * quarter;
    float* __restrict y2i = outImag + 2 * quarter;
    float* __restrict y3r = outReal + 3 * quarter;
    float* __restrict y3i = outImag + 3 * quarter;

    for (std::size_t i = 0; i < quarter; ++i)
    {
        SplitComplex row0, row1, row2, row3;
        radixFourButterfly<isInverse> ({ xr[4 * i], xi[4 * i] }, { xr[4 * i + 1], xi[4 * i + 1] },
                                       { xr[4 * i + 2], xi[4 * i + 2] },
                                       { xr[4 * i + 3], xi[4 * i + 3] }, { w1r[i], w1i[i] },
                                       { w2r[i], w2i[i] }, { w3r[i], w3i[i] }, row0, row1, row2,
                                       row3);
        y0r[i] = row0.re;
        y0i[i] = row0.im;
        y1r[i] = row1.re;
        y1i[i] = row1.im;
        y2r[i] = row2.re;
        y2i[i] = row2.im;
        y3r[i] = row3.re;
        y3i[i] = row3.im;
    }
}
