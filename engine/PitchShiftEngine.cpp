#include "PitchShiftEngine.h"

#include <algorithm>

void PitchShiftEngine::prepare (std::uint64_t, std::uint64_t, std::uint64_t, bool) {}
void PitchShiftEngine::setPitchRatio (float) {}
void PitchShiftEngine::clear() {}

void PitchShiftEngine::process (const std::vector<std::vector<float>>& inputs, std::uint64_t inputCount,
                                std::vector<std::vector<float>>& outputs, std::uint64_t outputCount)
{
    for (std::size_t channel = 0; channel < outputs.size() && channel < inputs.size(); ++channel)
        std::copy_n (inputs[channel].begin(), std::min (inputCount, outputCount), outputs[channel].begin());
}

int PitchShiftEngine::inputDelay() const { return 0; }
int PitchShiftEngine::outputDelay() const { return 0; }
