#pragma once

#include <juce_graphics/juce_graphics.h>

/*  The maker's logo: a white brush-stroke spiral on transparency. Every pixel is white and the
    stroke lives in the alpha channel alone, so the editor can draw it over any background. */
namespace LogoPainter
{
    constexpr int width = 207;
    constexpr int height = 228;

    /** The logo as a premultiplied ARGB image whose colour channels equal its alpha. */
    juce::Image paint();
}
