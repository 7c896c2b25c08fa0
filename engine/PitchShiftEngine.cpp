#include "PitchShiftEngine.h"

#include <algorithm>
#include <limits>

namespace
{
// The slots ahead of the first output start at a tenth of a full frame's weight, so that the
// first frames fade in instead of being divided by an almost empty gain.
constexpr float clearWindowWeight = 0.1f;

bool isUsableSize (int channels, int windowLength, int hop)
{
    // Below one sample of hop the Kaiser width N / H is infinite and its series never ends;
    // the staging area holds N + H samples, which must stay a positive int.
    return channels >= 1 && windowLength >= 1 && hop >= 1
           && hop <= std::numeric_limits<int>::max() - windowLength;
}
} // namespace

PitchShiftEngine::PitchShiftEngine() : PitchShiftEngine (std::random_device {}()) {}

PitchShiftEngine::PitchShiftEngine (std::uint32_t randomSeed) : phaseRandom (randomSeed) {}

void PitchShiftEngine::prepare (int channels, int windowLength, int hop, bool spreadWorkOverHop)
{
    if (! isUsableSize (channels, windowLength, hop))
    {
        prepared = false;
        return;
    }

    spreadWork = spreadWorkOverHop;
    channelCount = channels;

    const auto channelCount64 = static_cast<std::uint64_t> (channels);
    transform.configure (channelCount64, channelCount64, static_cast<std::uint64_t> (windowLength),
                         static_cast<std::uint64_t> (hop));
    transform.setHop (static_cast<std::uint64_t> (hop), WindowShape::kaiser, 0.0f);
    transform.clear (clearWindowWeight);

    inputSnapshot = transform.inputRing;
    outputSnapshot = transform.outputRing;

    binCount = static_cast<int> (transform.binCount);
    const auto bands = static_cast<std::size_t> (channels) * static_cast<std::size_t> (binCount);
    bandStates.assign (bands, BandState {});
    // Runs of strong bins, like local maxima, are never neighbours, so at most every other bin
    // starts one. The lists are filled once, so that all their pages are resident from here on
    // instead of first touched by a block with more peaks than any before.
    spectralPeaks.assign (static_cast<std::size_t> (binCount / 2), SpectralPeak {});
    spectralPeaks.clear();
    peakLocks.assign (static_cast<std::size_t> (binCount / 2 + 1), PeakLock {});
    peakLocks.clear();
    binEnergy.resize (static_cast<std::size_t> (binCount));
    smoothedBinEnergy.resize (static_cast<std::size_t> (binCount));
    binMap.resize (static_cast<std::size_t> (binCount));
    predictions.resize (bands);
    resetProgress();
    formantEnvelope.resize (static_cast<std::size_t> (binCount) + 2);
    inputStaging.resize (static_cast<std::size_t> (hop) + static_cast<std::size_t> (windowLength));

    prepared = true;
}

void PitchShiftEngine::setPitchRatio (float ratio)
{
    pitchRatio = ratio;
    scaleCeiling = 1.0f;
    customMap = nullptr;
}

void PitchShiftEngine::clear()
{
    // Before a usable preparation the transform has no rings to clear.
    if (prepared)
    {
        transform.clear (clearWindowWeight);
        inputSnapshot = transform.inputRing;
        outputSnapshot = transform.outputRing;
    }

    lastInputOffset = -1;
    zeroBandStates();
    silentSamples = 0;
    seekPending = false;
    resetProgress();
    baseEstimateSum = 0.0f;
    baseEstimateWeight = 0.0f;
}

int PitchShiftEngine::inputDelay() const
{
    if (! prepared)
        return 0;
    return static_cast<int> (transform.windowLength) - static_cast<int> (transform.analysisPeakIndex);
}

int PitchShiftEngine::outputDelay() const
{
    if (! prepared)
        return 0;
    return static_cast<int> (transform.synthesisPeakIndex)
           + (spreadWork ? static_cast<int> (transform.hopSamples) : 0);
}

void PitchShiftEngine::resetProgress()
{
    progress = BlockProgress {};
}

void PitchShiftEngine::zeroBandStates()
{
    std::fill (bandStates.begin(), bandStates.end(), BandState {});
}
