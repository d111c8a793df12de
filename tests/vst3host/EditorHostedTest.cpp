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

// A click on Browse lays the browser's panel over the editor; Escape takes it away again.
void expectBrowseAndEscape (hosted::Screen& screen, unsigned long window, const std::function<void()>& idle)
{
    const juce::Colour surfaceElev (0xff383838);
    const auto panelShown = [&]
    { return screen.pixel (window, hosted::browserPanelX, hosted::browserPanelY) == surfaceElev; };
    ASSERT_FALSE (panelShown());
    screen.click (window, hosted::browseButtonX, hosted::libraryButtonsY, idle);
    EXPECT_TRUE (hosted::waitFor (panelShown, idle, 3000)) << "the browser opens";
    screen.pressKey (XK_Escape, idle);
    EXPECT_TRUE (hosted::waitFor ([&] { return !panelShown(); }, idle, 3000)) << "Escape closes it";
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

TEST (HostedEditor, Vst3BrowseOpensTheBrowserAndEscapeClosesIt)
{
    hosted::Screen screen;
    if (!screen.isOpen())
        GTEST_SKIP() << "no X display (run under xvfb-run)";
    Vst3Window host ({});
    ASSERT_NE (host.editor, nullptr);
    expectBrowseAndEscape (screen, host.window(), runHostMessages);
}

TEST (HostedEditor, Vst3RandomChangesParametersTheHostSees)
{
    hosted::Screen screen;
    if (!screen.isOpen())
        GTEST_SKIP() << "no X display (run under xvfb-run)";
    Vst3Window host ({});
    ASSERT_NE (host.editor, nullptr);
    const auto values = [&]
    {
        std::vector<float> all;
        for (auto* p : host.instance->getParameters())
            all.push_back (p->getValue());
        return all;
    };
    const auto before = values();
    screen.click (host.window(), hosted::randomButtonX, hosted::libraryButtonsY, runHostMessages);
    EXPECT_TRUE (hosted::waitFor ([&] { return values() != before; }, runHostMessages, 3000));
}

#if BRENNIK_HAS_CLAP
namespace
{
namespace clap = vesk::clap;

// Brennik.clap's editor in a plain X window standing for the host's, shown and idled by our host.
struct ClapWindow
{
    ClapWindow (hosted::Screen& s, const juce::String& uiScale)
        : screen (s)
    {
        hosted::seedSettings (uiScale);
        if (!host.load (BRENNIK_CLAP_PATH))
        {
            ADD_FAILURE() << host.error;
            return;
        }
        plugin = host.createPlugin();
        if (plugin == nullptr)
            return;
        gui = host.extension<clap::PluginGui> (plugin, clap::extGui);
        params = host.extension<clap::PluginParams> (plugin, clap::extParams);
        if (gui == nullptr || params == nullptr || !gui->create (plugin, clap::windowApiX11, false) ||
            !gui->getSize (plugin, &width, &height))
            return;
        window = screen.createWindow ((int)width, (int)height);
        clap::Window parent{};
        parent.api = clap::windowApiX11;
        parent.x11 = window;
        if (!gui->setParent (plugin, &parent) || !gui->show (plugin))
            return;
        hosted::waitFor ([] { return false; }, idle, 1500);
        open = true;
    }

    ~ClapWindow()
    {
        if (gui != nullptr && width > 0)
        {
            gui->hide (plugin);
            gui->destroy (plugin);
            host.runTimers (plugin, 3);
        }
        if (window != 0)
            screen.destroyWindow (window);
        if (plugin != nullptr)
            plugin->destroy (plugin);
    }

    double value (clap::Id id) const
    {
        double v = -1.0;
        params->getValue (plugin, id, &v);
        return v;
    }

    // Every parameter's value, in the host's order.
    std::vector<double> values() const
    {
        std::vector<double> all;
        for (std::uint32_t i = 0; i < params->count (plugin); ++i)
        {
            clap::ParamInfo info{};
            if (params->getInfo (plugin, i, &info))
                all.push_back (value (info.id));
        }
        return all;
    }

    // Parameter changes the plug-in reports to the host, taken from one flush.
    std::vector<std::pair<clap::Id, double>> flushed()
    {
        vesk::test::ClapEventList in, out;
        params->flush (plugin, &in.input, &out.output);
        return out.paramValues();
    }

    hosted::Screen& screen;
    vesk::test::ClapTestHost host;
    const clap::Plugin* plugin = nullptr;
    const clap::PluginGui* gui = nullptr;
    const clap::PluginParams* params = nullptr;
    std::uint32_t width = 0, height = 0;
    unsigned long window = 0;
    bool open = false;
    std::function<void()> idle = [this] { host.runTimers (plugin, 1); };
};

// Opens the CLAP editor, clicks at a point given in the editor's units and expects the host to
// hear that the on/off parameter turned on.
void clapClickTurnsOn (const juce::String& uiScale, int scale, const char* picture, const char* parameterId,
                       juce::Point<int> at)
{
    hosted::Screen screen;
    if (!screen.isOpen())
        GTEST_SKIP() << "no X display (run under xvfb-run)";

    ClapWindow w (screen, uiScale);
    ASSERT_TRUE (w.open);
    EXPECT_EQ (w.width, 1280u * (unsigned)scale);
    EXPECT_EQ (w.height, 980u * (unsigned)scale);

    const auto image = screen.grab (w.window, (int)w.width, (int)w.height);
    expectEditorPainted (image, scale);
    if (picture != nullptr)
        EXPECT_TRUE (snapshot::write (picture, image));

    const auto switchId = vesk::test::ClapPlayer::idFor (parameterId);
    ASSERT_EQ (w.value (switchId), 0.0);

    screen.click (w.window, at.x * scale, at.y * scale, w.idle);
    double reported = -1.0;
    const auto reachedHost = [&]
    {
        for (const auto& [id, v] : w.flushed())
            if (id == switchId)
                reported = v;
        return reported == 1.0;
    };
    EXPECT_TRUE (hosted::waitFor (reachedHost, w.idle, 3000)) << "the host saw " << reported;
    EXPECT_EQ (w.value (switchId), 1.0);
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

TEST (HostedEditor, ClapBrowseOpensTheBrowserAndEscapeClosesIt)
{
    hosted::Screen screen;
    if (!screen.isOpen())
        GTEST_SKIP() << "no X display (run under xvfb-run)";
    ClapWindow w (screen, {});
    ASSERT_TRUE (w.open);
    expectBrowseAndEscape (screen, w.window, w.idle);
}

TEST (HostedEditor, ClapRandomChangesParametersTheHostSees)
{
    hosted::Screen screen;
    if (!screen.isOpen())
        GTEST_SKIP() << "no X display (run under xvfb-run)";
    ClapWindow w (screen, {});
    ASSERT_TRUE (w.open);
    w.flushed();
    const auto before = w.values();
    screen.click (w.window, hosted::randomButtonX, hosted::libraryButtonsY, w.idle);
    size_t reported = 0;
    EXPECT_TRUE (hosted::waitFor (
        [&]
        {
            reported += w.flushed().size();
            return reported > 0 && w.values() != before;
        },
        w.idle, 3000))
        << reported << " changes reported to the host";
}
#endif
