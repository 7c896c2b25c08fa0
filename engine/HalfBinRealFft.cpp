#include "HalfBinRealFft.h"

#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr double halfPi = 1.5707963267948966;

std::complex<float> unitFromAngle (double angle)
{
    const auto single = static_cast<float> (angle);
    return { std::cos (single), std::sin (single) };
}
} // namespace

HalfBinRealFft::HalfBinRealFft() { resize (0); }

void HalfBinRealFft::resize (std::size_t size)
{
    const std::size_t half = size / 2;
    complexFft.resize (half);
    spectrumBuffer.resize (half);
    timeBuffer.resize (half);

    foldTwiddles.resize (half / 2 + 1);
    shiftTwiddles.resize (half);
    if (size == 0)
        return;

    const double binStep = -twoPi / static_cast<double> (size);
    for (std::size_t k = 0; k < foldTwiddles.size(); ++k)
        foldTwiddles[k] = unitFromAngle ((static_cast<double> (k) + 0.5) * binStep - halfPi);
    for (std::size_t j = 0; j < half; ++j)
        shiftTwiddles[j] = unitFromAngle ((static_cast<double> (j) * -twoPi)
                                          / static_cast<double> (size));
}

std::size_t HalfBinRealFft::stepCount() const { return complexFft.plan.size() + 2; }

void HalfBinRealFft::forwardStep (std::size_t step, const float* input,
                                  std::complex<float>* output)
{
    if (halfSize() == 0)
        return;

    if (step == 0)
        packAndRotate (input);
    else if (step + 1 < stepCount())
        complexFft.forwardStep (step - 1, timeReal(), timeImag(), spectrumReal(), spectrumImag());
    else
        fold (output);
}

void HalfBinRealFft::inverseStep (std::size_t step, const std::complex<float>* input,
                                  float* output)
{
    if (halfSize() == 0)
        return;

    if (step == 0)
        unfold (input);
    else if (step + 1 < stepCount())
        complexFft.inverseStep (step - 1, spectrumReal(), spectrumImag(), timeReal(), timeImag());
    else
        rotateBackAndUnpack (output);
}

void HalfBinRealFft::packAndRotate (const float* input)
{
    const std::size_t half = halfSize();
    const float* __restrict samples = input;
    const float* __restrict shift = reinterpret_cast<const float*> (shiftTwiddles.data());
    float* __restrict zr = timeReal();
    float* __restrict zi = timeImag();

    for (std::size_t j = 0; j < half; ++j)
    {
        const float even = samples[2 * j], odd = samples[2 * j + 1];
        const float wr = shift[2 * j], wi = shift[2 * j + 1];
        zr[j] = even * wr - odd * wi;
        zi[j] = even * wi + odd * wr;
    }
}

void HalfBinRealFft::fold (std::complex<float>* output)
{
    const std::size_t half = halfSize();
    const float* __restrict zr = spectrumReal();
    const float* __restrict zi = spectrumImag();
    const float* __restrict twiddle = reinterpret_cast<const float*> (foldTwiddles.data());
    float* __restrict bins = reinterpret_cast<float*> (output);

    const auto foldPair = [&] (std::size_t i)
    {
        const std::size_t mirror = half - 1 - i;
        const float er = 0.5f * (zr[i] + zr[mirror]);
        const float ei = 0.5f * (zi[i] - zi[mirror]);
        const float dr = 0.5f * (zr[i] - zr[mirror]);
        const float di = 0.5f * (zi[i] + zi[mirror]);
        const float wr = twiddle[2 * i], wi = twiddle[2 * i + 1];
        const float oddR = dr * wr - di * wi;
        const float oddI = dr * wi + di * wr;
        bins[2 * i] = er + oddR;
        bins[2 * i + 1] = ei + oddI;
        bins[2 * mirror] = er - oddR;
        bins[2 * mirror + 1] = -(ei - oddI);
    };

    // Below half/2 the pairs never touch, so this loop vectorises; the closing pair (which
    // rewrites the two middle bins, or folds the middle bin onto itself) runs last, as the
    // overwrite order requires.
    const std::size_t lastPair = half / 2;
    for (std::size_t i = 0; i < lastPair; ++i)
        foldPair (i);
    foldPair (lastPair);
}

void HalfBinRealFft::unfold (const std::complex<float>* input)
{
    const std::size_t half = halfSize();
    const float* __restrict bins = reinterpret_cast<const float*> (input);
    const float* __restrict twiddle = reinterpret_cast<const float*> (foldTwiddles.data());
    float* __restrict zr = spectrumReal();
    float* __restrict zi = spectrumImag();

    const auto unfoldPair = [&] (std::size_t l)
    {
        const std::size_t mirror = half - 1 - l;
        const float xr = bins[2 * l], xi = bins[2 * l + 1];
        const float mr = bins[2 * mirror], mi = bins[2 * mirror + 1];
        const float sr = xr + mr;
        const float si = xi - mi;
        const float dr = xr - mr;
        const float di = xi + mi;
        const float wr = twiddle[2 * l], wi = twiddle[2 * l + 1];
        const float tr = dr * wr + di * wi;
        const float ti = di * wr - dr * wi;
        zr[l] = sr + tr;
        zi[l] = si + ti;
        zr[mirror] = sr - tr;
        zi[mirror] = -(si - ti);
    };

    const std::size_t lastPair = half / 2;
    for (std::size_t l = 0; l < lastPair; ++l)
        unfoldPair (l);
    unfoldPair (lastPair);
}

void HalfBinRealFft::rotateBackAndUnpack (float* output)
{
    const std::size_t half = halfSize();
    const float* __restrict zr = timeReal();
    const float* __restrict zi = timeImag();
    const float* __restrict shift = reinterpret_cast<const float*> (shiftTwiddles.data());
    float* __restrict samples = output;

    for (std::size_t j = 0; j < half; ++j)
    {
        const float wr = shift[2 * j], wi = shift[2 * j + 1];
        samples[2 * j] = zr[j] * wr + zi[j] * wi;
        samples[2 * j + 1] = zi[j] * wr - zr[j] * wi;
    }
}
