/*
 * Gives tests read and write access to private members of a PitchShiftEngine and lets them run its
 * private processing steps one at a time. Each accessor returns a reference into the inspected
 * engine. A test can therefore plant a state, call a single step such as spectralStep or
 * buildBinMap, and read what that step left behind, without going through the public processing
 * path. The inspector stores only a reference to the engine.
 */
#pragma once

#include "PitchShiftEngine.h"

/** Opens the engine's state to the tests; the engine befriends this class and nothing else. */
class PitchShiftEngineInspector
{
public:
    /* Binds to the engine by reference, so the engine must outlive the inspector. Two inspectors
       on the same engine read and change the same state. */
    explicit PitchShiftEngineInspector (PitchShiftEngine& inspected) : engine (inspected) {}

    /* Each accessor returns a non-const reference, so a test can overwrite the field before
       calling a step, not only read it. Such a write changes the field directly and does not go
       through any public setter. */
    PitchShiftEngine::BlockProgress& progress() { return engine.progress; }
    std::uint64_t& silentSamples() { return engine.silentSamples; }
    bool& silenceArmed() { return engine.silenceArmed; }
    float& pitchRatio() { return engine.pitchRatio; }
    float& scaleCeiling() { return engine.scaleCeiling; }
    PitchShiftEngine::FrequencyMap& customMap() { return engine.customMap; }
    OverlapAddTransform& transform() { return engine.transform; }
    InputRing& inputSnapshot() { return engine.inputSnapshot; }
    OutputRing& outputSnapshot() { return engine.outputSnapshot; }
    int& channelCount() { return engine.channelCount; }
    int& binCount() { return engine.binCount; }
    int& lastInputOffset() { return engine.lastInputOffset; }
    bool& seekPending() { return engine.seekPending; }
    std::vector<PitchShiftEngine::BandState>& bandStates() { return engine.bandStates; }
    std::vector<PitchShiftEngine::BandPrediction>& predictions() { return engine.predictions; }
    std::vector<float>& binEnergy() { return engine.binEnergy; }
    std::vector<PitchShiftEngine::BinMapPoint>& binMap() { return engine.binMap; }
    std::mt19937& phaseRandom() { return engine.phaseRandom; }
    std::uint64_t& spectralStepCount() { return engine.spectralStepCount; }
    float& smoothingCarry() { return engine.smoothingCarry; }
    float& baseEstimateSum() { return engine.baseEstimateSum; }
    float& baseEstimateWeight() { return engine.baseEstimateWeight; }
    float& formantBaseBin() { return engine.formantBaseBin; }
    std::vector<float>& formantEnvelope() { return engine.formantEnvelope; }
    float& formantBaseFrequency() { return engine.formantBaseFrequency; }
    float& formantRatio() { return engine.formantRatio; }
    float& inverseFormantRatio() { return engine.inverseFormantRatio; }
    bool& keepFormantWithPitch() { return engine.keepFormantWithPitch; }
    std::vector<float>& smoothedBinEnergy() { return engine.smoothedBinEnergy; }
    std::vector<PitchShiftEngine::SpectralPeak>& spectralPeaks() { return engine.spectralPeaks; }
    std::vector<PitchShiftEngine::PeakLock>& peakLocks() { return engine.peakLocks; }

    using SpectralGroup = PitchShiftEngine::SpectralGroup;
    using SpectralStepTarget = PitchShiftEngine::SpectralStepTarget;
    /* The forwarders below pass their arguments to the engine's private methods unchanged. Only
       locateSpectralStep and mapFrequency are const, so only those two can be called on a const
       inspector. */
    SpectralStepTarget locateSpectralStep (std::uint64_t step) const { return engine.locateSpectralStep (step); }
    void spectralStep (std::uint64_t step) { engine.spectralStep (step); }
    void smoothBinEnergy (int pass, float widthRatio) { engine.smoothBinEnergy (pass, widthRatio); }
    void locatePeaks() { engine.locatePeaks(); }
    float mapFrequency (float frequency) const { return engine.mapFrequency (frequency); }
    void buildBinMap() { engine.buildBinMap(); }
    void predictChannel (int channel) { engine.predictChannel (channel); }
    void predictChunk (int chunk) { engine.predictChunk (chunk); }
    void lockPeakPhases() { engine.lockPeakPhases(); }
    void formantStep (int step) { engine.formantStep (step); }
    float estimateFormantBase() { return engine.estimateFormantBase(); }

private:
    PitchShiftEngine& engine;
};
