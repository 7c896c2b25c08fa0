/*
 * Tests the plug-in editor built over a SyntheticResources lookup: its fixed size and single
 * button, the settings overlay opening and closing, how mouse releases either flip "enabled" or
 * toggle the overlay, the clock-to-frame mapping, and what the loops, the logo and the fallbacks
 * paint. The editor picks its frame from the clock, so each paint check reads the clock before and
 * after a snapshot and accepts any frame the clock passed through in between. The last test builds
 * the editor over the compiled-in pictures and compares them pixel for pixel.
 */
#include "NewProjectAudioProcessorEditor.h"

#include "BinaryData.h"
#include "NewProjectAudioProcessor.h"
#include "RefusedAllocation.h"
#include "SyntheticResources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr int editorWidth = 300;
constexpr int editorHeight = 400;
// This is also the logo's area. Rectangle::contains excludes the right and bottom edges, so the
// hit area covers x 260 to 289 and y 10 to 39.
const juce::Rectangle<int> settingsButtonBounds { 260, 10, 30, 30 };
// The overlay is 220 x 180, centred in 300 x 400: x = (300 - 220) / 2 = 40 and y = (400 - 180) / 2
// = 110.
const juce::Rectangle<int> overlayBounds { 40, 110, 220, 180 };
const juce::Point<int> pictureCentre { 150, 200 };
// This is the centre of the 30 x 30 logo area: 260 + 15 and 10 + 15.
const juce::Point<int> logoCentre { 275, 25 };
const juce::Colour black { 0xFF000000 };
const juce::Colour white { 0xFFFFFFFF };

float rawEnabled (NewProjectAudioProcessor& processor)
{
    // Reads the stored atomic value, which is not rounded, so the 0.5 written directly in one test
    // is visible here.
    return processor.parameters.getRawParameterValue ("enabled")->load();
}

void setEnabled (NewProjectAudioProcessor& processor, float normalisedValue)
{
    // Takes the normalised 0 to 1 value; 1 means on.
    processor.parameters.getParameter ("enabled")->setValueNotifyingHost (normalisedValue);
}

/** A release of the mouse over the editor, pressed at pressPosition. */
juce::MouseEvent makeRelease (juce::Component& editor,
                              juce::Point<int> releasePosition,
                              juce::Point<int> pressPosition,
                              int numberOfClicks = 1,
                              juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier)
{
    // The press and the release share one timestamp. The last argument marks the event as dragged
    // whenever the press and release positions differ.
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             releasePosition.toFloat(),
             modifiers,
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &editor,
             &editor,
             now,
             pressPosition.toFloat(),
             now,
             numberOfClicks,
             pressPosition != releasePosition };
}

void clickAt (juce::Component& editor, juce::Point<int> position)
{
    // Calls mouseUp with no mouseDown before it, because the editor acts on the release alone.
    editor.mouseUp (makeRelease (editor, position, position));
}

SettingsMenu* findOverlay (juce::Component& editor)
{
    // Returns the first SettingsMenu child, or null while the overlay is closed.
    for (auto* child : editor.getChildren())
        if (auto* overlay = dynamic_cast<SettingsMenu*> (child))
            return overlay;

    return nullptr;
}

juce::Image snapshot (juce::Component& editor)
{
    // The snapshot is taken at scale 1 and includes child components, so the overlay and the
    // button appear in it.
    return editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
}

juce::uint32 pixel (const juce::Image& image, juce::Point<int> position)
{
    return image.getPixelAt (position.x, position.y).getARGB();
}

// endRow is exclusive, as in hasWhitePixelInRows.
bool rowsAreBlack (const juce::Image& image, int firstRow, int endRow)
{
    for (int y = firstRow; y < endRow; ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getARGB() != black.getARGB())
                return false;

    return true;
}

bool hasWhitePixelInRows (const juce::Image& image, int firstRow, int endRow)
{
    for (int y = firstRow; y < endRow; ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getARGB() == white.getARGB())
                return true;

    return false;
}

/** A snapshot of the editor, with the frames of its loop that the clock went through while it was
    painted: the paint shows one of them. */
struct TimedSnapshot
{
    juce::Image image;
    std::vector<int> framesOfThePaint;
};

/** The frames of a loop of frameCount that the editor's clock goes through from one time to
    another, in order: all of them once the time between holds a whole loop, as it may on a busy
    machine. */
std::vector<int> framesGoneThrough (const NewProjectAudioProcessorEditor& editor, double from, double to, int frameCount)
{
    // On a loop too long to wrap, the index of a duration counts the frame periods in it.
    const auto framePeriodsBetween = editor.getFrameIndex (to - from, std::numeric_limits<int>::max());
    std::vector<int> frames;

    // If the clock passed at least frameCount - 1 frame periods during the paint, every frame is
    // possible. For example, 215 periods on a 216-frame loop gives 216 >= 216, so all frames are
    // listed.
    if (framePeriodsBetween + 1 >= frameCount)
    {
        for (int index = 0; index < frameCount; ++index)
            frames.push_back (index);

        return frames;
    }

    const auto last = editor.getFrameIndex (to, frameCount);

    // Walks forward from the start index, wrapping, until it reaches the end index. From 214 to 1
    // on a 216-frame loop this gives 214, 215, 0, 1. The loop ends because every index below
    // frameCount is reached within one turn.
    for (auto index = editor.getFrameIndex (from, frameCount);; index = (index + 1) % frameCount)
    {
        frames.push_back (index);

        if (index == last)
            return frames;
    }
}

TimedSnapshot paintAtClock (NewProjectAudioProcessorEditor& editor, int frameCount)
{
    // Times are in seconds, the unit getFrameIndex takes (1.0 maps to frame 24 in the table
    // below).
    const auto before = juce::Time::getMillisecondCounterHiRes() / 1000.0;
    auto image = snapshot (editor);
    const auto after = juce::Time::getMillisecondCounterHiRes() / 1000.0;
    return { image, framesGoneThrough (editor, before, after, frameCount) };
}

/** Whether the colour is that of a frame that the clock went through while the editor was painted. */
template <typename ColourOfFrame>
bool showsAFrameOfThePaint (juce::uint32 shown, const TimedSnapshot& painted, ColourOfFrame colourOfFrame)
{
    return std::any_of (painted.framesOfThePaint.begin(), painted.framesOfThePaint.end(),
                        [&] (int index) { return shown == colourOfFrame (index); });
}

/** Both complete loops, encoded once for all tests. */
const SyntheticResources& completeLoops()
{
    // The complete loops are encoded once, on first use. Each fixture copies them into its own
    // resources member, so a test that removes or adds frames never affects another test.
    static const auto loops = []
    {
        SyntheticResources resources;
        resources.addCompleteFrameSequences();
        return resources;
    }();

    return loops;
}

class EditorTest : public ::testing::Test
{
protected:

    std::unique_ptr<NewProjectAudioProcessorEditor> makeEditor()
    {
        // The lookup is taken from the fixture's copy at this moment, so tests change resources
        // before calling this.
        return std::make_unique<NewProjectAudioProcessorEditor> (processor, resources.lookup());
    }

    NewProjectAudioProcessor processor;
    SyntheticResources resources = completeLoops();
};
} // namespace

TEST_F (EditorTest, WindowIsFixedOpaqueWithButtonAndTimer)
{
    auto editor = makeEditor();

    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, editorWidth, editorHeight));
    EXPECT_TRUE (editor->isOpaque());
    EXPECT_FALSE (editor->isResizable());
    // 41 ms is 1000 / 24 truncated, which is about 24 ticks a second.
    EXPECT_EQ (editor->getTimerInterval(), 41);
    ASSERT_EQ (editor->getNumChildComponents(), 1);

    auto* settingsButton = dynamic_cast<juce::TextButton*> (editor->getChildComponent (0));
    ASSERT_NE (settingsButton, nullptr);
    EXPECT_EQ (settingsButton->getBounds(), settingsButtonBounds);
    EXPECT_TRUE (settingsButton->isVisible());
    EXPECT_TRUE (settingsButton->getButtonText().isEmpty());

    // All four colours are fully transparent, so the button is only a hit area. The logo drawn
    // beneath it stays visible.
    for (const int colourId : std::initializer_list<int> { juce::TextButton::buttonColourId, juce::TextButton::textColourOffId,
                                                           juce::TextButton::buttonOnColourId, juce::ComboBox::outlineColourId })
        EXPECT_EQ (settingsButton->findColour (colourId).getARGB(), 0x00000000u) << "colour id " << colourId;
}

TEST_F (EditorTest, OverlayOpensCentredInFrontOfTheButtonAndCloses)
{
    auto editor = makeEditor();

    editor->toggleSettingsMenu();
    auto* overlay = findOverlay (*editor);
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (overlay->getBounds(), overlayBounds);
    EXPECT_TRUE (overlay->isVisible());
    // The overlay is added last, so it sits in front of the button.
    EXPECT_EQ (editor->getIndexOfChildComponent (overlay), editor->getNumChildComponents() - 1);

    editor->toggleSettingsMenu();
    EXPECT_EQ (findOverlay (*editor), nullptr);
    EXPECT_EQ (editor->getNumChildComponents(), 1);
}

TEST_F (EditorTest, SettingsButtonClickTogglesTheOverlay)
{
    auto editor = makeEditor();
    auto* settingsButton = dynamic_cast<juce::Button*> (editor->getChildComponent (0));
    ASSERT_NE (settingsButton, nullptr);

    settingsButton->onClick();
    EXPECT_NE (findOverlay (*editor), nullptr);
    settingsButton->onClick();
    EXPECT_EQ (findOverlay (*editor), nullptr);
    // Toggling the overlay through the button leaves "enabled" at its default of 1.
    EXPECT_EQ (rawEnabled (processor), 1.0f);
}

TEST_F (EditorTest, OverlayThatFailsToBuildStaysClosedAndCanBeRetried)
{
    auto editor = makeEditor();

    // The next allocation of the overlay's size is refused. The toggle must absorb this without
    // throwing and leave the overlay closed.
    refuseNextAllocationOfSize (sizeof (SettingsMenu));
    EXPECT_NO_THROW (editor->toggleSettingsMenu());
    // If the refusal is still pending, the overlay was built without that allocation, and the
    // refusal was never exercised.
    EXPECT_FALSE (allocationRefusalPending()) << "building the overlay never asked for memory";
    EXPECT_EQ (findOverlay (*editor), nullptr);

    // Still closed, so a click on the picture flips "enabled".
    clickAt (*editor, pictureCentre);
    EXPECT_EQ (rawEnabled (processor), 0.0f);

    // A click on the logo area opens the overlay, showing that a second try works after a failed
    // build.
    clickAt (*editor, logoCentre);
    EXPECT_NE (findOverlay (*editor), nullptr);
}

//==============================================================================
struct FrameIndexCase
{
    const char* name;
    double timeSeconds;
    int frameCount;
    int expectedIndex;
};

class FrameIndexTest : public EditorTest, public ::testing::WithParamInterface<FrameIndexCase>
{
};

TEST_P (FrameIndexTest, FollowsTheClockAtTwentyFourFramesPerSecond)
{
    const auto& testCase = GetParam();
    auto editor = makeEditor();
    // Each expected index is floor(time x 24) mod frameCount. For example, 8.99 x 24 = 215.76
    // gives 215, 9.0 x 24 = 216 gives 0 on 216 frames, and 5.0 x 24 = 120 gives 20 on 100 frames.
    // Negative or non-finite time, and a frame count of zero or less, all give 0.
    EXPECT_EQ (editor->getFrameIndex (testCase.timeSeconds, testCase.frameCount), testCase.expectedIndex) << testCase.name;
}

INSTANTIATE_TEST_SUITE_P (
    Table, FrameIndexTest,
    ::testing::Values (FrameIndexCase { "start", 0.0, 216, 0 },
                       FrameIndexCase { "oneSecond", 1.0, 216, 24 },
                       FrameIndexCase { "lastFrameOfLoop", 8.99, 216, 215 },
                       FrameIndexCase { "loopRepeatsAfterNineSeconds", 9.0, 216, 0 },
                       FrameIndexCase { "shorterSequence", 5.0, 100, 20 },
                       FrameIndexCase { "negativeTime", -1.0, 216, 0 },
                       FrameIndexCase { "noFrames", 3.0, 0, 0 },
                       FrameIndexCase { "negativeFrameCount", 3.0, -5, 0 },
                       FrameIndexCase { "infiniteTime", std::numeric_limits<double>::infinity(), 216, 0 },
                       FrameIndexCase { "notANumber", std::numeric_limits<double>::quiet_NaN(), 216, 0 },
                       FrameIndexCase { "hugeTime", 1.0e300, 216, static_cast<int> (std::fmod (24.0e300, 216.0)) }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
struct ClickCase
{
    const char* name;
    bool overlayOpenBefore;
    juce::Point<int> press;
    juce::Point<int> release;
    bool enabledFlips;
    bool overlayOpenAfter;
};

class ClickTest : public EditorTest, public ::testing::WithParamInterface<ClickCase>
{
};

TEST_P (ClickTest, ReleaseFlipsEnabledOrTogglesOverlay)
{
    const auto& testCase = GetParam();
    auto editor = makeEditor();

    if (testCase.overlayOpenBefore)
        editor->toggleSettingsMenu();

    // A new processor starts with "enabled" on.
    ASSERT_EQ (rawEnabled (processor), 1.0f);
    editor->mouseUp (makeRelease (*editor, testCase.release, testCase.press));

    EXPECT_EQ (rawEnabled (processor), testCase.enabledFlips ? 0.0f : 1.0f) << testCase.name;
    EXPECT_EQ (findOverlay (*editor) != nullptr, testCase.overlayOpenAfter) << testCase.name;
}

// The release position decides the result. (289, 39) is the last pixel of the logo area, while
// (290, 10) and (260, 40) are just outside it. A press on the picture released on the logo counts
// as a logo click. With the overlay open, a release anywhere but the logo changes nothing, and the
// logo closes the overlay.
INSTANTIATE_TEST_SUITE_P (
    Table, ClickTest,
    ::testing::Values (ClickCase { "closedLogoTopLeft", false, { 260, 10 }, { 260, 10 }, false, true },
                       ClickCase { "closedLogoBottomRightPixel", false, { 289, 39 }, { 289, 39 }, false, true },
                       ClickCase { "closedRightOfLogo", false, { 290, 10 }, { 290, 10 }, true, false },
                       ClickCase { "closedBelowLogo", false, { 260, 40 }, { 260, 40 }, true, false },
                       ClickCase { "closedPicture", false, { 150, 200 }, { 150, 200 }, true, false },
                       ClickCase { "closedPressOnPictureReleasedOnLogo", false, { 150, 200 }, { 270, 20 }, false, true },
                       ClickCase { "openPictureOutsideOverlay", true, { 10, 390 }, { 10, 390 }, false, true },
                       ClickCase { "openRightOfLogo", true, { 290, 10 }, { 290, 10 }, false, true },
                       ClickCase { "openLogo", true, { 275, 25 }, { 275, 25 }, false, false }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (EditorTest, DoubleClickFlipsTwiceAndRightClickFlips)
{
    auto editor = makeEditor();

    // A double click arrives as a second release with two clicks. Each release flips the value, so
    // it returns to 1. A right-button release also flips.
    editor->mouseUp (makeRelease (*editor, pictureCentre, pictureCentre, 1));
    editor->mouseUp (makeRelease (*editor, pictureCentre, pictureCentre, 2));
    EXPECT_EQ (rawEnabled (processor), 1.0f);

    editor->mouseUp (makeRelease (*editor, pictureCentre, pictureCentre, 1, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (rawEnabled (processor), 0.0f);
}

TEST_F (EditorTest, RawValueOfExactlyHalfCountsAsOff)
{
    auto editor = makeEditor();

    // The framework rounds a bool parameter's value, so only the raw value itself can hold 0.5.
    processor.parameters.getRawParameterValue ("enabled")->store (0.5f);

    // A raw value of exactly 0.5 counts as off, so the bypassed loop is painted. A click then
    // flips the state to on.
    const auto painted = paintAtClock (*editor, 216);
    const auto shown = pixel (painted.image, pictureCentre);
    EXPECT_TRUE (showsAFrameOfThePaint (shown, painted, [&] (int index) { return SyntheticResources::frameColour (false, index).getARGB(); }))
        << std::hex << shown;

    clickAt (*editor, pictureCentre);
    EXPECT_EQ (rawEnabled (processor), 1.0f);
}

//==============================================================================
TEST_F (EditorTest, PaintsTheFrameOfTheCurrentStateAtTheClocksIndex)
{
    auto editor = makeEditor();

    for (const auto on : { true, false })
    {
        setEnabled (processor, on ? 1.0f : 0.0f);
        const auto painted = paintAtClock (*editor, 216);
        const auto shown = pixel (painted.image, pictureCentre);

        EXPECT_TRUE (showsAFrameOfThePaint (shown, painted, [&] (int index) { return SyntheticResources::frameColour (on, index).getARGB(); }))
            << (on ? "on" : "off") << ": " << std::hex << shown;
        EXPECT_EQ (pixel (painted.image, { 0, 0 }), pixel (painted.image, { editorWidth - 1, editorHeight - 1 }))
            << "the frame fills the window";
    }
}

TEST_F (EditorTest, MissingOrUndecodableFramesShiftTheLaterOnes)
{
    // Removing frame 100 and making frames 150 and 200 undecodable leaves the 432 loop with 213
    // frames. Each later frame moves down one place for each gap before it.
    resources.remove (SyntheticResources::frameName432 (100));
    resources.add (SyntheticResources::frameName432 (150), juce::MemoryBlock ("\x89PNG", 4));
    resources.add (SyntheticResources::frameName432 (200), juce::MemoryBlock ("not a picture at all", 20));
    auto editor = makeEditor();

    // Maps a position to its resource number. Position 99 gives 99; position 100 gives 101;
    // position 149 goes to 150, then 151; position 198 goes to 199, then 200, then 201. This
    // covers the 100 + 49 + 49 + 15 = 213 frames.
    const auto resourceAtPosition = [] (int position)
    {
        auto resource = position;

        for (const auto skipped : { 100, 150, 200 })
            if (resource >= skipped)
                ++resource;

        return resource;
    };

    const auto painted = paintAtClock (*editor, 213);
    const auto shown = pixel (painted.image, pictureCentre);
    EXPECT_TRUE (showsAFrameOfThePaint (shown, painted, [&] (int index) { return SyntheticResources::frameColour (true, resourceAtPosition (index)).getARGB(); }))
        << std::hex << shown << " at position " << std::dec << painted.framesOfThePaint.front();

    // The other loop is complete and keeps its 216 frames.
    setEnabled (processor, 0.0f);
    const auto paintedOff = paintAtClock (*editor, 216);
    const auto shownOff = pixel (paintedOff.image, pictureCentre);
    EXPECT_TRUE (showsAFrameOfThePaint (shownOff, paintedOff, [&] (int index) { return SyntheticResources::frameColour (false, index).getARGB(); }));
}

TEST_F (EditorTest, SmallerFrameIsScaledToFitAndCentred)
{
    SyntheticResources squareFrame;
    squareFrame.addImage (SyntheticResources::frameName432 (0),
                          SyntheticResources::solidImage (juce::Image::RGB, 150, 150, juce::Colour (0xFF20A0C0)));
    auto editor = std::make_unique<NewProjectAudioProcessorEditor> (processor, squareFrame.lookup());

    // Scaled by 2 to 300 x 300, centred: black bands of 50 above and below.
    const auto image = snapshot (*editor);
    // Only rows 0 to 9 are checked for black in the upper band, because the logo covers rows 10 to
    // 39.
    EXPECT_TRUE (rowsAreBlack (image, 0, 10));
    EXPECT_EQ (pixel (image, { 150, 60 }), 0xFF20A0C0u);
    EXPECT_EQ (pixel (image, { 150, 340 }), 0xFF20A0C0u);
    EXPECT_TRUE (rowsAreBlack (image, 351, editorHeight));
}

TEST_F (EditorTest, EmptySequenceNamesTheStateInWhiteCentredText)
{
    // Only the 440 loop is present, while the processor starts enabled, so the loop to show is
    // empty.
    SyntheticResources onlyOffLoop;

    for (int index = 0; index < 216; ++index)
        onlyOffLoop.addImage (SyntheticResources::frameName440 (index),
                              SyntheticResources::solidImage (juce::Image::RGB, 300, 400, SyntheticResources::frameColour (false, index)));

    auto editor = std::make_unique<NewProjectAudioProcessorEditor> (processor, onlyOffLoop.lookup());
    const auto image = snapshot (*editor);

    // The text is expected around the centre row, 200. Rows 45 to 174 and from 225 down must stay
    // black, so nothing but the text and the logo at the top is drawn.
    EXPECT_TRUE (hasWhitePixelInRows (image, 180, 220)) << "no text in the middle";
    EXPECT_TRUE (rowsAreBlack (image, 45, 175));
    EXPECT_TRUE (rowsAreBlack (image, 225, editorHeight));
    EXPECT_NE (pixel (image, logoCentre), black.getARGB()) << "the logo is still drawn";
}

TEST_F (EditorTest, LogoIsDrawnOverTheFrameAndStretchedToThirtyPixels)
{
    // A 207 x 228 logo is stretched to 30 x 30 at x 260 to 289 and y 10 to 39. (262, 12) and (287,
    // 37) fall inside that area; (255, 25) lies to its left and (275, 45) below it.
    resources.addImage ("Quenlor_png", SyntheticResources::solidImage (juce::Image::ARGB, 207, 228, juce::Colour (0xFFFF0000)));
    auto editor = makeEditor();
    const auto image = snapshot (*editor);

    EXPECT_EQ (pixel (image, logoCentre), 0xFFFF0000u);
    EXPECT_EQ (pixel (image, { 262, 12 }), 0xFFFF0000u);
    EXPECT_EQ (pixel (image, { 287, 37 }), 0xFFFF0000u);
    EXPECT_NE (pixel (image, { 255, 25 }), 0xFFFF0000u);
    EXPECT_NE (pixel (image, { 275, 45 }), 0xFFFF0000u);
}

TEST_F (EditorTest, ThirtyPixelLogoIsUsedAsDecoded)
{
    // The logo is blue on its left half and green on its right. Scaling would blend colours at the
    // seam, so blue at column 274 and green at column 275 (260 + 14 and 260 + 15) on every row
    // show that it is drawn pixel for pixel.
    juce::Image logo (juce::Image::ARGB, 30, 30, true);
    logo.clear ({ 0, 0, 15, 30 }, juce::Colour (0xFF0000FF));
    logo.clear ({ 15, 0, 15, 30 }, juce::Colour (0xFF00FF00));
    resources.addImage ("Quenlor_png", logo);
    auto editor = makeEditor();
    const auto image = snapshot (*editor);

    for (int y = 10; y < 40; ++y)
    {
        EXPECT_EQ (pixel (image, { 274, y }), 0xFF0000FFu) << "row " << y;
        EXPECT_EQ (pixel (image, { 275, y }), 0xFF00FF00u) << "row " << y;
    }
}

TEST_F (EditorTest, MissingOrUnreadableLogoIsReplacedByTheDrawnFigure)
{
    // No frames at all, with the logo either missing or garbage. The figure drawn in its place
    // must be white at the centre and leave the four corner pixels of its 30 x 30 area black.
    for (const auto unreadable : { false, true })
    {
        SyntheticResources noFrames;

        if (unreadable)
            noFrames.add ("Quenlor_png", juce::MemoryBlock ("garbage bytes", 13));

        auto editor = std::make_unique<NewProjectAudioProcessorEditor> (processor, noFrames.lookup());
        const auto image = snapshot (*editor);

        EXPECT_EQ (pixel (image, logoCentre), white.getARGB()) << "centre, unreadable " << unreadable;

        for (const auto corner : { juce::Point<int> { 260, 10 }, juce::Point<int> { 289, 10 },
                                   juce::Point<int> { 260, 39 }, juce::Point<int> { 289, 39 } })
            EXPECT_EQ (pixel (image, corner), black.getARGB()) << "corner " << corner.toString() << ", unreadable " << unreadable;
    }
}

TEST_F (EditorTest, OverlayIsPaintedOverThePicture)
{
    auto editor = makeEditor();
    editor->toggleSettingsMenu();
    const auto image = snapshot (*editor);

    // Below the version label the panel is empty.
    EXPECT_EQ (pixel (image, { 150, 260 }), 0xFF6874F6u);
    EXPECT_NE (pixel (image, { 150, 100 }), 0xFF6874F6u);
}

//==============================================================================
TEST (ProcessorEditor, HasEditorAndEveryCreateEditorIsANewEditor)
{
    NewProjectAudioProcessor processor;
    EXPECT_TRUE (processor.hasEditor());

    std::unique_ptr<juce::AudioProcessorEditor> first (processor.createEditor());
    std::unique_ptr<juce::AudioProcessorEditor> second (processor.createEditor());
    ASSERT_NE (dynamic_cast<NewProjectAudioProcessorEditor*> (first.get()), nullptr);
    ASSERT_NE (dynamic_cast<NewProjectAudioProcessorEditor*> (second.get()), nullptr);
    EXPECT_NE (first.get(), second.get());

    second.reset();
    first.reset();
}

TEST (ProcessorEditor, BuiltInPicturesFillBothLoopsInResourceOrder)
{
    NewProjectAudioProcessor processor;
    // Built without a lookup, the editor uses the pictures compiled into BinaryData.
    NewProjectAudioProcessorEditor editor (processor);

    for (const auto on : { true, false })
    {
        setEnabled (processor, on ? 1.0f : 0.0f);
        const auto painted = paintAtClock (editor, 216);
        bool matchesAFrame = false;
        juce::StringArray differingFrames;

        // The paint shows one of the frames the clock went through meanwhile, exactly.
        for (const auto index : painted.framesOfThePaint)
        {
            // File 432Hz_00005.png, for example, is found under the resource name
            // _432Hz_00005_png.
            const auto name = juce::String::formatted (on ? "_432Hz_%05d_png" : "_440Hz_%05d_png", index);
            int size = 0;
            const auto* data = BinaryData::getNamedResource (name.toRawUTF8(), size);
            ASSERT_NE (data, nullptr) << name;
            const auto expected = juce::ImageFileFormat::loadFrom (data, static_cast<size_t> (size));
            ASSERT_TRUE (expected.isValid()) << name;

            int differing = 0;

            for (int y = 0; y < editorHeight; ++y)
                for (int x = 0; x < editorWidth; ++x)
                    if (! settingsButtonBounds.contains (x, y)
                        && painted.image.getPixelAt (x, y).getARGB() != expected.getPixelAt (x, y).getARGB())
                        ++differing;

            // Stops at the first frame that matches exactly. Each mismatch is recorded for the
            // failure message.
            if (differing == 0)
            {
                matchesAFrame = true;
                break;
            }

            differingFrames.add (name + ": " + juce::String (differing) + " pixels differ");
        }

        EXPECT_TRUE (matchesAFrame) << differingFrames.joinIntoString ("; ");
    }
}
