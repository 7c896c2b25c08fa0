#pragma once

#include <complex>
#include <cstddef>
#include <vector>

/*  Power-of-two complex FFT (decimation-in-time Stockham, radix-4 passes, one radix-2 stage
    at the bottom when the size is 2 * 4^k).

    Normalisation: none in either direction; an inverse after a forward returns N times the
                   input.
    Sign:          forward X[k] = sum x[n] e^(-2 pi i nk/N), inverse with e^(+2 pi i nk/N).
    Layout:        split complex: one float array of real parts, one of imaginary parts,
                   results in natural order. A call with length n and stride s treats each
                   array as n rows of s columns (element (r, c) at r * s + c) and transforms
                   every column on its own.
    Aliasing:      input and output are distinct arrays; the input is only read. The scratch
                   arrays of a recursion are distinct from both.
    Allocation:    only resize() allocates; transforms never allocate and evaluate no
                   trigonometric function.
    Threads:       one thread at a time per object; transforms only read the object.
*/
class RadixFourFft
{
public:
    /** Constructs a transform of size 0. */
    RadixFourFft();

    /** Sizes the transform for N (a power of two, or 0) and tables every twiddle. */
    void resize (std::size_t size);

    /** The transform size N. */
    std::size_t size() const { return scratch.size(); }

    /** Real half of the object's own scratch area (N floats). */
    float* scratchReal();
    /** Imaginary half of the object's own scratch area (N floats). */
    float* scratchImag();

    /** Forward transforms of the stride interleaved columns of length n (n a power of two). */
    void forwardRecursive (std::size_t n, std::size_t stride,
                           const float* inReal, const float* inImag,
                           float* outReal, float* outImag,
                           float* scratchRealPart, float* scratchImagPart) const;

    /** Inverse counterpart of forwardRecursive. */
    void inverseRecursive (std::size_t n, std::size_t stride,
                           const float* inReal, const float* inImag,
                           float* outReal, float* outImag,
                           float* scratchRealPart, float* scratchImagPart) const;

    /** One forward radix-4 combining pass of length n (at least 4) over stride columns. */
    void forwardPass (std::size_t n, std::size_t stride,
                      const float* inReal, const float* inImag,
                      float* outReal, float* outImag) const;

    /** One inverse radix-4 combining pass: conjugated twiddles, rows q and 3q exchanged. */
    void inversePass (std::size_t n, std::size_t stride,
                      const float* inReal, const float* inImag,
                      float* outReal, float* outImag) const;

    /** Entry k is e^(-2 pi i k/N), floor(3N/4) entries. */
    std::vector<std::complex<float>> twiddles;
    /** N complex values used as N real floats followed by N imaginary floats. */
    std::vector<std::complex<float>> scratch;

private:
    /** The outermost pass (stride 1) runs across its butterflies rather than its single
        column, so it reads its three twiddles from copies of the table laid out per
        butterfly: w1 real, w1 imag, w2 real, w2 imag, w3 real, w3 imag, N/4 floats each. */
    std::vector<float> outerPassTwiddles;

    template <bool isInverse>
    void pass (std::size_t n, std::size_t stride, const float* inReal, const float* inImag,
               float* outReal, float* outImag) const;

    template <bool isInverse>
    void outermostPass (const float* inReal, const float* inImag,
                        float* outReal, float* outImag) const;

    template <bool isInverse>
    void recurse (std::size_t n, std::size_t stride, const float* inReal, const float* inImag,
                  float* outReal, float* outImag, float* scratchRealPart,
                  float* scratchImagPart) const;
};
