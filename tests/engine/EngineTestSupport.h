/*
 * Builds test signals, drives a PitchShiftEngine through process() in blocks of chosen lengths,
 * and measures the result in double precision. Measurement goes through a power-of-two FFT, a
 * zero-padded windowed magnitude spectrum, an interpolated peak search, and cents, RMS and decibel
 * conversions. A typical path is prepareLikePlugin, makeTone for each channel, processInCalls,
 * then paddedMagnitudes on a stretch of output, peakFrequencyNear and centsBetween against the
 * expected frequency. The helpers keep no state of their own; only the engine carries state from
 * one process call to the next.
 */
#pragma once

// Signals, block schedules and a double-precision frequency measurement for the engine tests.

#include "PitchShiftEngine.h"

#include <cmath>
#include <complex>
#include <cstddef>
#include <functional>
#include <random>
#include <vector>

namespace engine_test
{
using ChannelArrays = std::vector<std::vector<float>>;

// Scales each frequency by about 0.98182, so a 440 Hz partial should leave the engine at 432 Hz;
// the two lie about 31.77 cents apart.
constexpr float shiftRatio = 432.0f / 440.0f;
constexpr double twoPi = 6.283185307179586;

inline int windowLengthAt (double sampleRate) { return static_cast<int> (sampleRate * 0.05); }
inline int hopAt (double sampleRate) { return static_cast<int> (sampleRate * 0.0125); }

/** Prepares as the plug-in does: one window of 50 ms, a hop of 12.5 ms, the 432/440 ratio. */
inline void prepareLikePlugin (PitchShiftEngine& engine, int channels, double sampleRate)
{
    engine.prepare (channels, windowLengthAt (sampleRate), hopAt (sampleRate), false);
    engine.setPitchRatio (shiftRatio);
}

struct Partial
{
    double frequency;
    double amplitude;
};

// Each sample is computed from its absolute index in double precision, so phase does not drift
// over long tones; partials are summed without normalising, so amplitudes adding above 1 give
// samples beyond full scale.
inline std::vector<float> makeTone (const std::vector<Partial>& partials, double sampleRate, std::size_t length)
{
    std::vector<float> tone (length);
    for (std::size_t i = 0; i < length; ++i)
    {
        double sum = 0.0;
        for (const auto& partial : partials)
            sum += partial.amplitude * std::sin (twoPi * partial.frequency * static_cast<double> (i) / sampleRate);
        tone[i] = static_cast<float> (sum);
    }
    return tone;
}

/** Calls process() with consecutive call lengths from nextLength until the input is used up. */
inline ChannelArrays processInCalls (PitchShiftEngine& engine, const ChannelArrays& input,
                                     const std::function<int()>& nextLength)
{
    // Needs at least one channel, and every channel at least as long as the first, whose length
    // sets the total for all of them.
    const auto channels = input.size();
    const auto total = input.front().size();
    ChannelArrays output (channels, std::vector<float> (total));
    ChannelArrays callInput (channels), callOutput (channels);

    // Each pass asks nextLength for one value and clips it to what is left, so the last call may
    // be shorter: calls of 512 over 1200 samples run 512, 512 and 176.
    for (std::size_t start = 0; start < total;)
    {
        const auto length = std::min (static_cast<std::size_t> (nextLength()), total - start);
        for (std::size_t c = 0; c < channels; ++c)
        {
            // The per-call buffers are refilled with assign, which reuses their capacity across
            // calls, and the output is zeroed so each call writes into silence.
            callInput[c].assign (input[c].begin() + static_cast<std::ptrdiff_t> (start),
                                 input[c].begin() + static_cast<std::ptrdiff_t> (start + length));
            callOutput[c].assign (length, 0.0f);
        }
        engine.process (callInput, static_cast<int> (length), callOutput, static_cast<int> (length));
        for (std::size_t c = 0; c < channels; ++c)
            std::copy (callOutput[c].begin(), callOutput[c].end(), output[c].begin() + static_cast<std::ptrdiff_t> (start));
        start += length;
    }
    return output;
}

inline ChannelArrays processInCallsOf (PitchShiftEngine& engine, const ChannelArrays& input, int callLength)
{
    return processInCalls (engine, input, [callLength] { return callLength; });
}

// Iterative radix-2 transform with the negative exponent; the size must be a power of two, which
// paddedMagnitudes guarantees. The first loop puts the data in bit-reversed order: j is i with its
// bits reversed, kept by a reversed increment that clears leading ones and sets the next bit, and
// each pair swaps once because of i < j. The second loop merges blocks of length 2, 4, 8 and so on
// with butterflies whose twiddle advances by step.
inline void transformInPlace (std::vector<std::complex<double>>& data)
{
    const auto size = data.size();
    for (std::size_t i = 1, j = 0; i < size; ++i)
    {
        auto bit = size >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (data[i], data[j]);
    }
    for (std::size_t length = 2; length <= size; length <<= 1)
    {
        const auto step = std::polar (1.0, -twoPi / static_cast<double> (length));
        for (std::size_t start = 0; start < size; start += length)
        {
            std::complex<double> twiddle = 1.0;
            for (std::size_t k = 0; k < length / 2; ++k)
            {
                const auto even = data[start + k];
                const auto odd = data[start + k + length / 2] * twiddle;
                data[start + k] = even + odd;
                data[start + k + length / 2] = even - odd;
                twiddle *= step;
            }
        }
    }
}

/** Magnitude spectrum of a Blackman-Harris-windowed stretch, zero-padded eight times for fine peaks. */
inline std::vector<double> paddedMagnitudes (const std::vector<float>& signal, std::size_t start, std::size_t length)
{
    // Smallest power of two at or above eight times the stretch: 2205 samples need 17640, so the
    // transform has 32768 points.
    std::size_t size = 1;
    while (size < 8 * length)
        size <<= 1;

    std::vector<std::complex<double>> data (size);
    for (std::size_t i = 0; i < length; ++i)
    {
        // Four-term window over length - 1 intervals, so it is symmetric: the first and last
        // samples weigh 0.35875 - 0.48829 + 0.14128 - 0.01168 = 0.00006.
        const double x = twoPi * static_cast<double> (i) / static_cast<double> (length - 1);
        const double window = 0.35875 - 0.48829 * std::cos (x) + 0.14128 * std::cos (2 * x) - 0.01168 * std::cos (3 * x);
        data[i] = window * static_cast<double> (signal[start + i]);
    }
    transformInPlace (data);

    // Keeps bins from 0 up to just below Nyquist; for real input the upper half mirrors them.
    std::vector<double> magnitudes (size / 2);
    for (std::size_t k = 0; k < magnitudes.size(); ++k)
        magnitudes[k] = std::abs (data[k]);
    return magnitudes;
}

/** Frequency of the strongest peak within 3 % of the expected one, interpolated on log magnitudes. */
inline double peakFrequencyNear (const std::vector<double>& magnitudes, double sampleRate, double expected)
{
    // Bin width is the sample rate over the padded size: 48000 Hz over 32768 points is about 1.465
    // Hz.
    const double binWidth = sampleRate / static_cast<double> (2 * magnitudes.size());
    // The ±3 % range for 432 Hz at that width is bins 286 through 303; the clamps to 1 and size -
    // 2 keep the neighbours read below inside the array.
    const auto low = static_cast<std::size_t> (std::max (1.0, expected * 0.97 / binWidth));
    const auto high = std::min (magnitudes.size() - 2, static_cast<std::size_t> (expected * 1.03 / binWidth));

    auto peak = low;
    for (auto k = low; k <= high; ++k)
        if (magnitudes[k] > magnitudes[peak])
            peak = k;

    const double left = std::log (magnitudes[peak - 1]);
    const double centre = std::log (magnitudes[peak]);
    const double right = std::log (magnitudes[peak + 1]);
    // Fits a parabola through the three log magnitudes and takes its vertex; when the peak bin is
    // a local maximum, the offset lies within half a bin of it.
    const double offset = 0.5 * (left - right) / (left - 2 * centre + right);
    return (static_cast<double> (peak) + offset) * binWidth;
}

// 432 against 440 gives 1200 × log2(0.98182) ≈ -31.77; a positive result means the measured
// frequency is sharp.
inline double centsBetween (double measured, double expected) { return 1200.0 * std::log2 (measured / expected); }

// Sums squares in double over signal[start, start + length) before the mean and root.
inline double rms (const std::vector<float>& signal, std::size_t start, std::size_t length)
{
    double sum = 0.0;
    for (std::size_t i = start; i < start + length; ++i)
        sum += static_cast<double> (signal[i]) * static_cast<double> (signal[i]);
    return std::sqrt (sum / static_cast<double> (length));
}

// Converts an amplitude ratio: 0.5 gives about -6.02 dB and 0 gives minus infinity.
inline double decibels (double ratio) { return 20.0 * std::log10 (ratio); }
} // namespace engine_test
