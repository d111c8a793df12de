// The editor as hosts show it: Brennik.vst3 under the framework's VST3 hosting and
// Brennik.clap under our CLAP test host, on the X server the tests run on.
#include "HostedEditor.h"
#include "Vst3TestHost.h"
#include "Vst3Window.h"
#include "ui/Snapshot.h"

#include <gtest/gtest.h>

#if BRENNIK_HAS_CLAP
#include "ClapEventList.h"
#include "ClapPlayer.h"
#include "ClapTestHost.h"
#endif

namespace
{
// The picture's top bar and tab row, checked against the colours the editor paints there.
void expectEditorPainted (const juce::Image& image, int scale)
{
    const auto at = [&] (int x, int y) { return image.getPixelAt (x * scale + scale / 2, y * scale + scale / 2); };
    const juce::Colour keyWhite (0xffe8e4df);
    EXPECT_NEAR (at (10, 975).getRed(), keyWhite.getRed(), 2) << "a white key at the bottom left";
    const auto fxTab = at (12, 589);
    EXPECT_GT (fxTab.getRed(), fxTab.getGreen() + 40) << "the FX tab is on: " << fxTab.toDisplayString (false);
    const auto bar = at (640, 20);
    EXPECT_NEAR (bar.getRed(), bar.getBlue(), 4) << "the top bar's grey: " << bar.toDisplayString (false);
}

void vst3ClickTurnsVrc6On (const juce::String& uiScale, int scale, const char* picture)
{
    hosted::Screen screen;
    if (!screen.isOpen())
        GTEST_SKIP() << "no X display (run under xvfb-run)";

    Vst3Window host (uiScale);
    ASSERT_NE (host.editor, nullptr);
    EXPECT_EQ (host.editor->getWidth(), 1280 * scale);
    EXPECT_EQ (host.editor->getHeight(), 980 * scale);

    const auto image = screen.grab (host.window(), host.editor->getWidth(), host.editor->getHeight());
    expectEditorPainted (image, scale);
    if (picture != nullptr)
        EXPECT_TRUE (snapshot::write (picture, image));

    ASSERT_FLOAT_EQ (host.vrc6(), 0.0f);
    screen.click (host.window(), hosted::vrc6SwitchX * scale, hosted::vrc6SwitchY * scale, runHostMessages);
    EXPECT_TRUE (hosted::waitFor ([&] { return host.vrc6() == 1.0f; }, runHostMessages, 3000))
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
    hosted::seedSettings (uiScale);

    vesk::test::ClapTestHost host;
    ASSERT_TRUE (host.load (BRENNIK_CLAP_PATH)) << host.error;
    const auto* plugin = host.createPlugin();
    ASSERT_NE (plugin, nullptr);
    const auto* gui = host.extension<clap::PluginGui> (plugin, clap::extGui);
    const auto* params = host.extension<clap::PluginParams> (plugin, clap::extParams);
    const auto idle = [&] { host.runTimers (plugin, 1); };

    ASSERT_TRUE (gui->create (plugin, clap::windowApiX11, false));
    std::uint32_t width = 0, height = 0;
    ASSERT_TRUE (gui->getSize (plugin, &width, &height));
    EXPECT_EQ (width, 1280u * (unsigned)scale);
    EXPECT_EQ (height, 980u * (unsigned)scale);

    const auto window = screen.createWindow ((int)width, (int)height);
    clap::Window parent{};
    parent.api = clap::windowApiX11;
    parent.x11 = window;
    ASSERT_TRUE (gui->setParent (plugin, &parent));
    EXPECT_TRUE (gui->show (plugin));
    hosted::waitFor ([] { return false; }, idle, 1500);

    const auto image = screen.grab (window, (int)width, (int)height);
    expectEditorPainted (image, scale);
    if (picture != nullptr)
        EXPECT_TRUE (snapshot::write (picture, image));

    const auto switchId = vesk::test::ClapPlayer::idFor (parameterId);
    double value = -1.0;
    ASSERT_TRUE (params->getValue (plugin, switchId, &value));
    ASSERT_EQ (value, 0.0);

    screen.click (window, at.x * scale, at.y * scale, idle);
    double reported = -1.0;
    vesk::test::ClapEventList in, out;
    const auto reachedHost = [&]
    {
        out.clear();
        params->flush (plugin, &in.input, &out.output);
        for (const auto& [id, v] : out.paramValues())
            if (id == switchId)
                reported = v;
        return reported == 1.0;
    };
    EXPECT_TRUE (hosted::waitFor (reachedHost, idle, 3000)) << "the host saw " << reported;
    EXPECT_TRUE (params->getValue (plugin, switchId, &value));
    EXPECT_EQ (value, 1.0);

    gui->hide (plugin);
    gui->destroy (plugin);
    host.runTimers (plugin, 3);
    screen.destroyWindow (window);
    plugin->destroy (plugin);
}
} // namespace

TEST (HostedEditor, ClapOpensAtTheDesignSizeAndTakesClicks)
{
    clapClickTurnsOn ({}, 1, "clap-hosted", "vrc6Enabled", {hosted::vrc6SwitchX, hosted::vrc6SwitchY});
}

// Beside the CRUSH lamp in the effects bar's header.
TEST (HostedEditor, ClapCrushHeaderPressReachesTheHost)
{
    clapClickTurnsOn ({}, 1, nullptr, "bcEnabled", {100, 604 + 20});
}

TEST (HostedEditor, ClapOpensAtTheStoredScale)
{
    clapClickTurnsOn ("2", 2, nullptr, "vrc6Enabled", {hosted::vrc6SwitchX, hosted::vrc6SwitchY});
}
#endif
