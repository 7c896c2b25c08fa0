/*
 * Lets tests read the processor's prepared state, its scratch buffers and its gain stage values,
 * and reach its pitch shifter. Each call is forwarded to the wrapped processor's members.
 */
#pragma once

#include "NewProjectAudioProcessor.h"

/** Read access to the processor's audio-path members, for tests only. */
struct NewProjectAudioProcessorTestAccess
{
    explicit NewProjectAudioProcessorTestAccess (NewProjectAudioProcessor& p) : processor (p) {}

    /* This is the only accessor that hands out a non-const reference. */
    PitchShiftEngine& engine() { return processor.pitchShifter; }
    const std::vector<std::vector<float>>& inputScratch() const { return processor.inputScratch; }
    const std::vector<std::vector<float>>& outputScratch() const { return processor.outputScratch; }
    int numPreparedChannels() const { return processor.numPreparedChannels; }
    double preparedSampleRate() const { return processor.preparedSampleRate; }
    int preparedBlockSize() const { return processor.preparedBlockSize; }
    bool isPrepared() const { return processor.isPrepared; }
    float inputEnergy() const { return processor.gainStage.inputEnergy(); }
    float outputEnergy() const { return processor.gainStage.outputEnergy(); }
    float outputGain() const { return processor.gainStage.gain(); }
    const std::vector<float>& previousOutputSamples() const { return processor.gainStage.previousOutputSamples(); }

    /* This is held by reference, so the processor must outlive this object, and each getter reads
       the processor's values at the moment it is called. */
    NewProjectAudioProcessor& processor;
};
