/*
 * Checks that the pitch-shift measurement reads a known shift from synthetic music and declines to
 * give a figure where none can be had. Each MusicWithKnownShift case renders its music at scale 1
 * as the input and at 432/440 as the output an exact shifter would make. It then measures that
 * pair and also the input against itself, and the measure helper fixes the expected ratio for
 * every call. Unmeasurable cases feed in silence, non-finite samples, a tone too short to measure
 * or an output tone at the wrong frequency, and check that describe's text opens with the given
 * reason and carries no median.
 */
#include <gtest/gtest.h>

#include "PitchShiftMeasurement.h"
#include "SignalAnalysis.h"
#include "SyntheticMusic.h"

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace
{
// The ratio every measurement expects and the scale of each shifted render; centsBetween (1,
// shiftRatio) turns it into the truth the shifted render is checked against.
constexpr double shiftRatio = 432.0 / 440.0;
constexpr double seconds = 8.0;
// The median must lie within 0.3 cent of the truth, while each end of the middle 80% may lie up to
// 0.5 cent away.
constexpr double medianToleranceCents = 0.3;
constexpr double spreadToleranceCents = 0.5;

using Music = std::function<std::vector<float> (double sampleRate, double scale)>;

// One piece of music: music renders it at a sample rate and a frequency scale, and
// hasSteadyPartials says whether a figure or only the "no steady partial" text is expected.
struct MusicCase
{
    const char* name;
    double sampleRate;
    Music music;
    bool hasSteadyPartials;
};

// gtest's printing hook, so a failing case is shown by its name rather than by its bytes.
void PrintTo (const MusicCase& musicCase, std::ostream* os) { *os << musicCase.name; }

SignalAnalysis::PitchShiftMeasurement measure (const std::vector<float>& input, const std::vector<float>& output,
                                               double sampleRate)
{
    // Passes the input's length for both buffers, so the output must hold at least as many
    // samples; every caller here passes buffers of equal length.
    return SignalAnalysis::measurePitchShift (input.data(), output.data(), (int) input.size(), sampleRate, shiftRatio);
}

/** The figure and its middle 80% lie at the truth, from more than a few partials: a vibrato's
    sidebands taken for partials would spread the middle 80% over more than a cent. */
void expectShift (const SignalAnalysis::PitchShiftMeasurement& measured, double truthCents)
{
    // More than 10 partials must take part, so a figure drawn from one or two partials fails.
    EXPECT_GT (measured.partialsUsed, 10);
    EXPECT_NEAR (measured.medianCents, truthCents, medianToleranceCents);
    EXPECT_NEAR (measured.lowCents, truthCents, spreadToleranceCents);
    EXPECT_NEAR (measured.highCents, truthCents, spreadToleranceCents);
}

class MusicWithKnownShift : public ::testing::TestWithParam<MusicCase> {};

// Rendered once with every frequency times 432/440 (the exact answer of a pitch shifter) and once
// unshifted: the first reads -31.77 cents, the second 0, or, without a steady partial, says so.
TEST_P (MusicWithKnownShift, ReadsTheShiftOfEveryRender)
{
    const auto& param = GetParam();
    const auto input = param.music (param.sampleRate, 1.0);
    // Both renders use the same rate and the same seconds, so the shifted buffer is exactly as
    // long as the input, as measure needs.
    const auto shifted = measure (input, param.music (param.sampleRate, shiftRatio), param.sampleRate);
    // Measuring the input against itself gives the zero-shift reading, which must not drift from
    // 0.
    const auto unshifted = measure (input, input, param.sampleRate);

    if (! param.hasSteadyPartials)
    {
        for (const auto& measured : { shifted, unshifted })
        {
            EXPECT_EQ (measured.steadyInputPartials, 0);
            // The text is streamed on failure, so the log shows the reason that was given instead.
            EXPECT_NE (SignalAnalysis::describe (measured, shiftRatio).find ("no steady partial"), std::string::npos)
                << SignalAnalysis::describe (measured, shiftRatio);
        }
        return;
    }

    {
        SCOPED_TRACE ("shifted render: " + SignalAnalysis::describe (shifted, shiftRatio));
        // The truth here is 1200 * log2 (432/440), about -31.77 cents.
        expectShift (shifted, SignalAnalysis::centsBetween (1.0, shiftRatio));
    }
    {
        SCOPED_TRACE ("unshifted render: " + SignalAnalysis::describe (unshifted, shiftRatio));
        expectShift (unshifted, 0.0);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Cases, MusicWithKnownShift,
    ::testing::Values (
        MusicCase { "melodyWithVibrato", 44100.0,
                    [] (double rate, double scale) {
                        // Every other note swings 50 cents at 5.5 Hz, so only partials steady
                        // enough to follow should be counted.
                        return SyntheticMusic::render (SyntheticMusic::melody (seconds, true), seconds, rate, scale);
                    },
                    true },
        MusicCase { "bassLineUnderHeldChord", 48000.0,
                    [] (double rate, double scale) {
                        auto notes = SyntheticMusic::heldChord (seconds, { 261.63, 329.63, 392.0 });
                        for (const auto& note : SyntheticMusic::bassLine (seconds))
                            notes.push_back (note);
                        return SyntheticMusic::render (notes, seconds, rate, scale);
                    },
                    true },
        MusicCase { "drumLoopOverHeldChord", 96000.0,
                    [] (double rate, double scale) {
                        // The chord is scaled, but addDrumLoop's noise bursts stay the same at
                        // every scale, so the output also carries sound that did not shift.
                        auto music = SyntheticMusic::render (SyntheticMusic::heldChord (seconds, { 220.0, 277.18, 329.63 }),
                                                             seconds, rate, scale);
                        SyntheticMusic::addDrumLoop (music, rate, scale);
                        return music;
                    },
                    true },
        MusicCase { "noiseAlone", 48000.0, [] (double rate, double) { return SyntheticMusic::noise (seconds, rate, 7); },
                    false }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// says is the text describe's result must begin with.
struct UnmeasurableCase
{
    const char* name;
    std::vector<float> input;
    std::vector<float> output;
    const char* says;
};

void PrintTo (const UnmeasurableCase& unmeasurableCase, std::ostream* os) { *os << unmeasurableCase.name; }

class Unmeasurable : public ::testing::TestWithParam<UnmeasurableCase> {};

// What gives no figure says why in words, and gives no number.
TEST_P (Unmeasurable, SaysWhyInsteadOfAFigure)
{
    const auto& param = GetParam();
    // 48000 Hz matches the rate that filled and the sine calls use to size their buffers.
    const auto measured = measure (param.input, param.output, 48000.0);
    const auto text = SignalAnalysis::describe (measured, shiftRatio);

    EXPECT_EQ (measured.partialsUsed, 0);
    // rfind with a start of 0 can only match at position 0, so this checks that the text begins
    // with says.
    EXPECT_EQ (text.rfind (param.says, 0), 0u) << text;
    // With no "median" in the text, no figure was given.
    EXPECT_EQ (text.find ("median"), std::string::npos) << text;
}

std::vector<float> filled (float value, double lengthSeconds)
{
    // The length in samples at a fixed 48000 Hz: 2 s gives 96000 samples.
    return std::vector<float> ((std::size_t) (lengthSeconds * 48000.0), value);
}

// shorterThanAFrame gives 24000 samples, half a second; outputElsewhere puts 600 Hz where 440 *
// 432/440 = 432 Hz is expected; infinite makes only the input non-finite.
INSTANTIATE_TEST_SUITE_P (
    Cases, Unmeasurable,
    ::testing::Values (
        UnmeasurableCase { "silence", filled (0.0f, 2.0), filled (0.0f, 2.0), "no steady partial" },
        UnmeasurableCase { "notANumber", filled (std::numeric_limits<float>::quiet_NaN(), 2.0),
                           filled (std::numeric_limits<float>::quiet_NaN(), 2.0), "no steady partial" },
        UnmeasurableCase { "infinite", filled (std::numeric_limits<float>::infinity(), 2.0), filled (0.0f, 2.0),
                           "no steady partial" },
        UnmeasurableCase { "shorterThanAFrame", SignalAnalysis::sine (440.0, 0.5, 48000.0, 24000),
                           SignalAnalysis::sine (432.0, 0.5, 48000.0, 24000), "too short" },
        // The output holds a tone, but not near 432/440 of the input's.
        UnmeasurableCase { "outputElsewhere", SignalAnalysis::sine (440.0, 0.5, 48000.0, 96000),
                           SignalAnalysis::sine (600.0, 0.5, 48000.0, 96000),
                           "none of the input's" }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });
} // namespace
