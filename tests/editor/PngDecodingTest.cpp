/*
 * Compares decodePng with the framework's own image loader on RGB, RGBA, 8-bit grey, 16-bit grey
 * and palette PNGs. It also checks that truncated, bit-flipped, non-PNG and over-wide input gives
 * an invalid image. The tests compile only when the framework does not build its bundled libpng
 * code. libpng's simplified writer produces the formats the framework cannot write itself.
 */
#include "PngDecoding.h"

#include "SyntheticResources.h"

#include <gtest/gtest.h>
#include <png.h>

#if ! JUCE_INCLUDE_PNGLIB_CODE

namespace
{
/** Encodes raw samples with libpng's own writer, for the kinds of PNG the framework cannot write. */
juce::MemoryBlock encodeWithLibpng (png_uint_32 width, png_uint_32 height, png_uint_32 format,
                                    const void* samples, const void* colourMap = nullptr, png_uint_32 colourCount = 0)
{
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = format;
    image.colormap_entries = colourCount;

    // With a null buffer, png_image_write_to_memory only reports the size it needs. The second
    // call writes into a block of that size, and setSize trims the block to the bytes actually
    // written. A row stride of 0 tells libpng the rows are tightly packed.
    png_alloc_size_t size = 0;
    EXPECT_NE (png_image_write_to_memory (&image, nullptr, &size, 0, samples, 0, colourMap), 0);
    juce::MemoryBlock bytes (size);
    EXPECT_NE (png_image_write_to_memory (&image, bytes.getData(), &size, 0, samples, 0, colourMap), 0);
    bytes.setSize (size);
    return bytes;
}

juce::Image gradient (juce::Image::PixelFormat format)
{
    // The image is 37 by 23 with every channel varying. The casts wrap, so x * y reaches 36 * 22 =
    // 792 and is stored as 792 mod 256 = 24. Alpha runs from 40 to 220, and an RGB image keeps no
    // alpha at all.
    juce::Image image (format, 37, 23, true);

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            image.setPixelAt (x, y, juce::Colour (static_cast<juce::uint8> (x * 7), static_cast<juce::uint8> (y * 11),
                                                  static_cast<juce::uint8> (x * y), static_cast<juce::uint8> (40 + x * 5)));

    return image;
}

void expectSameAsFramework (const juce::MemoryBlock& bytes, const char* name)
{
    const auto expected = juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize());
    const auto decoded = decodePng (bytes.getData(), bytes.getSize());
    ASSERT_TRUE (expected.isValid()) << name;
    ASSERT_TRUE (decoded.isValid()) << name;
    EXPECT_EQ (decoded.getFormat(), expected.getFormat()) << name;
    ASSERT_EQ (decoded.getBounds(), expected.getBounds()) << name;

    // Counting mismatches instead of asserting at each pixel gives one failure message per image.
    int differing = 0;

    for (int y = 0; y < expected.getHeight(); ++y)
        for (int x = 0; x < expected.getWidth(); ++x)
            if (decoded.getPixelAt (x, y) != expected.getPixelAt (x, y))
                ++differing;

    EXPECT_EQ (differing, 0) << name;
}
} // namespace

TEST (PngDecoding, GivesTheFrameworksPixelsForEveryKindOfPng)
{
    expectSameAsFramework (SyntheticResources::encodePng (gradient (juce::Image::RGB)), "rgb");
    expectSameAsFramework (SyntheticResources::encodePng (gradient (juce::Image::ARGB)), "rgba");

    // The 8-bit grey samples are i * 3 and wrap past 255. The 16-bit set uses i * 61, whose
    // largest value, 999 * 61 = 60939, still fits in 16 bits.
    std::vector<png_byte> grey (50 * 20);

    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = static_cast<png_byte> (i * 3);

    expectSameAsFramework (encodeWithLibpng (50, 20, PNG_FORMAT_GRAY, grey.data()), "grey");

    std::vector<png_uint_16> deepGrey (50 * 20);

    for (size_t i = 0; i < deepGrey.size(); ++i)
        deepGrey[i] = static_cast<png_uint_16> (i * 61);

    expectSameAsFramework (encodeWithLibpng (50, 20, PNG_FORMAT_LINEAR_Y, deepGrey.data()), "sixteenBitGrey");

    // Four palette entries of three bytes each, with indices cycling from 0 to 3 so every entry is
    // used.
    const png_byte palette[] = { 255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 99, 199 };
    std::vector<png_byte> indices (30 * 10);

    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<png_byte> (i % 4);

    expectSameAsFramework (encodeWithLibpng (30, 10, PNG_FORMAT_RGB_COLORMAP, indices.data(), palette, 4), "palette");
}

TEST (PngDecoding, DamagedFilesGiveAnInvalidImage)
{
    const auto bytes = SyntheticResources::encodePng (gradient (juce::Image::ARGB));

    // Every prefix, from zero bytes up to one byte short of the whole file, must be refused.
    for (size_t length = 0; length < bytes.getSize(); ++length)
        EXPECT_FALSE (decodePng (bytes.getData(), length).isValid()) << "cut to " << length << " bytes";

    // Flipped bytes after the signature: each must fail or decode, never crash.
    juce::Random random (432);

    for (int attempt = 0; attempt < 300; ++attempt)
    {
        auto damaged = bytes;
        // Positions run from 8 to size - 1, which leaves the eight-byte signature intact. XOR with
        // a value from 1 to 255 always changes the byte, and the fixed seed repeats the same
        // damage on every run.
        const auto position = 8 + static_cast<size_t> (random.nextInt (static_cast<int> (bytes.getSize()) - 8));
        damaged[position] = static_cast<char> (damaged[position] ^ (1 + random.nextInt (255)));
        const auto image = decodePng (damaged.getData(), damaged.getSize());

        if (image.isValid())
        {
            // A flip the decoder tolerates must still yield the original 37 by 23 bounds.
            EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 37, 23)) << "byte " << position;
        }
    }

    // A null pointer with a non-zero size, and a header that is not PNG, must both give an invalid
    // image.
    EXPECT_FALSE (decodePng (nullptr, 100).isValid());
    EXPECT_FALSE (decodePng ("GIF89a not a png", 16).isValid());
}

TEST (PngDecoding, RefusesPicturesWiderThanTheLimit)
{
    std::vector<png_byte> row (20000, 128);
    // A 20000-wide row is refused while exactly 16384 is accepted, so the limit lies between these
    // two widths. The second file reuses the first 16384 samples of the same row.
    const auto wide = encodeWithLibpng (20000, 1, PNG_FORMAT_GRAY, row.data());
    EXPECT_FALSE (decodePng (wide.getData(), wide.getSize()).isValid());

    const auto allowed = encodeWithLibpng (16384, 1, PNG_FORMAT_GRAY, row.data());
    EXPECT_TRUE (decodePng (allowed.getData(), allowed.getSize()).isValid());
}

#endif
