#pragma once

#include <juce_graphics/juce_graphics.h>

#if ! JUCE_INCLUDE_JPEGLIB_CODE

/** Whether the bytes begin with a JPEG start-of-image marker (the test the framework uses too). */
bool hasJpegSignature (const void* data, size_t size);

/** Decodes a JPEG file held in memory into the same RGB image the framework's JPEG format gives,
    or an invalid image when the bytes are not a readable JPEG or describe a picture wider or taller
    than 16384 pixels.

    Exists because the framework's own JPEG reader, when built against the system's libjpeg as on
    Debian, lets libjpeg carry on after a fatal error and crashes on a damaged file. Safe to call on
    several threads at once. */
juce::Image decodeJpeg (const void* data, size_t size);

#endif
