#include "HostedEditor.h"
#include "RecordingHostChecks.h"
#include "RecordingVst3Host.h"
#include "Vst3TestHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "support/ParameterTreeHost.h"

// Brennik.vst3 in a plain host of the tests' own, which notes every call the plug-in makes into the host:
// each must come on the host's UI thread, the one thread a host expects them on, and the host must come to
// hold every value the plug-in holds.
namespace
{
using Steinberg::Vst::ParamID;
using vst3test::RecordingVst3Host;
using vst3test::checks::callsWhere;
using vst3test::checks::currentPresetName;
using vst3test::checks::describe;
using vst3test::checks::firstLines;
using vst3test::checks::nameOf;
using vst3test::checks::pluginState;
using vst3test::checks::ranges;
using vst3test::checks::savedValue;
using vst3test::checks::vst3Id;

// The parameters whose values the host holds differently from the plug-in's saved state, one line each.
juce::StringArray valuesTheHostHasWrong (RecordingVst3Host& host)
{
    const auto state = pluginState (host);
    if (state == nullptr)
        return {"no state"};
    juce::StringArray wrong;
    int compared = 0;
    for (auto* param : state->getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = param->getStringAttribute ("id");
        const auto plain = param->getDoubleAttribute ("value");
        auto* own = ranges().apvts.getParameter (id);
        const auto held = host.heldValue (vst3Id (id));
        ++compared;
        if (own == nullptr || held < 0.0)
            wrong.add (id + ": not hosted");
        else if (std::abs (held - own->convertTo0to1 ((float)plain)) > 1.0e-4)
            wrong.add (id + ": host " + juce::String (held, 6) + ", plug-in " +
                       juce::String (own->convertTo0to1 ((float)plain), 6) + " (normalized; plug-in's plain value " +
                       juce::String (plain) + ")");
    }
    if (compared != (int)ranges().getParameters().size())
        wrong.add ("the plug-in saves " + juce::String (compared) + " values");
    return wrong;
}

// The calls from `first` on that came on another thread than the host's UI thread, one line each.
juce::StringArray callsOffTheUiThread (const RecordingVst3Host& host, size_t first = 0)
{
    juce::StringArray off;
    const auto calls = host.calls();
    for (size_t i = first; i < calls.size(); ++i)
        if (!calls[i].onUiThread)
            off.add (describe (calls[i], host));
    return off;
}

// How many lines begin with each function's name, as "137 performEdit, 2 restartComponent".
juce::String tally (const juce::StringArray& lines)
{
    std::map<juce::String, int> counts;
    for (const auto& line : lines)
        ++counts[line.upToFirstOccurrenceOf (" ", false, false)];
    juce::StringArray parts;
    for (const auto& [function, count] : counts)
        parts.add (juce::String (count) + " " + function);
    return parts.joinIntoString (", ");
}

constexpr int patienceMs = 180000;
// Turns of the host's loop after the awaited state, in which it has to stay.
constexpr int turnsAtRest = 100;
constexpr long blocksAtRest = 8;

class Vst3HostThreads : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host = std::make_unique<RecordingVst3Host>();
        ASSERT_TRUE (host->isOpen()) << host->error();
    }

    // Runs the host's UI thread until `done` holds, then some turns more; whether it still holds.
    bool settle (const std::function<bool()>& done)
    {
        // Settled once the state holds after blocks rendered since the settling began were applied: a block
        // rendered before a change may still report what came before it.
        const auto turn = [this] { host->pump(); };
        const auto from = host->blocksRendered();
        hosted::waitFor ([&] { return host->blocksRendered() >= from + blocksAtRest && done(); }, turn, patienceMs);
        for (int i = 0; i < turnsAtRest; ++i)
            turn();
        return done();
    }

    void expectEveryCallOnTheUiThread (const char* during, size_t first = 0)
    {
        const auto off = callsOffTheUiThread (*host, first);
        EXPECT_TRUE (off.isEmpty()) << off.size() << " calls into the host came off its UI thread " << during << " ("
                                    << tally (off) << "):\n"
                                    << firstLines (off);
    }

    void expectTheHostHoldingEveryValue()
    {
        const auto wrong = valuesTheHostHasWrong (*host);
        EXPECT_TRUE (wrong.isEmpty()) << wrong.size() << " values differ:\n" << firstLines (wrong);
    }

    void pickProgram (const juce::String& name)
    {
        const auto value = host->programValue (name);
        ASSERT_GE (value, 0.0) << "no program " << name;
        host->setParameter (host->programParameter(), value);
    }

    std::unique_ptr<RecordingVst3Host> host;
};
} // namespace

// The host picks programs through the Program parameter on its UI thread, and passes the change on in the
// next block, while its audio thread renders a held note.
TEST_F (Vst3HostThreads, ProgramsPickedByTheHostReachItOnItsUiThread)
{
    host->startRendering();
    host->sendNote (0, 60, true);
    for (const char* program : {"Full Band", "Echo Lead"})
    {
        SCOPED_TRACE (program);
        const auto picked = host->calls().size();
        pickProgram (program);
        settle ([&] { return currentPresetName (*host) == program && valuesTheHostHasWrong (*host).isEmpty(); });
        EXPECT_EQ (currentPresetName (*host), program);
        expectEveryCallOnTheUiThread ("while the program was picked", picked);
        expectTheHostHoldingEveryValue();
    }
}

// The host saves the component's state after an edit, picks another program, and loads the saved state
// again as it loads a project: into the component, then into the controller, while the note renders.
TEST_F (Vst3HostThreads, AStateRestoredByTheHostReachesItOnItsUiThread)
{
    constexpr double edited = 0.3;
    host->startRendering();
    host->sendNote (0, 60, true);
    host->setParameter (vst3Id ("masterVolume"), edited);
    ASSERT_TRUE (settle ([&] { return std::abs (savedValue (*host, "masterVolume") - edited) < 1.0e-4; }));
    const auto saved = host->componentState();
    const auto savedPreset = currentPresetName (*host);

    pickProgram ("Echo Lead");
    ASSERT_TRUE (settle ([&] { return currentPresetName (*host) == "Echo Lead"; }));
    expectEveryCallOnTheUiThread ("while a program was picked");

    const auto restoreStart = host->calls().size();
    ASSERT_TRUE (host->restoreComponentState (saved));
    settle (
        [&]
        {
            return currentPresetName (*host) == savedPreset &&
                   std::abs (savedValue (*host, "masterVolume") - edited) < 1.0e-4 &&
                   valuesTheHostHasWrong (*host).isEmpty();
        });
    EXPECT_EQ (currentPresetName (*host), savedPreset);
    EXPECT_NEAR (savedValue (*host, "masterVolume"), edited, 1.0e-4);
    expectEveryCallOnTheUiThread ("while the state was restored", restoreStart);
    expectTheHostHoldingEveryValue();
}

// CC 11 reaches the plug-in as hosts send controllers to a VST3 plug-in: through the parameter the
// controller's MIDI mapping names for it. Brennik sets its master volume from it, to the knob's step.
TEST_F (Vst3HostThreads, AControllerThatSetsAParameterReachesTheHostOnItsUiThread)
{
    constexpr double expression = 32.0 / 127.0;
    constexpr double volumeStep = 0.01;
    host->startRendering();
    host->sendNote (0, 60, true);
    ASSERT_TRUE (host->sendController (0, 11, expression));
    settle (
        [&]
        {
            return std::abs (savedValue (*host, "masterVolume") - expression) < volumeStep &&
                   valuesTheHostHasWrong (*host).isEmpty();
        });
    EXPECT_NEAR (savedValue (*host, "masterVolume"), expression, volumeStep);
    expectEveryCallOnTheUiThread ("after the controller");
    expectTheHostHoldingEveryValue();
}

// The host ends the plug-in right after picking a program, with blocks rendering: the plug-in calls into
// the host on its UI thread while it lives, and not at all once terminated.
TEST_F (Vst3HostThreads, APluginEndedRightAfterAProgramPickCallsTheHostNoMore)
{
    host->startRendering();
    host->sendNote (0, 60, true);
    for (int i = 0; i < 8; ++i)
        host->pump();
    pickProgram ("Full Band");
    host->pump();
    host->close();

    juce::StringArray late;
    for (const auto& call : host->calls())
        if (call.afterTerminate)
            late.add (describe (call, *host));
    EXPECT_TRUE (late.isEmpty()) << late.size() << " calls reached the host after the plug-in was terminated:\n"
                                 << firstLines (late);
    expectEveryCallOnTheUiThread ("before the plug-in ended");
}

// The editor, embedded in the host's window with the host's run loop, while the note renders: a drag on the
// Master Volume knob reaches the host as edits on its UI thread, and the host holds the new value. Once the
// editor is closed again, a program the host picks reaches it on its UI thread as well.
using Vst3HostThreadsEditor = Vst3HostThreads;

TEST_F (Vst3HostThreadsEditor, EditsInTheEmbeddedEditorAndAfterItClosedReachTheHostOnItsUiThread)
{
    hosted::Screen screen;
    if (!screen.isOpen())
        GTEST_SKIP() << "no X display (run under xvfb-run)";
    hosted::seedSettings ({});
    const auto window = host->openEditor (screen);
    ASSERT_NE (window, 0u) << "the editor did not open in the host's window";
    host->startRendering();
    host->sendNote (0, 60, true);
    const auto turn = [this] { host->pump(); };
    const int scale = juce::jmax (1, host->editorWidth() / 1280);
    const auto missing = screen.waitUntilEditorShows (window, scale, turn);
    ASSERT_TRUE (missing.isEmpty()) << "the editor never showed " << missing;

    const auto volume = vst3Id ("masterVolume");
    const auto before = host->heldValue (volume);
    const auto editsStart = host->calls().size();
    // From the middle of the Master Volume knob, 40 of the editor's units down.
    ASSERT_TRUE (screen.drag (window, 923 * scale, 87 * scale, 0, 40 * scale, turn));
    const auto volumeEdits = [&]
    {
        int edits = 0;
        const auto calls = host->calls();
        for (size_t i = editsStart; i < calls.size(); ++i)
            edits += calls[i].function == "performEdit" && calls[i].id == volume;
        return edits;
    };
    settle (
        [&]
        {
            return volumeEdits() > 0 && std::abs (host->heldValue (volume) - before) > 1.0e-3 &&
                   valuesTheHostHasWrong (*host).isEmpty();
        });
    EXPECT_GT (volumeEdits(), 0) << "no edit of the master volume reached the host";
    EXPECT_LT (host->heldValue (volume), before) << "the drag down did not turn the volume down";
    expectEveryCallOnTheUiThread ("while the editor was open");
    expectTheHostHoldingEveryValue();

    host->closeEditor();
    const auto closed = host->calls().size();
    pickProgram ("Echo Lead");
    settle ([&] { return currentPresetName (*host) == "Echo Lead" && valuesTheHostHasWrong (*host).isEmpty(); });
    EXPECT_EQ (currentPresetName (*host), "Echo Lead");
    expectEveryCallOnTheUiThread ("after the editor closed", closed);
    expectTheHostHoldingEveryValue();
}

namespace
{
// The values the host holds as the plug-in saves them, without a save in between: the parameters the host holds
// differently from the state the plug-in saves right afterwards, one line each.
juce::StringArray heldValuesThatDifferFromTheNextSave (RecordingVst3Host& host)
{
    std::map<ParamID, double> held;
    for (auto* p : ranges().getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            held[vst3Id (withId->paramID)] = host.heldValue (vst3Id (withId->paramID));
    const auto state = pluginState (host);
    juce::StringArray wrong;
    if (state == nullptr)
        return {"no state"};
    for (auto* param : state->getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = param->getStringAttribute ("id");
        auto* own = ranges().apvts.getParameter (id);
        const auto value = own != nullptr ? own->convertTo0to1 ((float)param->getDoubleAttribute ("value")) : -1.0f;
        if (own == nullptr || std::abs (held[vst3Id (id)] - value) > 1.0e-4)
            wrong.add (id + ": host " + juce::String (held[vst3Id (id)], 6) + ", plug-in " + juce::String (value, 6));
    }
    return wrong;
}

// The values the edit controller gives, as a host reads them back to save them, that differ from the state the plug-in
// saves right afterwards, one line each; with the Program parameter, which names the program the state names.
juce::StringArray controllerValuesThatDifferFromTheNextSave (RecordingVst3Host& host)
{
    const auto state = pluginState (host);
    if (state == nullptr)
        return {"no state"};
    juce::StringArray wrong;
    for (auto* param : state->getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = param->getStringAttribute ("id");
        auto* own = ranges().apvts.getParameter (id);
        const auto value = own != nullptr ? own->convertTo0to1 ((float)param->getDoubleAttribute ("value")) : -1.0f;
        const auto read = host.controllerValue (vst3Id (id));
        if (own == nullptr || std::abs (read - value) > 1.0e-4)
            wrong.add (id + ": controller " + juce::String (read, 6) + ", plug-in " + juce::String (value, 6));
    }
    const auto* current = state->getChildByName ("CurrentPreset");
    const auto name = current != nullptr ? current->getStringAttribute ("name") : juce::String();
    const auto program = host.controllerValue (host.programParameter());
    if (std::abs (program - host.programValue (name)) > 1.0e-6)
        wrong.add ("Program: controller " + juce::String (program, 6) + ", plug-in \"" + name + "\" (" +
                   juce::String (host.programValue (name), 6) + ")");
    return wrong;
}

// The calls the plug-in made into the host on its UI thread while the host was inside a call of its own into the
// plug-in, one line each.
juce::StringArray callsInsideTheHostsOwnCalls (const RecordingVst3Host& host)
{
    return callsWhere (host, 0, [] (const auto& call) { return call.insideHostCall; });
}
} // namespace

// A program the host picks on its UI thread, which is not the plug-in's message thread, is told to the host right
// there: the host holds every value of it before the pick returns, whether it handed the controller its handler
// before connecting the two halves or after, and whether it renders blocks or not.
TEST (Vst3HostPicks, APickOnTheUiThreadIsToldThereWithTheHandlerSetBeforeOrAfterConnecting)
{
    for (const bool handlerAfterConnecting : {false, true})
        for (const bool rendering : {false, true})
        {
            SCOPED_TRACE (juce::String ("handler set ") + (handlerAfterConnecting ? "after" : "before") +
                          " connecting, " + (rendering ? "rendering" : "not rendering"));
            RecordingVst3Host host ({handlerAfterConnecting, true});
            ASSERT_TRUE (host.isOpen()) << host.error();
            if (rendering)
            {
                host.startRendering();
                for (int i = 0; i < 4; ++i)
                    host.pump();
            }

            for (const char* program : {"Full Band", "Echo Lead"})
            {
                const auto value = host.programValue (program);
                ASSERT_GE (value, 0.0) << program;
                host.setParameter (host.programParameter(), value);
                const auto wrong = heldValuesThatDifferFromTheNextSave (host);
                EXPECT_TRUE (wrong.isEmpty()) << program << ": " << wrong.size() << " values differ:\n"
                                              << firstLines (wrong);
                EXPECT_EQ (currentPresetName (host), program);
            }
            const auto off = callsOffTheUiThread (host);
            EXPECT_TRUE (off.isEmpty()) << firstLines (off);
            host.close();
        }
}

// The host picks a program and sets two values right away, as Ardour does from its preset list: the pick reaches the
// controller on the UI thread and the processor in the next block, the two values after it in the same block. Or the
// host turns a MIDI program change and two automated values into parameters on its audio thread, right before a
// block. The values the host set are the ones that sound, are saved and that the host holds; everything else is the
// program's.
TEST (Vst3HostPicks, ValuesSetRightAfterAPickKeepTheHostsValues)
{
    constexpr double volume = 0.3, reverb = 0.6;
    for (const bool onAudioThread : {false, true})
        for (const bool playing : {true, false})
        {
            SCOPED_TRACE (juce::String ("picked on the ") + (onAudioThread ? "audio" : "UI") + " thread, transport " +
                          (playing ? "playing" : "stopped"));
            RecordingVst3Host host ({false, playing});
            ASSERT_TRUE (host.isOpen()) << host.error();
            host.startRendering();
            host.sendNote (0, 60, true);
            for (int i = 0; i < 4; ++i)
                host.pump();

            for (const char* program : {"Full Band", "Modern Pulse Pad"})
            {
                const auto value = host.programValue (program);
                ASSERT_GE (value, 0.0) << program;
                if (onAudioThread)
                    host.setParametersOnAudioThread ({{host.programParameter(), value},
                                                      {vst3Id ("masterVolume"), volume},
                                                      {vst3Id ("rvMix"), reverb}});
                else
                {
                    host.setParameter (host.programParameter(), value);
                    host.setParameter (vst3Id ("masterVolume"), volume);
                    host.setParameter (vst3Id ("rvMix"), reverb);
                }

                const auto settled = [&]
                {
                    return currentPresetName (host) == program && valuesTheHostHasWrong (host).isEmpty() &&
                           std::abs (savedValue (host, "masterVolume") - volume) < 1.0e-4 &&
                           std::abs (savedValue (host, "rvMix") - reverb) < 1.0e-4;
                };
                const auto from = host.blocksRendered();
                hosted::waitFor ([&] { return host.blocksRendered() >= from + blocksAtRest && settled(); },
                                 [&] { host.pump(); }, patienceMs);
                for (int i = 0; i < turnsAtRest; ++i)
                    host.pump();
                EXPECT_EQ (currentPresetName (host), program);
                EXPECT_NEAR (savedValue (host, "masterVolume"), volume, 1.0e-4) << program;
                EXPECT_NEAR (savedValue (host, "rvMix"), reverb, 1.0e-4) << program;
                EXPECT_NEAR (host.heldValue (vst3Id ("masterVolume")), volume, 1.0e-4) << program;
                const auto wrong = valuesTheHostHasWrong (host);
                EXPECT_TRUE (wrong.isEmpty()) << program << ": " << wrong.size() << " values differ:\n"
                                              << firstLines (wrong);
            }
            const auto off = callsOffTheUiThread (host);
            EXPECT_TRUE (off.isEmpty()) << firstLines (off);
            host.close();
        }
}

// A save never calls the host: not on a background thread of the host's after a pick, and not on its UI thread. A host
// that holds a lock of its own around a save and hands what reaches it to its UI thread would wait for itself.
TEST (Vst3HostPicks, SavesCallTheHostNever)
{
    RecordingVst3Host host;
    ASSERT_TRUE (host.isOpen()) << host.error();
    host.startRendering();
    for (const char* program : {"Full Band", "Echo Lead"})
    {
        host.setParameter (host.programParameter(), host.programValue (program));
        const auto saved = host.componentStateOnAnotherThread();
        EXPECT_GT (saved.getSize(), 0u);
        host.pump();
        host.componentState();
    }
    const auto duringSaves = callsWhere (host, 0, [] (const auto& call) { return call.duringSave; });
    EXPECT_TRUE (duringSaves.isEmpty()) << duringSaves.size() << " calls came from inside a save:\n"
                                        << firstLines (duringSaves);
    const auto off = callsOffTheUiThread (host);
    EXPECT_TRUE (off.isEmpty()) << firstLines (off);
}

// The host removes the plug-in right after a block that carried two mapped controllers (through the controller's MIDI
// mapping) and a program change: processing off, inactive, disconnected, both halves terminated and released. Nothing
// of the plug-in's runs on afterwards, round after round.
TEST (Vst3HostPicks, APluginRemovedRightAfterABlockOfControllersAndAPickEndsQuietly)
{
    constexpr int rounds = 150;
    for (int round = 0; round < rounds; ++round)
    {
        RecordingVst3Host host;
        ASSERT_TRUE (host.isOpen()) << host.error();
        ASSERT_TRUE (host.sendController (0, 74, (double)(round % 128) / 127.0));
        ASSERT_TRUE (host.sendController (0, 11, 0.5));
        host.setParameter (host.programParameter(), host.programValue (round % 2 == 0 ? "Full Band" : "Echo Lead"));
        host.renderBlock();
        host.close();

        const auto late = callsWhere (host, 0, [] (const auto& call) { return call.afterTerminate; });
        ASSERT_TRUE (late.isEmpty()) << "round " << round << ": " << firstLines (late);
    }
}

// The host's UI thread and its audio thread pick two programs in turn while a thread of the host's saves, its
// transport stopped (the edit controller then hands each value it takes to the processor): every save holds one
// program whole, its name and every value of it. The saves begin once a program is picked: the untouched plug-in
// holds no program of the two. (The host keeps the values the blocks report to itself: handed back to the
// controller, a report from before a pick would put values of the program before it into the processor.) The values
// a pick on the UI thread changed go out with the next block: the audio thread's pick after it keeps none of them.
TEST (Vst3HostPicks, SavesNeverMixTwoPrograms)
{
    const juce::String programs[] = {"Full Band", "Modern Pulse Pad"};
    std::map<juce::String, std::map<juce::String, double>> expected;
    const auto valuesIn = [] (const juce::XmlElement& state)
    {
        std::map<juce::String, double> values;
        for (auto* param : state.getChildWithTagNameIterator ("PARAM"))
            values[param->getStringAttribute ("id")] = param->getDoubleAttribute ("value");
        return values;
    };
    for (const auto& program : programs)
    {
        RecordingVst3Host reference;
        ASSERT_TRUE (reference.isOpen()) << reference.error();
        reference.setParameter (reference.programParameter(), reference.programValue (program));
        expected[program] = valuesIn (*pluginState (reference));
    }

    RecordingVst3Host host ({false, false, false});
    ASSERT_TRUE (host.isOpen()) << host.error();
    const auto onUiThread = host.programValue (programs[0]);
    const auto onAudioThread = host.programValue (programs[1]);
    host.startRendering();
    host.setParameter (host.programParameter(), onUiThread);
    ASSERT_EQ (currentPresetName (host), programs[0]);

    std::atomic<bool> stop{false};
    int saves = 0, mixed = 0;
    juce::String firstMix;
    std::thread saver (
        [&]
        {
            for (; saves < 1000; ++saves)
            {
                const auto bytes = host.componentState();
                const auto state = juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int)bytes.getSize());
                const auto* current = state != nullptr ? state->getChildByName ("CurrentPreset") : nullptr;
                const auto name = current != nullptr ? current->getStringAttribute ("name") : juce::String();
                const auto found = expected.find (name);
                if (found == expected.end() || valuesIn (*state) != found->second)
                    if (mixed++ == 0)
                    {
                        firstMix = "\"" + name + "\"";
                        if (found != expected.end())
                            for (const auto& [id, value] : valuesIn (*state))
                                if (found->second[id] != value)
                                    firstMix << " " << id << "=" << value;
                    }
            }
            stop = true;
        });
    while (!stop.load())
    {
        host.setParameter (host.programParameter(), onUiThread);
        host.setParametersOnAudioThread ({{host.programParameter(), onAudioThread}});
        host.pump();
    }
    saver.join();
    host.close();
    EXPECT_EQ (mixed, 0) << mixed << " of " << saves << " saves held values of another program, the first named "
                         << firstMix;
}

// A host picks a program on a thread of its own that is neither its UI thread nor its audio thread (Qtractor hands a
// program picked from its menu to the plug-in on its MIDI thread), then reads every value back from the edit
// controller, as it does to save. The controller holds the program whole as soon as the pick returns, blocks or not;
// an edit after it keeps too; and nothing calls the host from the picking thread.
TEST (Vst3HostPicks, AProgramPickedOnAThirdThreadIsInTheControllerWhenThePickReturns)
{
    for (const bool rendering : {false, true})
    {
        SCOPED_TRACE (rendering ? "rendering" : "not rendering");
        RecordingVst3Host host;
        ASSERT_TRUE (host.isOpen()) << host.error();
        if (rendering)
        {
            host.startRendering();
            for (int i = 0; i < 4; ++i)
                host.pump();
        }
        for (const char* program : {"Square 50", "Full Band"})
        {
            const auto value = host.programValue (program);
            ASSERT_GE (value, 0.0) << program;
            host.pickOnAnotherThread (value);
            EXPECT_EQ (currentPresetName (host), program);
            auto wrong = controllerValuesThatDifferFromTheNextSave (host);
            EXPECT_TRUE (wrong.isEmpty()) << program << ": " << wrong.size() << " values differ right after the pick:\n"
                                          << firstLines (wrong);

            // Delay on, in the host's own generic editor, then the values are read back to save them once the blocks
            // rendered meanwhile are in.
            host.setParameter (vst3Id ("dlEnabled"), 1.0);
            const auto from = host.blocksRendered();
            hosted::waitFor (
                [&]
                {
                    return (!rendering || host.blocksRendered() >= from + blocksAtRest) &&
                           std::abs (savedValue (host, "dlEnabled") - 1.0) < 1.0e-6 &&
                           controllerValuesThatDifferFromTheNextSave (host).isEmpty();
                },
                [&] { host.pump(); }, patienceMs);
            EXPECT_NEAR (savedValue (host, "dlEnabled"), 1.0, 1.0e-6) << program;
            wrong = controllerValuesThatDifferFromTheNextSave (host);
            EXPECT_TRUE (wrong.isEmpty()) << program << ": " << wrong.size() << " values differ after an edit:\n"
                                          << firstLines (wrong);
        }
        const auto off = callsOffTheUiThread (host);
        EXPECT_TRUE (off.isEmpty()) << firstLines (off);
        host.close();
    }
}

// A host whose restartComponent takes the lock it holds around each process call, its transport stopped: while the
// audio thread renders, with the host's automation of two values in every block, the UI thread picks programs and sets
// the same two values right after each pick, round after round. The plug-in never asks the host to read every value
// again while holding anything the audio thread waits for (the framework holds a parameter's lock around the
// parameter's listeners, and the audio thread takes it to set that parameter), so the host never waits for itself.
TEST (Vst3HostPicks, AHostThatRereadsUnderItsProcessLockNeverWaitsForItself)
{
    RecordingVst3Host::Options options;
    options.transportPlaying = false;
    options.restartWaitsForProcessing = true;
    RecordingVst3Host host (options);
    ASSERT_TRUE (host.isOpen()) << host.error();
    const auto volume = vst3Id ("masterVolume"), reverb = vst3Id ("rvMix");
    host.automateOnAudioThread (volume, {0.2, 0.7});
    host.automateOnAudioThread (reverb, {0.1, 0.9});
    host.startRendering();
    const double programs[] = {host.programValue ("Full Band"), host.programValue ("Echo Lead")};
    for (int round = 0; round < 300 && host.restartsLeftWaiting() == 0; ++round)
    {
        host.setParameter (host.programParameter(), programs[round % 2]);
        host.pump();
        host.setParameter (volume, 0.3 + 0.001 * (round % 50));
        host.setParameter (reverb, 0.6);
        host.pump();
    }
    EXPECT_EQ (host.restartsLeftWaiting(), 0)
        << "restartComponent waited in vain for the audio thread to leave process()";
    host.close();
}

// The host picks 20 programs on its UI thread and sets two values right after each, while it renders with its
// transport stopped (the controller then hands each value it takes to the processor): it is asked to read every value
// again once for each pick at most, never for the values it set itself.
TEST (Vst3HostPicks, EachPickAsksTheHostToReadEveryValueOnceAtMost)
{
    RecordingVst3Host::Options options;
    options.transportPlaying = false;
    RecordingVst3Host host (options);
    ASSERT_TRUE (host.isOpen()) << host.error();
    host.startRendering();
    host.sendNote (0, 60, true);
    const auto from = host.calls().size();
    constexpr int picks = 20;
    for (int i = 0; i < picks; ++i)
    {
        host.setParameter (host.programParameter(), host.programValue (i % 2 == 0 ? "Full Band" : "Echo Lead"));
        host.setParameter (vst3Id ("masterVolume"), 0.3);
        host.setParameter (vst3Id ("rvMix"), 0.6);
        for (int turn = 0; turn < 4; ++turn)
            host.pump();
    }
    int reReads = 0;
    const auto calls = host.calls();
    for (size_t i = from; i < calls.size(); ++i)
        reReads +=
            calls[i].function == "restartComponent" && ((int)calls[i].value & Steinberg::Vst::kParamValuesChanged) != 0;
    EXPECT_LE (reReads, picks) << reReads << " re-reads asked for " << picks << " picks";
    host.close();
}

namespace
{
// The host picks each program and sets two values right away, as Ardour does from its preset list; a block renders
// before its two values reach the processor and one after, and the host takes what the blocks report at its UI
// thread's next turn. Afterwards the processor has the host's two values and the program's others, and the edit
// controller and the host's own copy hold what the processor holds.
void pickAndEditAtOnce (RecordingVst3Host& host)
{
    constexpr double volume = 0.3, reverb = 0.6;
    for (const char* program : {"Full Band", "Modern Pulse Pad", "Echo Lead"})
    {
        SCOPED_TRACE (program);
        const auto value = host.programValue (program);
        ASSERT_GE (value, 0.0);
        host.setParameter (host.programParameter(), value);
        host.renderBlock();
        host.setParameter (vst3Id ("masterVolume"), volume);
        host.setParameter (vst3Id ("rvMix"), reverb);
        host.renderBlock();
        host.pump();
        host.renderBlock();
        host.pump();

        EXPECT_EQ (currentPresetName (host), program);
        EXPECT_NEAR (savedValue (host, "masterVolume"), volume, 1.0e-4);
        EXPECT_NEAR (savedValue (host, "rvMix"), reverb, 1.0e-4);
        auto wrong = controllerValuesThatDifferFromTheNextSave (host);
        EXPECT_TRUE (wrong.isEmpty()) << "the controller: " << wrong.size() << " values differ:\n"
                                      << firstLines (wrong);
        wrong = valuesTheHostHasWrong (host);
        EXPECT_TRUE (wrong.isEmpty()) << "the host's copy: " << wrong.size() << " values differ:\n"
                                      << firstLines (wrong);
    }
}
} // namespace

// A host that calls itself "Ardour" is a host like any other: its name alone changes nothing.
TEST (Vst3HostPicks, AHostNamedArdourThatPicksAndEditsAtOnceFindsTheControllerHoldingWhatThePluginPlays)
{
    RecordingVst3Host::Options options;
    options.name = "Ardour";
    RecordingVst3Host host (options);
    ASSERT_TRUE (host.isOpen()) << host.error();
    host.sendNote (0, 60, true);
    pickAndEditAtOnce (host);
    const auto off = callsOffTheUiThread (host);
    EXPECT_TRUE (off.isEmpty()) << firstLines (off);
    host.close();
}

// A host built from Ardour's source, whatever it calls itself, holds a lock of its own while it hands the controller a
// program or a state, and takes it again in every call back: nothing calls it back inside those calls, and it learns
// the new values from the blocks, which it takes into its own copy as it processes. A state it saved comes back whole
// the same way, with every value as saved, after another program.
TEST (Vst3HostPicks, AHostOfArdoursFamilyUnderAnotherNameIsNeverCalledBackInsideItsOwnCalls)
{
    RecordingVst3Host::Options options;
    options.name = "LiveTrax";
    options.builtFromArdour = true;
    options.locksAroundItsCalls = true;
    options.takesReportsAsItProcesses = true;
    RecordingVst3Host host (options);
    ASSERT_TRUE (host.isOpen()) << host.error();
    host.sendNote (0, 60, true);
    pickAndEditAtOnce (host);
    auto inside = callsInsideTheHostsOwnCalls (host);
    EXPECT_TRUE (inside.isEmpty()) << inside.size() << " calls came inside a pick of the host's (" << tally (inside)
                                   << "):\n"
                                   << firstLines (inside);

    // A preset of the musician's own: saved, another program picked, the preset loaded back.
    const auto saved = host.componentState();
    std::map<ParamID, double> savedValues;
    for (auto* p : ranges().getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            savedValues[vst3Id (withId->paramID)] = host.heldValue (vst3Id (withId->paramID));
    host.setParameter (host.programParameter(), host.programValue ("Init"));
    host.renderBlock();
    host.pump();
    const auto loadStart = host.calls().size();
    ASSERT_TRUE (host.restoreComponentState (saved));
    host.renderBlock();
    host.pump();
    juce::StringArray notAsSaved;
    for (const auto& [id, value] : savedValues)
        if (std::abs (host.heldValue (id) - value) > 1.0e-4)
            notAsSaved.add (nameOf (id, host) + ": host " + juce::String (host.heldValue (id), 6) + ", saved " +
                            juce::String (value, 6));
    EXPECT_TRUE (notAsSaved.isEmpty()) << notAsSaved.size() << " values not as saved:\n" << firstLines (notAsSaved);
    const auto wrong = controllerValuesThatDifferFromTheNextSave (host);
    EXPECT_TRUE (wrong.isEmpty()) << "the controller: " << wrong.size() << " values differ:\n" << firstLines (wrong);
    inside = callsInsideTheHostsOwnCalls (host);
    EXPECT_TRUE (inside.isEmpty()) << inside.size() << " calls came inside the host's own calls, "
                                   << (host.calls().size() - loadStart) << " since the load:\n"
                                   << firstLines (inside);
    host.close();
}

// A host that never hands the values a block reports on to the edit controller, and reads the controller back to save
// (as Qtractor does): Expression, mapped to Master Volume, changes it in a block, and the controller holds the value
// the block gave it.
TEST (Vst3HostPicks, TheControllerHoldsWhatABlockChangedForAHostThatKeepsItsReportsFromIt)
{
    constexpr double expression = 32.0 / 127.0;
    RecordingVst3Host::Options options;
    options.reportsToController = false;
    RecordingVst3Host host (options);
    ASSERT_TRUE (host.isOpen()) << host.error();
    host.startRendering();
    host.sendNote (0, 60, true);
    ASSERT_TRUE (host.sendController (0, 11, expression));
    hosted::waitFor (
        [&]
        {
            return std::abs (savedValue (host, "masterVolume") - expression) < 0.01 &&
                   controllerValuesThatDifferFromTheNextSave (host).isEmpty();
        },
        [&] { host.pump(); }, patienceMs);
    EXPECT_NEAR (savedValue (host, "masterVolume"), expression, 0.01);
    const auto wrong = controllerValuesThatDifferFromTheNextSave (host);
    EXPECT_TRUE (wrong.isEmpty()) << wrong.size() << " values differ:\n" << firstLines (wrong);
    host.close();
}
