/*
 * Shows one of two animations chosen by the enabled parameter: the 432Hz frames while it is on,
 * the 440Hz frames while it is off, with a logo drawn over a transparent settings button. The
 * constructor decodes all frames in parallel through the resource lookup, then the logo, then
 * starts a timer whose ticks repaint the editor. paint picks the frame from the wall clock, so the
 * animation's position does not depend on how many ticks arrived. Clicks on the button toggle a
 * settings overlay; clicks elsewhere flip the parameter while the overlay is closed.
 */
#include "NewProjectAudioProcessorEditor.h"

#include "BinaryData.h"
#include "NewProjectAudioProcessor.h"
#include "ParallelImageDecoding.h"

#include <algorithm>
#include <cmath>

namespace
{
// Read by isEnabledOn and written by mouseUp.
const juce::String enabledParameterId { "enabled" };

constexpr int editorWidth = 300;
constexpr int editorHeight = 400;
constexpr int settingsButtonSize = 30;
constexpr int settingsButtonRightInset = 40;
constexpr int settingsButtonTop = 10;
constexpr int framesPerSequence = 216;
constexpr int logoSize = 30;

const juce::Colour backgroundColour { 0xFF000000 };
const juce::Colour missingSequenceTextColour { 0xFFFFFFFF };
constexpr float missingSequenceTextHeight = 18.0f;
constexpr int missingSequenceTextMaxLines = 2;

// With "%05d", index 7 gives "_432Hz_00007_png".
const char* const frameNameFormat432 = "_432Hz_%05d_png";
const char* const frameNameFormat440 = "_440Hz_%05d_png";
const char* const logoResourceName = "Quenlor_png";

/** The fallback logo: an outer ring, a centre dot with four small dots around it, two faint rings. */
void drawFallbackLogoFigure (juce::Graphics& g)
{
    // Coordinates are laid out for a 30-pixel square, the size createFallbackLogo gives the image.
    g.setColour (juce::Colour (0xCCFFFFFF));
    g.drawEllipse (2.0f, 2.0f, 26.0f, 26.0f, 2.0f);

    g.setColour (juce::Colour (0xFFFFFFFF));
    g.fillEllipse (13.0f, 13.0f, 4.0f, 4.0f);
    g.fillEllipse (7.0f, 11.0f, 2.0f, 2.0f);
    g.fillEllipse (21.0f, 9.0f, 2.0f, 2.0f);
    g.fillEllipse (13.0f, 23.0f, 2.0f, 2.0f);
    g.fillEllipse (19.0f, 19.0f, 1.5f, 1.5f);

    g.setColour (juce::Colour (0x4CFFFFFF));
    g.drawEllipse (10.0f, 10.0f, 10.0f, 10.0f, 1.0f);
    g.drawEllipse (6.0f, 6.0f, 18.0f, 18.0f, 1.0f);
}

/** The frame's rectangle centred on the editor and scaled about its centre to fit the editor. */
juce::Rectangle<float> frameTarget (float editorW, float editorH, float imageW, float imageH)
{
    // The smaller ratio wins, so the whole frame fits. For an editor of 300 by 400 and a 600 by
    // 600 frame, scale is 0.5 and the target is x 0, y 50, 300 by 300; the offset terms reduce to
    // centre minus half the scaled size.
    const auto scale = (editorH / imageH < editorW / imageW) ? editorH / imageH : editorW / imageW;

    return { editorW / 2.0f - imageW / 2.0f + (imageW - imageW * scale) / 2.0f,
             editorH / 2.0f - imageH / 2.0f + (imageH - imageH * scale) / 2.0f,
             imageW * scale,
             imageH * scale };
}
} // namespace

// Delegates with the embedded resource table as the lookup.
NewProjectAudioProcessorEditor::NewProjectAudioProcessorEditor (NewProjectAudioProcessor& processorToEdit)
    : NewProjectAudioProcessorEditor (processorToEdit, BinaryData::getNamedResource)
{
}

// The second constructor lets another lookup supply the frames and the logo.
NewProjectAudioProcessorEditor::NewProjectAudioProcessorEditor (NewProjectAudioProcessor& processorToEdit,
                                                                ResourceLookup lookup)
    : juce::AudioProcessorEditor (processorToEdit),
      audioProcessor (processorToEdit),
      resourceLookup (std::move (lookup))
{
    setSize (editorWidth, editorHeight);
    setOpaque (true);

    // Decoding happens here, so the editor appears only after all 432 frames and the logo are
    // loaded; the timer starts last, after they exist.
    loadFrameSequences();
    loadLogo();

    // All button colours are transparent, so the logo that paint draws is the only thing visible
    // at the button.
    const auto transparentBlack = juce::Colour (0x00000000);
    settingsButton.setColour (juce::TextButton::buttonColourId, transparentBlack);
    settingsButton.setColour (juce::TextButton::textColourOffId, transparentBlack);
    settingsButton.setColour (juce::TextButton::buttonOnColourId, transparentBlack);
    settingsButton.setColour (juce::ComboBox::outlineColourId, transparentBlack);
    settingsButton.onClick = [this] { toggleSettingsMenu(); };
    addAndMakeVisible (settingsButton);

    startTimerHz (juce::roundToInt (framesPerSecond));
}

NewProjectAudioProcessorEditor::~NewProjectAudioProcessorEditor() = default;

bool NewProjectAudioProcessorEditor::isEnabledOn() const
{
    // A raw value above 0.5 counts as on.
    return audioProcessor.parameters.getRawParameterValue (enabledParameterId)->load() > 0.5f;
}

void NewProjectAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);

    const auto on = isEnabledOn();
    const auto& sequence = on ? frames432 : frames440;

    if (sequence.empty())
    {
        g.setColour (missingSequenceTextColour);
        g.setFont (juce::Font (missingSequenceTextHeight));
        g.drawFittedText (on ? "432Hz (ON) - sequence not loaded" : "440Hz (OFF) - sequence not loaded",
                          getLocalBounds(),
                          juce::Justification::centred,
                          missingSequenceTextMaxLines);
    }
    else
    {
        const auto timeSeconds = juce::Time::getMillisecondCounterHiRes() / 1000.0;
        // The index comes from the current time, not from a counter stepped by timerCallback.
        const auto& frame = sequence[static_cast<size_t> (getFrameIndex (timeSeconds, static_cast<int> (sequence.size())))];
        const auto target = frameTarget (static_cast<float> (getWidth()), static_cast<float> (getHeight()),
                                         static_cast<float> (frame.getWidth()), static_cast<float> (frame.getHeight()));
        g.drawImage (frame, target, juce::RectanglePlacement::stretchToFit, false);
    }

    // Drawn after the frame so the logo sits on top of it, stretched over the button's bounds.
    if (logoImage.isValid())
        g.drawImage (logoImage, settingsButton.getBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

void NewProjectAudioProcessorEditor::resized()
{
    settingsButton.setBounds (getWidth() - settingsButtonRightInset, settingsButtonTop,
                              settingsButtonSize, settingsButtonSize);

    if (settingsMenu != nullptr)
    {
        const auto menuWidth = settingsMenu->getWidth();
        const auto menuHeight = settingsMenu->getHeight();
        // Centres the overlay; for example, a 200 by 100 overlay in the 300 by 400 editor goes to
        // x 50, y 150.
        settingsMenu->setBounds ((getWidth() - menuWidth) / 2, (getHeight() - menuHeight) / 2, menuWidth, menuHeight);
    }
}

void NewProjectAudioProcessorEditor::mouseUp (const juce::MouseEvent& event)
{
    // A release inside the button's area only toggles the overlay and never touches the parameter.
    if (settingsButton.getBounds().contains (event.x, event.y))
    {
        toggleSettingsMenu();
        return;
    }

    // While the overlay is open, clicks elsewhere do nothing.
    if (settingsMenuVisible)
        return;

    auto* enabled = audioProcessor.parameters.getParameter (enabledParameterId);

    if (enabled == nullptr)
        return;

    const auto wasOn = isEnabledOn();
    // The begin and end gesture calls wrap the change so the host sees one complete edit.
    enabled->beginChangeGesture();
    enabled->setValueNotifyingHost (wasOn ? 0.0f : 1.0f);
    enabled->endChangeGesture();
}

void NewProjectAudioProcessorEditor::timerCallback()
{
    repaint (0, 0, getWidth(), getHeight());
}

void NewProjectAudioProcessorEditor::toggleSettingsMenu()
{
    if (settingsMenuVisible)
        hideSettingsMenu();
    else
        showSettingsMenu();
}

void NewProjectAudioProcessorEditor::hideSettingsMenu()
{
    settingsMenu.reset();
    settingsMenuVisible = false;
}

void NewProjectAudioProcessorEditor::showSettingsMenu()
{
    // Hiding first removes any earlier overlay before a new one is made.
    hideSettingsMenu();

    // A failure while the overlay is built must not take the window down: the overlay simply stays
    // closed, and the next click on the logo tries again.
    try
    {
        settingsMenu.reset (new SettingsMenu());

        if (settingsMenu != nullptr)
        {
            addAndMakeVisible (*settingsMenu);
            settingsMenuVisible = true;
            // Calling resized centres the new overlay at once.
            resized();
        }
    }
    catch (...)
    {
        hideSettingsMenu();
    }
}

int NewProjectAudioProcessorEditor::getFrameIndex (double timeSeconds, int frameCount) const
{
    if (frameCount <= 0)
        return 0;

    // For example, if time times framesPerSecond is 437.5 and frameCount is 216, the remainder is
    // 5.5 and the index is 5.
    const auto remainder = std::fmod (timeSeconds * framesPerSecond, static_cast<double> (frameCount));

    // Also catches a time that is not finite: fmod then gives NaN, and no comparison with NaN holds.
    if (! (remainder >= 0.0))
        return 0;

    // The min keeps the index at or below frameCount - 1 if the remainder rounds up to frameCount.
    return std::min (static_cast<int> (remainder), frameCount - 1);
}

void NewProjectAudioProcessorEditor::loadFrameSequences()
{
    frames432.clear();
    frames440.clear();

    std::vector<EncodedImage> blocks;
    // The order matters: all 432Hz names first, then all 440Hz names, and loadFrameSequences
    // splits the results by this position.
    blocks.reserve (2 * framesPerSequence);

    for (const auto* nameFormat : { frameNameFormat432, frameNameFormat440 })
    {
        for (int index = 0; index < framesPerSequence; ++index)
        {
            const auto name = juce::String::formatted (nameFormat, index);
            int size = 0;
            const auto* data = resourceLookup (name.toRawUTF8(), size);
            blocks.push_back ({ data, size });
        }
    }

    // decoded[slot] corresponds to blocks[slot].
    auto decoded = decodeImagesInParallel (blocks);

    for (size_t slot = 0; slot < decoded.size(); ++slot)
    {
        // Slots 0 to 215 go to frames432 and 216 to 431 go to frames440. Invalid images are
        // skipped, so a sequence can hold fewer than 216 frames, and paint then cycles over the
        // frames it has.
        auto& sequence = slot < static_cast<size_t> (framesPerSequence) ? frames432 : frames440;

        if (decoded[slot].isValid())
            sequence.push_back (std::move (decoded[slot]));
    }
}

void NewProjectAudioProcessorEditor::loadLogo()
{
    int size = 0;
    const auto* data = resourceLookup (logoResourceName, size);

    // A missing resource or a size of zero or less gets the drawn figure instead of a decode
    // attempt.
    if (data == nullptr || size <= 0)
    {
        createFallbackLogo();
        return;
    }

    const auto image = decodeImage ({ data, size });

    if (! image.isValid())
    {
        createFallbackLogo();
        return;
    }

    // The logo is scaled once here, to 30 by 30, so paint does not resample it on every repaint.
    logoImage = image.rescaled (logoSize, logoSize, juce::Graphics::highResamplingQuality);
}

void NewProjectAudioProcessorEditor::createFallbackLogo()
{
    // ARGB cleared to transparent, so only the figure covers the frame behind the button.
    logoImage = juce::Image (juce::Image::ARGB, logoSize, logoSize, true);
    juce::Graphics g (logoImage);
    drawFallbackLogoFigure (g);
}
