#pragma once

#include <cstdint>
#include <vector>

/** Multichannel spectral pitch shifter (being built: for now it passes audio through). */
class PitchShiftEngine
{
public:
    void prepare (std::uint64_t channelCount, std::uint64_t windowLength, std::uint64_t hop, bool spreadWork);
    void setPitchRatio (float ratio);
    void clear();
    void process (const std::vector<std::vector<float>>& inputs, std::uint64_t inputCount,
                  std::vector<std::vector<float>>& outputs, std::uint64_t outputCount);

    /** Samples of input delay; 0 before any preparation. */
    int inputDelay() const;
    /** Samples of output delay; 0 before any preparation. */
    int outputDelay() const;
};
