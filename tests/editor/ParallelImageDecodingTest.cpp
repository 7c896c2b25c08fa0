/*
 * Checks that decodeImagesInParallel returns one image per encoded block, in input order. A block
 * that is damaged, not a picture, null, empty or has a negative size gives an invalid image at its
 * own index. The blocks are PNGs built by SyntheticResources, and each one's width and colour
 * identify its position.
 */
#include "ParallelImageDecoding.h"

#include "SyntheticResources.h"

#include <gtest/gtest.h>

TEST (ParallelImageDecoding, KeepsTheOrderAndMarksBlocksThatDoNotDecode)
{
    // Sixty-one blocks give distinct widths from 8 to 68, so a result placed at the wrong index
    // shows up as a width mismatch.
    constexpr int blockCount = 61;
    std::vector<juce::MemoryBlock> storage;

    for (int index = 0; index < blockCount; ++index)
        storage.push_back (SyntheticResources::encodePng (
            SyntheticResources::solidImage (juce::Image::RGB, 8 + index, 5, SyntheticResources::frameColour (true, index))));

    // Blocks 7 and 8 are replaced with bytes that do not decode. The replacement happens before
    // the views below are taken, so no view points into a discarded buffer.
    storage[7] = juce::MemoryBlock ("\x89PNG", 4);
    storage[8] = juce::MemoryBlock ("this is no picture", 18);

    std::vector<EncodedImage> blocks;

    // Each EncodedImage only views storage's bytes, so storage must stay alive and unchanged until
    // decoding has finished.
    for (const auto& bytes : storage)
        blocks.push_back ({ static_cast<const char*> (bytes.getData()), static_cast<int> (bytes.getSize()) });

    // Block 10 is null, block 11 has a real pointer but size 0, and block 13 has a negative size.
    // All three must come back invalid.
    blocks[10] = { nullptr, 0 };
    blocks[11] = { blocks[12].data, 0 };
    blocks[13] = { blocks[12].data, -3 };

    const auto images = decodeImagesInParallel (blocks);
    ASSERT_EQ (images.size(), blocks.size());

    for (int index = 0; index < blockCount; ++index)
    {
        if (index == 7 || index == 8 || index == 10 || index == 11 || index == 13)
        {
            EXPECT_FALSE (images[static_cast<size_t> (index)].isValid()) << "block " << index;
            continue;
        }

        const auto& image = images[static_cast<size_t> (index)];
        ASSERT_TRUE (image.isValid()) << "block " << index;
        EXPECT_EQ (image.getWidth(), 8 + index) << "block " << index;
        // Pixel (3, 2) lies inside every image, since each is at least 8 by 5. Its red channel
        // equals the block index, which confirms that the right block landed here.
        EXPECT_EQ (image.getPixelAt (3, 2).getARGB(), SyntheticResources::frameColour (true, index).getARGB()) << "block " << index;
    }
}

TEST (ParallelImageDecoding, NoBlocksGiveNoImages)
{
    // An empty input must give an empty result.
    EXPECT_TRUE (decodeImagesInParallel ({}).empty());
}

TEST (ParallelImageDecoding, FewerBlocksThanCores)
{
    // A single block is fewer than any worker count. The half-transparent ARGB image also checks
    // that alpha survives decoding: 0x80 goes in and 0x80 must come out.
    const auto png = SyntheticResources::encodePng (SyntheticResources::solidImage (juce::Image::ARGB, 4, 4, juce::Colour (0x80FF0000)));
    const auto images = decodeImagesInParallel ({ { static_cast<const char*> (png.getData()), static_cast<int> (png.getSize()) } });

    ASSERT_EQ (images.size(), 1u);
    ASSERT_TRUE (images[0].isValid());
    EXPECT_EQ (images[0].getPixelAt (1, 1).getAlpha(), 0x80);
}

TEST (ParallelImageDecoding, BytesThatAreNoPictureGiveNoImage)
{
    const auto png = SyntheticResources::encodePng (SyntheticResources::solidImage (juce::Image::RGB, 16, 16, juce::Colour (0xFF336699)));
    const juce::MemoryBlock text ("this is not a picture at all", 28);
    const juce::MemoryBlock truncatedGif ("GIF89a\x10\x00\x10\x00\xF7\x00\x00", 13);

    // Valid and invalid inputs are mixed in one call. Only the first, a 16 by 16 PNG, decodes. The
    // plain text, the cut-short GIF and the null block each give an invalid image at their own
    // index.
    const auto images = decodeImagesInParallel ({ { static_cast<const char*> (png.getData()), static_cast<int> (png.getSize()) },
                                                  { static_cast<const char*> (text.getData()), static_cast<int> (text.getSize()) },
                                                  { static_cast<const char*> (truncatedGif.getData()), static_cast<int> (truncatedGif.getSize()) },
                                                  { nullptr, 0 } });

    ASSERT_EQ (images.size(), 4u);
    EXPECT_TRUE (images[0].isValid());
    EXPECT_EQ (images[0].getWidth(), 16);
    EXPECT_FALSE (images[1].isValid());
    EXPECT_FALSE (images[2].isValid());
    EXPECT_FALSE (images[3].isValid());
}
