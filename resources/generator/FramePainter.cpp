/*
 * Paints one loop frame into a 300×400 float canvas in three layers, each blended over the last.
 * The first is a gradient background lit by two families of moving water lines, the second a
 * glowing figure of seven circles and two rings, and the third a rounded label with its text.
 * Every time-varying term depends on loopPosition and has the same value at 1 as at 0. The
 * constructor moves the text outline once; paint only reads members.
 */
#include "FramePainter.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double twoPi = 6.283185307179586;

    const juce::Point<float> figureCentre { 150.0f, 158.0f };
    constexpr float circleRadius = 34.0f;
    constexpr float ringGap = 10.0f;
    constexpr float swellAmount = 0.07f;

    // The label spans x 92..208 and y 322..366. A corner radius of half its height makes both ends
    // fully round.
    const juce::Rectangle<float> labelBounds { 92.0f, 322.0f, 116.0f, 44.0f };
    constexpr float labelCornerRadius = 22.0f;

    float smoothStep (float edge0, float edge1, float x)
    {
        // Hermite easing: 0 at or below edge0 and 1 at or above edge1. Halfway gives 0.5, and a
        // quarter of the way gives 0.15625.
        const auto t = std::clamp ((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
        return t * t * (3.0f - 2.0f * t);
    }

    /** 0 at the loop's start and end, 1 halfway: how far the figure has swollen. */
    float swellAt (double loopPosition)
    {
        return (float) (0.5 - 0.5 * std::cos (twoPi * loopPosition));
    }

    // Central differences inside the plane, one-sided at its edges.
    float gradientLength (const Plane& values, int x, int y)
    {
        const auto left = std::max (x - 1, 0), right = std::min (x + 1, values.getWidth() - 1);
        const auto up = std::max (y - 1, 0), down = std::min (y + 1, values.getHeight() - 1);
        const auto dx = (values.at (right, y) - values.at (left, y)) / (float) (right - left);
        const auto dy = (values.at (x, down) - values.at (x, up)) / (float) (down - up);
        // The floor keeps levelLines from dividing by zero where the field is flat.
        return std::max (std::sqrt (dx * dx + dy * dy), 1.0e-4f);
    }

    // A thin bright core in a wide soft bloom; the core's width and the line's strength wander
    // along its length like light through moving water.
    float lineLight (float distance, double x, double y, double angle)
    {
        // The core's width runs between 1 and 1.9 pixels. Squaring presence scales the whole line
        // between 0.2 and 1 of its strength.
        const auto lineWidth = (float) (1.0 + 0.9 * (0.5 + 0.5 * std::sin (x / 27.0 - y / 35.0 + angle)));
        const auto core = std::exp (-(distance * distance) / (lineWidth * lineWidth));
        const auto spread = distance / (4.5f * lineWidth);
        const auto bloom = 0.35f * std::exp (-(spread * spread));
        const auto presence = (float) (0.5 + 0.5 * std::sin (x / 53.0 + y / 71.0 - angle));
        return (core + bloom) * (0.2f + 0.8f * presence * presence);
    }

    // One family of water-light lines: the level lines u = n of a wavy field. The distance to the
    // nearest level, divided by the field's gradient, is a distance in pixels, so every line keeps
    // its width however much the field bends.
    template <typename Field>
    Plane levelLines (Field&& field, double angle)
    {
        constexpr int width = FramePainter::width, height = FramePainter::height;
        Plane values (width, height), lines (width, height);

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                values.at (x, y) = field ((double) x, (double) y);

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const auto value = values.at (x, y);
                // The value's distance from the nearest whole number, divided by the gradient,
                // gives a first-order distance in pixels. For the swells' y / 46 term, a value 0.1
                // off a level lies about 4.6 pixels from its line.
                const auto distance = std::abs (value - std::round (value)) / gradientLength (values, x, y);
                lines.at (x, y) = lineLight (distance, (double) x, (double) y, angle);
            }

        return lines;
    }
}

FramePainter::FramePainter (LoopLook loopLook, const juce::Path& labelTextOutline)
    : look (std::move (loopLook)), textOutline (labelTextOutline)
{
    // Centres the outline's bounding box on the label's centre, (150, 344), so paintLabel can draw
    // it without a further transform.
    const auto bounds = textOutline.getBounds();
    textOutline.applyTransform (juce::AffineTransform::translation (labelBounds.getCentreX() - bounds.getCentreX(),
                                                                    labelBounds.getCentreY() - bounds.getCentreY()));
}

juce::Image FramePainter::paint (double loopPosition) const
{
    RgbCanvas canvas (width, height);
    // Order matters: each later step reads and blends over the pixels of the one before. Only
    // paintBackground writes every pixel without reading it.
    paintBackground (canvas, loopPosition);
    paintFigure (canvas, loopPosition);
    paintLabel (canvas, loopPosition);
    return canvas.toImage();
}

void FramePainter::paintBackground (RgbCanvas& canvas, double loopPosition) const
{
    const auto angle = twoPi * loopPosition;

    // Near-horizontal swells sinking one spacing per loop, crossed by a finer diagonal set rising.
    const auto swells = levelLines ([&] (double x, double y)
    {
        // Subtracting loopPosition from y / 46 moves the levels by exactly one spacing per loop,
        // so the lines at position 1 match those at 0. Every sine uses angle or a whole multiple
        // of it.
        return (float) (y / 46.0 - loopPosition
                        + 0.55 * std::sin (x / 39.0 + angle + 0.8 * std::sin (y / 90.0 - angle))
                        + 0.20 * std::sin ((x - 0.6 * y) / 17.0 + 2.0 * angle));
    }, angle);

    // This family rises diagonally, and the extra 2 radians passed with it shifts its width and
    // presence pattern away from the swells'.
    const auto ripples = levelLines ([&] (double x, double y)
    {
        return (float) ((0.5 * x + 0.87 * y) / 64.0 + loopPosition
                        + 0.45 * std::sin ((0.87 * x - 0.5 * y) / 31.0 - angle)
                        + 0.18 * std::sin (y / 23.0 + x / 41.0 + 3.0 * angle));
    }, angle + 2.0);

    for (int y = 0; y < height; ++y)
    {
        const auto depth = (float) y / (float) (height - 1);
        const auto base = mixColours (look.backgroundTop, look.backgroundBottom, smoothStep (0.0f, 1.0f, depth));

        for (int x = 0; x < width; ++x)
        {
            const auto fromFigure = juce::Point<float> ((float) x, (float) y).getDistanceFrom (figureCentre) / 120.0f;
            // The halo falls off as a Gaussian of the distance from the figure's centre, to about
            // 37% at 120 pixels.
            auto colour = screenColours (base, look.haloColour, look.haloStrength * std::exp (-fromFigure * fromFigure));

            const auto a = swells.at (x, y), b = ripples.at (x, y);
            // The product term brightens the points where both families cross. The sum is capped
            // at 1 and then dimmed by up to 45% towards the bottom.
            const auto light = std::min (1.0f, a + 0.55f * b + 0.9f * a * b) * (1.0f - 0.45f * depth);
            colour = screenColours (colour, look.waterLightColour, look.waterLightStrength * light);

            const auto fromMiddle = juce::Point<float> ((float) x, (float) y).getDistanceFrom ({ 150.0f, 190.0f }) / 250.0f;
            // Applies a vignette: full brightness within 112.5 pixels of (150, 190), darkening
            // smoothly to 75% from 275 pixels outwards.
            const auto shade = 1.0f - 0.25f * smoothStep (0.45f, 1.1f, fromMiddle);
            canvas.at (x, y) = { colour.r * shade, colour.g * shade, colour.b * shade };
        }
    }
}

void FramePainter::paintFigure (RgbCanvas& canvas, double loopPosition) const
{
    const auto swell = swellAt (loopPosition);
    // The radius grows from 34 pixels at the loop's ends to about 36.4 halfway through.
    const auto radius = circleRadius * (1.0f + swellAmount * swell);
    // The outer circles reach 2 * radius from the centre, so the ring lies ringGap beyond them: 78
    // pixels at swell 0.
    const auto ringRadius = 2.0f * radius + ringGap;

    const auto circleAround = [] (juce::Point<float> centre, float r)
    {
        return juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (centre);
    };

    std::vector<juce::Point<float>> centres { figureCentre };

    // Adds six circles of the same radius centred on the central circle at 60° steps, so each one
    // passes through the figure's centre.
    for (int i = 0; i < 6; ++i)
        centres.push_back (figureCentre.getPointOnCircumference (radius, (float) i * juce::MathConstants<float>::pi / 3.0f));

    const auto lines = renderCoverage (width, height, [&] (juce::Graphics& g)
    {
        for (auto centre : centres)
            g.drawEllipse (circleAround (centre, radius), 1.8f);

        g.drawEllipse (circleAround (figureCentre, ringRadius), 2.4f);
        g.setOpacity (0.45f);
        g.drawEllipse (circleAround (figureCentre, ringRadius + 6.0f), 1.0f);
    });

    // Each disc adds a little light, so the petals where discs overlap glow brighter.
    const auto petals = renderCoverage (width, height, [&] (juce::Graphics& g)
    {
        g.setOpacity (0.09f);

        for (auto centre : centres)
            g.fillEllipse (circleAround (centre, radius));
    });

    // Blurs the same lines at two widths, a tight glow and a wide soft one, weighted 1.1 and 2.2
    // below.
    const auto innerGlow = gaussianBlurred (lines, 2.2f);
    const auto outerGlow = gaussianBlurred (lines, 8.0f);
    const auto glow = look.figureGlowStrength * (1.0f + look.figureGlowSwell * swell);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto light = glow * (1.1f * innerGlow.at (x, y) + 2.2f * outerGlow.at (x, y)) + 0.55f * petals.at (x, y);
            canvas.at (x, y) = screenColours (canvas.at (x, y), look.figureGlowColour, light);
        }

    // The sharp lines go on last, in the opaque figure colour over their own glow.
    canvas.mixIn (lines, look.figureColour);
}

Rgb FramePainter::labelFillAt (double loopPosition) const
{
    // Steps through look.labelFills once per loop, so the list must hold at least one colour. With
    // four fills at 0.6, position is 2.4, index 2, and blend is smoothStep(0.4) = 0.352 between
    // fills 2 and 3. At 0.9, index 3 mixes towards fill 0, which closes the loop.
    const auto count = look.labelFills.size();
    const auto position = loopPosition * (double) count;
    // The min keeps index inside the list even for a loopPosition of 1 or more.
    const auto index = std::min ((size_t) position, count - 1);
    const auto blend = smoothStep (0.0f, 1.0f, (float) (position - (double) index));
    return mixHues (look.labelFills[index], look.labelFills[(index + 1) % count], blend);
}

void FramePainter::paintLabel (RgbCanvas& canvas, double loopPosition) const
{
    // The shadow is the label's shape moved 3 pixels down and blurred with a sigma of 4.
    const auto shadow = gaussianBlurred (renderCoverage (width, height, [] (juce::Graphics& g)
    {
        g.fillRoundedRectangle (labelBounds.translated (0.0f, 3.0f), labelCornerRadius);
    }), 4.0f);
    canvas.mixIn (shadow, Rgb {}, 0.28f);   // a soft black drop shadow

    const auto fill = labelFillAt (loopPosition);
    const auto body = renderCoverage (width, height, [] (juce::Graphics& g)
    {
        g.fillRoundedRectangle (labelBounds, labelCornerRadius);
    });

    // A little lighter at the top, like a soft glaze.
    for (int y = (int) labelBounds.getY(); y <= (int) labelBounds.getBottom(); ++y)
    {
        const auto fromTop = ((float) y - labelBounds.getY()) / labelBounds.getHeight();
        // The glaze screens in up to 22% white at the label's top row, fading to none at its
        // bottom.
        const auto colour = screenColours (fill, { 1.0f, 1.0f, 1.0f }, 0.22f * (1.0f - smoothStep (0.0f, 1.0f, fromTop)));

        // Only the label's bounding rows and columns are visited, since the body's coverage is
        // zero outside them.
        for (int x = (int) labelBounds.getX(); x <= (int) labelBounds.getRight(); ++x)
            canvas.at (x, y) = mixColours (canvas.at (x, y), colour, body.at (x, y));
    }

    const auto edge = renderCoverage (width, height, [] (juce::Graphics& g)
    {
        // Inset by half the 1.2-pixel stroke width, so the outline lies inside the body instead of
        // straddling its edge.
        g.drawRoundedRectangle (labelBounds.reduced (0.6f), labelCornerRadius - 0.6f, 1.2f);
    });
    canvas.mixIn (edge, look.labelEdgeColour, look.labelEdgeOpacity);

    // The text shadow is the outline drawn 1.2 pixels lower and blurred with a sigma of 1.4, then
    // laid down before the text itself.
    const auto textShadow = gaussianBlurred (renderCoverage (width, height, [this] (juce::Graphics& g)
    {
        g.fillPath (textOutline, juce::AffineTransform::translation (0.0f, 1.2f));
    }), 1.4f);
    canvas.mixIn (textShadow, look.labelTextShadowColour, look.labelTextShadowOpacity);

    const auto text = renderCoverage (width, height, [this] (juce::Graphics& g)
    {
        g.fillPath (textOutline);
    });
    canvas.mixIn (text, look.labelTextColour);
}
