#pragma once

#include "OverlapAddTransform.h"

#include <complex>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

/**
    Multichannel spectral pitch shifter at a fixed frequency ratio, with unchanged duration.

    Usage: prepare(channels, windowLength, hop, false), setPitchRatio(ratio), then process() once
    per block. The latency is inputDelay() + outputDelay() samples (one window once prepared, 0
    before). A window or hop below one sample is refused: the engine then stays unprepared and
    process() passes its input through. The formant setters are optional: with their defaults no
    block reshapes the spectral envelope, which then moves with the pitch.

    Work: every hop of output starts a block whose work is cut into numbered steps (analyses,
    spectral steps, syntheses); all steps of a block run at its first output sample unless
    spreadWork is set.

    Allocation: everything is sized in prepare(); clear(), setPitchRatio() and process() allocate
    nothing. Threads: prepare/setPitchRatio/clear and process must not overlap; no locks inside.
    Randomness: one std::mt19937 per engine, seeded once at construction; the phase handling
    draws nothing from it, so the output does not depend on the seed.

    Phases: every local maximum of the output's power is a peak whose phase advances by the
    frequency ratio times its input's own phase advance; the other bins keep the input's phase
    relation to their peak and between channels. A peak whose input power jumps takes the
    input's phase instead (an onset), as does one without a carried output (after a clear).
*/
class PitchShiftEngine
{
public:
    /** Progress of the current block of steps. */
    struct BlockProgress
    {
        /** All ones makes the next output sample start a block. */
        std::uint64_t samplesSinceBlock = ~std::uint64_t { 0 };
        std::uint64_t blockStepCount = 0;
        std::uint64_t blockStepIndex = 0;
        bool analyseNewInput = false;
        bool analysePreviousInput = false;
        bool remapsFrequencies = false;
        bool shapesFormants = false;
        /** Hop divided by the input advance since the previous block. */
        float timeRatio = 0.0f;
    };

    /** One channel's bin, as analysed and as synthesised. */
    struct BandState
    {
        std::complex<float> spectrum;
        std::complex<float> previousSpectrum;
        std::complex<float> outputSpectrum;
        float power = 0.0f;
    };

    struct BandPrediction
    {
        float power = 0.0f;
        std::complex<float> spectrum;
    };

    /** The fractional source bin that lands on an output bin, and the local stretch there. */
    struct BinMapPoint
    {
        float sourceBin = 0.0f;
        float slope = 0.0f;
    };

    struct SpectralPeak
    {
        float sourceBin = 0.0f;
        float targetBin = 0.0f;
    };

    /** A peak of the output: its bin, the first bin past the bins whose phases follow it, and
        the unit turn that carries the input's phases to the output there. */
    struct PeakLock
    {
        int outputBin = 0;
        int regionEnd = 0;
        std::complex<float> turn { 1.0f, 0.0f };
    };

    using FrequencyMap = std::function<float (float)>;

    /** Seeds the phase randomiser once from std::random_device. */
    PitchShiftEngine();
    /** Seeds the phase randomiser with the given value, so that engines can be compared exactly. */
    explicit PitchShiftEngine (std::uint32_t randomSeed);

    /** Sizes everything for the given channels, window and hop (in samples) and clears the stream. */
    void prepare (int channels, int windowLength, int hop, bool spreadWorkOverHop);
    /** Sets the frequency ratio, restores the default scale ceiling and drops any custom map. */
    void setPitchRatio (float ratio);
    /** Returns to the start of a stream without changing sizes or allocating. */
    void clear();

    /** Moves the spectral envelope by this ratio of its own; 1 (the default) leaves it to the pitch.
        A ratio that is not a positive finite number is ignored. */
    void setFormantRatio (float ratio);
    /** Keeps the envelope where it was (moved by the formant ratio only) while the pitch moves. */
    void setKeepFormantWithPitch (bool keep);
    /** Fundamental in cycles per sample that sets the envelope's smoothing width; 0 or less (the
        default) estimates it from the spectrum, a value that is not finite counts as 0. */
    void setFormantBaseFrequency (float cyclesPerSample);

    /** Samples from an input feature to the analysis window's peak; 0 before preparation. */
    int inputDelay() const;
    /** Samples from the synthesis window's peak to the output; 0 before preparation. */
    int outputDelay() const;

    /** Shifts inputCount samples of the first channelCount inputs into outputCount output samples. */
    void process (const std::vector<std::vector<float>>& inputs, int inputCount,
                  std::vector<std::vector<float>>& outputs, int outputCount);

    static std::complex<float> complexMultiply (std::complex<float> a, std::complex<float> b)
    {
        return { a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real() };
    }

    /** a times the conjugate of b. */
    static std::complex<float> multiplyConjugate (std::complex<float> a, std::complex<float> b)
    {
        return { a.real() * b.real() + a.imag() * b.imag(), a.imag() * b.real() - a.real() * b.imag() };
    }

    static float squaredMagnitude (std::complex<float> z)
    {
        return z.real() * z.real() + z.imag() * z.imag();
    }

private:
    friend class PitchShiftEngineInspector;

    // Block processing
    void resetProgress();
    void startBlock (int outputIndex, int inputCount, int outputCount);
    void runBlockStep (std::uint64_t step);
    void takeOutputRun (std::vector<std::vector<float>>& outputs, int first, int count);
    void analyseChannelOnSnapshot (std::uint64_t channel, std::uint64_t samplesBack);
    void copyAnalysedSpectra (bool intoPreviousSpectrum);
    void copyOutputSpectraToTransform();
    void dropCarriedSpectra();
    void zeroBandStates();
    void feedInput (int upTo);
    void passThrough (const std::vector<std::vector<float>>& inputs, int inputCount,
                      std::vector<std::vector<float>>& outputs, int outputCount, std::size_t channels) const;

    // Spectral step
    /** The groups of a block's spectral steps, in the order they run. */
    enum class SpectralGroup
    {
        energy,
        smoothing,
        peaks,
        map,
        formants,
        channelPrediction,
        peakLocks,
        chunks,
        update,
        none
    };

    /** A decoded spectral step: its group and its index within the group. */
    struct SpectralStepTarget
    {
        SpectralGroup group = SpectralGroup::none;
        std::uint64_t index = 0;
    };

    void spectralStep (std::uint64_t step);
    SpectralStepTarget locateSpectralStep (std::uint64_t step) const;
    std::uint64_t spectralGroupSize (SpectralGroup group) const;
    void smoothBinEnergy (int pass, float widthRatio);
    void locatePeaks();
    float mapFrequency (float frequency) const;
    void buildBinMap();
    void setPowersAndIdentityMap();

    // Spectral prediction
    void predictChannel (int channel);
    void lockPeakPhases();
    std::complex<float> peakTurn (int bin) const;
    std::complex<float> carriedPeakOutput (int channel, int bin) const;
    bool isOnset (const BandState* bands, int sourceBin) const;
    void predictChunk (int chunk);
    void updatePreviousSpectra();

    // Formant envelope option
    void formantStep (int step);
    float estimateFormantBase();
    void buildFormantEnvelope();
    void smoothFormantEnvelope();
    void correctFormantPowers();

    bool spreadWork = false;
    BlockProgress progress;
    std::uint64_t silentSamples = 0;
    bool silenceArmed = true;
    float pitchRatio = 1.0f;
    float scaleCeiling = 0.5f;
    FrequencyMap customMap;
    bool keepFormantWithPitch = false;
    float formantRatio = 1.0f;
    float inverseFormantRatio = 1.0f;
    OverlapAddTransform transform;
    InputRing inputSnapshot;
    OutputRing outputSnapshot;
    std::vector<float> inputStaging;
    int channelCount = 0;
    int binCount = 0;
    int lastInputOffset = -1;
    bool seekPending = false;
    float seekTimeRatio = 1.0f;
    std::vector<BandState> bandStates;
    std::vector<SpectralPeak> spectralPeaks;
    /** The output's peaks of the current block, in ascending order of bin. */
    std::vector<PeakLock> peakLocks;
    std::vector<float> binEnergy;
    std::vector<float> smoothedBinEnergy;
    std::vector<BinMapPoint> binMap;
    std::vector<BandPrediction> predictions;
    std::mt19937 phaseRandom;
    std::uint64_t spectralStepCount = 0;
    float smoothingCarry = 0.0f;
    float baseEstimateSum = 0.0f;
    float baseEstimateWeight = 0.0f;
    float formantBaseBin = 0.0f;
    std::vector<float> formantEnvelope;
    float formantBaseFrequency = 0.0f;

    /** False until a prepare() with a usable window and hop; process() then passes audio through. */
    bool prepared = false;
    /** The inputs of the running process() call and how much of them the input ring has taken. */
    const std::vector<std::vector<float>>* feederInputs = nullptr;
    int fedUpTo = 0;
};
