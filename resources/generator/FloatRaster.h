#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <functional>
#include <vector>

/*  Float pixel buffers for painting the pictures: colours in 0..1, blended with simple formulas that
    JUCE's 8-bit compositing cannot express (additive light, wide blurs). Every function is pure, so
    frames can be painted on many threads at once and come out the same on every run. */

struct Rgb
{
    float r = 0.0f, g = 0.0f, b = 0.0f;
};

/** A colour from 0xRRGGBB. */
Rgb rgbFromHex (std::uint32_t rrggbb);

/** Linear mix: a at amount 0, b at amount 1. */
Rgb mixColours (Rgb a, Rgb b, float amount);

/** A mix that turns the hue the short way round and keeps saturation, so pastels stay pastel. */
Rgb mixHues (Rgb a, Rgb b, float amount);

/** Light added the way a screen blend adds it: it brightens but never passes white. */
Rgb screenColours (Rgb base, Rgb light, float amount);

/** One float value per pixel, row by row. */
class Plane
{
public:
    Plane (int planeWidth, int planeHeight);

    int getWidth() const noexcept  { return width; }
    int getHeight() const noexcept { return height; }

    float at (int x, int y) const noexcept  { return values[(size_t) (y * width + x)]; }
    float& at (int x, int y) noexcept       { return values[(size_t) (y * width + x)]; }

    /** The value at a position outside the plane is 0. */
    float atOrZero (int x, int y) const noexcept;

private:
    int width, height;
    std::vector<float> values;
};

/** The plane convolved with a normalised Gaussian of the given standard deviation in pixels. */
Plane gaussianBlurred (const Plane& source, float sigma);

/** The anti-aliased coverage of whatever the function draws in opaque white on a transparent image. */
Plane renderCoverage (int width, int height, const std::function<void (juce::Graphics&)>& draw);

/** An RGB picture in floats. */
class RgbCanvas
{
public:
    RgbCanvas (int canvasWidth, int canvasHeight);

    int getWidth() const noexcept  { return width; }
    int getHeight() const noexcept { return height; }

    Rgb at (int x, int y) const noexcept  { return pixels[(size_t) (y * width + x)]; }
    Rgb& at (int x, int y) noexcept       { return pixels[(size_t) (y * width + x)]; }

    /** Mixes the colour in wherever the mask covers, weighted by coverage times opacity. */
    void mixIn (const Plane& mask, Rgb colour, float opacity = 1.0f);

    /** The picture rounded to an 8-bit JUCE RGB image (no alpha channel). */
    juce::Image toImage() const;

private:
    int width, height;
    std::vector<Rgb> pixels;
};
