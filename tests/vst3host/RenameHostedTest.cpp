// Renaming a copy of a user preset in the preset browser of Brennik.vst3's editor, under the
// framework's VST3 hosting, with clicks and keys at the X server while the host renders a block
// whenever it idles: the host's list of programs then names the copy as the musician named it, and
// the copy, chosen from the preset box, plays as its file holds it. Each test has a user library of
// its own, holding one preset the musician made earlier when the plug-in first reads it.
#include "HostedDeliverable.h"
#include "HostedHome.h"
#include "Vst3TestHost.h"
#include "services/LocalServer.h"
#include "support/ParameterTreeHost.h"
#include "ui/Snapshot.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <cmath>
#include <map>

namespace
{
const juce::String madeEarlier{"qqb"};
const juce::String copied{"qqb copy"};
const juce::String renamed{"qqdup"};

// What the preset made earlier holds: a sound other than the one the plug-in opens with.
const std::map<juce::String, double> madeEarlierValues{
    {"vrc6Enabled", 1.0}, {"bcEnabled", 1.0}, {"fltCutoff", 2400.0}, {"masterVolume", 0.55}};

const juce::Colour surfaceElev (0xff383838);
const juce::Colour primary (0xffb82030);

// In the browser, at the design size: the bar that marks the folder list's "My presets" as the
// selected folder (its fifth row, below "All presets", "Favorites", "Classic" and "Modern" with no
// folders of the user's own), a point of its name, the first row of the preset list, the Duplicate
// button, the detail pane's name field and its Load button, and the Close button.
constexpr int myPresetsBarX = 189, myPresetsX = 240, myPresetsY = 405;
constexpr int firstPresetX = 480, firstPresetY = 303;
constexpr int duplicateX = 323, duplicateY = 737;
constexpr int nameFieldX = 960, nameFieldY = 315;
constexpr int loadX = 867, loadY = 700;
constexpr int closeX = 1050, closeY = 737;

// The top bar's preset box; in its menu, the row of the user presets' submenu ("User Presets",
// below "All", "Classic" and "Modern": the library has no Favorites) and, in that submenu, its
// second entry, which sorts after the first by name.
constexpr int presetBoxX = 246;
constexpr int userPresetsX = 200, userPresetsY = 112;
constexpr int secondUserPresetX = 440, secondUserPresetY = 129;

// Brennik.vst3's editor in a host's window, on the screen with a fresh home (settings and user
// library) of the test's own, the host rendering a block of audio whenever it idles.
struct HostedRename : testing::Test
{
    void SetUp() override
    {
        home = std::make_unique<hosted::FreshHome> ("brennik-rename-home");
        ASSERT_TRUE (home->isReady());
        ASSERT_TRUE (writeMadeEarlier());
        w = std::make_unique<HostedDeliverable> (Format::vst3);
        if (!w->screen.isOpen())
            GTEST_SKIP() << "no X display (run under xvfb-run)";
        ASSERT_TRUE (w->missing.isEmpty()) << "the editor never showed " << w->missing;
    }

    void TearDown() override
    {
        w.reset();
        home.reset();
    }

    juce::File library() const { return home->library(); }
    juce::StringArray libraryFiles() const { return home->libraryFiles(); }
    juce::File presetFile (const juce::String& name) const { return library().getChildFile (name + ".xml"); }

    // The preset the musician saved in an earlier session, in the user library.
    bool writeMadeEarlier() const
    {
        juce::XmlElement root ("BrennikPreset");
        root.setAttribute ("name", madeEarlier);
        for (const auto& [id, value] : madeEarlierValues)
        {
            auto* param = root.createNewChildElement ("Param");
            param->setAttribute ("id", id);
            param->setAttribute ("value", value);
        }
        return library().createDirectory().wasOk() && root.writeTo (presetFile (madeEarlier));
    }

    // The host's turn while it idles: its messages, and a block of audio.
    std::function<void()> idle = [this]
    {
        if (w != nullptr && w->host != nullptr && w->host->instance != nullptr)
        {
            runHostMessages();
            w->host->renderBlockPeak();
        }
    };

    bool click (int x, int y) { return w->screen.click (w->window(), x, y, idle); }
    juce::Colour pixel (int x, int y) { return w->screen.pixel (w->window(), x, y); }
    bool browserShown() { return pixel (hosted::browserPanelX, hosted::browserPanelY) == surfaceElev; }

    // The host's list of programs, as it last read it from the plug-in.
    juce::StringArray hostsPrograms() const
    {
        juce::StringArray names;
        auto& instance = *w->host->instance;
        for (int i = 0; i < instance.getNumPrograms(); ++i)
            names.add (instance.getProgramName (i));
        return names;
    }

    // The host's list as a message: its length, and its entries from where the user's presets
    // follow the factory ones, as it first listed them.
    juce::String hostsUserPrograms() const
    {
        const auto names = hostsPrograms();
        juce::StringArray user;
        for (int i = juce::jmax (0, firstUserProgram); i < names.size(); ++i)
            user.add ("\"" + names[i] + "\"");
        return juce::String (names.size()) + " programs, the user's presets among them: " +
               (user.isEmpty() ? juce::String ("none") : user.joinIntoString (", "));
    }

    // Brennik's own part of the state as the host saves it.
    std::unique_ptr<juce::XmlElement> state() const
    {
        juce::MemoryBlock bytes;
        w->host->instance->getStateInformation (bytes);
        vst3test::HostedState hosted (bytes);
        return std::move (hosted.brennik);
    }

    // The host's Program parameter, or null.
    juce::AudioProcessorParameter* programParameter() const
    {
        for (auto* parameter : w->host->instance->getParameters())
            if (parameter->getName (64) == "Program")
                return parameter;
        return nullptr;
    }

    // What keeps the plug-in from playing the preset file as the program it names: empty when each
    // value of the file is the plug-in's, both in its state as the host saves it and in the host's
    // parameters, when the state names the preset, and when the host's Program parameter names it.
    juce::String whatDiffersFrom (const juce::String& name)
    {
        const auto file = juce::parseXML (presetFile (name));
        if (file == nullptr)
            return "no preset file " + presetFile (name).getFullPathName() + "; the library holds " +
                   libraryFiles().joinIntoString (", ");
        const auto saved = state();
        if (saved == nullptr)
            return "the plug-in saved no state";

        std::map<juce::String, double> played;
        for (auto* param : saved->getChildWithTagNameIterator ("PARAM"))
            played[param->getStringAttribute ("id")] = param->getDoubleAttribute ("value", NAN);

        juce::StringArray problems;
        int values = 0;
        for (auto* param : file->getChildWithTagNameIterator ("Param"))
        {
            ++values;
            const auto id = param->getStringAttribute ("id");
            auto* own = ranges.apvts.getParameter (id);
            auto* ofTheHost = vst3test::findParameter (*w->host->instance, id);
            if (own == nullptr || ofTheHost == nullptr)
            {
                problems.add (id + ": no such parameter");
                continue;
            }
            const auto expected = own->convertTo0to1 ((float)param->getDoubleAttribute ("value"));
            const auto inState = played.count (id) != 0 ? own->convertTo0to1 ((float)played[id]) : NAN;
            const auto inHost = ofTheHost->getValue();
            constexpr float tolerance = 1.0e-4f;
            if (!(std::abs (inState - expected) <= tolerance) || !(std::abs (inHost - expected) <= tolerance))
                problems.add (id + ": file " + param->getStringAttribute ("value") + ", state " +
                              hosted::plain (*own, inState) + ", host " + hosted::plain (*own, inHost));
        }
        if (values == 0)
            problems.add ("the file holds no values");
        if (const auto current = hosted::currentPresetIn (saved.get()); current != name)
            problems.add ("the state's current preset is \"" + current + "\"");
        if (auto* program = programParameter(); program == nullptr)
            problems.add ("the host has no Program parameter");
        else if (const auto named = program->getText (program->getValue(), 64); named != name)
            problems.add ("the host's Program parameter names \"" + named + "\"");
        return problems.joinIntoString ("\n");
    }

    std::unique_ptr<hosted::FreshHome> home;
    std::unique_ptr<HostedDeliverable> w;
    testsupport::ParameterTreeHost ranges;
    int firstUserProgram = -1; // where the host first listed the preset made earlier
};
} // namespace

// The musician opens the browser, picks the preset made earlier from "My presets", duplicates it,
// types a new name over the copy's and confirms it with Return: the host's list of programs then
// names the copy so, and no longer by the name the copy had, and the copy chosen from the preset box
// plays as its file holds it, under that name.
TEST_F (HostedRename, Vst3RenamedCopyReachesTheHostsProgramList)
{
    auto& screen = w->screen;
    const auto window = w->window();
    const auto hostLists = [&] (const juce::String& name) { return hostsPrograms().contains (name); };
    ASSERT_TRUE (hosted::waitFor ([&] { return hostLists (madeEarlier); }, idle))
        << "the host's list of " << hostsPrograms().size() << " programs never held the preset made earlier";
    firstUserProgram = hostsPrograms().indexOf (madeEarlier);

    // Browse, the folder of the user's own presets, and its only preset.
    ASSERT_TRUE (click (hosted::browseButtonX, hosted::libraryButtonsY));
    ASSERT_TRUE (hosted::waitFor ([&] { return browserShown(); }, idle)) << "the browser opens";
    ASSERT_TRUE (click (myPresetsX, myPresetsY));
    ASSERT_TRUE (hosted::waitFor ([&] { return snapshot::near (pixel (myPresetsBarX, myPresetsY), primary); }, idle))
        << "the click selects \"My presets\"";
    ASSERT_TRUE (click (firstPresetX, firstPresetY));
    ASSERT_TRUE (hosted::waitFor ([&] { return pixel (loadX, loadY) != surfaceElev; }, idle))
        << "the detail pane shows the preset";

    // Duplicate: the copy, which the host's list takes in as one program more.
    ASSERT_TRUE (click (duplicateX, duplicateY));
    ASSERT_TRUE (hosted::waitFor ([&] { return presetFile (copied).existsAsFile(); }, idle))
        << "Duplicate wrote no copy; the library holds " << libraryFiles().joinIntoString (", ");
    ASSERT_TRUE (hosted::waitFor ([&] { return hostLists (copied); }, idle))
        << "the host's list never took in the copy; it holds " << hostsUserPrograms();

    // The copy's name field, all of its text selected, the new name typed over it, and Return.
    ASSERT_TRUE (click (nameFieldX, nameFieldY));
    ASSERT_TRUE (hosted::waitFor ([&] { return screen.keysGoTo (window); }, idle))
        << "the click gives the editor the keyboard focus";
    screen.typeKey ("a", true, idle);
    screen.typeRolling (renamed, idle);
    screen.pressKey (XK_Return, idle);
    ASSERT_TRUE (hosted::waitFor (
        [&] { return presetFile (renamed).existsAsFile() && !presetFile (copied).existsAsFile(); }, idle))
        << "the copy was not renamed; the library holds " << libraryFiles().joinIntoString (", ");

    // The host's list follows the new name.
    EXPECT_TRUE (hosted::waitFor ([&] { return hostLists (renamed) && !hostLists (copied); }, idle))
        << "after the rename the host's list holds " << hostsUserPrograms();

    // Close, then the renamed copy from the preset box's menu of user presets.
    ASSERT_TRUE (click (closeX, closeY));
    ASSERT_TRUE (hosted::waitFor ([&] { return !browserShown(); }, idle)) << "Close closes the browser";
    ASSERT_TRUE (click (presetBoxX, hosted::libraryButtonsY));
    ASSERT_TRUE (hosted::waitFor ([&] { return screen.menuWindowShown(); }, idle)) << "the preset box's menu";
    ASSERT_TRUE (screen.chooseMenuEntry (window, userPresetsX, userPresetsY, idle))
        << "the menu's User Presets never showed the pointer";
    ASSERT_TRUE (screen.chooseMenuEntry (window, secondUserPresetX, secondUserPresetY, idle))
        << "the User Presets submenu's second entry never showed the pointer";
    juce::String wrong;
    hosted::waitFor (
        [&]
        {
            wrong = whatDiffersFrom (renamed);
            return wrong.isEmpty();
        },
        idle);
    EXPECT_TRUE (wrong.isEmpty()) << "chosen from the preset box:\n" << wrong;
}
