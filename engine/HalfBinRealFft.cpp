/*
 * Computes a real-input transform of size samples through a complex transform of half = size / 2
 * points, and its inverse, with the fold twiddles set half a bin off the usual grid. The forward
 * pass packs even and odd samples as real and imaginary parts and rotates them by the shift
 * twiddles. It then runs the complex plan and folds each bin with its mirror into half complex
 * outputs. The inverse runs the same three stages backwards. Work is split into stepCount() calls
 * that must run in order from 0 on one object, because the intermediate data lives in the member
 * buffers between steps.
 */
#include "HalfBinRealFft.h"
#include "LoopHints.h"

#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr double halfPi = 1.5707963267948966;

// The angle is rounded to float before cos and sin, so every twiddle is computed in single
// precision.
std::complex<float> unitFromAngle (double angle)
{
    const auto single = static_cast<float> (angle);
    return { std::cos (single), std::sin (single) };
}

/** E = (Z[i] + conj Z[mirror]) / 2, O = (Z[i] - conj Z[mirror]) / 2 * twiddle: bin i is
    E + O, bin mirror is conj(E - O). */
inline void foldPair (const float* zr, const float* zi, const float* twiddleReal,
                      const float* twiddleImag, float* binReal, float* binImag, std::size_t half,
                      std::size_t i)
{
    // For half 8, bin 1 pairs with bin 6, bin 3 with bin 4.
    const std::size_t mirror = half - 1 - i;
    const float er = 0.5f * (zr[i] + zr[mirror]);
    const float ei = 0.5f * (zi[i] - zi[mirror]);
    const float dr = 0.5f * (zr[i] - zr[mirror]);
    const float di = 0.5f * (zi[i] + zi[mirror]);
    const float wr = twiddleReal[i], wi = twiddleImag[i];
    const float oddR = dr * wr - di * wi;
    const float oddI = dr * wi + di * wr;
    binReal[i] = er + oddR;
    binImag[i] = ei + oddI;
    binReal[mirror] = er - oddR;
    binImag[mirror] = oddI - ei;
}

void foldPairs (const float* __restrict zr, const float* __restrict zi,
                const float* __restrict twiddleReal, const float* __restrict twiddleImag,
                float* __restrict binReal, float* __restrict binImag, std::size_t half)
{
    // Below half/2 the pairs never touch; the closing pair (which rewrites the two middle
    // bins, or folds the middle bin onto itself) runs last, as the overwrite order requires.
    const std::size_t lastPair = half / 2;
    // The loop's iterations each write the disjoint indices i and half - 1 - i, which is what the
    // hint before the loop relies on.
    VELANTOR_INDEPENDENT_ITERATIONS
    for (std::size_t i = 0; i < lastPair; ++i)
        foldPair (zr, zi, twiddleReal, twiddleImag, binReal, binImag, half, i);
    // For half 8, lastPair is 4: the loop folds pairs (0,7) through (3,4), and this call rewrites
    // bins 4 and 3. For half 5 it folds bin 2 onto itself. Index half / 2 is the largest fold
    // twiddle used, hence the half / 2 + 1 entries.
    foldPair (zr, zi, twiddleReal, twiddleImag, binReal, binImag, half, lastPair);
}

/** S = X[l] + conj X[mirror], T = (X[l] - conj X[mirror]) * conj(twiddle): Z[l] is S + T,
    Z[mirror] is conj(S - T). */
inline void unfoldPair (const float* xr, const float* xi, const float* twiddleReal,
                        const float* twiddleImag, float* zr, float* zi, std::size_t half,
                        std::size_t l)
{
    const std::size_t mirror = half - 1 - l;
    const float sr = xr[l] + xr[mirror];
    const float si = xi[l] - xi[mirror];
    const float dr = xr[l] - xr[mirror];
    const float di = xi[l] + xi[mirror];
    const float wr = twiddleReal[l], wi = twiddleImag[l];
    const float tr = dr * wr + di * wi;
    const float ti = di * wr - dr * wi;
    zr[l] = sr + tr;
    zi[l] = si + ti;
    zr[mirror] = sr - tr;
    zi[mirror] = ti - si;
}

void unfoldPairs (const float* __restrict xr, const float* __restrict xi,
                  const float* __restrict twiddleReal, const float* __restrict twiddleImag,
                  float* __restrict zr, float* __restrict zi, std::size_t half)
{
    const std::size_t lastPair = half / 2;
    VELANTOR_INDEPENDENT_ITERATIONS
    for (std::size_t l = 0; l < lastPair; ++l)
        unfoldPair (xr, xi, twiddleReal, twiddleImag, zr, zi, half, l);
    // Same order rule as foldPairs, so the middle bins are written last.
    unfoldPair (xr, xi, twiddleReal, twiddleImag, zr, zi, half, lastPair);
}

void interleave (const float* __restrict real, const float* __restrict imag,
                 float* __restrict pairs, std::size_t count)
{
    for (std::size_t k = 0; k < count; ++k)
    {
        pairs[2 * k] = real[k];
        pairs[2 * k + 1] = imag[k];
    }
}

void deinterleave (const float* __restrict pairs, float* __restrict real,
                   float* __restrict imag, std::size_t count)
{
    for (std::size_t k = 0; k < count; ++k)
    {
        real[k] = pairs[2 * k];
        imag[k] = pairs[2 * k + 1];
    }
}
} // namespace

// Starting at size 0 makes halfSize() 0, so both step functions return at once until resize is
// called with a real size.
HalfBinRealFft::HalfBinRealFft() { resize (0); }

void HalfBinRealFft::resize (std::size_t size)
{
    const std::size_t half = size / 2;
    complexFft.resize (half);
    spectrumBuffer.resize (half);
    timeBuffer.resize (half);

    foldTwiddles.resize (half / 2 + 1);
    shiftTwiddles.resize (half);
    // Room for a real and an imaginary float per shift and fold twiddle; at size 0 this is still
    // 2, since foldTwiddles keeps one entry.
    splitTwiddles.resize (2 * (shiftTwiddles.size() + foldTwiddles.size()));
    if (size == 0)
        return;

    // For size 16, binStep is -pi/8 and fold twiddle 0 sits at angle 0.5 * -pi/8 - pi/2 = -9pi/16.
    const double binStep = -twoPi / static_cast<double> (size);
    for (std::size_t k = 0; k < foldTwiddles.size(); ++k)
        foldTwiddles[k] = unitFromAngle ((static_cast<double> (k) + 0.5) * binStep - halfPi);
    // shiftTwiddles[j] is exp(-i 2 pi j / size); for size 16, j = 4 gives angle -pi/2, about (0,
    // -1).
    for (std::size_t j = 0; j < half; ++j)
        shiftTwiddles[j] = unitFromAngle ((static_cast<double> (j) * -twoPi)
                                          / static_cast<double> (size));

    // Copies into split real and imaginary arrays so the pack, fold and unpack loops read plain
    // contiguous floats.
    for (std::size_t j = 0; j < half; ++j)
    {
        shiftTwiddleReal()[j] = shiftTwiddles[j].real();
        shiftTwiddleImag()[j] = shiftTwiddles[j].imag();
    }
    for (std::size_t k = 0; k < foldTwiddles.size(); ++k)
    {
        foldTwiddleReal()[k] = foldTwiddles[k].real();
        foldTwiddleImag()[k] = foldTwiddles[k].imag();
    }
}

// One step packs, one step folds, and the rest are the plan's own: a 3-step plan gives 5, with
// steps 1 to 3 running plan steps 0 to 2.
std::size_t HalfBinRealFft::stepCount() const { return complexFft.plan.size() + 2; }

void HalfBinRealFft::forwardStep (std::size_t step, const float* input,
                                  std::complex<float>* output)
{
    if (halfSize() == 0)
        return;

    // input is read only at step 0 and output written only at the last step, so both must stay
    // valid exactly for those calls.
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

    // The inverse reads input only at step 0 and writes output only at the last step.
    if (step == 0)
        unfold (input);
    else if (step + 1 < stepCount())
        complexFft.inverseStep (step - 1, spectrumReal(), spectrumImag(), timeReal(), timeImag());
    else
        rotateBackAndUnpack (output);
}

// z[j] = (x[2j] + i x[2j+1]) times the shift twiddle for j.
void HalfBinRealFft::packAndRotate (const float* input)
{
    const std::size_t half = halfSize();
    const float* __restrict samples = input;
    const float* __restrict shiftReal = shiftTwiddleReal();
    const float* __restrict shiftImag = shiftTwiddleImag();
    float* __restrict zr = timeReal();
    float* __restrict zi = timeImag();

    for (std::size_t j = 0; j < half; ++j)
    {
        const float even = samples[2 * j], odd = samples[2 * j + 1];
        const float wr = shiftReal[j], wi = shiftImag[j];
        zr[j] = even * wr - odd * wi;
        zi[j] = even * wi + odd * wr;
    }
}

// Reads spectrumBuffer, writes the split bins into timeBuffer and interleaves them, so output
// receives half complex values.
void HalfBinRealFft::fold (std::complex<float>* output)
{
    // The forward no longer needs timeBuffer here: the folded bins are formed in it as split
    // arrays, which keeps the mirrored accesses simple enough to vectorise, and are then
    // interleaved into the output.
    foldPairs (spectrumReal(), spectrumImag(), foldTwiddleReal(), foldTwiddleImag(), timeReal(),
               timeImag(), halfSize());
    interleave (timeReal(), timeImag(), reinterpret_cast<float*> (output), halfSize());
}

void HalfBinRealFft::unfold (const std::complex<float>* input)
{
    // timeBuffer is not needed before the plan writes it, so it takes the split input.
    deinterleave (reinterpret_cast<const float*> (input), timeReal(), timeImag(), halfSize());
    unfoldPairs (timeReal(), timeImag(), foldTwiddleReal(), foldTwiddleImag(), spectrumReal(),
                 spectrumImag(), halfSize());
}

// Multiplies each z[j] by the conjugate shift twiddle, undoing packAndRotate's rotation. The real
// part becomes sample 2j and the imaginary part sample 2j + 1; no scale factor is applied here.
void HalfBinRealFft::rotateBackAndUnpack (float* output)
{
    const std::size_t half = halfSize();
    const float* __restrict zr = timeReal();
    const float* __restrict zi = timeImag();
    const float* __restrict shiftReal = shiftTwiddleReal();
    const float* __restrict shiftImag = shiftTwiddleImag();
    float* __restrict samples = output;

    for (std::size_t j = 0; j < half; ++j)
    {
        const float wr = shiftReal[j], wi = shiftImag[j];
        samples[2 * j] = zr[j] * wr + zi[j] * wi;
        samples[2 * j + 1] = zi[j] * wr - zr[j] * wi;
    }
}
