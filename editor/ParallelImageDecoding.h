#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** One encoded picture (PNG, JPEG or GIF bytes) as found in the resource table. */
struct EncodedImage
{
    const char* data = nullptr;
    int size = 0;
};

/** Decodes one block with the first image format that recognises it (PNG, JPEG, GIF), or gives an
    invalid image when the block is null, has no bytes or does not decode. Any thread. */
juce::Image decodeImage (const EncodedImage& block);

/** Decodes every block into an image, several at a time on worker threads (on the calling thread
    alone when the system gives no thread), and returns when all are done: image k comes from
    block k. A block that is null, has no bytes or does not decode gives an invalid image in its
    place. An exception thrown while decoding (a failed allocation) reaches the caller once every
    worker has stopped. Call from any thread; the blocks must stay valid until it returns. */
std::vector<juce::Image> decodeImagesInParallel (const std::vector<EncodedImage>& blocks);
