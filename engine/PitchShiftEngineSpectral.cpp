#include "PitchShiftEngine.h"

#include <algorithm>
#include <cmath>

// The analysis side of a block's spectral work: band powers and smoothed bin energy, the peak list
// and the map from output bins to source bins. Bin b stands for (b + 0.5) / fftSize cycles per
// sample throughout.

namespace
{
constexpr std::uint64_t energySteps = 1;
constexpr std::uint64_t smoothingPasses = 2;
constexpr std::uint64_t peakSteps = 1;
constexpr std::uint64_t mapSteps = 1;
constexpr std::uint64_t formantSteps = 3;
constexpr std::uint64_t peakLockSteps = 1;
constexpr std::uint64_t predictionChunks = 8;
constexpr std::uint64_t updateSteps = 1;

// Map stretches are bounded by bin positions that may lie outside the spectrum (or, from a custom
// map, not be numbers at all); clamping before the integer conversion keeps them defined.
int ceilingWithinBins (float position, int bins)
{
    if (! (position > 0.0f))
        return 0;
    if (! (position < static_cast<float> (bins)))
        return bins;
    return static_cast<int> (std::ceil (position));
}

int truncationWithinBins (float position, int bins)
{
    if (! (position > 0.0f))
        return 0;
    if (! (position < static_cast<float> (bins)))
        return bins;
    return static_cast<int> (position);
}

void writeConstantOffset (std::vector<PitchShiftEngine::BinMapPoint>& map, int first, int end, float offset)
{
    for (int b = first; b < end; ++b)
        map[static_cast<std::size_t> (b)] = { static_cast<float> (b) + offset, 1.0f };
}
} // namespace

std::uint64_t PitchShiftEngine::spectralGroupSize (SpectralGroup group) const
{
    const auto channels = static_cast<std::uint64_t> (channelCount);
    switch (group)
    {
        case SpectralGroup::energy: return progress.remapsFrequencies ? energySteps : 0;
        case SpectralGroup::smoothing: return progress.remapsFrequencies ? smoothingPasses : 0;
        case SpectralGroup::peaks: return progress.remapsFrequencies ? peakSteps : 0;
        case SpectralGroup::map: return mapSteps;
        case SpectralGroup::formants: return progress.shapesFormants ? formantSteps : 0;
        case SpectralGroup::channelPrediction: return channels;
        case SpectralGroup::peakLocks: return peakLockSteps;
        case SpectralGroup::chunks: return predictionChunks;
        case SpectralGroup::update: return progress.analyseNewInput ? updateSteps : 0;
        case SpectralGroup::none: break;
    }
    return 0;
}

PitchShiftEngine::SpectralStepTarget PitchShiftEngine::locateSpectralStep (std::uint64_t step) const
{
    constexpr SpectralGroup order[] = { SpectralGroup::energy,    SpectralGroup::smoothing,
                                        SpectralGroup::peaks,     SpectralGroup::map,
                                        SpectralGroup::formants,  SpectralGroup::channelPrediction,
                                        SpectralGroup::peakLocks, SpectralGroup::chunks,
                                        SpectralGroup::update };
    for (const auto group : order)
    {
        const auto size = spectralGroupSize (group);
        if (step < size)
            return { group, step };
        step -= size;
    }
    return {};
}

void PitchShiftEngine::spectralStep (std::uint64_t step)
{
    const auto target = locateSpectralStep (step);
    const auto index = static_cast<int> (target.index);
    const float widthRatio = static_cast<float> (transform.fftSize) / static_cast<float> (transform.hopSamples);

    switch (target.group)
    {
        case SpectralGroup::energy: return smoothBinEnergy (0, widthRatio);
        case SpectralGroup::smoothing: return smoothBinEnergy (index + 1, widthRatio);
        case SpectralGroup::peaks: return locatePeaks();
        case SpectralGroup::map:
            if (progress.remapsFrequencies)
                return buildBinMap();
            return setPowersAndIdentityMap();
        case SpectralGroup::formants: return formantStep (index);
        case SpectralGroup::channelPrediction: return predictChannel (index);
        case SpectralGroup::peakLocks: return lockPeakPhases();
        case SpectralGroup::chunks: return predictChunk (index);
        case SpectralGroup::update: return updatePreviousSpectra();
        case SpectralGroup::none: return;
    }
}

void PitchShiftEngine::smoothBinEnergy (int pass, float widthRatio)
{
    const auto bins = static_cast<std::size_t> (binCount);

    if (pass == 0)
    {
        std::fill (binEnergy.begin(), binEnergy.end(), 0.0f);
        for (std::size_t c = 0; c < static_cast<std::size_t> (channelCount); ++c)
        {
            auto* bands = bandStates.data() + c * bins;
            for (std::size_t b = 0; b < bins; ++b)
            {
                const auto value = bands[b].spectrum;
                const float power = value.imag() * value.imag() + value.real() * value.real();
                bands[b].power = power;
                binEnergy[b] += power;
            }
        }
        std::copy (binEnergy.begin(), binEnergy.end(), smoothedBinEnergy.begin());
        smoothingCarry = 0.0f;
        return;
    }

    // One first-order smoother zig-zags down and up the bins, its value carried across sweeps and
    // passes, so that the result is symmetric and not delayed toward either end.
    const float coefficient = 1.0f / (widthRatio * 0.5f + 1.0f);
    float running = smoothingCarry;
    for (std::size_t b = bins; b-- > 0;)
    {
        running += (smoothedBinEnergy[b] - running) * coefficient;
        smoothedBinEnergy[b] = running;
    }
    for (std::size_t b = 0; b < bins; ++b)
    {
        running += (smoothedBinEnergy[b] - running) * coefficient;
        smoothedBinEnergy[b] = running;
    }
    smoothingCarry = running;
}

void PitchShiftEngine::locatePeaks()
{
    spectralPeaks.clear();
    const float fftSize = static_cast<float> (transform.fftSize);
    const auto bins = static_cast<std::size_t> (binCount);

    for (std::size_t b = 0; b < bins; ++b)
    {
        if (! (binEnergy[b] > smoothedBinEnergy[b]))
            continue;

        float weightedBins = 0.0f;
        float runEnergy = 0.0f;
        for (; b < bins && binEnergy[b] > smoothedBinEnergy[b]; ++b)
        {
            weightedBins += static_cast<float> (b) * binEnergy[b];
            runEnergy += binEnergy[b];
        }

        // Runs are separated by at least one bin, so the B / 2 places reserved in preparation
        // always suffice and this never allocates.
        const float centre = weightedBins / runEnergy;
        const float frequency = (centre + 0.5f) / fftSize;
        spectralPeaks.push_back ({ centre, fftSize * mapFrequency (frequency) - 0.5f });
    }
}

float PitchShiftEngine::mapFrequency (float frequency) const
{
    if (customMap)
        return customMap (frequency);
    if (frequency <= scaleCeiling)
        return frequency * pitchRatio;
    return ((pitchRatio - 1.0f) * scaleCeiling) + frequency;
}

void PitchShiftEngine::buildBinMap()
{
    const int bins = binCount;

    if (spectralPeaks.empty())
    {
        writeConstantOffset (binMap, 0, bins, 0.0f);
        return;
    }

    const auto& first = spectralPeaks.front();
    writeConstantOffset (binMap, 0, ceilingWithinBins (first.targetBin, bins), first.sourceBin - first.targetBin);

    // Between two peaks the offset (source minus target) follows the smoothstep 3u^2 - 2u^3 from
    // the lower peak's to the upper's; the slope is 1 plus that offset's derivative per output bin.
    for (std::size_t i = 1; i < spectralPeaks.size(); ++i)
    {
        const auto& lower = spectralPeaks[i - 1];
        const auto& upper = spectralPeaks[i];
        const float inverseSpan = 1.0f / (upper.targetBin - lower.targetBin);
        const float offsetChange = ((upper.sourceBin - upper.targetBin) - lower.sourceBin) + lower.targetBin;
        const float lowerOffset = lower.sourceBin - lower.targetBin;
        const float slopeScale = offsetChange * inverseSpan;
        const int end = ceilingWithinBins (upper.targetBin, bins);

        for (int b = ceilingWithinBins (lower.targetBin, bins); b < end; ++b)
        {
            const float position = static_cast<float> (b);
            const float u = (position - lower.targetBin) * inverseSpan;
            binMap[static_cast<std::size_t> (b)] = { ((3.0f - 2.0f * u) * (u * u)) * offsetChange + (position + lowerOffset),
                                                     ((1.0f - u) * (6.0f * u)) * slopeScale + 1.0f };
        }
    }

    // Truncating (not rounding up) the last target rewrites the final bin of the blend above with
    // the constant offset, so the top stretch starts at slope 1 exactly.
    const auto& last = spectralPeaks.back();
    writeConstantOffset (binMap, truncationWithinBins (last.targetBin, bins), bins, last.sourceBin - last.targetBin);
}

void PitchShiftEngine::setPowersAndIdentityMap()
{
    for (auto& band : bandStates)
        band.power = squaredMagnitude (band.spectrum);
    writeConstantOffset (binMap, 0, binCount, 0.0f);
}
