#pragma once

#include <juce_graphics/juce_graphics.h>

#if ! JUCE_INCLUDE_PNGLIB_CODE

/** Whether the bytes begin with the 8-byte PNG signature. */
bool hasPngSignature (const void* data, size_t size);

/** Decodes a PNG file held in memory into the same image the framework's PNG format gives (RGB
    without alpha, premultiplied ARGB with alpha or transparency), or an invalid image when the bytes
    are not a complete, readable PNG or describe a picture wider or taller than 16384 pixels.

    Exists because the framework's own PNG reader, when built against the system's libpng as on
    Debian, crashes on a damaged file instead of failing; here every libpng error ends the decode
    cleanly. Safe to call on several threads at once. */
juce::Image decodePng (const void* data, size_t size);

#endif
