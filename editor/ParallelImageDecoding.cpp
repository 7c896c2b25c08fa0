#include "ParallelImageDecoding.h"

#include "PngDecoding.h"

#include <algorithm>
#include <future>
#include <thread>

namespace
{
void decodeShare (const std::vector<EncodedImage>& blocks,
                  std::vector<juce::Image>& images,
                  size_t firstIndex,
                  size_t stride)
{
    for (auto index = firstIndex; index < blocks.size(); index += stride)
        images[index] = decodeImage (blocks[index]);
}
} // namespace

juce::Image decodeImage (const EncodedImage& block)
{
    if (block.data == nullptr || block.size <= 0)
        return {};

    const auto size = static_cast<size_t> (block.size);

   #if ! JUCE_INCLUDE_PNGLIB_CODE
    // The framework's PNG reader crashes on a damaged file when it uses the system's libpng.
    if (hasPngSignature (block.data, size))
        return decodePng (block.data, size);
   #endif

    return juce::ImageFileFormat::loadFrom (block.data, size);
}

std::vector<juce::Image> decodeImagesInParallel (const std::vector<EncodedImage>& blocks)
{
    std::vector<juce::Image> images (blocks.size());

    if (blocks.empty())
        return images;

    const auto workerCount = std::min<size_t> (std::max (1u, std::thread::hardware_concurrency()), blocks.size());

    // Each worker takes every workerCount-th block, so neighbouring frames (alike in size) are spread
    // over all workers and every slot of images has exactly one writer: no lock or shared counter.
    std::vector<std::future<void>> helpers;
    helpers.reserve (workerCount - 1);

    for (size_t worker = 1; worker < workerCount; ++worker)
        helpers.push_back (std::async (std::launch::async, decodeShare,
                                       std::cref (blocks), std::ref (images), worker, workerCount));

    // The calling thread decodes a share too; should it throw, the futures' destructors still wait
    // for the helpers before images goes away.
    decodeShare (blocks, images, 0, workerCount);

    for (auto& helper : helpers)
        helper.get();

    return images;
}
