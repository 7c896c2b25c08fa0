#include "PitchShiftEngine.h"

std::uint64_t PitchShiftEngine::inputDelay() const { return 0; }
std::uint64_t PitchShiftEngine::outputDelay() const { return 0; }
