#include "ParallelImageDecoding.h"

#include <algorithm>
#include <future>
#include <system_error>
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

    return juce::ImageFileFormat::loadFrom (block.data, static_cast<size_t> (block.size));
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
    auto firstShareOfThisThread = workerCount;

    for (size_t worker = 1; worker < workerCount; ++worker)
    {
        try
        {
            helpers.push_back (std::async (std::launch::async, decodeShare,
                                           std::cref (blocks), std::ref (images), worker, workerCount));
        }
        catch (const std::system_error&)
        {
            // No thread to spare: the window still opens, this thread takes the remaining shares.
            firstShareOfThisThread = worker;
            break;
        }
    }

    // The calling thread decodes its share too; should it throw, the futures' destructors still wait
    // for the helpers before images goes away.
    decodeShare (blocks, images, 0, workerCount);

    for (auto share = firstShareOfThisThread; share < workerCount; ++share)
        decodeShare (blocks, images, share, workerCount);

    for (auto& helper : helpers)
        helper.get();

    return images;
}
