#pragma once

#include <cmath>

namespace SignalAnalysis
{
/** The four-term Blackman-Harris window, a0 - a1 cos x + a2 cos 2x - a3 cos 3x: sidelobes 92 dB
    down, a main lobe four bins either side. */
constexpr double blackmanHarrisWeights[] = { 0.35875, 0.48829, 0.14128, 0.01168 };

/** The window at phase x, which runs from 0 to 2 pi over its length. */
inline double blackmanHarris (double phase)
{
    return blackmanHarrisWeights[0] - blackmanHarrisWeights[1] * std::cos (phase)
           + blackmanHarrisWeights[2] * std::cos (2.0 * phase) - blackmanHarrisWeights[3] * std::cos (3.0 * phase);
}
} // namespace SignalAnalysis
