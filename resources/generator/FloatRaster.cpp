/*
 * Floating-point raster helpers for the picture generator: colour formulas, a Plane of single
 * values and an RgbCanvas of colours, both stored row by row. renderCoverage draws shapes with
 * JUCE into an 8-bit mask and turns it into a Plane. gaussianBlurred can soften that Plane, and
 * mixIn blends it into an RgbCanvas. toImage finally rounds the canvas to an 8-bit image.
 */
#include "FloatRaster.h"

#include <algorithm>
#include <cmath>

Rgb rgbFromHex (std::uint32_t rrggbb)
{
    // Each 8-bit channel is scaled to 0..1, so 0xFF8000 gives { 1, 128/255 ≈ 0.502, 0 }.
    return { (float) ((rrggbb >> 16) & 0xff) / 255.0f,
             (float) ((rrggbb >> 8) & 0xff) / 255.0f,
             (float) (rrggbb & 0xff) / 255.0f };
}

Rgb mixColours (Rgb a, Rgb b, float amount)
{
    return { a.r + (b.r - a.r) * amount, a.g + (b.g - a.g) * amount, a.b + (b.b - a.b) * amount };
}

namespace
{
    struct Hsv
    {
        float hue, saturation, value;   // hue in turns, 0..1
    };

    Hsv toHsv (Rgb colour)
    {
        const auto high = std::max ({ colour.r, colour.g, colour.b });
        const auto low = std::min ({ colour.r, colour.g, colour.b });
        const auto range = high - low;

        // Greys have no hue. Returning here also keeps range / high below from dividing by zero
        // for black.
        if (range <= 0.0f)
            return { 0.0f, 0.0f, high };

        float hue;

        if (high == colour.r)
            hue = (colour.g - colour.b) / range;
        else if (high == colour.g)
            hue = 2.0f + (colour.b - colour.r) / range;
        else
            hue = 4.0f + (colour.r - colour.g) / range;

        // Converts the 0..6 sector value to turns. When red is the maximum and g < b the value is
        // negative, and the floor below wraps it into 0..1.
        hue /= 6.0f;
        return { hue - std::floor (hue), range / high, high };
    }

    Rgb toRgb (Hsv colour)
    {
        const auto sector = colour.hue * 6.0f;
        const auto channel = [&] (float offset)
        {
            const auto k = std::fmod (offset + sector, 6.0f);
            // k is where the channel sits on the six-sector hue circle. The channel falls from
            // value to value * (1 - saturation) where min(k, 4 - k) reaches 1. Offsets 5, 3 and 1
            // give red, green and blue.
            return colour.value - colour.value * colour.saturation * std::clamp (std::min (k, 4.0f - k), 0.0f, 1.0f);
        };

        return { channel (5.0f), channel (3.0f), channel (1.0f) };
    }
}

Rgb mixHues (Rgb a, Rgb b, float amount)
{
    const auto from = toHsv (a), to = toHsv (b);
    auto turn = to.hue - from.hue;
    // Removing the nearest whole turn leaves a difference in -0.5..0.5, the short way round. From
    // hue 0.9 to 0.1 the raw turn of -0.8 becomes 0.2.
    turn -= std::round (turn);

    const auto hue = from.hue + turn * amount;
    return toRgb ({ hue - std::floor (hue),
                    from.saturation + (to.saturation - from.saturation) * amount,
                    from.value + (to.value - from.value) * amount });
}

Rgb screenColours (Rgb base, Rgb light, float amount)
{
    const auto screen = [amount] (float below, float above)
    {
        // The light is scaled and clamped to 0..1 first, so each result channel stays between the
        // base and 1.
        return 1.0f - (1.0f - below) * (1.0f - std::clamp (above * amount, 0.0f, 1.0f));
    };

    return { screen (base.r, light.r), screen (base.g, light.g), screen (base.b, light.b) };
}

//==============================================================================
Plane::Plane (int planeWidth, int planeHeight)
    : width (planeWidth), height (planeHeight), values ((size_t) (planeWidth * planeHeight), 0.0f)
{
}

float Plane::atOrZero (int x, int y) const noexcept
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return 0.0f;

    return at (x, y);
}

namespace
{
    std::vector<float> gaussianKernel (float sigma)
    {
        // Uses three standard deviations on each side, with at least one tap. Sigma 2.2 gives
        // radius 7 (15 taps), and sigma 8 gives radius 24 (49 taps).
        const auto radius = std::max (1, (int) std::ceil (sigma * 3.0f));
        std::vector<float> kernel ((size_t) (2 * radius + 1));
        auto sum = 0.0f;

        for (int i = -radius; i <= radius; ++i)
        {
            const auto weight = std::exp (-0.5f * (float) (i * i) / (sigma * sigma));
            kernel[(size_t) (i + radius)] = weight;
            sum += weight;
        }

        // The weights sum to 1, so a uniform plane keeps its value away from the edges.
        for (auto& weight : kernel)
            weight /= sum;

        return kernel;
    }

    // Outside the plane counts as 0, so light fades out at the edges instead of piling up there.
    template <typename ReadSample>
    float convolveAt (const std::vector<float>& kernel, ReadSample&& read)
    {
        const auto radius = (int) kernel.size() / 2;
        auto sum = 0.0f;

        for (int i = -radius; i <= radius; ++i)
            sum += kernel[(size_t) (i + radius)] * read (i);

        return sum;
    }
}

Plane gaussianBlurred (const Plane& source, float sigma)
{
    const auto kernel = gaussianKernel (sigma);
    const auto width = source.getWidth();
    const auto height = source.getHeight();
    Plane across (width, height), result (width, height);

    // The Gaussian is separable: a horizontal pass into across, then a vertical pass over across,
    // equals the two-dimensional blur with far fewer reads per pixel.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            across.at (x, y) = convolveAt (kernel, [&] (int i) { return source.atOrZero (x + i, y); });

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            result.at (x, y) = convolveAt (kernel, [&] (int i) { return across.atOrZero (x, y + i); });

    return result;
}

Plane renderCoverage (int width, int height, const std::function<void (juce::Graphics&)>& draw)
{
    // The mask starts cleared to zero coverage. The Graphics lives in its own scope, so it is
    // destroyed before the pixels are read back.
    juce::Image mask (juce::Image::SingleChannel, width, height, true);

    {
        juce::Graphics graphics (mask);
        graphics.setColour (juce::Colours::white);
        draw (graphics);
    }

    const juce::Image::BitmapData bitmap (mask, juce::Image::BitmapData::readOnly);
    Plane coverage (width, height);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            coverage.at (x, y) = (float) *bitmap.getPixelPointer (x, y) / 255.0f;

    return coverage;
}

//==============================================================================
RgbCanvas::RgbCanvas (int canvasWidth, int canvasHeight)
    : width (canvasWidth), height (canvasHeight), pixels ((size_t) (canvasWidth * canvasHeight))
{
}

void RgbCanvas::mixIn (const Plane& mask, Rgb colour, float opacity)
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (const auto amount = mask.at (x, y) * opacity; amount > 0.0f)
                at (x, y) = mixColours (at (x, y), colour, std::min (amount, 1.0f));
}

juce::Image RgbCanvas::toImage() const
{
    const auto toByte = [] (float value)
    {
        // Values are clamped before rounding; for example, 0.5 becomes lround(127.5) = 128.
        return (juce::uint8) std::lround (std::clamp (value, 0.0f, 1.0f) * 255.0f);
    };

    juce::Image image (juce::Image::RGB, width, height, false);
    juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto colour = at (x, y);
            bitmap.setPixelColour (x, y, juce::Colour (toByte (colour.r), toByte (colour.g), toByte (colour.b)));
        }

    return image;
}
