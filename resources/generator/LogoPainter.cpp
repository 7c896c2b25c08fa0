/*
 * Paints the logo as one brush stroke. A spiral spine is sampled at 9001 points, and at each point
 * 18 bristles stamp small discs of ink across the stroke into a Plane of coverage. Each bristle's
 * ink depends only on fixed hashes of its index and its position along the stroke, so every run
 * gives the same picture. The coverage then becomes white ink of matching alpha in an ARGB image.
 */
#include "LogoPainter.h"

#include "FloatRaster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
    constexpr double twoPi = 6.283185307179586;
    constexpr int bristleCount = 18;
    constexpr double turns = 2.35;
    constexpr float widestStroke = 21.0f;

    float smoothStep (float edge0, float edge1, float x)
    {
        const auto t = std::clamp ((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
        return t * t * (3.0f - 2.0f * t);
    }

    // A fixed integer hash instead of a random engine keeps the brush texture the same everywhere.
    float hashToUnit (std::uint32_t a, std::uint32_t b)
    {
        // Mixes both inputs into 32 bits with wrapping multiplies and xor-shifts. The top 24 bits
        // divided by 2^24 give a value in 0..1 that never reaches 1.
        auto h = a * 0x9e3779b1u ^ (b + 0x7f4a7c15u) * 0x85ebca77u;
        h ^= h >> 15;
        h *= 0x2c1b3c6du;
        h ^= h >> 12;
        h *= 0x297a2d39u;
        h ^= h >> 15;
        return (float) (h >> 8) / 16777216.0f;
    }

    float valueNoise (std::uint32_t seed, float x)
    {
        const auto cell = std::floor (x);
        // Converts through int32 so that negative cells map to unsigned indices.
        const auto index = (std::uint32_t) (std::int32_t) cell;
        const auto blend = smoothStep (0.0f, 1.0f, x - cell);
        // Values at whole cells come from the hash and are eased in between, so the noise is
        // continuous and stays within 0..1.
        return hashToUnit (seed, index) + (hashToUnit (seed, index + 1) - hashToUnit (seed, index)) * blend;
    }

    struct SpinePoint
    {
        juce::Point<float> position;
        juce::Point<float> normal;
        float strokeWidth;
    };

    // The stroke starts as a pressed blob in the middle and winds outwards, widening, then lifts.
    SpinePoint spineAt (float along)
    {
        const auto centre = juce::Point<float> ((float) LogoPainter::width * 0.5f, (float) LogoPainter::height * 0.5f + 2.0f);
        const auto positionAt = [centre] (float s)
        {
            // The spine winds 2.35 turns from -0.6 radians while its radius grows from 4 to 84
            // pixels. Its vertical extent is stretched by 7%.
            const auto angle = (double) s * turns * twoPi - 0.6;
            const auto radius = 4.0 + 80.0 * std::pow ((double) s, 0.93);
            return centre + juce::Point<float> ((float) (radius * std::cos (angle)), (float) (1.07 * radius * std::sin (angle)));
        };

        const auto here = positionAt (along);
        const auto ahead = positionAt (along + 1.0e-4f) - here;
        const auto direction = ahead / std::max (ahead.getDistanceFromOrigin(), 1.0e-6f);

        // The width starts at 42% of 21 pixels (8.82), reaches 21 by along 0.3, and eases to 70%
        // (14.7) at the lift.
        const auto strokeWidth = widestStroke * (0.42f + 0.58f * smoothStep (0.0f, 0.3f, along))
                                 * (1.0f - 0.3f * smoothStep (0.75f, 1.0f, along));
        return { here, { -direction.y, direction.x }, strokeWidth };
    }

    // Each bristle carries its own ink: near the end of the stroke the brush runs dry, and the
    // bristles give out one by one, leaving streaks.
    float bristleInk (int bristle, float across, float along)
    {
        const auto seed = (std::uint32_t) bristle;
        // Middle bristles last longest. lastsUntil ranges over 0.86..1.0, and a bristle near the
        // edge, with |across| about 0.47, keeps only about 6% of the extra 0.14.
        const auto lastsUntil = 0.86f + 0.14f * (1.0f - std::abs (across) * 2.0f) * (0.5f + 0.5f * hashToUnit (seed, 7));
        auto ink = 1.0f - smoothStep (lastsUntil - 0.07f, lastsUntil, along);

        const auto edgeBristle = std::abs (across) > 0.4f;
        const auto dryness = smoothStep (0.55f, 1.0f, along) * 0.6f + (edgeBristle ? 0.15f : 0.0f);
        const auto grain = valueNoise (seed + 101, along * (30.0f + 40.0f * hashToUnit (seed, 11)));
        // Ink survives only where the grain rises above the dryness. The 0.14 ramp turns the
        // cut-offs into soft streaks rather than hard gaps.
        ink *= std::clamp ((grain - dryness) / 0.14f, 0.0f, 1.0f);

        return ink;
    }

    void stampDisc (Plane& alpha, juce::Point<float> centre, float radius, float ink)
    {
        // The bounding box reaches one pixel beyond the disc and is clipped to the plane. A disc
        // wholly outside the plane leaves the loops empty.
        const auto left = std::max (0, (int) std::floor (centre.x - radius - 1.0f));
        const auto right = std::min (alpha.getWidth() - 1, (int) std::ceil (centre.x + radius + 1.0f));
        const auto top = std::max (0, (int) std::floor (centre.y - radius - 1.0f));
        const auto bottom = std::min (alpha.getHeight() - 1, (int) std::ceil (centre.y + radius + 1.0f));

        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x)
            {
                const auto distance = centre.getDistanceFrom ({ (float) x + 0.5f, (float) y + 0.5f });
                // Coverage is full up to radius - 0.5 from a pixel centre and ramps linearly to
                // none at radius + 0.5.
                const auto coverage = std::clamp (radius + 0.5f - distance, 0.0f, 1.0f) * ink;
                // Taking the maximum means overlapping stamps never build up beyond the strongest
                // one.
                alpha.at (x, y) = std::max (alpha.at (x, y), coverage);
            }
    }
}

namespace LogoPainter
{
    juce::Image paint()
    {
        Plane alpha (width, height);
        constexpr int steps = 9000;

        // Where the brush first touches, it leaves a round pool of ink.
        const auto start = spineAt (0.0f);
        stampDisc (alpha, start.position, 0.5f * start.strokeWidth, 1.0f);

        for (int step = 0; step <= steps; ++step)
        {
            const auto along = (float) step / (float) steps;
            const auto spine = spineAt (along);

            for (int bristle = 0; bristle < bristleCount; ++bristle)
            {
                const auto wobble = 0.35f * (valueNoise ((std::uint32_t) bristle + 300, along * 18.0f) - 0.5f);
                // Bristles sit in evenly spaced slots across -0.5..0.5 of the width, each wobbling
                // by up to ±0.175 of a slot. Without wobble, bristle 0 sits at -0.472.
                const auto across = ((float) bristle + 0.5f + wobble) / (float) bristleCount - 0.5f;
                const auto ink = bristleInk (bristle, across, along);

                if (ink <= 0.0f)
                    continue;

                const auto tip = spine.position + spine.normal * (across * spine.strokeWidth);
                // Bristles thinner than a pixel would leave a moire of dots instead of a stroke.
                stampDisc (alpha, tip, std::max (0.9f, 0.95f * spine.strokeWidth / (float) bristleCount), ink);
            }
        }

        // Every channel below gets the same level, so each pixel is premultiplied white with that
        // alpha.
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const auto level = (juce::uint8) std::lround (alpha.at (x, y) * 255.0f);
                *reinterpret_cast<juce::PixelARGB*> (bitmap.getPixelPointer (x, y)) = juce::PixelARGB (level, level, level, level);
            }

        return image;
    }
}
