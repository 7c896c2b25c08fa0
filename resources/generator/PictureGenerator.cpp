// Draws every picture of the resource table into one folder: the two 216-frame loops
// (432Hz_00000.png ... 440Hz_00215.png) and the logo (Quenlor.png).
//
// Usage: VelantorPictureGenerator <output folder> <font file>
//
// The output is the same, byte for byte, on every run: nothing depends on time, randomness or the
// order in which the worker threads finish.

#include "FramePainter.h"
#include "LogoPainter.h"

#include <atomic>
#include <functional>
#include <iostream>
#include <thread>
#include <vector>

namespace
{
    // The files of one loop are numbered 00000 to 00215.
    constexpr int framesPerLoop = 216;

    // The last frame repeats the first, so the loop's period is one frame shorter than the loop.
    constexpr int distinctFramesPerLoop = framesPerLoop - 1;

    // Every job is listed on the main thread before any painting starts. A worker then calls the
    // stored paint and writes the result under fileName.
    struct PictureJob
    {
        juce::String fileName;
        std::function<juce::Image()> paint;
    };

    // Turns the label into outline geometry at height 25 with 0.03 extra kerning, placed with its
    // baseline at y 0. FramePainter is handed a path instead of a font.
    juce::Path textOutline (const juce::Typeface::Ptr& typeface, const juce::String& text)
    {
        const auto font = juce::Font (typeface).withHeight (25.0f).withExtraKerningFactor (0.03f);
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, text, 0.0f, 0.0f);

        juce::Path outline;
        glyphs.createPath (outline);
        return outline;
    }

    void addLoopJobs (std::vector<PictureJob>& jobs, const LoopLook& look, const juce::Typeface::Ptr& typeface)
    {
        // All 216 jobs of one loop share this painter through the pointer to const, so worker
        // threads call only its const paint. The painter lives until the last job's lambda is
        // destroyed.
        auto painter = std::make_shared<const FramePainter> (look, textOutline (typeface, look.labelText));

        for (int frame = 0; frame < framesPerLoop; ++frame)
        {
            // Frame 0 gives 0/215 = 0 and frame 214 gives 214/215. Frame 215 wraps to 215 % 215 =
            // 0, so it repeats the picture of frame 0.
            const auto loopPosition = (double) (frame % distinctFramesPerLoop) / (double) distinctFramesPerLoop;
            jobs.push_back ({ look.fileStem + juce::String::formatted ("_%05d.png", frame),
                              [painter, loopPosition] { return painter->paint (loopPosition); } });
        }
    }

    // The whole PNG is encoded in memory before the file is replaced. The call returns false if
    // either step fails.
    bool writePng (const juce::Image& image, const juce::File& file)
    {
        juce::MemoryOutputStream bytes;
        return juce::PNGImageFormat().writeImageToStream (image, bytes)
            && file.replaceWithData (bytes.getData(), bytes.getDataSize());
    }

    // Workers take job indices from one shared counter. Each job writes its own file, so the order
    // in which the jobs finish never changes the output. A failed write clears allWritten, but the
    // remaining jobs still run.
    bool runJobs (const std::vector<PictureJob>& jobs, const juce::File& folder)
    {
        std::atomic<size_t> nextJob { 0 };
        std::atomic<bool> allWritten { true };

        const auto work = [&]
        {
            // The atomic post-increment hands each index to exactly one worker. A worker stops at
            // the first index past the end.
            for (auto index = nextJob++; index < jobs.size(); index = nextJob++)
            {
                const auto& job = jobs[index];

                if (! writePng (job.paint(), folder.getChildFile (job.fileName)))
                    allWritten = false;
            }
        };

        std::vector<std::thread> workers;

        // hardware_concurrency may return 0, and the max guarantees at least one worker.
        for (auto count = std::max (1u, std::thread::hardware_concurrency()); count > 0; --count)
            workers.emplace_back (work);

        // The work lambda holds jobs, folder and the counters by reference, so every worker must
        // be joined before these go out of scope.
        for (auto& worker : workers)
            worker.join();

        return allWritten;
    }
}

// Exits with 2 on wrong usage, 1 when the font, the folder or a write fails, and 0 once all 433
// pictures are written.
int main (int argc, char* argv[])
{
    if (argc != 3)
    {
        std::cerr << "usage: " << argv[0] << " <output folder> <font file>\n";
        return 2;
    }

    // The framework's GUI side must be set up before any typeface or image is made, and it stays
    // up until main returns.
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    const auto fontFile = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);

    juce::MemoryBlock fontData;

    if (! fontFile.loadFileAsData (fontData))
    {
        std::cerr << argv[0] << ": cannot read the font " << fontFile.getFullPathName() << "\n";
        return 1;
    }

    const auto typeface = juce::Typeface::createSystemTypefaceFor (fontData.getData(), fontData.getSize());

    if (typeface == nullptr || ! folder.createDirectory())
    {
        std::cerr << argv[0] << ": cannot load the font or create " << folder.getFullPathName() << "\n";
        return 1;
    }

    // The jobs are queued as 216 enabled frames, then 216 bypassed frames, then the logo.
    std::vector<PictureJob> jobs;
    addLoopJobs (jobs, makeEnabledLook(), typeface);
    addLoopJobs (jobs, makeBypassedLook(), typeface);
    jobs.push_back ({ "Quenlor.png", [] { return LogoPainter::paint(); } });

    if (! runJobs (jobs, folder))
    {
        std::cerr << argv[0] << ": could not write every picture into " << folder.getFullPathName() << "\n";
        return 1;
    }

    return 0;
}
