#pragma once

namespace Steinberg
{
class FUnknown;
}

namespace vesk
{
// The hosts whose own defects ask for behaviour of their own, known by the code they are built from rather than by the
// name they give, and only from what a host's application context promises: its first word points to its table of
// functions (VST3's binary interface, in C as in C++), whose shared object can be named, and it answers
// queryInterface. This is the one place that tells hosts apart.
class HostFamily
{
public:
    // The family of the host whose application context this is (what the host hands the plug-in at initialize).
    static HostFamily of (Steinberg::FUnknown* hostContext);

    // Ardour 7.3, and every program built from Ardour's source (Mixbus and LiveTrax among them), holds a lock of its
    // own while it hands the edit controller a program or a preset of the musician's own, and takes that lock again
    // inside restartComponent: asked there to read every value again, it waits for itself forever. So it is never
    // asked: a program it picks it learns from the values the next block reports, and while it runs no blocks because
    // the plug-in is made inactive, from the controller's own edits, told right as it hands the program over (its
    // performEdit takes no lock). Known by the shared object of its core, which holds its host's classes.
    bool neverAskToReadEveryValue() const noexcept { return builtFromArdour; }

    // JUCE 7's VST3 hosting (juce::VST3PluginFormat: pluginval, Carla 2.5, JUCE-based DAWs) never takes the values a
    // block reports into its own copy of the parameters: it only hands them to the edit controller, later, on its
    // message thread. It learns a value only from the controller's own edit or a request to read every value again:
    // each one it hands back while the processor holds it, it is told as an edit of the controller's. Its copy is also
    // what it sends the processor with the next block, every value it set and has not sent yet, and its message thread
    // may hand the controller such values before the program it picked after them (7.0.1 hands them over in the order
    // of their parameters). So a program it picks keeps the values it set since the last block, and asked to read
    // every value then, it would write the controller's over the values it has yet to send: it is told each value the
    // pick changed as the controller's own edit instead, and a value it hands over after that, other than the one it
    // was told, it is told back. Known by its application context, which is also its component and unit handler.
    bool keepsNoReports() const noexcept { return builtOnJuceHosting; }

    // JUCE 7.0.1's VST3 hosting, which Carla 2.5 is built on, sets a value in its own copy alone: the controller is
    // handed it only after the block that sends it. A block's report reaches the controller at its message thread's
    // next turn, which may come after values the host set since: told that report as the controller's own edit then,
    // its copy, and its next block, would hold the report over the value it set. So it is told nothing as the
    // controller's own edit of a value it hands back; its copy holds a value a block changed itself after a re-read.
    // Known by Carla's shared objects, which hold its host's classes.
    bool handsItsValuesOverLate() const noexcept { return builtOnCarla; }

    // Qtractor 0.9.31 takes a parameter of more than two steps for a whole number on its normalised scale (0 to 1):
    // every value it sets there, from the plug-in's own edit or from the project it reopens, it truncates, to 0 for
    // nearly every one. It saves every parameter it may automate, read from the edit controller, and sets them all back
    // as it reopens the project, after the plug-in's state: the program parameter would pick the first program again,
    // every other stepped value would go to its first step. So for Qtractor the program parameter is none it may
    // automate, and every other one is described without steps. Known by the program that holds its host's classes.
    bool truncatesSteppedValues() const noexcept { return builtOnQtractor; }

    // Whether the file holds the code of Ardour's host, of Qtractor's or of Carla's.
    static bool isArdoursCoreLibrary (const char* path) noexcept;
    static bool isQtractor (const char* path) noexcept;
    static bool isCarla (const char* path) noexcept;

private:
    bool builtFromArdour = false;
    bool builtOnJuceHosting = false;
    bool builtOnQtractor = false;
    bool builtOnCarla = false;
};
} // namespace vesk
