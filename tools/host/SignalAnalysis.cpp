/*
 * Measures rendered audio: it finds the frequency of the strongest tone in a band, takes RMS
 * level, converts to decibels and cents, and generates test sines. dominantFrequency windows the
 * samples once. It then takes a coarse peak from a zero-padded FFT through coarsePeak and refines
 * it by golden-section search over magnitudeAt, which evaluates the windowed spectrum directly at
 * any frequency.
 */
#include "SignalAnalysis.h"

#include "BlackmanHarris.h"
#include "Fft.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

namespace SignalAnalysis
{
namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

/** Magnitude of the windowed spectrum at one frequency (a direct evaluation, not an FFT, so any
    frequency between bins can be asked for). */
double magnitudeAt (const std::vector<double>& windowed, double cyclesPerSample)
{
    // A rotating phasor, renormalised now and then, keeps the sum exact enough over long frames.
    const double step = twoPi * cyclesPerSample;
    const double stepCos = std::cos (step);
    const double stepSin = std::sin (step);
    double re = 0.0, im = 0.0, c = 1.0, s = 0.0;

    for (std::size_t n = 0; n < windowed.size(); ++n)
    {
        re += windowed[n] * c;
        im -= windowed[n] * s;
        const double nextC = c * stepCos - s * stepSin;
        s = s * stepCos + c * stepSin;
        c = nextC;

        // Every 1024 samples the phasor is scaled back to unit length, so rounding in the repeated
        // rotation cannot let its magnitude drift.
        if ((n & 1023) == 1023)
        {
            const double norm = 1.0 / std::sqrt (c * c + s * s);
            c *= norm;
            s *= norm;
        }
    }

    return std::hypot (re, im);
}

/** Frequency of the largest bin between lowHz and highHz of the zero-padded windowed signal. */
double coarsePeak (const std::vector<double>& windowed, double sampleRate, double lowHz, double highHz)
{
    const Fft fft (powerOfTwoAtLeast (2 * windowed.size()));
    const std::size_t size = fft.size();
    std::vector<std::complex<double>> spectrum (size);
    std::copy (windowed.begin(), windowed.end(), spectrum.begin());
    fft.transform (spectrum);

    // Bin spacing comes from the padded size; padding narrows it below the unpadded sampleRate /
    // numSamples.
    const double binHz = sampleRate / (double) size;
    // The search starts at bin 1 at the lowest, so DC is skipped, and stops at the Nyquist bin
    // size / 2. If the band rounds to no bins, the loop never runs and first is returned.
    const auto first = (std::size_t) std::max (1.0, std::ceil (lowHz / binHz));
    const auto last = std::min (size / 2, (std::size_t) (highHz / binHz));
    std::size_t best = first;

    for (std::size_t k = first; k <= last; ++k)
        if (std::abs (spectrum[k]) > std::abs (spectrum[best]))
            best = k;

    return (double) best * binHz;
}
} // namespace

double dominantFrequency (const float* samples, int numSamples, double sampleRate, double lowHz, double highHz)
{
    // Fewer than 16 samples, or a band whose high edge is not above its low edge (including NaN),
    // yields 0.
    if (numSamples < 16 || ! (highHz > lowHz))
        return 0.0;

    std::vector<double> windowed ((std::size_t) numSamples);
    // The window phase runs from 0 at the first sample to 2π at the last.
    for (int n = 0; n < numSamples; ++n)
        windowed[(std::size_t) n] = samples[n] * blackmanHarris (twoPi * (double) n / (double) (numSamples - 1));

    // The zero-padded FFT finds the peak to within half its bin; golden-section search on the
    // exact windowed spectrum then refines it.
    const double bestHz = coarsePeak (windowed, sampleRate, lowHz, highHz);
    const double searchHz = sampleRate / numSamples;
    const double goldenRatio = 0.6180339887498949;
    // The bracket spans one unpadded bin either side of the coarse peak; for example, 4800 samples
    // at 48000 Hz gives ±10 Hz.
    double a = bestHz - searchHz, b = bestHz + searchHz;
    double x1 = b - goldenRatio * (b - a), x2 = a + goldenRatio * (b - a);
    double m1 = magnitudeAt (windowed, x1 / sampleRate), m2 = magnitudeAt (windowed, x2 / sampleRate);

    // Each pass shrinks the bracket by the golden ratio and reuses one stored magnitude, so only
    // one new spectrum evaluation is needed. It stops once the bracket is narrower than 1e-6 Hz.
    while (b - a > 1.0e-6)
    {
        if (m1 > m2)
        {
            b = x2;
            x2 = x1;
            m2 = m1;
            x1 = b - goldenRatio * (b - a);
            m1 = magnitudeAt (windowed, x1 / sampleRate);
        }
        else
        {
            a = x1;
            x1 = x2;
            m1 = m2;
            x2 = a + goldenRatio * (b - a);
            m2 = magnitudeAt (windowed, x2 / sampleRate);
        }
    }

    return 0.5 * (a + b);
}

double rms (const float* samples, int numSamples)
{
    if (numSamples <= 0)
        return 0.0;

    double sum = 0.0;
    for (int n = 0; n < numSamples; ++n)
        sum += (double) samples[n] * samples[n];

    return std::sqrt (sum / numSamples);
}

double toDecibels (double level)
{
    // Zero or negative levels map to -inf instead of letting log10 fail.
    return level > 0.0 ? 20.0 * std::log10 (level) : -std::numeric_limits<double>::infinity();
}

double centsBetween (double reference, double measured)
{
    // For example, a reference of 440 and a measured 880 gives 1200 cents, one octave up.
    return 1200.0 * std::log2 (measured / reference);
}

std::vector<float> sine (double frequency, double amplitude, double sampleRate, int numSamples)
{
    // A negative count gives an empty vector.
    std::vector<float> samples ((std::size_t) std::max (numSamples, 0));
    for (std::size_t n = 0; n < samples.size(); ++n)
        samples[n] = (float) (amplitude * std::sin (twoPi * frequency * (double) n / sampleRate));
    return samples;
}
} // namespace SignalAnalysis
