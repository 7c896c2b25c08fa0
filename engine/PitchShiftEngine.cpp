#include "PitchShiftEngine.h"

PitchShiftEngine::PitchShiftEngine() : PitchShiftEngine (std::random_device {}()) {}

PitchShiftEngine::PitchShiftEngine (std::uint32_t randomSeed) : phaseRandom (randomSeed) {}

int PitchShiftEngine::inputDelay() const
{
    return prepared ? static_cast<int> (transform.windowLength - transform.analysisPeakIndex) : 0;
}

int PitchShiftEngine::outputDelay() const
{
    if (! prepared)
        return 0;
    return static_cast<int> (transform.synthesisPeakIndex + (spreadWork ? transform.hopSamples : 0));
}
