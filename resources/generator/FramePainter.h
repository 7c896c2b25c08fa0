#pragma once

#include "LoopLook.h"

/*  Paints one frame of a seamless loop: the water light drifts by whole line spacings and every
    oscillation runs a whole number of cycles per loop, so loop position 1 is position 0 again. */
class FramePainter
{
public:
    static constexpr int width = 300;
    static constexpr int height = 400;

    /** The label text comes as glyph outlines, so painting needs no font and no shared state. */
    FramePainter (LoopLook loopLook, const juce::Path& labelTextOutline);

    /** The frame at a loop position from 0 up to (not including) 1. */
    juce::Image paint (double loopPosition) const;

private:
    void paintBackground (RgbCanvas& canvas, double loopPosition) const;
    void paintFigure (RgbCanvas& canvas, double loopPosition) const;
    void paintLabel (RgbCanvas& canvas, double loopPosition) const;
    Rgb labelFillAt (double loopPosition) const;

    LoopLook look;
    juce::Path textOutline;
};
