#pragma once

#include "HalfBinRealFft.h"

#include <complex>
#include <cstdint>
#include <vector>

/*  Short-time Fourier transform of the pitch engine: input ring, windowed half-bin analysis,
    windowed overlap-add synthesis into an output ring with a window-gain ring beside it.

    Normalisation: analysis is the unnormalised half-bin FFT of the windowed frame (bin b at
                   (b + 0.5) / fftSize cycles per sample); synthesis applies no 1/fftSize.
                   Instead every frame adds analysis x synthesis window x fftSize to the gain
                   ring, and each output sample is divided by its slot's gain when read, so an
                   untouched spectrum reproduces the input.
    Frames:        the window peak sits at frame index 0; samples before it wrap to the end
                   of the frame with their sign flipped (the half-bin transform is
                   anti-periodic), and synthesis undoes the same. With equal windows an input
                   sample reappears windowLength samples later.
    Layout:        rings and spectra are channel-major (channel c at c x length); spectra
                   hold binCount interleaved complex bins per channel.
    Allocation:    configure() sizes everything; setHop, clear and every per-sample or
                   per-frame call afterwards allocate nothing.
    Threads:       no locks; one thread at a time (the one driving the engine).
    Limits:        channel indices below the configured counts. A window or hop of 0, a
                   push longer than the ring and a frame reaching further back than the ring
                   holds are handled without dividing by zero or reading outside the buffers,
                   but give no useful audio.
*/

/** Most recent input of every analysed channel. */
struct InputRing
{
    /** Ring index at which every channel's next input sample is written. */
    std::uint64_t writePos = 0;
    /** analysisChannels x inputRingLength samples, channel-major. */
    std::vector<float> samples;
};

/** Overlap-added output of every synthesised channel and the window weight of each slot. */
struct OutputRing
{
    /** The slot that is read next. */
    std::uint64_t readPos = 0;
    /** synthesisChannels x windowLength samples, channel-major. */
    std::vector<float> samples;
    /** windowLength accumulated window weights, shared by all channels. */
    std::vector<float> windowGain;
};

/** Raw window designed by setHop. */
enum class WindowShape
{
    confinedGaussian = 1,
    kaiser = 2
};

/** Modified Bessel function of order 0 by its power series, stopping at terms <= 1e-4. */
double besselI0 (double x);

/** Smallest size of the form m x 2^k (m in 1...8, never 7) at or above x, from 16 up. */
std::uint64_t nextFastSize (std::uint64_t x);

/** Kaiser shape factor for a window of windowLength samples overlapped every hop samples. */
double kaiserBeta (std::uint64_t windowLength, std::uint64_t hop);

class OverlapAddTransform
{
public:
    /** Constructs an empty transform: every size 0, every buffer empty. */
    OverlapAddTransform();

    /** Stores the channel counts and window length; sizes the FFT, rings and buffers. */
    void configure (std::uint64_t analysisChannelCount, std::uint64_t synthesisChannelCount,
                    std::uint64_t windowSamples, std::uint64_t hop);
    /** Sets the hop and designs both windows: skew 0 gives equal windows normalised per hop
        residue class; any other skew (held within +-0.99, NaN taken as 0) gives unnormalised
        windows mirrored against each other. */
    void setHop (std::uint64_t hop, WindowShape shape, float skew);
    /** Empties rings and spectra and seeds the gain ring with weight x earlier frames. */
    void clear (float weight);

    /** Writes count samples of one channel at writePos (writePos does not move). */
    void pushInput (std::uint64_t channel, const float* samples, std::uint64_t count);
    /** Moves writePos on by count, once for all channels. */
    void advanceInput (std::uint64_t count);

    /** Spectrum of the channel's frame that ends samplesBack samples before writePos. */
    void analyseChannel (std::uint64_t channel, std::uint64_t samplesBack);
    /** Overlap-adds the channel's spectrum at readPos; channel 0 first adds the frame gain. */
    void synthesiseChannel (std::uint64_t channel);
    /** Adds one frame's window weight at readPos. */
    void accumulateWindowGain();

    /** The channel's sample at readPos divided by that slot's window gain. */
    float takeOutputSample (std::uint64_t channel) const;
    /** Moves readPos on by count slots, clearing the slots left behind. */
    void advanceOutput (std::uint64_t count);

    HalfBinRealFft realFft;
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
    /** max(analysisChannels, synthesisChannels) x binCount bins, channel-major. */
    std::vector<std::complex<float>> spectra;
    /** fftSize samples: the time-domain frame of the FFT. */
    std::vector<float> frameBuffer;

private:
    void designRawWindow (WindowShape shape, double skew, std::uint64_t designHop);
    void normaliseResidueClasses (std::uint64_t designHop);
    void findPeakIndices();
};
