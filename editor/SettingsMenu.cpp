/*
 * Builds the settings overlay. The constructor makes three page buttons through makePageButton,
 * each of whose click handlers calls back into the menu's openWebPage with a fixed page address,
 * then adds a centred version label. resized stacks the buttons from the top and puts the label
 * under them, clamping every row and gap to the height still left. openWebPage tries the
 * framework's browser launch first and falls back to openWebPageWithSystemCommand.
 * ColorfulRoundedButton draws each button itself, with the same corner size as the panel.
 */
#include "SettingsMenu.h"

#include "WebPageOpener.h"

#include <algorithm>

namespace
{
constexpr int menuWidth = 220;
constexpr int menuHeight = 180;
constexpr float cornerSize = 15.0f;
const juce::Colour panelColour { 0xFF6874F6 };

constexpr int innerLeft = 15;
constexpr int innerTop = 10;
// Split evenly between both sides, so a 220-wide panel leaves an inner width of 190 starting at
// innerLeft.
constexpr int innerHorizontalInset = 30;
constexpr int innerVerticalInset = 20;
constexpr int buttonRowHeight = 25;
// Buttons sit this much further in on each side than the label: at width 220 a button is 190 - 2 *
// 10 = 170 wide, starting at x 25.
constexpr int buttonExtraInset = 10;
constexpr int gapBelowButton = 5;
constexpr int gapBelowWebsiteButton = 6;
constexpr int labelRowHeight = 25;

constexpr float buttonOutlineThickness = 1.0f;
constexpr float buttonTextHeight = 14.0f;
constexpr float highlightBrightening = 0.2f;
constexpr float outlineDarkening = 0.1f;

const juce::Colour labelTextColour { 0xFFFFFFFF };
const char* const versionText = "1.1.8";

// The maker's site; the build supplies its domain.
const juce::String siteBase = juce::String ("https://") + VELANTOR_COMPANY_DOMAIN;
const juce::String productPage = siteBase + "/Velantor.html";
const juce::String versionCheckPage = siteBase + "/versioncheck.html";
const juce::String homePage = siteBase;
} // namespace

/** A pill-shaped button in one colour, a shade brighter under the mouse, with a darker outline. */
class ColorfulRoundedButton : public juce::Button
{
public:
    ColorfulRoundedButton (const juce::String& buttonText, juce::Colour baseColourToUse, juce::Colour textColourToUse)
        : juce::Button (buttonText),
          baseColour (baseColourToUse),
          textColour (textColourToUse)
    {
    }

    ~ColorfulRoundedButton() override = default;

    // Hover and press get the same brighter fill. The outline is a darkened copy of that fill, so
    // it follows the highlight.
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override
    {
        const auto area = getLocalBounds().toFloat();
        auto fill = baseColour;

        if (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown)
            fill = fill.brighter (highlightBrightening);

        g.setColour (fill);
        g.fillRoundedRectangle (area, cornerSize);

        g.setColour (fill.darker (outlineDarkening));
        g.drawRoundedRectangle (area, cornerSize, buttonOutlineThickness);

        g.setColour (textColour);
        g.setFont (juce::Font (buttonTextHeight, juce::Font::bold));
        g.drawText (getButtonText(), area, juce::Justification::centred, true);
    }

private:
    const juce::Colour baseColour;
    const juce::Colour textColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColorfulRoundedButton)
};

namespace
{
// The handler keeps a plain pointer to the menu. The returned button is stored in one of the
// menu's own members, so the menu exists whenever the button can be clicked.
std::unique_ptr<ColorfulRoundedButton> makePageButton (SettingsMenu& menu,
                                                       const juce::String& text,
                                                       juce::Colour baseColour,
                                                       const juce::String& page)
{
    auto button = std::make_unique<ColorfulRoundedButton> (text, baseColour, juce::Colour (0xFFFFFFFF));
    auto* menuPointer = &menu;
    button->onClick = [menuPointer, page] { menuPointer->openWebPage (page); };
    menu.addAndMakeVisible (*button);
    return button;
}
} // namespace

SettingsMenu::SettingsMenu()
{
    // Sizing here runs resized before any button exists, which is why placeButton skips null
    // buttons.
    setSize (menuWidth, menuHeight);

    aboutButton = makePageButton (*this, "About 432Hz", juce::Colour (0xFFC278D6), productPage);
    checkUpdatesButton = makePageButton (*this, "Check for Updates", juce::Colour (0xFFFFE261), versionCheckPage);
    websiteButton = makePageButton (*this, "Orsella", juce::Colour (0xFFFF6186), homePage);

    versionLabel.setText (juce::String ("Version: ") + versionText, juce::dontSendNotification);
    versionLabel.setColour (juce::Label::textColourId, labelTextColour);
    versionLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (versionLabel);

    // Lays the buttons out now that they exist; the resize triggered by setSize above saw only
    // null pointers.
    resized();
}

SettingsMenu::~SettingsMenu() = default;

void SettingsMenu::paint (juce::Graphics& g)
{
    g.setColour (panelColour);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), cornerSize);
}

// At the default 220 x 180: 160 of height to share, rows 25 + 5, 25 + 5 and 25 + 6 put the label
// at y 101, 25 high, with 69 left over.
void SettingsMenu::resized()
{
    auto y = innerTop;
    const auto innerWidth = std::max (0, getWidth() - innerHorizontalInset);
    auto remainingHeight = std::max (0, getHeight() - innerVerticalInset);

    const auto placeButton = [&] (ColorfulRoundedButton* button, int gapBelow)
    {
        if (button == nullptr)
            return;

        // On a panel shorter than the rows, a row or gap shrinks to what is left, down to 0, so no
        // child extends past the bottom inset.
        const auto row = std::min (buttonRowHeight, remainingHeight);
        button->setBounds (innerLeft + buttonExtraInset, y, std::max (0, innerWidth - 2 * buttonExtraInset), row);
        y += row;
        remainingHeight -= row;

        const auto gap = std::min (gapBelow, remainingHeight);
        y += gap;
        remainingHeight -= gap;
    };

    placeButton (aboutButton.get(), gapBelowButton);
    placeButton (checkUpdatesButton.get(), gapBelowButton);
    placeButton (websiteButton.get(), gapBelowWebsiteButton);

    versionLabel.setBounds (innerLeft, y, innerWidth, std::min (labelRowHeight, remainingHeight));
}

void SettingsMenu::openWebPage (const juce::String& url)
{
    // launchInDefaultBrowser returning false is the only trigger for the fallback.
    if (! juce::URL (url).launchInDefaultBrowser())
        openWebPageWithSystemCommand (url);
}
