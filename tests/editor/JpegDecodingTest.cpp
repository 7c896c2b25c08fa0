/*
 * Checks decodeJpeg against the framework's own JPEG loader on a small gradient picture, then
 * feeds it truncated and byte-damaged copies of an encoded picture. Damaged input must give either
 * an invalid image or one of believable size, never a crash. The tests are compiled only when the
 * framework's own jpeglib code is not included.
 */
#include "JpegDecoding.h"

#include <gtest/gtest.h>

#if ! JUCE_INCLUDE_JPEGLIB_CODE

namespace
{
// Each channel wraps through the uint8 cast, so the picture has many edges to encode; for example,
// pixel (40, 30) gets red 200, green 270 mod 256 = 14 and blue 70.
juce::MemoryBlock encodeJpeg (int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, true);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y, juce::Colour (static_cast<juce::uint8> (x * 5), static_cast<juce::uint8> (y * 9),
                                                  static_cast<juce::uint8> (x + y)));

    juce::MemoryOutputStream stream;
    juce::JPEGImageFormat().writeImageToStream (image, stream);
    return stream.getMemoryBlock();
}
} // namespace

TEST (JpegDecoding, GivesTheFrameworksPixels)
{
    const auto bytes = encodeJpeg (45, 31);
    // The expected pixels come from the framework decoding these same lossy bytes, so an exact
    // match is required rather than closeness to the source gradient.
    const auto expected = juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize());
    const auto decoded = decodeJpeg (bytes.getData(), bytes.getSize());

    ASSERT_TRUE (expected.isValid());
    ASSERT_TRUE (decoded.isValid());
    EXPECT_EQ (decoded.getFormat(), expected.getFormat());
    ASSERT_EQ (decoded.getBounds(), expected.getBounds());

    int differing = 0;

    for (int y = 0; y < expected.getHeight(); ++y)
        for (int x = 0; x < expected.getWidth(); ++x)
            if (decoded.getPixelAt (x, y) != expected.getPixelAt (x, y))
                ++differing;

    EXPECT_EQ (differing, 0);
}

TEST (JpegDecoding, DamagedFilesNeverCrash)
{
    const auto bytes = encodeJpeg (64, 64);

    // The cuts fall at 0, 7, 14 and so on. A cut file may still decode in part, but a valid result
    // must keep the full 64 x 64 size.
    for (size_t length = 0; length < bytes.getSize(); length += 7)
    {
        const auto image = decodeJpeg (bytes.getData(), length);

        if (image.isValid())
        {
            EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 64, 64)) << "cut to " << length << " bytes";
        }
    }

    // A fixed seed gives the same damage on every run, so any failure can be repeated.
    juce::Random random (440);

    for (int attempt = 0; attempt < 300; ++attempt)
    {
        auto damaged = bytes;

        for (int flip = 0; flip < 10; ++flip)
        {
            // nextInt (size - 2) returns 0 to size - 3, so positions run from 2 to the last byte.
            // The two-byte start marker is never damaged, so the decoder always gets past the
            // header.
            const auto position = 2 + static_cast<size_t> (random.nextInt (static_cast<int> (bytes.getSize()) - 2));
            damaged[position] = static_cast<char> (random.nextInt (256));
        }

        const auto image = decodeJpeg (damaged.getData(), damaged.getSize());

        if (image.isValid())
        {
            EXPECT_LE (image.getWidth(), 16384);
        }
    }

    // A bare start marker with nothing after it, and a PNG signature, must both be rejected.
    EXPECT_FALSE (decodeJpeg ("\xFF\xD8", 2).isValid());
    EXPECT_FALSE (decodeJpeg ("\x89PNG\r\n\x1A\n", 8).isValid());
}

#endif
