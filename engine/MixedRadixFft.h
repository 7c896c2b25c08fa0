#pragma once

#include "RadixFourFft.h"

#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

/*  Complex FFT of any length M >= 1, run as a plan of separately callable records.

    Normalisation: none in either direction; an inverse after a forward returns M times the
                   input.
    Sign:          forward Y[k] = sum x[n] e^(-2 pi i nk/M), inverse with e^(+2 pi i nk/M).
    Layout:        split complex: M real parts in one float array, M imaginary parts in
                   another; results in natural order. M = innerSize * outerSize, innerSize the
                   largest power of two dividing M: the source is gathered into outerSize rows
                   of innerSize values, each row gets a power-of-two transform, the rows are
                   twiddled and combined by an outerSize-point butterfly per column.
    Steps:         resize() builds `plan`; a transform is forwardStep (or inverseStep) for
                   index 0, 1, ..., plan.size() - 1 in that order, with the same source and
                   destination, and no record of another transform in between. Indices past
                   the plan do nothing.
    Aliasing:      source and destination are distinct; the source is only read.
    Allocation:    only resize() allocates and evaluates trigonometric functions; running
                   a record does neither.
    Threads:       one thread at a time per object.
*/

/** What running one plan record does. */
enum class FftStepKind : std::int32_t
{
    direct = 0,     // inner transform of the whole source (M is a power of two)
    gather2 = 1,    // source regrouped into rows, for outerSize 2, 3, 4, 5 or any other
    gather3 = 2,
    gather4 = 3,
    gather5 = 4,
    gatherAny = 5,
    firstInner = 6, // inner transform of row 0 of `rows` into the destination
    inner = 7,      // inner transform of the row of `rows` starting at the record's offset
    twiddle = 8,    // rows 1 ... outerSize-1 of the destination times the twiddles
    radix2 = 9,     // outerSize-point butterflies over the destination's columns
    radix3 = 10,
    radix4 = 11,
    radix5 = 12,
    radixAny = 13
};

/** One plan record. */
struct FftStep
{
    FftStepKind kind = FftStepKind::direct;
    /** Element offset of the row for kind `inner`; 0 in every other record. */
    std::uint64_t offset = 0;
};

bool operator== (const FftStep& a, const FftStep& b);
bool operator!= (const FftStep& a, const FftStep& b);

/** destination[j * count + i] = source[i * 2 + j], one float array. */
void gatherStride2 (const float* source, float* destination, std::size_t count);
/** destination[j * count + i] = source[i * 3 + j], one float array. */
void gatherStride3 (const float* source, float* destination, std::size_t count);
/** destination[j * count + i] = source[i * 4 + j], one float array. */
void gatherStride4 (const float* source, float* destination, std::size_t count);
/** destination[j * count + i] = source[i * 5 + j], one float array. */
void gatherStride5 (const float* source, float* destination, std::size_t count);
/** destination[j * inner + i] = source[i * outer + j], real and imaginary arrays. */
void gatherTransposed (const float* sourceReal, const float* sourceImag, float* destinationReal,
                       float* destinationImag, std::size_t outer, std::size_t inner);
/** out[e] = in[e] * w[e]; out may be in. */
void twiddleMultiply (float* outReal, float* outImag, const float* inReal, const float* inImag,
                      const float* twiddleReal, const float* twiddleImag, std::size_t count);
/** out[e] = in[e] * conj(w[e]); out may be in. */
void twiddleConjugate (float* outReal, float* outImag, const float* inReal, const float* inImag,
                       const float* twiddleReal, const float* twiddleImag, std::size_t count);

class MixedRadixFft
{
public:
    /** Constructs an unsized transform: innerSize 1, outerSize 0, empty plan. */
    MixedRadixFft();

    /** Splits M, tables the twiddles and builds the plan; M = 0 leaves an empty plan. */
    void resize (std::size_t size);

    /** The transform size M. */
    std::size_t size() const { return innerSize * outerSize; }

    /** Runs plan record `index` in the forward direction. */
    void forwardStep (std::size_t index, const float* sourceReal, const float* sourceImag,
                      float* destinationReal, float* destinationImag);
    /** Runs plan record `index` in the inverse direction. */
    void inverseStep (std::size_t index, const float* sourceReal, const float* sourceImag,
                      float* destinationReal, float* destinationImag);

    /** Forward transform of innerSize values (a copy when innerSize is 1). */
    void innerForward (const float* inReal, const float* inImag, float* outReal, float* outImag);
    /** Inverse transform of innerSize values (a copy when innerSize is 1). */
    void innerInverse (const float* inReal, const float* inImag, float* outReal, float* outImag);

    /** Replaces rows 0 and 1 (innerSize long) by their sum and difference. */
    void radix2Step (float* real, float* imag) const;

    RadixFourFft innerFft;
    std::uint64_t innerSize = 1;
    std::uint64_t outerSize = 0;
    /** M complex values used as M real floats followed by M imaginary floats. */
    std::vector<std::complex<float>> rows;
    /** Row j (1 ...), column i at (j - 1) * innerSize + i: e^(-2 pi i * i * j / M). */
    std::vector<float> twiddleReal;
    std::vector<float> twiddleImag;
    /** e^(-2 pi i k / outerSize); only for a plan ending in radixAny. */
    std::vector<std::complex<float>> outerTwiddles;
    /** One column, split; only for a plan ending in radixAny. */
    std::vector<std::complex<float>> outerScratch;
    std::vector<FftStep> plan;

private:
    template <bool isInverse>
    void runStep (std::size_t index, const float* sourceReal, const float* sourceImag,
                  float* destinationReal, float* destinationImag);

    template <bool isInverse>
    void innerTransform (const float* inReal, const float* inImag, float* outReal,
                         float* outImag);

    template <bool isInverse>
    void radixAnyStep (float* real, float* imag);

    float* rowsReal();
    float* rowsImag();
};
