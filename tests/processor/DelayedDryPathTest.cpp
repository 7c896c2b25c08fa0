/*
 * Checks DelayedDryPath, which delays each channel of the dry signal by a fixed latency and then
 * crossfades it with a wet signal scaled by a gain. The run helper feeds a whole signal through in
 * blocks, calling delay and then mix on each block with the wet signal cut to the same range. The
 * path's delay line and fade position must therefore carry over between calls. The tests cover
 * exact delay across uneven block lengths, the shape and exact end points of the fade, a fade that
 * turns back midway, clear, and the smallest fade length.
 */
#include <gtest/gtest.h>

#include "DelayedDryPath.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace
{
using Channels = std::vector<std::vector<float>>;

// Seeded generator, so each seed gives the same samples on every run and exact comparisons stay
// repeatable.
Channels noise (int numChannels, int numSamples, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
    Channels channels ((size_t) numChannels, std::vector<float> ((size_t) numSamples));
    for (auto& channel : channels)
        for (auto& value : channel)
            value = sample (generator);
    return channels;
}

Channels constant (int numChannels, int numSamples, float value)
{
    return Channels ((size_t) numChannels, std::vector<float> ((size_t) numSamples, value));
}

// Points into each channel's storage from offset on; the pointers stay valid only while the
// vectors are not resized.
std::vector<float*> pointersTo (Channels& channels, std::size_t offset)
{
    std::vector<float*> pointers;
    for (auto& channel : channels)
        pointers.push_back (channel.data() + offset);
    return pointers;
}

/** Runs the whole signal through the path in blocks of the given lengths (cycled), asking for the
    wet signal where wetWanted says so for the block's first sample. */
Channels run (DelayedDryPath& path, Channels audio, const Channels& wet, float wetGain, const std::vector<int>& blockLengths,
              const std::function<bool (std::size_t)>& wetWanted)
{
    const auto numSamples = audio[0].size();
    const int numChannels = (int) audio.size();
    std::size_t block = 0;

    // Zero-length blocks are allowed: they move on to the next length in the cycle without
    // advancing start, and delay and mix are called with length 0.
    for (std::size_t start = 0; start < numSamples; ++block)
    {
        // The last block is cut to the samples left; for example, lengths {3} over 40 samples end
        // with a block of 1.
        const int length = (int) std::min ((std::size_t) blockLengths[block % blockLengths.size()], numSamples - start);
        auto channels = pointersTo (audio, start);
        Channels wetBlock;
        for (const auto& channel : wet)
            wetBlock.emplace_back (channel.begin() + (std::ptrdiff_t) start, channel.begin() + (std::ptrdiff_t) start + length);

        // delay works in place, so mix then sees the delayed dry samples; wetWanted is asked once
        // per block, for its first sample only.
        path.delay (channels.data(), numChannels, length);
        path.mix (channels.data(), wetBlock, wetGain, numChannels, length, wetWanted (start));
        start += (std::size_t) length;
    }

    // audio was taken by value, so the caller's input stays untouched.
    return audio;
}

struct DelayCase
{
    int numChannels;
    int latency;
};

// Lets failures name the case by its channel count and latency.
void PrintTo (const DelayCase& delayCase, std::ostream* os)
{
    *os << delayCase.numChannels << " channel(s), latency " << delayCase.latency;
}

class DelayedDryPathDelay : public ::testing::TestWithParam<DelayCase> {};

// The wet signal is never wanted, so the output must be the delayed input exactly; EXPECT_EQ with
// no tolerance means no arithmetic may touch the dry samples.
TEST_P (DelayedDryPathDelay, DryOutputIsTheInputOneLatencyLaterSampleForSample)
{
    const auto [numChannels, latency] = GetParam();
    DelayedDryPath path;
    path.prepare (numChannels, latency, 64);

    std::mt19937 random (5);
    std::vector<int> blockLengths;
    // Lengths run from 0 to 3 × latency + 7, so there are blocks shorter and longer than the
    // delay, and zero-length ones too.
    for (int i = 0; i < 50; ++i)
        blockLengths.push_back (std::uniform_int_distribution<int> (0, 3 * latency + 7) (random));

    const auto input = noise (numChannels, 20 * latency + 1000, 9);
    const auto output = run (path, input, constant (numChannels, (int) input[0].size(), 0.5f), 1.0f, blockLengths,
                             [] (std::size_t) { return false; });

    for (std::size_t channel = 0; channel < input.size(); ++channel)
    {
        // Latency zeros from the freshly prepared delay line, followed by the input without its
        // last latency samples.
        std::vector<float> expected ((size_t) latency, 0.0f);
        expected.insert (expected.end(), input[channel].begin(), input[channel].end() - latency);
        EXPECT_EQ (output[channel], expected) << "channel " << channel;
    }
}

INSTANTIATE_TEST_SUITE_P (Table, DelayedDryPathDelay,
                          ::testing::Values (DelayCase { 1, 1 }, DelayCase { 2, 7 }, DelayCase { 2, 2205 },
                                             DelayCase { 1, 2400 }));

TEST (DelayedDryPath, FadesInAStraightLineAndHandsOverTheSignalsThemselves)
{
    constexpr int fade = 8;
    constexpr float wetGain = 0.5f;
    DelayedDryPath path;
    path.prepare (1, 0, fade);

    // In blocks of three samples: the first settles dry, the next ones fade to wet from sample 3,
    // stay wet for a while and fade back to dry from sample 21.
    const auto dry = constant (1, 40, 1.0f);
    const auto wet = noise (1, 40, 3);
    const auto output = run (path, dry, wet, wetGain, { 3 },
                             [] (std::size_t start) { return start >= 3 && start < 21; });

    for (std::size_t i = 0; i < 40; ++i)
    {
        // Worked numbers for fade 8: the first wanted block starts at 3, where the share is (3 -
        // 2) / 8 = 0.125, and it reaches 1 at sample 10; from 21 it falls as 1 - (i - 20) / 8,
        // giving 0.875 at 21 and 0 at 28.
        const float wetShare = i < 3 ? 0.0f : i < 21 ? std::min (1.0f, (float) (i - 2) / fade)
                                                     : std::max (0.0f, 1.0f - (float) (i - 20) / fade);
        const float expected = wetShare == 1.0f ? wet[0][i] * wetGain
                             : wetShare == 0.0f ? 1.0f
                                                : 1.0f * (1.0f - wetShare) + wet[0][i] * wetGain * wetShare;
        EXPECT_FLOAT_EQ (output[0][i], expected) << "sample " << i;
        // At full wet or full dry, the output must be bit for bit the wet signal times the gain,
        // or the dry signal, and not a blend that merely rounds to it.
        if (wetShare == 1.0f || wetShare == 0.0f)
        {
            EXPECT_EQ (output[0][i], expected) << "sample " << i;
        }
    }
}

TEST (DelayedDryPath, AReversedFadeTurnsAroundWhereItIs)
{
    constexpr int fade = 100;
    DelayedDryPath path;
    path.prepare (2, 0, fade);

    // Dry 1 and wet 0: the output is the dry share. Towards wet for 30 samples, then back.
    const auto output = run (path, constant (2, 200, 1.0f), constant (2, 200, 0.0f), 1.0f, { 1, 29, 50, 120 },
                             [] (std::size_t start) { return start >= 1 && start < 30; });

    for (const auto& channel : output)
    {
        // Blocks cycle through 1, 29, 50 and 120. The block at 1 (length 29) wants wet, so the
        // share grows by 0.01 per sample to 0.29 at sample 29, giving 0.71. The next block turns
        // back from there: 0.28 at sample 30, giving 0.72.
        EXPECT_FLOAT_EQ (channel[29], 0.71f);
        EXPECT_FLOAT_EQ (channel[30], 0.72f);
        // No step between neighbouring samples may exceed one fade step, so the turn has no jump.
        for (std::size_t i = 1; i < channel.size(); ++i)
            EXPECT_LE (std::abs (channel[i] - channel[i - 1]), 1.0f / fade + 1.0e-6f) << "sample " << i;
        // 29 steps back are needed and 170 samples remain, so the fade has fully returned to dry.
        EXPECT_EQ (channel.back(), 1.0f);
    }
}

TEST (DelayedDryPath, ClearSilencesTheDelayAndStartsAtTheSignalAskedFor)
{
    DelayedDryPath path;
    path.prepare (1, 5, 50);
    auto ones = constant (1, 12, 1.0f);
    auto once = run (path, ones, constant (1, 12, 0.25f), 1.0f, { 12 }, [] (std::size_t) { return false; });
    // Twelve ones through a latency of 5 fill the delay line, so the last output sample is already
    // 1.
    ASSERT_EQ (once[0][11], 1.0f);

    path.clear();
    // After clear, wet wanted from the first block gives the wet signal at once, with no fade from
    // dry.
    const auto wet = run (path, ones, constant (1, 12, 0.25f), 1.0f, { 12 }, [] (std::size_t) { return true; });
    EXPECT_EQ (wet[0], std::vector<float> (12, 0.25f));

    path.clear();
    const auto dry = run (path, ones, constant (1, 12, 0.25f), 1.0f, { 12 }, [] (std::size_t) { return false; });
    // The five leading zeros show that clear also emptied the delay line of the earlier ones.
    EXPECT_EQ (dry[0], std::vector<float> ({ 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1 }));
}

TEST (DelayedDryPath, FadeLengthIsAtLeastOneSample)
{
    DelayedDryPath path;
    path.prepare (1, 3, 0);
    // A requested fade length of 0 is raised to 1; the latency is kept as given.
    EXPECT_EQ (path.fadeLength(), 1);
    EXPECT_EQ (path.latency(), 3);
}
} // namespace
