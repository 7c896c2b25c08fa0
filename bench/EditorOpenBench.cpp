// Opening the editor: its constructor decodes all 432 frames and the logo before the window shows.
// The reference benchmarks decode the same 432 frames one after another on one thread.

#include "BinaryData.h"
#include "NewProjectAudioProcessor.h"
#include "NewProjectAudioProcessorEditor.h"
#include "ParallelImageDecoding.h"

#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
constexpr int framesPerSequence = 216;

std::vector<EncodedImage> allFrames()
{
    std::vector<EncodedImage> blocks;

    for (const auto* nameFormat : { "_432Hz_%05d_png", "_440Hz_%05d_png" })
    {
        for (int index = 0; index < framesPerSequence; ++index)
        {
            int size = 0;
            const auto* data = BinaryData::getNamedResource (juce::String::formatted (nameFormat, index).toRawUTF8(), size);
            blocks.push_back ({ data, size });
        }
    }

    return blocks;
}

double decodedBytes (const std::vector<juce::Image>& images)
{
    double bytes = 0.0;

    for (const auto& image : images)
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        bytes += static_cast<double> (pixels.lineStride) * pixels.height;
    }

    return bytes;
}

void setFrameCounters (benchmark::State& state, const std::vector<juce::Image>& images)
{
    state.counters["frames"] = static_cast<double> (images.size());
    state.counters["decodedMiB"] = decodedBytes (images) / (1024.0 * 1024.0);
}

void BM_EditorConstruction (benchmark::State& state)
{
    NewProjectAudioProcessor processor;

    for (auto _ : state)
    {
        NewProjectAudioProcessorEditor editor (processor);
        benchmark::DoNotOptimize (&editor);
    }

    setFrameCounters (state, decodeImagesInParallel (allFrames()));
}

void BM_DecodeFramesInParallel (benchmark::State& state)
{
    const auto blocks = allFrames();
    std::vector<juce::Image> images;

    for (auto _ : state)
        images = decodeImagesInParallel (blocks);

    setFrameCounters (state, images);
}

void BM_DecodeFramesOneAfterAnother (benchmark::State& state)
{
    const auto blocks = allFrames();
    std::vector<juce::Image> images;

    for (auto _ : state)
    {
        images.clear();

        for (const auto& block : blocks)
            images.push_back (decodeImage (block));
    }

    setFrameCounters (state, images);
}

void BM_DecodeFramesOneAfterAnotherWithFrameworkLoader (benchmark::State& state)
{
    const auto blocks = allFrames();
    std::vector<juce::Image> images;

    for (auto _ : state)
    {
        images.clear();

        for (const auto& block : blocks)
            images.push_back (juce::ImageFileFormat::loadFrom (block.data, static_cast<size_t> (block.size)));
    }

    setFrameCounters (state, images);
}
} // namespace

BENCHMARK (BM_EditorConstruction)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_DecodeFramesInParallel)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_DecodeFramesOneAfterAnother)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_DecodeFramesOneAfterAnotherWithFrameworkLoader)->Unit (benchmark::kMillisecond)->UseRealTime();

// The editor needs the framework's message manager; this thread becomes its message thread.
int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
