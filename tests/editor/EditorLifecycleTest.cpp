// Creates and destroys processor and editor pairs one after another, as a host does when a user
// opens and closes projects. Under LeakSanitizer (the sanitizer build) a leak check after them
// must find nothing.

#include "NewProjectAudioProcessor.h"
#include "SanitizerChecks.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Each editor decodes its 432 frames, so without the leak check (which is what the hundred are for)
// ten instances show the same.
constexpr int instanceCount = SanitizerChecks::underAddressSanitizer() ? 100 : 10;

TEST (EditorLifecycle, ProcessorsWithEditorsComeAndGoWithoutLeaks)
{
    for (int i = 0; i < instanceCount; ++i)
    {
        auto processor = std::make_unique<NewProjectAudioProcessor>();
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
        ASSERT_NE (editor, nullptr) << "instance " << i;
        EXPECT_EQ (editor->getWidth(), 300);
        editor.reset();
        processor.reset();
    }

    EXPECT_TRUE (SanitizerChecks::noLeaksSoFar());
}
} // namespace
