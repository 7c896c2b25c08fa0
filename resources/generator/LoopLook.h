#pragma once

#include "FloatRaster.h"

#include <vector>

/*  What tells the two loops apart. Both share one composition (FramePainter): water light over a
    background gradient, the seven-circle figure in its ring, a rounded label near the bottom. */
struct LoopLook
{
    juce::String fileStem;          // "432Hz" gives 432Hz_00000.png ...
    juce::String labelText;

    Rgb backgroundTop, backgroundBottom;
    Rgb haloColour;                 // the soft light behind the figure
    float haloStrength;
    Rgb waterLightColour;
    float waterLightStrength;

    Rgb figureColour;
    Rgb figureGlowColour;
    float figureGlowStrength;       // at the figure's smallest; grows as it swells
    float figureGlowSwell;          // how much stronger the glow is at the figure's largest

    std::vector<Rgb> labelFills;    // visited in order over the loop; one colour stays fixed
    Rgb labelEdgeColour;
    float labelEdgeOpacity;
    Rgb labelTextColour;
    Rgb labelTextShadowColour;
    float labelTextShadowOpacity;
};

/** The loop shown while the effect is on: turquoise water, a white glowing figure, a pastel label. */
inline LoopLook makeEnabledLook()
{
    LoopLook look;
    look.fileStem = "432Hz";
    look.labelText = "432Hz";
    look.backgroundTop = rgbFromHex (0x4fd6cf);
    look.backgroundBottom = rgbFromHex (0x0d8193);
    look.haloColour = rgbFromHex (0xe6fffb);
    look.haloStrength = 0.30f;
    look.waterLightColour = rgbFromHex (0xeafffc);
    look.waterLightStrength = 0.42f;
    look.figureColour = rgbFromHex (0xffffff);
    look.figureGlowColour = rgbFromHex (0xf2fffd);
    look.figureGlowStrength = 0.55f;
    look.figureGlowSwell = 0.9f;
    look.labelFills = { rgbFromHex (0x63d8d2),      // aqua
                        rgbFromHex (0xf29cc4),      // pink
                        rgbFromHex (0x8fd9a0),      // pale green
                        rgbFromHex (0xb2a0ea),      // lavender
                        rgbFromHex (0xf6b68a) };    // peach
    look.labelEdgeColour = rgbFromHex (0xffffff);
    look.labelEdgeOpacity = 0.65f;
    look.labelTextColour = rgbFromHex (0xffffff);
    look.labelTextShadowColour = rgbFromHex (0x1d4a57);
    look.labelTextShadowOpacity = 0.55f;
    return look;
}

/** The loop shown while the effect is off: the same scene in muted violet-grey, calmer and paler. */
inline LoopLook makeBypassedLook()
{
    LoopLook look;
    look.fileStem = "440Hz";
    look.labelText = "440Hz";
    look.backgroundTop = rgbFromHex (0x9d95ad);
    look.backgroundBottom = rgbFromHex (0x5d5670);
    look.haloColour = rgbFromHex (0xf3eef8);
    look.haloStrength = 0.20f;
    look.waterLightColour = rgbFromHex (0xece6f4);
    look.waterLightStrength = 0.22f;
    look.figureColour = rgbFromHex (0xfbf1d8);
    look.figureGlowColour = rgbFromHex (0xf6ecd6);
    look.figureGlowStrength = 0.30f;
    look.figureGlowSwell = 0.6f;
    look.labelFills = { rgbFromHex (0xbfeae6) };    // pale aqua
    look.labelEdgeColour = rgbFromHex (0xffffff);
    look.labelEdgeOpacity = 0.45f;
    look.labelTextColour = rgbFromHex (0x3a3a42);
    look.labelTextShadowColour = rgbFromHex (0xffffff);
    look.labelTextShadowOpacity = 0.35f;
    return look;
}
