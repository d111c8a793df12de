// Saving the sound as a user preset in the editor of Brennik.vst3 (under the framework's VST3
// hosting) and of Brennik.clap (under our CLAP test host), with clicks and keys at the X server,
// while the host renders a block whenever it idles: the preset then plays as saved, right after the
// save and when chosen again from the preset box, and saving over it writes what plays. Each test
// has a user library of its own, empty when the plug-in first reads it.
#include "HostedDeliverable.h"
#include "HostedHome.h"
#include "Vst3TestHost.h"
#include "services/LocalServer.h"
#include "support/ParameterTreeHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#if BRENNIK_HAS_CLAP
#include "ClapPlayer.h"
#endif

namespace
{
const juce::String savedName{"zestpad"};

// The top bar's Save button, its preset box and its "<" button, in the editor's own units.
constexpr int saveButtonX = 460;
constexpr int presetBoxX = 246;
constexpr int previousPresetX = 26;

// In the preset box's menu, the row of the ungrouped user presets' submenu ("User Presets", below
// "All", "Classic" and "Modern": a fresh library has no Favorites) and, in that submenu, the first
// entry: the only user preset here.
constexpr int userPresetsX = 200, userPresetsY = 112;
constexpr int firstUserPresetX = 440, firstUserPresetY = 112;

// The crush section's header, beside its lamp, and the filter's Cutoff knob in the effects bar.
constexpr int crushHeaderX = 100, crushHeaderY = 624;
constexpr int cutoffKnobX = 384, cutoffKnobY = 714;

// A point of a message box's left button ("Save" in the save dialog, "Overwrite" in the question
// that follows), from the box's size.
juce::Point<int> leftButtonOf (juce::Rectangle<int> box)
{
    return {box.getWidth() / 2 - 50, box.getHeight() - 31};
}

// The editor of either deliverable in a host's window once on the screen, the host rendering a
// block of audio whenever it idles, as one that plays does.
struct SavingWindow : HostedDeliverable
{
    explicit SavingWindow (Format format)
        : HostedDeliverable (format)
    {
    }

    // Brennik's own part of the state as the host saves it.
    std::unique_ptr<juce::XmlElement> state()
    {
        if (host != nullptr)
        {
            juce::MemoryBlock bytes;
            host->instance->getStateInformation (bytes);
            vst3test::HostedState hosted (bytes);
            return std::move (hosted.brennik);
        }
#if BRENNIK_HAS_CLAP
        if (clap != nullptr && clap->plugin != nullptr)
        {
            const auto* extension = clap->host.extension<vesk::clap::PluginState> (clap->plugin, vesk::clap::extState);
            if (extension == nullptr)
                return nullptr;
            juce::MemoryBlock bytes;
            vesk::clap::OutputStream stream{};
            stream.ctx = &bytes;
            stream.write = [] (const vesk::clap::OutputStream* s, const void* data, std::uint64_t size) -> std::int64_t
            {
                static_cast<juce::MemoryBlock*> (s->ctx)->append (data, (size_t)size);
                return (std::int64_t)size;
            };
            if (!extension->save (clap->plugin, &stream))
                return nullptr;
            return juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int)bytes.getSize());
        }
#endif
        return nullptr;
    }

    // A parameter's value as the host holds it, normalised with the plug-in's range; NaN when the
    // host has no such parameter.
    float hostValue (juce::RangedAudioParameter& own)
    {
        if (host != nullptr)
        {
            auto* hosted = vst3test::findParameter (*host->instance, own.paramID);
            return hosted != nullptr ? hosted->getValue() : NAN;
        }
#if BRENNIK_HAS_CLAP
        if (clap != nullptr && clap->params != nullptr)
        {
            const auto id = vesk::test::ClapPlayer::idFor (own.paramID.toRawUTF8());
            double value = NAN;
            if (!clap->params->getValue (clap->plugin, id, &value))
                return NAN;
            // Stepped parameters reach a CLAP host as plain values, the others normalised.
            for (std::uint32_t i = 0; i < clap->params->count (clap->plugin); ++i)
            {
                vesk::clap::ParamInfo info{};
                if (clap->params->getInfo (clap->plugin, i, &info) && info.id == id)
                    return (info.flags & vesk::clap::paramIsStepped) != 0 ? own.convertTo0to1 ((float)value)
                                                                          : (float)value;
            }
        }
#endif
        return NAN;
    }

    // The host's Program parameter (VST3), or null.
    juce::AudioProcessorParameter* programParameter() const
    {
        if (host == nullptr)
            return nullptr;
        for (auto* parameter : host->instance->getParameters())
            if (parameter->getName (64) == "Program")
                return parameter;
        return nullptr;
    }

    bool click (int x, int y)
    {
        return screen.click (window(), x, y, idle);
    }

    std::function<void()> idle = [this]
    {
        if (host != nullptr && host->instance != nullptr)
        {
            runHostMessages();
            host->renderBlockPeak();
        }
#if BRENNIK_HAS_CLAP
        if (clap != nullptr && clap->isOpen())
        {
            clap->idle();
            clap->renderBlockPeak();
        }
#endif
    };
};

// Brennik.clap's editor for the tests whose name starts with "Clap", Brennik.vst3's for the others,
// on the screen with a fresh home (settings and user library) of the test's own.
struct HostedSave : testing::Test
{
    void SetUp() override
    {
        const auto format = formatOfThisTest();
        if (!isBuilt (format))
            GTEST_SKIP() << "built without Brennik.clap";
        home = std::make_unique<hosted::FreshHome> ("brennik-save-home");
        ASSERT_TRUE (home->isReady());
        w = std::make_unique<SavingWindow> (format);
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

    juce::File savedFile() const { return library().getChildFile (savedName + ".xml"); }

    // A value the saved file holds, normalised; NaN when it holds none.
    float savedValue (juce::RangedAudioParameter& parameter) const
    {
        if (const auto file = juce::parseXML (savedFile()))
            if (const auto* param = file->getChildByAttribute ("id", parameter.paramID))
                return parameter.convertTo0to1 ((float)param->getDoubleAttribute ("value"));
        return NAN;
    }

    // What keeps the plug-in from playing the saved file as the program it names: empty when every
    // value of the file is the plug-in's, both in its state as the host saves it and in the host's
    // parameters, when the state names the preset, and (VST3) when the host's Program parameter lies
    // within its range and names it.
    juce::String whatDiffersFromTheFile()
    {
        const auto file = juce::parseXML (savedFile());
        if (file == nullptr)
            return "no preset file " + savedFile().getFullPathName() + "; the library holds " +
                   libraryFiles().joinIntoString (", ");
        const auto state = w->state();
        if (state == nullptr)
            return "the plug-in saved no state";

        std::map<juce::String, double> played;
        for (auto* param : state->getChildWithTagNameIterator ("PARAM"))
            played[param->getStringAttribute ("id")] = param->getDoubleAttribute ("value", NAN);

        juce::StringArray wrong;
        int values = 0;
        for (auto* param : file->getChildWithTagNameIterator ("Param"))
        {
            ++values;
            const auto id = param->getStringAttribute ("id");
            const auto saved = param->getDoubleAttribute ("value");
            auto* own = ranges.apvts.getParameter (id);
            if (own == nullptr)
            {
                wrong.add (id + ": no such parameter");
                continue;
            }
            const auto expected = own->convertTo0to1 ((float)saved);
            const auto inState = played.count (id) != 0 ? own->convertTo0to1 ((float)played[id]) : NAN;
            const auto inHost = w->hostValue (*own);
            constexpr float tolerance = 1.0e-4f;
            if (!(std::abs (inState - expected) <= tolerance) || !(std::abs (inHost - expected) <= tolerance))
                wrong.add (id + ": file " + juce::String (saved) + ", state " + hosted::plain (*own, inState) +
                           ", host " + hosted::plain (*own, inHost));
        }

        juce::StringArray problems;
        if (values == 0)
            problems.add ("the file holds no values");
        if (!wrong.isEmpty())
            problems.add (juce::String (wrong.size()) + " of " + juce::String (values) +
                          " values differ from the file:\n  " + wrong.joinIntoString ("\n  "));
        if (const auto current = hosted::currentPresetIn (state.get()); current != savedName)
            problems.add ("the state's current preset is \"" + current + "\"");
        if (w->host != nullptr)
        {
            auto* program = w->programParameter();
            if (program == nullptr)
                problems.add ("the host has no Program parameter");
            else
            {
                const auto value = program->getValue();
                const auto named = program->getText (value, 64);
                if (!(value >= 0.0f && value <= 1.0f) || named != savedName)
                    problems.add ("the host's Program parameter reads " + juce::String (value) + " (\"" + named +
                                  "\")");
            }
        }
        return problems.joinIntoString ("\n");
    }

    // Waits until the plug-in plays the saved file as the program it names; what differed otherwise.
    juce::String waitUntilTheFilePlays()
    {
        juce::String wrong;
        hosted::waitFor (
            [&]
            {
                wrong = whatDiffersFromTheFile();
                return wrong.isEmpty();
            },
            w->idle);
        return wrong;
    }

    // Opens the save dialog with a click on Save; the dialog's window, 0 when none opened.
    unsigned long openSaveDialog()
    {
        if (!w->click (saveButtonX, hosted::libraryButtonsY) ||
            !hosted::waitFor ([&] { return w->screen.hasWindowTitled ("Save Preset"); }, w->idle))
            return 0;
        return w->screen.windowTitled ("Save Preset");
    }

    bool clickLeftButtonOf (unsigned long box)
    {
        const auto at = leftButtonOf (w->screen.sizeOf (box));
        return w->screen.click (box, at.x, at.y, w->idle);
    }

    std::unique_ptr<hosted::FreshHome> home;
    std::unique_ptr<SavingWindow> w;
    testsupport::ParameterTreeHost ranges;
};

// Two switches clicked and a knob dragged, then Save with the name typed in: the saved preset plays
// right away, again when chosen from the preset box after another one, and saving over it (with
// the name the dialog offers) writes what plays into the same file.
void saveChooseAndSaveOver (HostedSave& t)
{
    auto& w = *t.w;
    auto& screen = w.screen;
    ASSERT_TRUE (t.libraryFiles().isEmpty()) << t.libraryFiles().joinIntoString (", ");

    // The user's edits, each of which reaches the host before the next.
    auto& vrc6 = *t.ranges.apvts.getParameter ("vrc6Enabled");
    auto& crush = *t.ranges.apvts.getParameter ("bcEnabled");
    auto& cutoff = *t.ranges.apvts.getParameter ("fltCutoff");
    ASSERT_EQ (w.hostValue (vrc6), 0.0f);
    ASSERT_EQ (w.hostValue (crush), 0.0f);
    const auto cutoffBefore = w.hostValue (cutoff);
    ASSERT_TRUE (w.click (hosted::vrc6SwitchX, hosted::vrc6SwitchY));
    ASSERT_TRUE (hosted::waitFor ([&] { return w.hostValue (vrc6) == 1.0f; }, w.idle)) << "VRC6 stays off";
    ASSERT_TRUE (w.click (crushHeaderX, crushHeaderY));
    ASSERT_TRUE (hosted::waitFor ([&] { return w.hostValue (crush) == 1.0f; }, w.idle)) << "the crusher stays off";
    ASSERT_TRUE (screen.drag (w.window(), cutoffKnobX, cutoffKnobY, 0, 60, w.idle));
    ASSERT_TRUE (hosted::waitFor ([&] { return w.hostValue (cutoff) < cutoffBefore; }, w.idle))
        << "the cutoff stays at " << w.hostValue (cutoff);

    // Save, the name typed over the one offered, and the dialog's Save button.
    const auto dialog = t.openSaveDialog();
    ASSERT_NE (dialog, 0u) << "no save dialog";
    ASSERT_TRUE (hosted::waitFor ([&] { return screen.keysGoTo (dialog); }, w.idle))
        << "the dialog takes the keyboard focus";
    screen.typeRolling (savedName, w.idle);
    ASSERT_TRUE (t.clickLeftButtonOf (dialog));
    ASSERT_TRUE (hosted::waitFor ([&] { return t.savedFile().existsAsFile(); }, w.idle))
        << "saved as: " << t.libraryFiles().joinIntoString (", ");
    {
        const auto wrong = t.waitUntilTheFilePlays();
        ASSERT_TRUE (wrong.isEmpty()) << "right after the save:\n" << wrong;
    }

    // Another preset with "<", then the saved one from the box's menu of user presets.
    ASSERT_TRUE (w.click (previousPresetX, hosted::libraryButtonsY));
    ASSERT_TRUE (hosted::waitFor (
        [&]
        {
            const auto current = hosted::currentPresetIn (w.state().get());
            return current.isNotEmpty() && current != savedName;
        },
        w.idle))
        << "\"<\" leaves the preset at \"" << hosted::currentPresetIn (w.state().get()) << "\"";
    ASSERT_TRUE (w.click (presetBoxX, hosted::libraryButtonsY));
    ASSERT_TRUE (hosted::waitFor ([&] { return screen.menuWindowShown(); }, w.idle)) << "the preset box's menu";
    ASSERT_TRUE (screen.chooseMenuEntry (w.window(), userPresetsX, userPresetsY, w.idle))
        << "the menu's User Presets never showed the pointer";
    ASSERT_TRUE (screen.chooseMenuEntry (w.window(), firstUserPresetX, firstUserPresetY, w.idle))
        << "the User Presets submenu's entry never showed the pointer";
    {
        const auto wrong = t.waitUntilTheFilePlays();
        ASSERT_TRUE (wrong.isEmpty()) << "chosen from the preset box:\n" << wrong;
    }

    // One more edit, then Save again: confirmed as offered, the name asks to overwrite the preset,
    // and the file then holds the edited sound. The edit is the top bar's: a preset with steps,
    // such as the one "<" picked, brings the sequencer's tab over the effects bar.
    const auto vrc6Before = w.hostValue (vrc6);
    ASSERT_TRUE (w.click (hosted::vrc6SwitchX, hosted::vrc6SwitchY));
    ASSERT_TRUE (hosted::waitFor ([&] { return w.hostValue (vrc6) != vrc6Before; }, w.idle))
        << "VRC6 stays at " << vrc6Before;
    const auto before = t.libraryFiles();
    const auto again = t.openSaveDialog();
    ASSERT_NE (again, 0u) << "no save dialog";
    ASSERT_TRUE (t.clickLeftButtonOf (again));
    ASSERT_TRUE (hosted::waitFor (
        [&] { return screen.hasWindowTitled ("Overwrite Preset?") || t.libraryFiles() != before; }, w.idle))
        << "the save dialog neither saved nor asked";
    ASSERT_TRUE (screen.hasWindowTitled ("Overwrite Preset?"))
        << "the name offered did not ask to overwrite \"" << savedName
        << "\"; the library holds: " << t.libraryFiles().joinIntoString (", ");
    ASSERT_TRUE (t.clickLeftButtonOf (screen.windowTitled ("Overwrite Preset?")));
    {
        const auto wrong = t.waitUntilTheFilePlays();
        EXPECT_TRUE (wrong.isEmpty()) << "saved over:\n" << wrong;
    }
    EXPECT_NE (t.savedValue (vrc6), vrc6Before) << "the file still holds VRC6 as it was";
    EXPECT_EQ (t.libraryFiles().joinIntoString (", "), before.joinIntoString (", "));
}
} // namespace

TEST_F (HostedSave, Vst3SavedPresetPlaysAsSavedWhenChosenAndSavedOver)
{
    saveChooseAndSaveOver (*this);
}

TEST_F (HostedSave, ClapSavedPresetPlaysAsSavedWhenChosenAndSavedOver)
{
    saveChooseAndSaveOver (*this);
}
