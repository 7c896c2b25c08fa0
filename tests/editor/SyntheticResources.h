#pragma once

#include "NewProjectAudioProcessorEditor.h"

#include <map>

/** A resource table made in the test: named byte blocks, found through a lookup that behaves like
    the embedded table's (null and size 0 for an unknown name). */
class SyntheticResources
{
public:
    void add (const juce::String& name, juce::MemoryBlock bytes);
    void addImage (const juce::String& name, const juce::Image& image);
    void remove (const juce::String& name);

    /** Adds both loops, frame by frame in solid colours that name their loop and index. */
    void addCompleteFrameSequences();

    /** The lookup to build an editor with; valid while this object lives. */
    NewProjectAudioProcessorEditor::ResourceLookup lookup() const;

    static juce::String frameName432 (int index);
    static juce::String frameName440 (int index);

    /** The solid colour of frame `index` of the loop shown while "enabled" is on, or off. */
    static juce::Colour frameColour (bool enabledLoop, int index);

    static juce::Image solidImage (juce::Image::PixelFormat format, int width, int height, juce::Colour colour);
    static juce::MemoryBlock encodePng (const juce::Image& image);

private:
    std::map<juce::String, juce::MemoryBlock> entries;
};
