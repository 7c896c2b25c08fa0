#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "DelayedDryPath.h"
#include "GainStage.h"
#include "PitchShiftEngine.h"

/** The plug-in's audio processor: buses, the "enabled" parameter, the pitch-shifted audio path
    and the saved state. */
class NewProjectAudioProcessor : public juce::AudioProcessor
{
public:
    NewProjectAudioProcessor();
    ~NewProjectAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    /** Starts the audio path again from silence, as after preparation; sizes, the latency and the
        parameters stay. Allocates nothing and takes no lock. */
    void reset() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    /** The host's bypass: the dry signal, delayed by the same latency as the effect. */
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    bool isEnabled() const;
    void processAudio (juce::AudioBuffer<float>& buffer, bool effectWanted);
    void growScratchBuffers (int numSamples);
    void copyInput (const juce::AudioBuffer<float>& buffer, int numSamples);
    void keepValuesOfParametersMissingFrom (juce::ValueTree& restored) const;
    void storeParameterValuesInState();

    PitchShiftEngine pitchShifter;
    std::vector<std::vector<float>> inputScratch;
    std::vector<std::vector<float>> outputScratch;
    int numPreparedChannels = 0;
    double preparedSampleRate = 0.0;
    int preparedBlockSize = 0;
    bool isPrepared = false;
    GainStage gainStage;
    DelayedDryPath dryPath;

public:
    juce::AudioProcessorValueTreeState parameters;

    /** Restores a saved state as setStateInformation does and tells whether the state was taken;
        the VST3 layer passes the answer on to the host. */
    bool restoreStateInformation (const void* data, int sizeInBytes);

private:
    void replaceUnusableValuesIn (juce::ValueTree& restored) const;

    // Lets the tests read the gain stage and swap in an engine with a fixed random seed.
    friend struct NewProjectAudioProcessorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewProjectAudioProcessor)
};
