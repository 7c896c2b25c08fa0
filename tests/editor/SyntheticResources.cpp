/*
 * Builds an in-memory resource table for editor tests. Named byte blocks are kept in a map, often
 * filled with solid-colour PNGs encoded on the spot, and read back through a lookup shaped like
 * the embedded table's. The frame helpers give each loop a full sequence of distinctly coloured
 * frames, so one pixel shows which loop and frame is on screen.
 */
#include "SyntheticResources.h"

namespace
{
constexpr int frameWidth = 300;
constexpr int frameHeight = 400;
constexpr int framesPerSequence = 216;
} // namespace

void SyntheticResources::add (const juce::String& name, juce::MemoryBlock bytes)
{
    // Assigning replaces any earlier block of the same name.
    entries[name] = std::move (bytes);
}

void SyntheticResources::addImage (const juce::String& name, const juce::Image& image)
{
    add (name, encodePng (image));
}

void SyntheticResources::remove (const juce::String& name)
{
    entries.erase (name);
}

void SyntheticResources::addCompleteFrameSequences()
{
    for (int index = 0; index < framesPerSequence; ++index)
    {
        addImage (frameName432 (index), solidImage (juce::Image::RGB, frameWidth, frameHeight, frameColour (true, index)));
        addImage (frameName440 (index), solidImage (juce::Image::RGB, frameWidth, frameHeight, frameColour (false, index)));
    }
}

NewProjectAudioProcessorEditor::ResourceLookup SyntheticResources::lookup() const
{
    // The lambda captures this, not the map, so it must not outlive the object. size is zeroed
    // first, so a null or unknown name yields null with size 0.
    return [this] (const char* name, int& size) -> const char*
    {
        size = 0;

        if (name == nullptr)
            return nullptr;

        const auto entry = entries.find (juce::String (name));

        if (entry == entries.end())
            return nullptr;

        size = static_cast<int> (entry->second.getSize());
        return static_cast<const char*> (entry->second.getData());
    };
}

juce::String SyntheticResources::frameName432 (int index) { return juce::String::formatted ("_432Hz_%05d_png", index); }
juce::String SyntheticResources::frameName440 (int index) { return juce::String::formatted ("_440Hz_%05d_png", index); }

juce::Colour SyntheticResources::frameColour (bool enabledLoop, int index)
{
    // Red is the index, unique for all 216 frames since they fit in 0 to 255. Green and blue tell
    // the two loops apart.
    const auto red = static_cast<juce::uint8> (index);
    return enabledLoop ? juce::Colour (red, 200, 40) : juce::Colour (red, 40, 200);
}

juce::Image SyntheticResources::solidImage (juce::Image::PixelFormat format, int width, int height, juce::Colour colour)
{
    juce::Image image (format, width, height, true);
    image.clear (image.getBounds(), colour);
    return image;
}

juce::MemoryBlock SyntheticResources::encodePng (const juce::Image& image)
{
    juce::MemoryOutputStream stream;
    juce::PNGImageFormat().writeImageToStream (image, stream);
    return stream.getMemoryBlock();
}
