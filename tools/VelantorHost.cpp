// Offline host: renders a test tone (or a WAV file) through Velantor.vst3, reports the loudness of
// input and output and how far the output's partials lie from the input's, then writes the result,
// aligned with the input and as long as it, as a WAV file.

#include "OfflinePluginHost.h"
#include "PitchShiftMeasurement.h"
#include "SignalAnalysis.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

namespace
{
// The shift passed to measurePitchShift and describe as the expected ratio.
constexpr double shiftRatio = 432.0 / 440.0;

// Defaults that the command line overrides: the installed bundle, a test tone when no input is
// given, and velantor-output.wav in the working directory.
struct Options
{
    juce::File plugin = OfflinePluginHost::installedBundle();
    // Left as a default File unless --input is given, and main renders the test tone in that case.
    juce::File input;
    juce::File output = juce::File::getCurrentWorkingDirectory().getChildFile ("velantor-output.wav");
    double sampleRate = 48000.0;
    int blockSize = 512;
};

void printUsage()
{
    std::cout << "usage: VelantorHost [--plugin Velantor.vst3] [--input in.wav] [--output out.wav]\n"
                 "                    [--rate 48000] [--block 512]\n"
                 "Without --input it renders 4 s of a 440 Hz stereo tone.\n";
}

// Reads the flags in pairs from args[1]; for example, "--rate 44100 --block 256" sets both fields.
// Help, an unknown flag or a flag with no value after it returns false, and so does a rate or
// block size that is not positive, such as a value that reads as 0.
bool parseOptions (const juce::StringArray& args, Options& options)
{
    // Every option is a flag and its value.
    for (int i = 1; i < args.size(); i += 2)
    {
        const auto& flag = args[i];
        const auto value = i + 1 < args.size() ? args[i + 1] : juce::String();

        if (flag == "--help" || flag == "-h")
            return false;
        if (value.isEmpty())
            return false;

        if (flag == "--plugin")
            options.plugin = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (flag == "--input")
            options.input = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (flag == "--output")
            options.output = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (flag == "--rate")
            options.sampleRate = value.getDoubleValue();
        else if (flag == "--block")
            options.blockSize = value.getIntValue();
        else
            return false;
    }

    return options.sampleRate > 0.0 && options.blockSize > 0;
}

juce::AudioBuffer<float> testTone (double sampleRate)
{
    // Four seconds at 48000 Hz is 192000 samples, and the same tone is copied into both channels.
    const int numSamples = (int) (4.0 * sampleRate);
    const auto tone = SignalAnalysis::sine (440.0, 0.5, sampleRate, numSamples);
    juce::AudioBuffer<float> audio (2, numSamples);

    for (int channel = 0; channel < 2; ++channel)
        audio.copyFrom (channel, 0, tone.data(), numSamples);

    return audio;
}

bool readWav (const juce::File& file, juce::AudioBuffer<float>& audio, double& sampleRate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    // Rejects a file that cannot be read, one with no channels, or one longer than an int-indexed
    // buffer can hold.
    if (reader == nullptr || reader->numChannels < 1 || reader->lengthInSamples > std::numeric_limits<int>::max())
        return false;

    // The plug-in takes mono or stereo; wider files are reduced to their first two channels.
    const int numChannels = (int) std::min (reader->numChannels, 2u);
    audio.setSize (numChannels, (int) reader->lengthInSamples);
    // The last two arguments select the reader's left and right channels, so a mono file fills
    // only channel 0.
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, numChannels > 1);
    // The file's own rate replaces --rate for loading, rendering and writing.
    sampleRate = reader->sampleRate;
    return true;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    // Removes any earlier file, so the new WAV starts at the file's first byte instead of being
    // written after old contents.
    file.deleteFile();
    std::unique_ptr<juce::FileOutputStream> stream (file.createOutputStream());
    if (stream == nullptr)
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), 24, {}, 0));
    if (writer == nullptr)
        return false;

    // Once the writer exists it owns the stream, so the stream is released here to avoid deleting
    // it twice.
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

void reportLoudness (const char* label, const float* samples, int length)
{
    // The RMS of the one channel given, expressed in dB relative to full scale.
    std::cout << label << ": loudness " << juce::String (SignalAnalysis::toDecibels (SignalAnalysis::rms (samples, length)), 2)
              << " dBFS RMS\n";
}

/** The channels' average from the given sample on: the pitch is measured once for all channels. */
std::vector<float> monoMix (const juce::AudioBuffer<float>& audio, int start)
{
    // The buffer starts at zero, and each channel adds 1/channels of its samples, so a stereo
    // buffer gives the average of its two channels.
    std::vector<float> mix ((std::size_t) (audio.getNumSamples() - start));
    const float scale = 1.0f / (float) audio.getNumChannels();

    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
    {
        const auto* samples = audio.getReadPointer (channel, start);
        for (std::size_t i = 0; i < mix.size(); ++i)
            mix[i] += samples[i] * scale;
    }

    return mix;
}

/** Partial by partial, frame by frame: music's strongest partial moves from note to note, so one
    spectrum of the whole file can follow one sound in the input to another in the output. */
void reportPitch (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, int skip, double sampleRate)
{
    // Skipping the same samples as the loudness report means both measurements cover the same
    // stretch.
    const auto inputMix = monoMix (input, skip);
    const auto outputMix = monoMix (output, skip);
    // The input mix's length is used for both buffers, so the output must be at least as long as
    // the input.
    const auto measured = SignalAnalysis::measurePitchShift (inputMix.data(), outputMix.data(), (int) inputMix.size(),
                                                             sampleRate, shiftRatio);
    std::cout << "pitch of the channels' mix: " << SignalAnalysis::describe (measured, shiftRatio) << "\n";
}
} // namespace

int main (int argc, char* argv[])
{
    // JUCE's GUI and message-thread setup, held for the whole of main.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    Options options;

    if (! parseOptions (juce::StringArray (argv, argc), options))
    {
        printUsage();
        // Exit code 2 marks a usage error, while 1 marks a failure to read, load, render or write.
        return 2;
    }

    juce::AudioBuffer<float> audio;
    // Starts from --rate, and readWav replaces it with the file's rate.
    double sampleRate = options.sampleRate;

    if (options.input != juce::File())
    {
        if (! readWav (options.input, audio, sampleRate))
        {
            std::cerr << "cannot read " << options.input.getFullPathName() << "\n";
            return 1;
        }
    }
    else
    {
        audio = testTone (sampleRate);
    }

    juce::String error;
    // The plug-in is prepared for the buffer's channel count, so a mono file is processed in mono.
    auto plugin = OfflinePluginHost::load (options.plugin, audio.getNumChannels(), sampleRate, options.blockSize, error);

    if (plugin == nullptr)
    {
        std::cerr << "cannot load " << options.plugin.getFullPathName() << ": " << error << "\n";
        return 1;
    }

    // A copy of the unprocessed audio, kept because renderAligned overwrites audio with the
    // output.
    const juce::AudioBuffer<float> input (audio);
    if (! OfflinePluginHost::renderAligned (*plugin, audio, options.blockSize))
    {
        std::cerr << "the input is too long to render\n";
        return 1;
    }
    // Rendering is finished, so the plug-in's processing resources are released before the reports
    // are printed.
    plugin->releaseResources();

    std::cout << plugin->getName() << " by " << plugin->getPluginDescription().manufacturerName
              << ", latency " << plugin->getLatencySamples() << " samples at " << sampleRate
              << " Hz (removed: the output is aligned with the input)\n";

    // Measure the settled part, past the gain stage's first second.
    const int skip = std::min (audio.getNumSamples() / 2, (int) sampleRate);
    // The skip is one second, or half the audio when that is shorter: a 4 s tone at 48000 Hz skips
    // 48000 samples and measures 144000, while a 1.5 s file skips 0.75 s.
    const int length = audio.getNumSamples() - skip;
    // Loudness is reported for channel 0 only, while the pitch report uses the mix of all
    // channels.
    reportLoudness ("input ", input.getReadPointer (0) + skip, length);
    reportLoudness ("output", audio.getReadPointer (0) + skip, length);
    reportPitch (input, audio, skip, sampleRate);

    // The whole aligned output is written, including the skipped start.
    if (! writeWav (options.output, audio, sampleRate))
    {
        std::cerr << "cannot write " << options.output.getFullPathName() << "\n";
        return 1;
    }

    std::cout << "wrote " << options.output.getFullPathName() << "\n";
    return 0;
}
