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

struct NearCase
{
    const char* name;
    std::vector<Partial> partials;
    double centreHz;
    double expectedHz;
};

void PrintTo (const NearCase& nearCase, std::ostream* os) { *os << nearCase.name; }

class FrequencyNear : public ::testing::TestWithParam<NearCase> {};

// The partial near the centre is found, however much stronger the signal's other partials are.
TEST_P (FrequencyNear, FindsThePartialNearTheCentre)
{
    const auto& param = GetParam();
    const auto samples = sumOf (param.partials);

    const double found = SignalAnalysis::frequencyNear (samples.data(), length, sampleRate, param.centreHz, 50.0);

    EXPECT_NEAR (found, param.expectedHz, 0.01);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, FrequencyNear,
    ::testing::Values (
        // A 216 Hz harmonic tone whose fifth partial is the strongest.
        NearCase { "harmonicTone", { { 216.0, 0.1 }, { 432.0, 0.2 }, { 648.0, 0.2 }, { 1080.0, 0.6 } }, 216.0, 216.0 },
        // A chord whose loudest note is not the one followed.
        NearCase { "chord", { { 432.0, 0.2 }, { 544.29, 0.3 }, { 649.2, 0.5 } }, 432.0, 432.0 },
        // A partial left unshifted, 31.8 cents above where the shift would put it.
        NearCase { "unshiftedPartial", { { 440.0, 0.3 }, { 880.0, 0.5 } }, 432.0, 440.0 }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });
} // namespace
