// A minimal VST3 host for testing the plug-in's window by hand or from a script: it loads one
// .vst3 bundle, opens its editor in a plain desktop window at the screen's top left corner (so screen
// and editor coordinates agree) and prints the hosted "Enabled" parameter on standard output:
//
//   enabled <normalised value>     at start and after every change
//   window <x> <y> <width> <height> once the window is on screen
//
// Usage: EditorWindowHost <path to .vst3> [seconds before quitting by itself, default 120]

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
constexpr int defaultLifetimeSeconds = 120;
constexpr double hostSampleRate = 48000.0;
constexpr int hostBlockSize = 512;

void printLine (const juce::String& line)
{
    std::cout << line << std::endl;
}

/** Prints every change of one parameter of the hosted plug-in. */
class ParameterPrinter : public juce::AudioProcessorParameter::Listener
{
public:
    explicit ParameterPrinter (juce::AudioProcessorParameter& parameterToWatch)
        : parameter (parameterToWatch)
    {
        parameter.addListener (this);
        print (parameter.getValue());
    }

    ~ParameterPrinter() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float newValue) override { print (newValue); }
    void parameterGestureChanged (int, bool) override {}

private:
    static void print (float value) { printLine ("enabled " + juce::String (value)); }

    juce::AudioProcessorParameter& parameter;
};

/** A borderless top-level window that shows one editor at its own size. */
class EditorWindow : public juce::Component
{
public:
    explicit EditorWindow (std::unique_ptr<juce::AudioProcessorEditor> editorToShow)
        : editor (std::move (editorToShow))
    {
        setOpaque (true);
        addAndMakeVisible (*editor);
        setBounds (0, 0, editor->getWidth(), editor->getHeight());
        addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        setVisible (true);
    }

    ~EditorWindow() override { editor.reset(); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    void childBoundsChanged (juce::Component*) override { setSize (editor->getWidth(), editor->getHeight()); }

private:
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

juce::AudioProcessorParameter* findParameterNamed (juce::AudioProcessor& processor, const juce::String& name)
{
    for (auto* parameter : processor.getParameters())
        if (parameter->getName (64) == name)
            return parameter;

    return nullptr;
}
} // namespace

class EditorWindowHost : public juce::JUCEApplication,
                         private juce::Timer
{
public:
    const juce::String getApplicationName() override { return "EditorWindowHost"; }
    const juce::String getApplicationVersion() override { return "1.0.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        const auto arguments = getCommandLineParameterArray();

        if (arguments.isEmpty())
            return fail ("usage: EditorWindowHost <path to .vst3> [seconds]");

        const auto lifetimeSeconds = arguments.size() > 1 ? arguments[1].getIntValue() : defaultLifetimeSeconds;
        startTimer (juce::jmax (1, lifetimeSeconds) * 1000);

        formats.addFormat (new juce::VST3PluginFormat());
        juce::OwnedArray<juce::PluginDescription> descriptions;
        juce::VST3PluginFormat().findAllTypesForFile (descriptions, juce::File (arguments[0]).getFullPathName());

        if (descriptions.isEmpty())
            return fail ("no VST3 plug-in found in " + arguments[0]);

        juce::String error;
        plugin = formats.createPluginInstance (*descriptions[0], hostSampleRate, hostBlockSize, error);

        if (plugin == nullptr)
            return fail ("cannot load the plug-in: " + error);

        auto* enabled = findParameterNamed (*plugin, "Enabled");

        if (enabled == nullptr)
            return fail ("the plug-in has no parameter named Enabled");

        printer = std::make_unique<ParameterPrinter> (*enabled);

        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());

        if (editor == nullptr)
            return fail ("the plug-in has no editor");

        window = std::make_unique<EditorWindow> (std::move (editor));
        const auto bounds = window->getScreenBounds();
        printLine ("window " + juce::String (bounds.getX()) + " " + juce::String (bounds.getY()) + " "
                   + juce::String (bounds.getWidth()) + " " + juce::String (bounds.getHeight()));
    }

    void shutdown() override
    {
        window.reset();
        printer.reset();
        plugin.reset();
    }

    void systemRequestedQuit() override { quit(); }
    void anotherInstanceStarted (const juce::String&) override {}

private:
    void timerCallback() override
    {
        printLine ("lifetime over");
        quit();
    }

    void fail (const juce::String& message)
    {
        std::cerr << "error: " << message << std::endl;
        setApplicationReturnValue (1);
        quit();
    }

    juce::AudioPluginFormatManager formats;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<ParameterPrinter> printer;
    std::unique_ptr<EditorWindow> window;
};

START_JUCE_APPLICATION (EditorWindowHost)
