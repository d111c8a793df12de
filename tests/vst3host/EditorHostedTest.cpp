// The editor as hosts show it: Brennik.vst3 under the framework's VST3 hosting and
// Brennik.clap under our CLAP test host, on the X server the tests run on.
#include "HostedEditor.h"
#include "Vst3TestHost.h"
#include "Vst3Window.h"
#include "ui/Snapshot.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#if BRENNIK_HAS_CLAP
#include "ClapEventList.h"
#include "ClapPlayer.h"
#include "ClapTestHost.h"
#include "ClapWindow.h"
#endif

namespace
{
// The picture's top bar, tab row and keyboard, checked against the colours the editor paints there.
void expectEditorPainted (const juce::Image& image, int scale)
{
    // The checks are written in the editor's design units (1280 by 980); the lambda reads the
    // centre of each scale-by-scale block, so at scale 2 the point (10, 975) reads pixel (21,
    // 1951) of the grab.
    const auto missing = hosted::editorLooksOpen (
        [&] (int x, int y) { return image.getPixelAt (x * scale + scale / 2, y * scale + scale / 2); });
    // An empty string means all three probed regions had their expected colours; otherwise it
    // names each failed check, joined by "; ".
    EXPECT_TRUE (missing.isEmpty()) << missing;
}

// A click on Browse lays the browser's panel over the editor; Escape takes it away again.
void expectBrowseAndEscape (hosted::Screen& screen, unsigned long window, const std::function<void()>& idle)
{
    // The colour the browser panel paints at its probe point; the first assertion requires the
    // point to show something else, so an already open panel cannot pass the test.
    const juce::Colour surfaceElev (0xff383838);
    const auto panelShown = [&]
    { return screen.pixel (window, hosted::browserPanelX, hosted::browserPanelY) == surfaceElev; };
    ASSERT_FALSE (panelShown());
    // click returns false when the pointer could not land on this window at that spot, for
    // instance because another window covers it.
    ASSERT_TRUE (screen.click (window, hosted::browseButtonX, hosted::libraryButtonsY, idle))
        << "Browse is on the screen, under no other window";
    ASSERT_TRUE (hosted::waitFor (panelShown, idle)) << "the browser opens";
    // Escape reaches the editor only when the X focus is its window or one of that window's
    // descendants, so the key waits until the click has moved the focus there.
    ASSERT_TRUE (hosted::waitFor ([&] { return screen.keysGoTo (window); }, idle))
        << "the click gives the editor the keyboard focus";
    screen.pressKey (XK_Escape, idle);
    EXPECT_TRUE (hosted::waitFor ([&] { return !panelShown(); }, idle)) << "Escape closes it";
}

// Opens Brennik.vst3 with uiScale stored as the editor's scale, checks the size and the painting,
// optionally saves the grab under the picture's name, then clicks the VRC6 switch and waits for
// the host to see it on.
void vst3ClickTurnsVrc6On (const juce::String& uiScale, int scale, const char* picture)
{
    hosted::Screen screen;
    if (!screen.isOpen())
        GTEST_SKIP() << "no X display (run under xvfb-run)";

    Vst3Window host (uiScale);
    ASSERT_NE (host.editor, nullptr);
    // The window must be the design size times scale: with uiScale "2", 2560 by 1960.
    EXPECT_EQ (host.editor->getWidth(), 1280 * scale);
    EXPECT_EQ (host.editor->getHeight(), 980 * scale);
    // waitUntilShown returns what was still not painted when the wait gave up.
    const auto missing = host.waitUntilShown (screen);
    ASSERT_TRUE (missing.isEmpty()) << "the editor never showed " << missing;

    const auto image = screen.grab (host.window(), host.editor->getWidth(), host.editor->getHeight());
    expectEditorPainted (image, scale);
    if (picture != nullptr)
        EXPECT_TRUE (snapshot::write (picture, image));

    // The switch must start off; otherwise the wait for 1 below could pass without the click.
    ASSERT_FLOAT_EQ (host.vrc6(), 0.0f);
    ASSERT_TRUE (
        screen.click (host.window(), hosted::vrc6SwitchX * scale, hosted::vrc6SwitchY * scale, runHostMessages))
        << "the VRC6 switch is on the screen, under no other window";
    // runHostMessages as idle lets the host's message loop deliver the edit while waitFor polls.
    EXPECT_TRUE (hosted::waitFor ([&] { return host.vrc6() == 1.0f; }, runHostMessages))
        << "the click on VRC6 reaches the host";
}
} // namespace

TEST (HostedEditor, Vst3OpensAtTheDesignSizeAndTakesClicks)
{
    vst3ClickTurnsVrc6On ({}, 1, "vst3-hosted");
}

TEST (HostedEditor, Vst3OpensAtTheStoredScale)
{
    vst3ClickTurnsVrc6On ("2", 2, nullptr);
}

TEST (HostedEditor, Vst3BrowseOpensTheBrowserAndEscapeClosesIt)
{
    hosted::Screen screen;
    if (!screen.isOpen())
        GTEST_SKIP() << "no X display (run under xvfb-run)";
    Vst3Window host ({});
    ASSERT_NE (host.editor, nullptr);
    const auto missing = host.waitUntilShown (screen);
    ASSERT_TRUE (missing.isEmpty()) << "the editor never showed " << missing;
    expectBrowseAndEscape (screen, host.window(), runHostMessages);
}

TEST (HostedEditor, Vst3RandomChangesParametersTheHostSees)
{
    hosted::Screen screen;
    if (!screen.isOpen())
        GTEST_SKIP() << "no X display (run under xvfb-run)";
    Vst3Window host ({});
    ASSERT_NE (host.editor, nullptr);
    const auto missing = host.waitUntilShown (screen);
    ASSERT_TRUE (missing.isEmpty()) << "the editor never showed " << missing;
    // Every parameter's normalised value in the instance's order, so a change to any one makes the
    // two vectors differ.
    const auto values = [&]
    {
        std::vector<float> all;
        for (auto* p : host.instance->getParameters())
            all.push_back (p->getValue());
        return all;
    };
    const auto before = values();
    ASSERT_TRUE (screen.click (host.window(), hosted::randomButtonX, hosted::libraryButtonsY, runHostMessages))
        << "Random is on the screen, under no other window";
    EXPECT_TRUE (hosted::waitFor ([&] { return values() != before; }, runHostMessages));
}

#if BRENNIK_HAS_CLAP
namespace
{
namespace clap = vesk::clap;

// Opens the CLAP editor, clicks at a point given in the editor's units and expects the host to
// hear that the on/off parameter turned on.
void clapClickTurnsOn (const juce::String& uiScale, int scale, const char* picture, const char* parameterId,
                       juce::Point<int> at)
{
    hosted::Screen screen;
    if (!screen.isOpen())
        GTEST_SKIP() << "no X display (run under xvfb-run)";
    // Writes the settings file read by the editor: the first-run prompts marked seen and, when
    // given, uiScale, so the CLAP editor opens at that scale.
    hosted::seedSettings (uiScale);

    ClapWindow clapWindow (screen, BRENNIK_CLAP_PATH);
    // isOpen is true only once the plug-in loaded and its editor was created, sized, given its
    // parent window and shown.
    ASSERT_TRUE (clapWindow.isOpen());
    const auto* plugin = clapWindow.plugin;
    const auto* params = clapWindow.params;
    const auto window = clapWindow.window;
    const auto width = clapWindow.width, height = clapWindow.height;
    const auto idle = clapWindow.idle;
    EXPECT_EQ (width, 1280u * (unsigned)scale);
    EXPECT_EQ (height, 980u * (unsigned)scale);

    const auto missing = clapWindow.waitUntilShown();
    ASSERT_TRUE (missing.isEmpty()) << "the editor never showed " << missing;

    const auto image = screen.grab (window, (int)width, (int)height);
    expectEditorPainted (image, scale);
    if (picture != nullptr)
        EXPECT_TRUE (snapshot::write (picture, image));

    // Maps the parameter's string id to the CLAP id used both by getValue and by the flushed
    // events.
    const auto switchId = vesk::test::ClapPlayer::idFor (parameterId);
    double value = -1.0;
    ASSERT_TRUE (params->getValue (plugin, switchId, &value));
    ASSERT_EQ (value, 0.0);

    ASSERT_TRUE (screen.click (window, at.x * scale, at.y * scale, idle))
        << "the point is on the screen, under no other window";
    // Stays -1 until a flush reports the switch, so the failure message tells whether the host
    // heard nothing or heard another value.
    double reported = -1.0;
    // Each flush drains the changes the plug-in has queued for the host; reported keeps the last
    // value seen across polls.
    const auto reachedHost = [&]
    {
        for (const auto& [id, v] : clapWindow.flushed())
            if (id == switchId)
                reported = v;
        return reported == 1.0;
    };
    EXPECT_TRUE (hosted::waitFor (reachedHost, idle)) << "the host saw " << reported;
    // Besides the reported event, the plug-in's own value must now read 1.
    EXPECT_TRUE (params->getValue (plugin, switchId, &value));
    EXPECT_EQ (value, 1.0);
}
} // namespace

TEST (HostedEditor, ClapOpensAtTheDesignSizeAndTakesClicks)
{
    clapClickTurnsOn ({}, 1, "clap-hosted", "vrc6Enabled", {hosted::vrc6SwitchX, hosted::vrc6SwitchY});
}

// Beside the CRUSH lamp in the effects bar's header.
TEST (HostedEditor, ClapCrushHeaderPressReachesTheHost)
{
    // 604 is the top of the effects bar in design units; 20 below it, at x 100, lands in the bar's
    // header beside the CRUSH lamp.
    clapClickTurnsOn ({}, 1, nullptr, "bcEnabled", {100, 604 + 20});
}

TEST (HostedEditor, ClapOpensAtTheStoredScale)
{
    clapClickTurnsOn ("2", 2, nullptr, "vrc6Enabled", {hosted::vrc6SwitchX, hosted::vrc6SwitchY});
}

TEST (HostedEditor, ClapBrowseOpensTheBrowserAndEscapeClosesIt)
{
    hosted::Screen screen;
    if (!screen.isOpen())
        GTEST_SKIP() << "no X display (run under xvfb-run)";
    // No stored scale: the editor opens at its design size.
    hosted::seedSettings ({});
    ClapWindow w (screen, BRENNIK_CLAP_PATH);
    ASSERT_TRUE (w.isOpen());
    const auto missing = w.waitUntilShown();
    ASSERT_TRUE (missing.isEmpty()) << "the editor never showed " << missing;
    expectBrowseAndEscape (screen, w.window, w.idle);
}

TEST (HostedEditor, ClapRandomChangesParametersTheHostSees)
{
    hosted::Screen screen;
    if (!screen.isOpen())
        GTEST_SKIP() << "no X display (run under xvfb-run)";
    hosted::seedSettings ({});
    ClapWindow w (screen, BRENNIK_CLAP_PATH);
    ASSERT_TRUE (w.isOpen());
    const auto missing = w.waitUntilShown();
    ASSERT_TRUE (missing.isEmpty()) << "the editor never showed " << missing;
    // Drains the changes queued while the editor opened, so the count below holds only what
    // follows the click.
    w.flushed();
    const auto before = w.values();
    ASSERT_TRUE (screen.click (w.window, hosted::randomButtonX, hosted::libraryButtonsY, w.idle))
        << "Random is on the screen, under no other window";
    // Summed across polls, since each flush returns only the changes made after the previous one.
    size_t reported = 0;
    EXPECT_TRUE (hosted::waitFor (
        [&]
        {
            reported += w.flushed().size();
            // Both must hold: the plug-in reported some change to the host, and the values read
            // back differ from before.
            return reported > 0 && w.values() != before;
        },
        w.idle))
        << reported << " changes reported to the host";
}
#endif
