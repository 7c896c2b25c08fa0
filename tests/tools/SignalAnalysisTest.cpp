#include <gtest/gtest.h>

#include "SignalAnalysis.h"

#include <ostream>
#include <utility>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int length = 48000;

struct Partial
{
    double frequency;
    double amplitude;
};

std::vector<float> sumOf (const std::vector<Partial>& partials)
{
    std::vector<float> sum ((std::size_t) length);
    for (const auto& partial : partials)
    {
        const auto sine = SignalAnalysis::sine (partial.frequency, partial.amplitude, sampleRate, length);
        for (std::size_t i = 0; i < sum.size(); ++i)
            sum[i] += sine[i];
    }
    return sum;
}

struct RangeCase
{
    const char* name;
    std::vector<Partial> partials;
    double lowHz;
    double highHz;
    double expectedHz;
};

void PrintTo (const RangeCase& rangeCase, std::ostream* os) { *os << rangeCase.name; }

class DominantFrequency : public ::testing::TestWithParam<RangeCase> {};

// The strongest partial within the range is found, however much stronger the signal's other
// partials are.
TEST_P (DominantFrequency, FindsTheStrongestPartialInItsRange)
{
    const auto& param = GetParam();
    const auto samples = sumOf (param.partials);

    const double found = SignalAnalysis::dominantFrequency (samples.data(), length, sampleRate, param.lowHz, param.highHz);

    EXPECT_NEAR (found, param.expectedHz, 0.01);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, DominantFrequency,
    ::testing::Values (
        // A 216 Hz harmonic tone whose fifth partial is the strongest.
        RangeCase { "harmonicTone", { { 216.0, 0.1 }, { 432.0, 0.2 }, { 648.0, 0.2 }, { 1080.0, 0.6 } }, 200.0, 300.0, 216.0 },
        // A chord whose loudest note is not the one followed.
        RangeCase { "chord", { { 432.0, 0.2 }, { 544.29, 0.3 }, { 649.2, 0.5 } }, 400.0, 500.0, 432.0 },
        // Between bins of the coarse search, beside a stronger partial outside the range.
        RangeCase { "betweenBins", { { 440.37, 0.3 }, { 880.0, 0.5 } }, 400.0, 500.0, 440.37 }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });
} // namespace
