/*
 * Tests SettingsMenu as a component: its four children in order, three link buttons and then the
 * version label, and their bounds at several menu sizes. It also checks the colours painted for
 * the panel and for each button state, and which page each button hands to the desktop opener.
 * Buttons are found by their text, so the texts here must match the menu's exactly.
 * FakeDesktopOpener records each opener call, so the arguments can be checked without opening a
 * browser.
 */
#include "SettingsMenu.h"

#include "FakeDesktopOpener.h"

#include <gtest/gtest.h>

namespace
{
const juce::String aboutText { "About 432Hz" };
const juce::String checkUpdatesText { "Check for Updates" };
const juce::String websiteText { "Orsella" };

const juce::String productPage { "https://orsella.example/Velantor.html" };
const juce::String versionCheckPage { "https://orsella.example/versioncheck.html" };
const juce::String homePage { "https://orsella.example" };

// Returns the first child button whose text matches, or null. Callers that dereference the result
// straight away assume the button exists.
juce::Button* findButton (SettingsMenu& menu, const juce::String& text)
{
    for (auto* child : menu.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            return button;

    return nullptr;
}

// The first child label found is taken to be the version label.
juce::Label* findLabel (SettingsMenu& menu)
{
    for (auto* child : menu.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;

    return nullptr;
}
} // namespace

TEST (SettingsMenu, HoldsThreeButtonsAndTheVersionLabelInOrder)
{
    SettingsMenu menu;

    EXPECT_EQ (menu.getWidth(), 220);
    EXPECT_EQ (menu.getHeight(), 180);
    EXPECT_FALSE (menu.isOpaque());
    // Order matters: indices 0 to 2 must be the buttons and index 3 the label.
    ASSERT_EQ (menu.getNumChildComponents(), 4);

    const juce::String texts[] = { aboutText, checkUpdatesText, websiteText };

    for (int index = 0; index < 3; ++index)
    {
        auto* button = dynamic_cast<juce::Button*> (menu.getChildComponent (index));
        ASSERT_NE (button, nullptr) << index;
        EXPECT_EQ (button->getButtonText(), texts[index]);
        EXPECT_EQ (button->getName(), texts[index]);
        EXPECT_TRUE (button->isVisible());
        // The buttons act on click only and keep no toggle state.
        EXPECT_FALSE (button->getClickingTogglesState());
    }

    auto* label = dynamic_cast<juce::Label*> (menu.getChildComponent (3));
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getText(), "Version: 1.1.8");
    // The label text must be opaque white, compared as a full ARGB value.
    EXPECT_EQ (label->findColour (juce::Label::textColourId).getARGB(), 0xFFFFFFFFu);
    EXPECT_EQ (label->getJustificationType(), juce::Justification (juce::Justification::centred));
    EXPECT_TRUE (label->isVisible());
}

//==============================================================================
struct LayoutCase
{
    const char* name;
    int width;
    int height;
    // Expected bounds of each child after setSize, given as x, y, width and height.
    juce::Rectangle<int> about;
    juce::Rectangle<int> checkUpdates;
    juce::Rectangle<int> website;
    juce::Rectangle<int> label;
};

class SettingsMenuLayoutTest : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P (SettingsMenuLayoutTest, PlacesRowsTopDown)
{
    const auto& testCase = GetParam();
    SettingsMenu menu;
    menu.setSize (testCase.width, testCase.height);

    EXPECT_EQ (findButton (menu, aboutText)->getBounds(), testCase.about) << testCase.name;
    EXPECT_EQ (findButton (menu, checkUpdatesText)->getBounds(), testCase.checkUpdates) << testCase.name;
    EXPECT_EQ (findButton (menu, websiteText)->getBounds(), testCase.website) << testCase.name;
    EXPECT_EQ (findLabel (menu)->getBounds(), testCase.label) << testCase.name;
}

// At 220 by 180 the buttons sit 25 in from each side (220 - 50 = 170 wide) at y 10, 40 and 70, and
// the label sits 15 in (190 wide) at y 101. At height 50 only the first row fits, and the later
// rows get height 0 at y 40. Widths clamp at zero: at width 40 the buttons get 0 and the label
// gets 40 - 30 = 10.
INSTANTIATE_TEST_SUITE_P (
    Table, SettingsMenuLayoutTest,
    ::testing::Values (
        LayoutCase { "ownSize", 220, 180, { 25, 10, 170, 25 }, { 25, 40, 170, 25 }, { 25, 70, 170, 25 }, { 15, 101, 190, 25 } },
        LayoutCase { "height50", 220, 50, { 25, 10, 170, 25 }, { 25, 40, 170, 0 }, { 25, 40, 170, 0 }, { 15, 40, 190, 0 } },
        LayoutCase { "height0", 220, 0, { 25, 10, 170, 0 }, { 25, 10, 170, 0 }, { 25, 10, 170, 0 }, { 15, 10, 190, 0 } },
        LayoutCase { "width30", 30, 180, { 25, 10, 0, 25 }, { 25, 40, 0, 25 }, { 25, 70, 0, 25 }, { 15, 101, 0, 25 } },
        LayoutCase { "width20", 20, 180, { 25, 10, 0, 25 }, { 25, 40, 0, 25 }, { 25, 70, 0, 25 }, { 15, 101, 0, 25 } },
        LayoutCase { "width40", 40, 180, { 25, 10, 0, 25 }, { 25, 40, 0, 25 }, { 25, 70, 0, 25 }, { 15, 101, 10, 25 } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
TEST (SettingsMenu, PanelIsARoundedRectangleInItsColour)
{
    SettingsMenu menu;
    // A snapshot at scale 1 maps menu pixels one to one. The centre and a point 5 in from the left
    // edge must show the opaque panel colour, while all four corner pixels must be fully
    // transparent.
    const auto image = menu.createComponentSnapshot (menu.getLocalBounds(), false, 1.0f);

    EXPECT_EQ (image.getPixelAt (110, 150).getARGB(), 0xFF6874F6u);
    EXPECT_EQ (image.getPixelAt (5, 150).getARGB(), 0xFF6874F6u);

    for (const auto corner : { juce::Point<int> { 0, 0 }, juce::Point<int> { 219, 0 },
                               juce::Point<int> { 0, 179 }, juce::Point<int> { 219, 179 } })
        EXPECT_EQ (image.getPixelAt (corner.x, corner.y).getAlpha(), 0) << corner.toString();
}

struct ButtonColourCase
{
    const char* name;
    const char* text;
    juce::Button::ButtonState state;
    // Expected fill and outline colours as opaque ARGB values.
    juce::uint32 fill;
    juce::uint32 outline;
};

class ButtonColourTest : public ::testing::TestWithParam<ButtonColourCase>
{
};

TEST_P (ButtonColourTest, FillsAndOutlinesInItsColours)
{
    const auto& testCase = GetParam();
    SettingsMenu menu;
    auto* button = findButton (menu, testCase.text);
    ASSERT_NE (button, nullptr);
    button->setState (testCase.state);

    // Drawn at twice the size, a 1-pixel outline on the edge fully covers the outermost device row.
    const auto image = button->createComponentSnapshot (button->getLocalBounds(), false, 2.0f);
    // The fill is sampled 40 device pixels in at mid-height, clear of the rounded ends. The
    // outline is sampled on the top and bottom rows at the horizontal middle.
    const auto middleX = image.getWidth() / 2;

    EXPECT_EQ (image.getPixelAt (40, image.getHeight() / 2).getARGB(), testCase.fill) << testCase.name;
    EXPECT_EQ (image.getPixelAt (middleX, 0).getARGB(), testCase.outline) << testCase.name;
    EXPECT_EQ (image.getPixelAt (middleX, image.getHeight() - 1).getARGB(), testCase.outline) << testCase.name;
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << testCase.name << ": rounded corner";
}

// Hovering and pressing must give the same colours. Only the first button is tried in all three
// states; the other two are tried in the normal state only.
INSTANTIATE_TEST_SUITE_P (
    Table, ButtonColourTest,
    ::testing::Values (ButtonColourCase { "aboutNormal", "About 432Hz", juce::Button::buttonNormal, 0xFFC278D6, 0xFFB06DC2 },
                       ButtonColourCase { "aboutOver", "About 432Hz", juce::Button::buttonOver, 0xFFCC8EDC, 0xFFB981C8 },
                       ButtonColourCase { "aboutDown", "About 432Hz", juce::Button::buttonDown, 0xFFCC8EDC, 0xFFB981C8 },
                       ButtonColourCase { "checkUpdatesNormal", "Check for Updates", juce::Button::buttonNormal, 0xFFFFE261, 0xFFE7CD58 },
                       ButtonColourCase { "websiteNormal", "Orsella", juce::Button::buttonNormal, 0xFFFF6186, 0xFFE75879 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (SettingsMenu, ButtonTextIsWhiteAndCentred)
{
    SettingsMenu menu;
    auto* button = findButton (menu, aboutText);
    const auto image = button->createComponentSnapshot (button->getLocalBounds(), false, 1.0f);

    // left starts past the right edge and right starts at -1. If no white pixel is found, right
    // stays below left and the assertion fails.
    int left = image.getWidth(), right = -1;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getARGB() == 0xFFFFFFFFu)
            {
                left = std::min (left, x);
                right = std::max (right, x);
            }

    ASSERT_GE (right, left) << "no white text (is a font installed?)";
    // The midpoint of the outermost white pixels must lie within 3 pixels of the button's
    // horizontal centre.
    EXPECT_NEAR ((left + right) / 2.0, image.getWidth() / 2.0, 3.0);
}

//==============================================================================
TEST (SettingsMenu, ButtonsOpenTheirPagesAndTheMenuStays)
{
    // The fake opener lives for the whole test and records each call's arguments in order.
    const FakeDesktopOpener opener;
    SettingsMenu menu;

    findButton (menu, aboutText)->onClick();
    // Waiting for each call before the next click keeps the recorded calls in click order.
    // Clicking the same button twice must open its page twice.
    ASSERT_EQ (opener.waitForCalls (1).size(), 1u);
    findButton (menu, checkUpdatesText)->onClick();
    ASSERT_EQ (opener.waitForCalls (2).size(), 2u);
    findButton (menu, checkUpdatesText)->onClick();
    ASSERT_EQ (opener.waitForCalls (3).size(), 3u);
    findButton (menu, websiteText)->onClick();
    const auto calls = opener.waitForCalls (4);

    ASSERT_EQ (calls.size(), 4u);
    EXPECT_EQ (calls[0], juce::StringArray (productPage));
    EXPECT_EQ (calls[1], juce::StringArray (versionCheckPage));
    EXPECT_EQ (calls[2], juce::StringArray (versionCheckPage));
    EXPECT_EQ (calls[3], juce::StringArray (homePage));
    // After all the clicks the menu must still hold its four children.
    EXPECT_EQ (menu.getNumChildComponents(), 4);
}
