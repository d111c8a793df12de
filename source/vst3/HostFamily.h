#pragma once

namespace Steinberg
{
class FUnknown;
}

namespace vesk
{
// The hosts whose own defects ask for behaviour of their own, known by the code they are built from rather than by the
// name they give. This is the one place that tells hosts apart.
class HostFamily
{
public:
    // The family of the host whose application context this is (what the host hands the plug-in at initialize).
    static HostFamily of (Steinberg::FUnknown* hostContext);

    // Ardour 7.3, and every program built from Ardour's source (Mixbus and LiveTrax among them), holds a lock of its
    // own while it hands the edit controller a program or a preset of the musician's own, and takes that lock again
    // inside restartComponent: asked there to read every value again, it waits for itself forever. The framework asks
    // that itself whenever the controller takes a state. Such a host is never asked; it learns new values from the
    // output of the next audio block, which it takes into its own copy.
    // It saves the values it holds beside the plug-in's state, and sets them back over it as it reopens the project.
    // Having handed the controller a state (a preset of the musician's own, a project it reopens), it reads every
    // value from it, but only where the controller answers that it took the state, which JUCE 7's never does: it is
    // answered so (ComponentStateAnswer). A program it picks it learns from nothing but blocks and the controller's
    // own edits, and it calls nothing of the plug-in's outside its own calls. So while it runs no blocks because the
    // plug-in is made inactive, it is told each value a program changed as the controller's own edit, right as it
    // hands the program over: its performEdit takes no lock.
    bool neverAskToReadEveryValue() const noexcept { return builtFromArdour; }

    // JUCE 7's VST3 hosting (juce::VST3PluginFormat: pluginval, Carla 2.5, JUCE-based DAWs) never takes the values a
    // block reports into its own copy of the parameters: it only hands them to the edit controller, later, on its
    // message thread. It learns a value only from the controller's own edit or a request to read every value again:
    // each one it hands over, it is told as an edit of the controller's. And its copy is also what it sends the
    // processor with the next block, every value it set itself and has not sent yet, after the program it picked, and
    // Carla 2.5's JUCE hands the controller that program after those values. So a program it picks keeps the values it
    // set since the last block.
    // Values its other threads set reach the controller only as its message thread dispatches them, in the order of
    // their parameters, while it sets its own copy at once: a pick may come to the controller before a value set
    // earlier. Asked to read every value again then, it would write the controller's over its copy and the value it
    // hands over later would play while its copy held another. So it is told each value a pick of its own changed as
    // the controller's own edit instead, and a value it hands over after that, other than the one it was told, it is
    // told back.
    bool keepsNoReports() const noexcept { return builtOnJuceHosting; }

    // Qtractor 0.9.31 saves every parameter it may automate, reading it from the edit controller, one with more than
    // two steps rounded down to a whole number of its normalised value (so 0 for nearly every value), and sets them all
    // back as it reopens the project, after the plug-in's state: through the program parameter that would pick the
    // first program again, over the values it restores. It keeps the program as its own bank and program too, and
    // picks that through the parameter as it reopens. So for Qtractor the program parameter is none it may automate.
    bool automatesNoPrograms() const noexcept { return builtOnQtractor; }

    // A shared library of Ardour's core, which holds the VST3 host of every program built from Ardour's source.
    static bool isArdoursCoreLibrary (const char* path) noexcept;

private:
    bool builtFromArdour = false;
    bool builtOnJuceHosting = false;
    bool builtOnQtractor = false;
};
} // namespace vesk
