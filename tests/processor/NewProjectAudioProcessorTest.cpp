/*
 * Checks the answers the audio processor gives a host before any audio runs: which bus layouts it
 * accepts, its declared buses, its fixed properties, its programs and its single parameter. Layout
 * cases build a BusesLayout with one input and one output bus and compare isBusesLayoutSupported
 * with the table. Each test builds its own processor, so no test depends on another.
 */
#include <gtest/gtest.h>

#include "NewProjectAudioProcessor.h"

namespace
{
using Set = juce::AudioChannelSet;

struct LayoutCase
{
    const char* name;
    Set input;
    Set output;
    // Whether isBusesLayoutSupported must return true for this input and output pair.
    bool accepted;
};

void PrintTo (const LayoutCase& layoutCase, std::ostream* os) { *os << layoutCase.name; }

class ProcessorLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P (ProcessorLayouts, AcceptsOnlyMatchingMonoOrStereo)
{
    NewProjectAudioProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (GetParam().input);
    layout.outputBuses.add (GetParam().output);

    EXPECT_EQ (processor.isBusesLayoutSupported (layout), GetParam().accepted);
}

// Only mono to mono and stereo to stereo pass; a mismatched pair, a surround set or a disabled bus
// on either side is refused.
INSTANTIATE_TEST_SUITE_P (
    Table,
    ProcessorLayouts,
    ::testing::Values (LayoutCase { "monoToMono", Set::mono(), Set::mono(), true },
                       LayoutCase { "stereoToStereo", Set::stereo(), Set::stereo(), true },
                       LayoutCase { "monoToStereo", Set::mono(), Set::stereo(), false },
                       LayoutCase { "stereoToMono", Set::stereo(), Set::mono(), false },
                       LayoutCase { "surroundToSurround", Set::create5point1(), Set::create5point1(), false },
                       LayoutCase { "stereoToSurround", Set::stereo(), Set::create5point1(), false },
                       LayoutCase { "outputDisabled", Set::stereo(), Set::disabled(), false },
                       LayoutCase { "bothDisabled", Set::disabled(), Set::disabled(), false },
                       LayoutCase { "inputDisabled", Set::disabled(), Set::stereo(), false }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// Unlike the disabled cases above, this layout has no output bus entry at all, and it must still
// be refused.
TEST (ProcessorLayouts, LayoutWithoutOutputBusIsRefused)
{
    NewProjectAudioProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (Set::stereo());
    EXPECT_FALSE (processor.isBusesLayoutSupported (layout));
}

TEST (ProcessorBuses, DeclaresOneStereoInputAndOutput)
{
    NewProjectAudioProcessor processor;
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    // Both buses are named, stereo and enabled by default, which is the layout a host sees first.
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getCurrentLayout(), Set::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getCurrentLayout(), Set::stereo());
    EXPECT_TRUE (processor.getBus (true, 0)->isEnabledByDefault());
    EXPECT_TRUE (processor.getBus (false, 0)->isEnabledByDefault());
}

TEST (ProcessorAnswers, FixedQuestions)
{
    NewProjectAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Velantor");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    // A freshly built processor reports no latency.
    EXPECT_EQ (processor.getLatencySamples(), 0);
}

TEST (ProcessorPrograms, OneUnnamedProgram)
{
    NewProjectAudioProcessor processor;
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    // Any index, including out-of-range and negative ones, yields an empty name.
    for (const int index : { 0, 7, -1 })
        EXPECT_TRUE (processor.getProgramName (index).isEmpty()) << "index " << index;

    // Selecting another program and renaming one change nothing: the current program stays 0 and
    // the name stays empty.
    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    processor.changeProgramName (0, "renamed");
    EXPECT_TRUE (processor.getProgramName (0).isEmpty());
}

TEST (ProcessorParameters, EnabledIsTheOnlyParameterAndStartsOn)
{
    NewProjectAudioProcessor processor;
    const auto& all = processor.getParameters();
    // Exactly one parameter is registered, and it is the same object reached by the ID enabled.
    ASSERT_EQ (all.size(), 1);

    auto* enabled = dynamic_cast<juce::AudioParameterBool*> (processor.parameters.getParameter ("enabled"));
    ASSERT_NE (enabled, nullptr);
    EXPECT_EQ (all[0], enabled);
    EXPECT_EQ (enabled->getParameterID(), "enabled");
    EXPECT_EQ (enabled->getVersionHint(), 0);
    EXPECT_EQ (enabled->getName (100), "Enabled");
    EXPECT_TRUE (enabled->get());
    // getDefaultValue and getText are called through the base-class reference; the default is 1,
    // shown as On.
    const juce::AudioProcessorParameter& asParameter = *enabled;
    EXPECT_EQ (asParameter.getDefaultValue(), 1.0f);
    // The raw value read through the atomic starts at 1, matching the default.
    EXPECT_EQ (processor.parameters.getRawParameterValue ("enabled")->load(), 1.0f);
    EXPECT_TRUE (enabled->getLabel().isEmpty());
    EXPECT_TRUE (enabled->isAutomatable());
    EXPECT_FALSE (enabled->isMetaParameter());
    EXPECT_FALSE (enabled->isOrientationInverted());
    EXPECT_EQ (asParameter.getText (1.0f, 100), "On");
    EXPECT_EQ (asParameter.getText (0.0f, 100), "Off");
    // The state tree's type is Parameters, and no undo manager is attached.
    EXPECT_EQ (processor.parameters.state.getType().toString(), "Parameters");
    EXPECT_EQ (processor.parameters.undoManager, nullptr);
}
} // namespace
