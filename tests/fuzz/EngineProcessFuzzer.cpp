// Drives PitchShiftEngine::process with any sequence of call lengths and sample values (NaN,
// infinities, denormals, the largest floats, raw bit patterns) and checks that once the input
// has been finite for one window plus one hop, every output sample is finite again.
//
// Input: byte 0 picks the channel count, byte 1 the sample rate; then each call takes three
// bytes (length, low byte first, and the kind of samples); raw-sample calls read their floats
// from the bytes that follow. Calls stop after 16384 samples.

#include "FuzzTarget.h"
#include "PitchShiftEngine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// From the lowest rate the processor accepts (a hop of one sample) to a common one; higher rates
// only make every input slower.
constexpr std::array<double, 5> sampleRates { 80.0, 1000.0, 8000.0, 22050.0, 48000.0 };
constexpr int longestCall = 8192;
// Keeps one input's run short enough for thousands of runs a minute.
constexpr std::size_t mostSamplesPerInput = 1 << 14;
constexpr std::uint32_t fixedSeed = 1234;

enum class SampleKind
{
    silence,
    tone,
    notANumber,
    positiveInfinity,
    negativeInfinity,
    denormal,
    largest,
    rawBits
};

constexpr int sampleKindCount = 8;

class ByteReader
{
public:
    ByteReader (const std::uint8_t* bytes, std::size_t size) : data (bytes), remaining (size) {}

    bool empty() const { return remaining == 0; }

    std::uint8_t byte()
    {
        if (remaining == 0)
            return 0;
        --remaining;
        return *data++;
    }

    float rawFloat()
    {
        std::uint32_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits |= static_cast<std::uint32_t> (byte()) << (8 * i);
        float value = 0.0f;
        std::memcpy (&value, &bits, sizeof value);
        return value;
    }

private:
    const std::uint8_t* data;
    std::size_t remaining;
};

float sampleOf (SampleKind kind, std::size_t position, ByteReader& reader)
{
    switch (kind)
    {
        case SampleKind::silence:          return 0.0f;
        case SampleKind::tone:             return 0.5f * static_cast<float> (std::sin (0.0577 * static_cast<double> (position)));
        case SampleKind::notANumber:       return std::numeric_limits<float>::quiet_NaN();
        case SampleKind::positiveInfinity: return std::numeric_limits<float>::infinity();
        case SampleKind::negativeInfinity: return -std::numeric_limits<float>::infinity();
        case SampleKind::denormal:         return (position % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::denorm_min() * 1000.0f;
        case SampleKind::largest:          return (position % 3 == 0 ? -1.0f : 1.0f) * std::numeric_limits<float>::max();
        case SampleKind::rawBits:          return reader.rawFloat();
    }
    return 0.0f;
}

/** Feeds calls to one engine and checks its output against the recovery rule. */
class EngineDriver
{
public:
    EngineDriver (int channels, double sampleRate)
        : engine (fixedSeed),
          channelCount (static_cast<std::size_t> (channels)),
          window (static_cast<int> (sampleRate * 0.05)),
          hop (static_cast<int> (sampleRate * 0.0125)),
          inputs (channelCount, std::vector<float> (longestCall)),
          outputs (channelCount, std::vector<float> (longestCall))
    {
        engine.prepare (channels, window, hop, false);
        engine.setPitchRatio (432.0f / 440.0f);
    }

    int recoveryLength() const { return window + hop; }
    std::size_t samplesProcessed() const { return position; }

    void call (int length, SampleKind kind, ByteReader& reader)
    {
        for (int i = 0; i < length; ++i)
        {
            bool finite = true;
            for (std::size_t c = 0; c < channelCount; ++c)
            {
                const float x = sampleOf (kind, position + static_cast<std::size_t> (i) + c, reader);
                inputs[c][static_cast<std::size_t> (i)] = x;
                finite = finite && std::isfinite (x);
            }
            if (! finite)
                lastNonFinite = static_cast<long long> (position) + i;
        }

        engine.process (inputs, length, outputs, length);

        for (int i = 0; i < length; ++i)
        {
            const auto at = static_cast<long long> (position) + i;
            if (at - lastNonFinite <= recoveryLength())
                continue;

            for (std::size_t c = 0; c < channelCount; ++c)
            {
                if (! std::isfinite (outputs[c][static_cast<std::size_t> (i)]))
                {
                    std::fprintf (stderr, "non-finite output %g at sample %lld, channel %zu, %lld samples after the last non-finite input (window %d, hop %d)\n",
                                  static_cast<double> (outputs[c][static_cast<std::size_t> (i)]), at, c,
                                  at - lastNonFinite, window, hop);
                    std::abort();
                }
            }
        }

        position += static_cast<std::size_t> (length);
    }

private:
    PitchShiftEngine engine;
    std::size_t channelCount;
    int window;
    int hop;
    std::vector<std::vector<float>> inputs;
    std::vector<std::vector<float>> outputs;
    std::size_t position = 0;
    long long lastNonFinite = std::numeric_limits<int>::min();
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    ByteReader reader (data, size);
    const int channels = 1 + reader.byte() % 3;
    const double sampleRate = sampleRates[reader.byte() % sampleRates.size()];
    EngineDriver driver (channels, sampleRate);

    while (! reader.empty() && driver.samplesProcessed() < mostSamplesPerInput)
    {
        const int lengthBits = reader.byte() | (reader.byte() << 8);
        const int length = lengthBits % (longestCall + 1);
        const auto kind = static_cast<SampleKind> (reader.byte() % sampleKindCount);
        driver.call (length, kind, reader);
    }

    // A clean stretch of one window and one hop, then a window and a hop that must come out finite.
    for (int fed = 0; fed < 2 * driver.recoveryLength();)
    {
        const int length = std::min (longestCall, 2 * driver.recoveryLength() - fed);
        driver.call (length, SampleKind::tone, reader);
        fed += length;
    }

    return 0;
}
