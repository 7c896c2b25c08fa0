#pragma once

#include <vector>

/** Measurements of rendered audio, in double precision. */
namespace SignalAnalysis
{
/** Frequency in Hz of the strongest sinusoid between lowHz and highHz, found as the maximum of the
    Blackman-Harris windowed spectrum of the samples, refined far below one bin. */
double dominantFrequency (const float* samples, int numSamples, double sampleRate, double lowHz, double highHz);

/** Root-mean-square level of the samples. */
double rms (const float* samples, int numSamples);

/** 20 log10 of a level; -inf dB for 0. */
double toDecibels (double level);

/** Cents from reference to measured: 1200 log2 (measured / reference). */
double centsBetween (double reference, double measured);

/** A sine wave of the given frequency and amplitude. */
std::vector<float> sine (double frequency, double amplitude, double sampleRate, int numSamples);
} // namespace SignalAnalysis
