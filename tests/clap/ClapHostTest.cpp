/*
 * Drives the built CLAP module through ClapTestHost the way a host would: loading, creating an
 * instance, activating it, processing blocks, reading parameters, saving and loading state, and
 * embedding the editor. AudioBlock wires stereo output buffers and two ClapEventList objects into
 * one process record. ClapMemoryStream carries state bytes, and its one-byte mode checks that
 * partial reads and writes are handled. The ClapHost fixture loads the module and creates one
 * instance in SetUp, and TearDown deactivates and destroys it. HostWindow provides an X11 parent
 * window when the X11 build flag is set and a display can be opened; otherwise the editor checks
 * are skipped.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "ClapEventList.h"
#include "ClapMemoryStream.h"
#include "ClapTestHost.h"

#if BRENNIK_CLAP_TEST_X11
#include <X11/Xlib.h>
#endif

using namespace vesk;
using vesk::test::ClapEventList;
using vesk::test::ClapMemoryStream;
using vesk::test::ClapTestHost;

namespace
{
// Passed to activate as the largest block the host promises; one test deliberately sends a longer
// block.
constexpr std::uint32_t maxFrames = 512;

// Stereo output buffers and the process record pointing at them.
struct AudioBlock
{
    // The samples start at 1.0, not zero; allFinite only checks that whatever the plug-in leaves
    // in them is finite.
    explicit AudioBlock (std::uint32_t frames)
        : left (frames, 1.0f)
        , right (frames, 1.0f)
    {
        channels[0] = left.data();
        channels[1] = right.data();
        // The record holds pointers into this object's own members, so an AudioBlock must stay
        // where it was built; a copy would still point at the original's buffers and lists.
        output.data32 = channels;
        output.channelCount = 2;
        process.framesCount = frames;
        // In CLAP, a steadyTime of -1 means that no steady sample clock is available.
        process.steadyTime = -1;
        process.audioOutputs = &output;
        process.audioOutputsCount = 1;
        // The plug-in reads events through in's table and pushes any it reports through out's
        // table.
        process.inEvents = &in.input;
        process.outEvents = &out.output;
    }

    // Checks both channels at the same index, since the constructor gives them the same length.
    bool allFinite() const
    {
        for (std::size_t i = 0; i < left.size(); ++i)
            if (!std::isfinite (left[i]) || !std::isfinite (right[i]))
                return false;
        return true;
    }

    std::vector<float> left, right;
    float* channels[2]{};
    clap::AudioBuffer output{};
    ClapEventList in, out;
    clap::Process process{};
};

struct ParamSummary
{
    clap::ParamInfo info;
    bool stepped;
};

// count is asked again on each pass. If getInfo fails, the failure is recorded but the zeroed
// summary is still added, so later checks run against it.
std::vector<ParamSummary> allParams (const clap::Plugin* plugin, const clap::PluginParams* params)
{
    std::vector<ParamSummary> result;

    for (std::uint32_t i = 0; i < params->count (plugin); ++i)
    {
        ParamSummary summary{};
        EXPECT_TRUE (params->getInfo (plugin, i, &summary.info));
        summary.stepped = (summary.info.flags & clap::paramIsStepped) != 0;
        result.push_back (summary);
    }

    return result;
}

// A parameter value other than its default, inside its range.
double otherValue (const ParamSummary& p)
{
    // Example: a stepped parameter with range 0 to 3 and default 0 gets 3, and one whose default
    // is already 3 gets 0.
    if (p.stepped)
        return p.info.defaultValue < p.info.maxValue ? p.info.maxValue : p.info.minValue;

    // Continuous parameters are judged without reading their range: a default of 0.3 gives 0.75,
    // and a default of 0.5 gives 0.25.
    return p.info.defaultValue < 0.5 ? 0.75 : 0.25;
}

// A top-level X11 window standing for the host's plug-in window.
class HostWindow
{
public:
    // With X11 compiled out, display stays null, so isOpen is false and the callers skip all
    // editor checks.
    HostWindow()
    {
#if BRENNIK_CLAP_TEST_X11
        // Like desktop hosts, this one survives X protocol errors of the windows it embeds instead of
        // letting Xlib's default handler end the process.
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
        // A server whose last client just left resets and refuses connections for a moment.
        const auto* name = std::getenv ("DISPLAY");
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes (3);
        // Retries every 50 ms for up to three minutes, but only while DISPLAY is set and
        // non-empty; without it, there is exactly one attempt.
        while ((display = XOpenDisplay (nullptr)) == nullptr && name != nullptr && *name != 0 &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for (std::chrono::milliseconds (50));

        if (display != nullptr)
        {
            // The window is mapped and synced before the constructor returns, so it already exists
            // on the server when the plug-in, using its own connection, makes it a parent.
            window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1400, 1000, 0, 0, 0);
            XMapWindow (display, window);
            XSync (display, False);
        }
#endif
    }

    ~HostWindow()
    {
#if BRENNIK_CLAP_TEST_X11
        if (display != nullptr)
        {
            // Only a window created on a display that actually opened is torn down.
            XDestroyWindow (display, window);
            XCloseDisplay (display);
        }
#endif
    }

    bool isOpen() const
    {
        return display != nullptr;
    }

    // Counts the direct children of the host window on the server. Without X11, or if the query
    // fails, the result is 0.
    unsigned int countChildren() const
    {
        unsigned int count = 0;
#if BRENNIK_CLAP_TEST_X11
        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        // Flushes this connection's pending requests first, so the query sees the server's current
        // tree.
        XSync (display, False);

        if (XQueryTree (display, window, &root, &parent, &children, &count) != 0 && children != nullptr)
            XFree (children);
#endif
        return count;
    }

#if BRENNIK_CLAP_TEST_X11
    Display* display = nullptr;
    ::Window window = 0;
#else
    // The same member names exist without X11, so callers compile unchanged and read a window id
    // of 0.
    void* display = nullptr;
    unsigned long window = 0;
#endif
};

// Opens the editor inside the host's window, lets the message loop run, and closes it again.
void openAndCloseEditor (ClapTestHost& host, const clap::Plugin* plugin, const HostWindow& parent)
{
    // A failing ASSERT here returns only from this helper; the caller goes on.
    const auto* gui = host.extension<clap::PluginGui> (plugin, clap::extGui);
    ASSERT_TRUE (gui->create (plugin, clap::windowApiX11, false));
    EXPECT_FALSE (gui->create (plugin, clap::windowApiX11, false)) << "one editor at a time";
    std::uint32_t width = 0, height = 0;
    ASSERT_TRUE (gui->getSize (plugin, &width, &height));
    EXPECT_GT (width, 0u);
    EXPECT_GT (height, 0u);

    clap::Window window{};
    window.api = clap::windowApiX11;
    window.x11 = parent.window;
    ASSERT_TRUE (gui->setParent (plugin, &window));
    EXPECT_TRUE (gui->show (plugin));
    // The count before the editor opens; opening it may register more descriptors, such as its X
    // connection, but must not remove any.
    const auto fdsWithoutEditor = host.fds.size();
    // The editor's window comes from the plug-in's own X connection; other programs load the
    // machine, so the host runs until the server shows it, within a bound.
    const auto runUntil = [&] (const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes (3);
        while (!done() && std::chrono::steady_clock::now() < end)
            host.runTimers (plugin, 1);
        return done();
    };
    // Ten ticks run before the wait starts, so the first check sees a plug-in that has already had
    // time to work.
    host.runTimers (plugin, 10);
    runUntil ([&] { return host.fdCallbacks > 0 && parent.countChildren() == 1u; });
    EXPECT_GE (host.fds.size(), fdsWithoutEditor);
    EXPECT_GT (host.fdCallbacks, 0) << "the framework's queue and the X connection wake the host";
    EXPECT_EQ (parent.countChildren(), 1u) << "the editor's window is a child of the host's";

    EXPECT_TRUE (gui->hide (plugin));
    gui->destroy (plugin);
    // After destroy, the window goes away on the server only after the plug-in's connection is
    // serviced, so a few ticks run before the wait.
    host.runTimers (plugin, 3);
    runUntil ([&] { return parent.countChildren() == 0u; });
    EXPECT_EQ (parent.countChildren(), 0u);
}

// Continuous parameters snap their value to their own step size, so a value set through the
// normalised range reads back close to, not exactly at, what was set.
void expectApplied (double actual, double requested, const ParamSummary& p)
{
    // Stepped parameters must match exactly; others may be off by up to 0.1 in absolute terms,
    // whatever their range.
    if (p.stepped)
        EXPECT_DOUBLE_EQ (actual, requested) << p.info.name;
    else
        EXPECT_NEAR (actual, requested, 0.1) << p.info.name;
}

class ClapHost : public testing::Test
{
protected:
    void SetUp() override
    {
        // If loading fails, plugin stays null and TearDown skips the calls on it.
        ASSERT_TRUE (host.load (BRENNIK_CLAP_PATH)) << host.error;
        plugin = host.createPlugin();
        ASSERT_NE (plugin, nullptr);
        params = host.extension<clap::PluginParams> (plugin, clap::extParams);
        state = host.extension<clap::PluginState> (plugin, clap::extState);
        ASSERT_NE (params, nullptr);
        ASSERT_NE (state, nullptr);
    }

    void TearDown() override
    {
        // deactivate is called even in tests that never activated, so the instance must accept it
        // in that state.
        if (plugin != nullptr)
        {
            plugin->deactivate (plugin);
            plugin->destroy (plugin);
        }

        host.unload();
    }

    void activate (double rate = 44100.0)
    {
        // The 1 is the smallest block size promised to the plug-in; maxFrames is the largest.
        ASSERT_TRUE (plugin->activate (plugin, rate, 1, maxFrames));
        ASSERT_TRUE (plugin->startProcessing (plugin));
    }

    double valueOf (clap::Id id)
    {
        // Starts as NaN, so a failed read also fails any equality check that follows it.
        double value = NAN;
        EXPECT_TRUE (params->getValue (plugin, id, &value));
        return value;
    }

    std::vector<std::uint8_t> save()
    {
        ClapMemoryStream stream;
        EXPECT_TRUE (state->save (plugin, &stream.output));
        return stream.data;
    }

    ClapTestHost host;
    const clap::Plugin* plugin = nullptr;
    const clap::PluginParams* params = nullptr;
    const clap::PluginState* state = nullptr;
};

//==============================================================================
// The whole life of the module as a host walks it, twice in one process, so that loading
// and unloading again after the framework was shut down is covered.
TEST (ClapModule, FullWalkTwiceInOneProcess)
{
    // Each round builds and unloads its own host, so the second round loads the module again after
    // the first round shut it down.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        ClapTestHost host;
        ASSERT_TRUE (host.load (BRENNIK_CLAP_PATH)) << host.error;

        EXPECT_EQ (host.entry->clapVersion.major, 1u);
        EXPECT_EQ (host.entry->clapVersion.minor, 2u);
        ASSERT_EQ (host.factory->getPluginCount (host.factory), 1u);

        const auto* desc = host.factory->getPluginDescriptor (host.factory, 0);
        ASSERT_NE (desc, nullptr);
        EXPECT_STREQ (desc->id, "com.quenlow.brennik");
        EXPECT_STREQ (desc->name, "Brennik");
        EXPECT_STREQ (desc->vendor, "Quenlow");
        EXPECT_STREQ (desc->version, "1.21.0");
        std::vector<std::string> features;
        // The features array ends at a null entry; a null array gives an empty list.
        for (auto* f = desc->features; f != nullptr && *f != nullptr; ++f)
            features.emplace_back (*f);
        EXPECT_EQ (features, (std::vector<std::string>{"instrument", "synthesizer", "chip tune", "8-bit"}));

        const auto* plugin = host.createPlugin();
        ASSERT_NE (plugin, nullptr);
        EXPECT_EQ (plugin->desc, desc);

        for (const auto* id :
             {clap::extAudioPorts, clap::extNotePorts, clap::extParams, clap::extState, clap::extLatency, clap::extTail,
              clap::extGui, clap::extTimerSupport, clap::extPosixFdSupport})
            EXPECT_NE (plugin->getExtension (plugin, id), nullptr) << id;

        // Creating an instance registers exactly one timer, with a period of 20, and at least one
        // file descriptor.
        ASSERT_EQ (host.timers.size(), 1u);
        EXPECT_EQ (host.timers[0].second, 20u);
        EXPECT_FALSE (host.fds.empty()) << "the framework's message queue";

        const auto* params = host.extension<clap::PluginParams> (plugin, clap::extParams);
        const auto* stateExt = host.extension<clap::PluginState> (plugin, clap::extState);
        const auto summaries = allParams (plugin, params);
        ASSERT_EQ (summaries.size(), 156u);

        for (const double rate : {44100.0, 48000.0})
        {
            ASSERT_TRUE (plugin->activate (plugin, rate, 1, maxFrames));
            ASSERT_TRUE (plugin->startProcessing (plugin));

            AudioBlock block (maxFrames);
            // Events are added in time order: transport and a note on at 0, a parameter change at
            // 10, a MIDI note on for key 64 at 20, then both note offs later in the block.
            block.in.addTransport (0, 140.0);
            block.in.addNote (clap::eventNoteOn, 0, 0, 60, 0.8);
            block.in.addParam (10, summaries[0].info.id, otherValue (summaries[0]));
            block.in.addMidi (20, 0x91, 64, 100);
            block.in.addNote (clap::eventNoteOff, 300, 0, 60, 0.0);
            block.in.addMidi (400, 0x81, 64, 0);

            // Events reach the plug-in only in the first block, because the list is cleared after
            // each call; the remaining seven blocks, 3584 frames in all, let the notes play out
            // with no input.
            for (int i = 0; i < 8; ++i)
            {
                EXPECT_EQ (plugin->process (plugin, &block.process), clap::processContinue);
                block.in.clear();
            }

            EXPECT_TRUE (block.allFinite());
            // Timer ticks run while processing is still started, between blocks and stop.
            host.runTimers (plugin, 3);
            plugin->stopProcessing (plugin);
            plugin->deactivate (plugin);
        }

        // The parameter set by the event in the last activation must still hold after deactivate.
        double value = 0.0;
        ASSERT_TRUE (params->getValue (plugin, summaries[0].info.id, &value));
        expectApplied (value, otherValue (summaries[0]), summaries[0]);
        char text[256]{};
        EXPECT_TRUE (params->valueToText (plugin, summaries[0].info.id, value, text, sizeof (text)));
        EXPECT_GT (std::strlen (text), 0u);

        if (HostWindow window; window.isOpen())
            openAndCloseEditor (host, plugin, window);

        ClapMemoryStream saved;
        ASSERT_TRUE (stateExt->save (plugin, &saved.output));
        // A stream that moves one byte per call makes load cope with short reads.
        ClapMemoryStream trickle (1);
        trickle.data = saved.data;
        ASSERT_TRUE (stateExt->load (plugin, &trickle.input));
        // The expected count is one read per byte plus one more that meets the end of the data.
        EXPECT_EQ (trickle.calls, (int)saved.data.size() + 1);

        plugin->destroy (plugin);
        // Destroying the instance must unregister every timer and descriptor it added.
        EXPECT_TRUE (host.timers.empty());
        EXPECT_TRUE (host.fds.empty());
        host.unload();
    }
}

TEST (ClapModule, FactoryRefusesWhatItDoesNotMake)
{
    ClapTestHost host;
    ASSERT_TRUE (host.load (BRENNIK_CLAP_PATH)) << host.error;

    EXPECT_EQ (host.entry->getFactory ("clap.unknown-factory"), nullptr);
    EXPECT_EQ (host.entry->getFactory (nullptr), nullptr);
    EXPECT_EQ (host.factory->getPluginDescriptor (host.factory, 1), nullptr);
    // Checks in order: an unknown plug-in id, a null id, and a null host pointer with the right
    // id.
    EXPECT_EQ (host.factory->createPlugin (host.factory, &host.host, "com.example.other"), nullptr);
    EXPECT_EQ (host.factory->createPlugin (host.factory, &host.host, nullptr), nullptr);
    EXPECT_EQ (host.factory->createPlugin (host.factory, nullptr, "com.quenlow.brennik"), nullptr);

    // An unbalanced extra deinit must leave the framework to the init that is still open.
    host.entry->init (BRENNIK_CLAP_PATH);
    // The init and deinit balance each other, so creating an instance afterwards shows that the
    // framework is still up for the host's own load.
    host.entry->deinit();
    const auto* plugin = host.createPlugin();
    ASSERT_NE (plugin, nullptr);
    plugin->destroy (plugin);
}

//==============================================================================
TEST_F (ClapHost, BadCallsAreRefusedWithoutCrashing)
{
    AudioBlock block (64);
    // The plug-in is only created at this point, so process must fail without touching the block.
    EXPECT_EQ (plugin->process (plugin, &block.process), clap::processError) << "process before activate";
    EXPECT_FALSE (plugin->init (plugin)) << "second init";
    EXPECT_EQ (plugin->getExtension (plugin, "clap.no-such-extension"), nullptr);
    EXPECT_EQ (plugin->getExtension (plugin, nullptr), nullptr);
    EXPECT_EQ (plugin->getExtension (nullptr, clap::extParams), nullptr);
    // A zero rate, a NaN rate and a maximum block size of zero are all refused.
    EXPECT_FALSE (plugin->activate (plugin, 0.0, 1, 512));
    EXPECT_FALSE (plugin->activate (plugin, NAN, 1, 512));
    EXPECT_FALSE (plugin->activate (plugin, 44100.0, 1, 0));
    EXPECT_FALSE (plugin->startProcessing (plugin)) << "start before activate";
    EXPECT_FALSE (plugin->activate (nullptr, 44100.0, 1, 512));

    // A null plug-in reports zero parameters instead of dereferencing it.
    EXPECT_EQ (params->count (nullptr), 0u);
    clap::ParamInfo info{};
    // count itself is one past the last valid index.
    EXPECT_FALSE (params->getInfo (plugin, params->count (plugin), &info));
    EXPECT_FALSE (params->getInfo (plugin, 0, nullptr));
    EXPECT_FALSE (params->getValue (plugin, clap::invalidId, nullptr));
    double value = 0.0;
    EXPECT_FALSE (params->getValue (plugin, 0x12345, &value));
    EXPECT_FALSE (params->valueToText (plugin, 0x12345, 0.0, nullptr, 0));
    EXPECT_FALSE (params->textToValue (plugin, 0x12345, "1", &value));
    // A flush with neither list must be tolerated.
    params->flush (plugin, nullptr, nullptr);

    EXPECT_FALSE (state->save (plugin, nullptr));
    EXPECT_FALSE (state->load (plugin, nullptr));
    EXPECT_FALSE (state->load (nullptr, nullptr));

    const auto* gui = host.extension<clap::PluginGui> (plugin, clap::extGui);
    EXPECT_FALSE (gui->isApiSupported (plugin, "win32", false));
    EXPECT_FALSE (gui->isApiSupported (plugin, clap::windowApiX11, true));
    EXPECT_FALSE (gui->create (plugin, "cocoa", false));
    EXPECT_FALSE (gui->create (plugin, nullptr, false));
    EXPECT_FALSE (gui->setParent (plugin, nullptr)) << "no editor yet";
    std::uint32_t w = 0, h = 0;
    EXPECT_FALSE (gui->getSize (plugin, &w, &h));

    // From here the instance is active, so the checks below cover the processing path.
    activate();
    EXPECT_EQ (plugin->process (plugin, nullptr), clap::processError);
    EXPECT_FALSE (plugin->activate (plugin, 48000.0, 1, 512)) << "activate twice";

    // A block without outputs or events, and one longer than promised, still run.
    block.process.audioOutputs = nullptr;
    block.process.audioOutputsCount = 0;
    block.process.inEvents = nullptr;
    block.process.outEvents = nullptr;
    EXPECT_EQ (plugin->process (plugin, &block.process), clap::processContinue);

    // 1553 frames, three times the promised maximum plus 17; the first note starts at frame 1029,
    // inside the block, and the second at 4608, past its end.
    AudioBlock longBlock (maxFrames * 3 + 17);
    longBlock.in.addNote (clap::eventNoteOn, maxFrames * 2 + 5, 0, 60, 1.0);
    longBlock.in.addNote (clap::eventNoteOn, maxFrames * 9, 0, 62, 1.0); // beyond the block
    EXPECT_EQ (plugin->process (plugin, &longBlock.process), clap::processContinue);
    EXPECT_TRUE (longBlock.allFinite());

    // Events a host got wrong: a foreign event space, a truncated size, wildcard and bad notes.
    AudioBlock odd (64);
    // In order: a channel of -1, key 200, NaN velocity, a note off with wildcard channel and key,
    // a choke on channel 3 for every key, and MIDI bytes whose first byte lacks the status bit.
    odd.in.addNote (clap::eventNoteOn, 0, -1, 60, 1.0);
    odd.in.addNote (clap::eventNoteOn, 0, 0, 200, 1.0);
    odd.in.addNote (clap::eventNoteOn, 0, 0, 61, NAN);
    odd.in.addNote (clap::eventNoteOff, 1, -1, -1, 0.0);
    odd.in.addNote (clap::eventNoteChoke, 2, 3, -1, 0.0);
    odd.in.addMidi (3, 0x12, 0, 0);
    EXPECT_EQ (plugin->process (plugin, &odd.process), clap::processContinue);
}

TEST_F (ClapHost, PortsAreOneStereoOutputAndOneNoteInput)
{
    const auto* audio = host.extension<clap::PluginAudioPorts> (plugin, clap::extAudioPorts);
    // There are no audio inputs, and only index 0 exists among the outputs.
    EXPECT_EQ (audio->count (plugin, true), 0u);
    ASSERT_EQ (audio->count (plugin, false), 1u);
    clap::AudioPortInfo port{};
    ASSERT_TRUE (audio->get (plugin, 0, false, &port));
    EXPECT_STREQ (port.name, "Output");
    EXPECT_EQ (port.channelCount, 2u);
    EXPECT_STREQ (port.portType, clap::portStereo);
    EXPECT_NE (port.flags & clap::audioPortIsMain, 0u);
    EXPECT_EQ (port.inPlacePair, clap::invalidId);
    EXPECT_FALSE (audio->get (plugin, 0, true, &port));
    EXPECT_FALSE (audio->get (plugin, 1, false, &port));

    const auto* notes = host.extension<clap::PluginNotePorts> (plugin, clap::extNotePorts);
    EXPECT_EQ (notes->count (plugin, false), 0u);
    ASSERT_EQ (notes->count (plugin, true), 1u);
    clap::NotePortInfo note{};
    ASSERT_TRUE (notes->get (plugin, 0, true, &note));
    EXPECT_EQ (note.supportedDialects, clap::noteDialectClap | clap::noteDialectMidi);
    // Whatever dialect is preferred must be one of those supported.
    EXPECT_NE (note.supportedDialects & note.preferredDialect, 0u);
    EXPECT_FALSE (notes->get (plugin, 0, false, &note));

    const auto* latency = host.extension<clap::PluginLatency> (plugin, clap::extLatency);
    const auto* tail = host.extension<clap::PluginTail> (plugin, clap::extTail);
    activate (48000.0);
    EXPECT_EQ (latency->get (plugin), 0u);
    // The tail is five seconds in samples, which at 48000 Hz is 240000.
    EXPECT_EQ (tail->get (plugin), 5u * 48000u);
}

TEST_F (ClapHost, ParametersDescribeThemselvesAndConvertText)
{
    const auto summaries = allParams (plugin, params);
    ASSERT_EQ (summaries.size(), 156u);

    std::set<clap::Id> ids;
    int stepped = 0;

    for (const auto& p : summaries)
    {
        const auto& info = p.info;
        SCOPED_TRACE (info.name);
        EXPECT_NE (info.id, clap::invalidId);
        // insert reports false for an id already seen, which catches duplicate ids.
        EXPECT_TRUE (ids.insert (info.id).second) << "duplicate id";
        EXPECT_GT (std::strlen (info.name), 0u);
        EXPECT_LT (info.minValue, info.maxValue);
        EXPECT_GE (info.defaultValue, info.minValue);
        EXPECT_LE (info.defaultValue, info.maxValue);
        EXPECT_DOUBLE_EQ (valueOf (info.id), info.defaultValue) << "starts at its default";

        if (p.stepped)
        {
            ++stepped;
            // Stepped bounds and defaults must be whole numbers.
            EXPECT_EQ (info.minValue, std::round (info.minValue));
            EXPECT_EQ (info.maxValue, std::round (info.maxValue));
            EXPECT_EQ (info.defaultValue, std::round (info.defaultValue));
        }

        if ((info.flags & clap::paramIsEnum) != 0)
        {
            EXPECT_TRUE (p.stepped);
        }

        // Text made from a value reads back as that value.
        for (const double v : {info.minValue, info.defaultValue, info.maxValue})
        {
            char text[64]{};
            ASSERT_TRUE (params->valueToText (plugin, info.id, v, text, sizeof (text)));
            double back = NAN;
            ASSERT_TRUE (params->textToValue (plugin, info.id, text, &back)) << text;
            // Stepped values must read back exactly; continuous ones within 2% of their range, for
            // example 0.02 for a 0 to 1 parameter.
            EXPECT_NEAR (back, v, p.stepped ? 0.0 : 0.02 * (info.maxValue - info.minValue)) << text;
        }
    }

    EXPECT_GT (stepped, 0);

    // A text buffer too small for the text is filled and terminated, never overrun.
    char tiny[4];
    std::memset (tiny, 'x', sizeof (tiny));
    // The plug-in is given 3 bytes of a 4-byte array, so tiny[3] stays 'x' unless it writes past
    // the given length, and strlen below 3 shows a terminator lies within those 3 bytes.
    EXPECT_TRUE (params->valueToText (plugin, summaries[0].info.id, summaries[0].info.defaultValue, tiny, 3));
    EXPECT_EQ (tiny[3], 'x');
    EXPECT_LT (std::strlen (tiny), 3u);
}

// The VST3 deliverable numbers a parameter by the framework's 31-bit hash of its string id;
// the CLAP ids are the same numbers, so automation survives a move between the formats.
TEST_F (ClapHost, ParameterIdsAreThoseOfTheVst3Deliverable)
{
    // Expects the saved state to be text with each parameter id inside a PARAM tag.
    const auto bytes = save();
    const std::string xml (bytes.begin(), bytes.end());
    std::set<clap::Id> expected;
    const std::string tag = "<PARAM id=\"";

    // The search resumes one character past each match, so every tag is found once.
    for (auto at = xml.find (tag); at != std::string::npos; at = xml.find (tag, at + 1))
    {
        std::uint32_t hash = 0;
        for (auto i = at + tag.size(); i < xml.size() && xml[i] != '"'; ++i)
            hash = 31u * hash + (std::uint8_t)xml[i];
        expected.insert (hash & 0x7fffffffu);
    }

    std::set<clap::Id> ids;
    for (const auto& p : allParams (plugin, params))
        ids.insert (p.info.id);

    // Both sets must agree in size and content, so no id may be missing on either side.
    EXPECT_EQ (expected.size(), 156u);
    EXPECT_EQ (ids, expected);
}

TEST_F (ClapHost, HostParameterChangesApplyAndAreNotEchoed)
{
    const auto summaries = allParams (plugin, params);
    ASSERT_FALSE (summaries.empty());
    activate();

    AudioBlock block (128);
    // Every parameter is changed at frame 5 of one block.
    for (const auto& p : summaries)
        block.in.addParam (5, p.info.id, otherValue (p));
    EXPECT_EQ (plugin->process (plugin, &block.process), clap::processContinue);

    std::vector<double> applied;
    for (const auto& p : summaries)
    {
        applied.push_back (valueOf (p.info.id));
        expectApplied (applied.back(), otherValue (p), p);
    }
    // Changes that came from the host must not be reported back through the output list.
    EXPECT_TRUE (block.out.paramValues().empty()) << "the host's own changes come back";

    // Values that are not numbers are ignored; stepped values out of range are clamped.
    AudioBlock bad (128);
    for (const auto& p : summaries)
        bad.in.addParam (0, p.info.id, NAN);
    // The first parameter also gets infinity, and the loop below shows that it is ignored as well.
    bad.in.addParam (0, summaries[0].info.id, INFINITY);
    EXPECT_EQ (plugin->process (plugin, &bad.process), clap::processContinue);

    for (std::size_t i = 0; i < summaries.size(); ++i)
        EXPECT_DOUBLE_EQ (valueOf (summaries[i].info.id), applied[i]) << summaries[i].info.name;

    for (const auto& p : summaries)
    {
        if (!p.stepped)
            continue;

        // A flush outside processing, with no output list, takes the change; only the first
        // stepped parameter is tried, because of the break.
        ClapEventList in;
        in.addParam (0, p.info.id, p.info.maxValue + 100.0);
        params->flush (plugin, &in.input, nullptr);
        EXPECT_DOUBLE_EQ (valueOf (p.info.id), p.info.maxValue) << p.info.name;
        break;
    }
}

// A restored state changes every parameter from inside the plug-in. The host that loaded it reads the values itself:
// it gets none of them as value events, nor a request to read them again, either of which it would take for edits of
// its own: not at the next flush, and not from the next block while it processes.
TEST_F (ClapHost, ARestoredStateIsNotReportedBackToTheHost)
{
    const auto summaries = allParams (plugin, params);
    const auto atDefaults = save();

    ClapEventList in;
    for (const auto& p : summaries)
        in.addParam (0, p.info.id, otherValue (p));
    ClapMemoryStream stream;
    stream.data = atDefaults;
    // Moves every parameter away from its default through flush, rewinds the saved-defaults stream
    // so it can be read again, and loads it. The host must not be asked to rescan, and every value
    // must be back at its default.
    const auto restoreFromOtherValues = [&]
    {
        params->flush (plugin, &in.input, nullptr);
        stream.readPosition = 0;
        const auto rescans = host.rescans.size();
        ASSERT_TRUE (state->load (plugin, &stream.input));
        EXPECT_EQ (host.rescans.size(), rescans);
        for (const auto& p : summaries)
            EXPECT_DOUBLE_EQ (valueOf (p.info.id), p.info.defaultValue) << p.info.name;
    };

    // The first restore runs before activation, so the report is looked for at the next flush.
    restoreFromOtherValues();
    ClapEventList out;
    params->flush (plugin, nullptr, &out.output);
    EXPECT_EQ (out.paramValues().size(), 0u);

    // The second restore runs while active, so the report is looked for in the next processed
    // block.
    activate();
    restoreFromOtherValues();
    AudioBlock block (64);
    EXPECT_EQ (plugin->process (plugin, &block.process), clap::processContinue);
    EXPECT_EQ (block.out.paramValues().size(), 0u);
}

TEST_F (ClapHost, StateRoundTripsThroughTrickleStreams)
{
    const auto summaries = allParams (plugin, params);
    ClapEventList in;
    for (const auto& p : summaries)
        in.addParam (0, p.info.id, otherValue (p));
    // Parameters reach their other values through flush, so state is saved from an instance that
    // was never activated.
    params->flush (plugin, &in.input, nullptr);

    const auto changed = save();
    ASSERT_FALSE (changed.empty());
    std::vector<double> applied;
    for (const auto& p : summaries)
        applied.push_back (valueOf (p.info.id));

    // Written one byte at a time, the host gets the same bytes.
    ClapMemoryStream trickleOut (1);
    ASSERT_TRUE (state->save (plugin, &trickleOut.output));
    // Writing one byte per call must give the same bytes as a single full-size write.
    EXPECT_EQ (trickleOut.data, changed);

    // Back to defaults on a fresh instance, then the saved state read one byte at a time.
    const auto* fresh = host.createPlugin();
    ASSERT_NE (fresh, nullptr);
    ClapMemoryStream trickleIn (1);
    trickleIn.data = changed;
    ASSERT_TRUE (state->load (fresh, &trickleIn.input));

    for (std::size_t i = 0; i < summaries.size(); ++i)
    {
        double value = NAN;
        ASSERT_TRUE (params->getValue (fresh, summaries[i].info.id, &value));
        EXPECT_DOUBLE_EQ (value, applied[i]) << summaries[i].info.name;
    }

    ClapMemoryStream again;
    ASSERT_TRUE (state->save (fresh, &again.output));
    // Saving the restored state again must reproduce the original bytes exactly.
    EXPECT_EQ (again.data, changed) << "the processor's bytes, unchanged";
    fresh->destroy (fresh);

    // Failing and empty streams are errors.
    ClapMemoryStream failing;
    // The failing flag is reused for both directions, with data supplied for the load.
    failing.failing = true;
    EXPECT_FALSE (state->save (plugin, &failing.output));
    failing.data = changed;
    EXPECT_FALSE (state->load (plugin, &failing.input));
    ClapMemoryStream empty;
    // An empty stream has no state to read, so load must fail.
    EXPECT_FALSE (state->load (plugin, &empty.input));
}

TEST_F (ClapHost, EditorOpensInsideTheHostWindow)
{
    HostWindow window;

    if (!window.isOpen())
        GTEST_SKIP() << "no X display (run under xvfb-run)";

    const auto* gui = host.extension<clap::PluginGui> (plugin, clap::extGui);
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE (gui->getPreferredApi (plugin, &api, &floating));
    EXPECT_STREQ (api, clap::windowApiX11);
    EXPECT_FALSE (floating);

    // The editor is opened while the instance is active, and twice in a row, so it can be closed
    // and opened again.
    activate();

    for (int round = 0; round < 2; ++round)
        openAndCloseEditor (host, plugin, window);
}
} // namespace
