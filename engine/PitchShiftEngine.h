#pragma once

#include <cstdint>
#include <vector>

/** Multichannel spectral pitch shifter (being built: for now it only reports its delays). */
class PitchShiftEngine
{
public:
    /** Samples of input delay; 0 before any preparation. */
    std::uint64_t inputDelay() const;
    /** Samples of output delay; 0 before any preparation. */
    std::uint64_t outputDelay() const;
};
