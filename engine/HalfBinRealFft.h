#pragma once

#include "MixedRadixFft.h"

#include <complex>
#include <cstddef>
#include <vector>

/*  Real FFT whose bins sit between the integer frequencies: N real samples to N/2 complex
    bins, bin k centred at (k + 0.5)/N cycles per sample (no bin at 0, none at Nyquist).

    Normalisation: none; an inverse after a forward returns N times the input.
    Sign:          forward X[k] = sum_n x[n] e^(-2 pi i n (k + 0.5)/N);
                   inverse y[n] = 2 Re sum_k X[k] e^(+2 pi i n (k + 0.5)/N).
                   The forward is anti-periodic: a sample moved by N enters negated.
    Layout:        time side N floats; frequency side N/2 interleaved std::complex<float>
                   (bin k at index k). Internally split arrays, M = N/2 complex points.
    Steps:         a transform is stepCount() calls of forwardStep (or inverseStep) with
                   step 0, 1, ..., stepCount() - 1 in order, on one object, with no step of
                   another transform in between. Step 0 alone reads the input, so the input
                   may change after it; the last step alone writes the output. Indices past
                   the end run the last step.
    Aliasing:      input and output are the caller's and never the object's own buffers.
    Allocation:    only resize() allocates and evaluates trigonometric functions.
    Threads:       one thread at a time per object.
    Sizes:         even N of at least 2; the engine uses multiples of four. Steps on a
                   transform of size 0 do nothing.
*/
class HalfBinRealFft
{
public:
    /** Constructs a transform of size 0. */
    HalfBinRealFft();

    /** Sizes the transform for N real samples and tables its twiddles. */
    void resize (std::size_t size);

    /** Steps of either direction: the complex plan's length plus 2. */
    std::size_t stepCount() const;

    /** Runs forward step `step`: N samples in (read by step 0), N/2 bins out (last step). */
    void forwardStep (std::size_t step, const float* input, std::complex<float>* output);

    /** Runs inverse step `step`: N/2 bins in (read by step 0), N samples out (last step). */
    void inverseStep (std::size_t step, const std::complex<float>* input, float* output);

    MixedRadixFft complexFft;
    /** M split values on the frequency side: M real parts, then M imaginary parts. */
    std::vector<std::complex<float>> spectrumBuffer;
    /** M split values on the time side: M real parts, then M imaginary parts. */
    std::vector<std::complex<float>> timeBuffer;
    /** Entry k is -i e^(-2 pi i (k + 0.5)/N), M/2 + 1 entries. */
    std::vector<std::complex<float>> foldTwiddles;
    /** Entry j is e^(-2 pi i j/N), M entries. */
    std::vector<std::complex<float>> shiftTwiddles;

private:
    /** The shift and fold twiddles again as split arrays (shift real, shift imaginary, fold
        real, fold imaginary), so the step loops read them at unit stride. */
    std::vector<float> splitTwiddles;

    std::size_t halfSize() const { return complexFft.size(); }
    float* shiftTwiddleReal() { return splitTwiddles.data(); }
    float* shiftTwiddleImag() { return shiftTwiddleReal() + shiftTwiddles.size(); }
    float* foldTwiddleReal() { return shiftTwiddleImag() + shiftTwiddles.size(); }
    float* foldTwiddleImag() { return foldTwiddleReal() + foldTwiddles.size(); }

    void packAndRotate (const float* input);
    void fold (std::complex<float>* output);
    void unfold (const std::complex<float>* input);
    void rotateBackAndUnpack (float* output);

    float* timeReal() { return reinterpret_cast<float*> (timeBuffer.data()); }
    float* timeImag() { return timeReal() + timeBuffer.size(); }
    float* spectrumReal() { return reinterpret_cast<float*> (spectrumBuffer.data()); }
    float* spectrumImag() { return spectrumReal() + spectrumBuffer.size(); }
};
