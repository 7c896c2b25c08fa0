#pragma once

// Interface of the short-time Fourier transform as the engine uses it. The implementation lives
// on the fft branch, whose header replaces this one when it is merged.

#include <complex>
#include <cstdint>
#include <vector>

struct InputRing
{
    std::uint64_t writePos = 0;
    std::vector<float> samples;
};

struct OutputRing
{
    std::uint64_t readPos = 0;
    std::vector<float> samples;
    std::vector<float> windowGain;
};

enum class WindowShape
{
    confinedGaussian = 1,
    kaiser = 2
};

class OverlapAddTransform
{
public:
    void configure (std::uint64_t analysisChannelCount, std::uint64_t synthesisChannelCount,
                    std::uint64_t windowSamples, std::uint64_t hop);
    void setHop (std::uint64_t hop, WindowShape shape, float skew);
    void clear (float weight);
    void pushInput (std::uint64_t channel, const float* samples, std::uint64_t count);
    void advanceInput (std::uint64_t count);
    void analyseChannel (std::uint64_t channel, std::uint64_t samplesBack);
    void synthesiseChannel (std::uint64_t channel);
    void accumulateWindowGain();
    float takeOutputSample (std::uint64_t channel) const;
    void advanceOutput (std::uint64_t count);

    InputRing inputRing;
    OutputRing outputRing;
    std::uint64_t analysisChannels = 0;
    std::uint64_t synthesisChannels = 0;
    std::uint64_t inputRingLength = 0;
    std::uint64_t windowLength = 0;
    std::uint64_t fftSize = 0;
    std::uint64_t binCount = 0;
    std::uint64_t hopSamples = 0;
    std::vector<float> analysisWindow;
    std::vector<float> synthesisWindow;
    std::uint64_t analysisPeakIndex = 0;
    std::uint64_t synthesisPeakIndex = 0;
    std::vector<std::complex<float>> spectra;
    std::vector<float> frameBuffer;
};
