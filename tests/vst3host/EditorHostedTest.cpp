// The editor as hosts show it: Brennik.vst3 under the framework's VST3 hosting and
// Brennik.clap under our CLAP test host, on the X server the tests run on.
#include "HostedEditor.h"
#include "Vst3TestHost.h"
#include "ui/Snapshot.h"

#include <gtest/gtest.h>

#if BRENNIK_HAS_CLAP
#include "ClapEventList.h"
#include "ClapPlayer.h"
#include "ClapTestHost.h"
#endif

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
void runHostMessages()
{
    for (int i = 0; i < 50 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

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

struct Vst3Window
{
    explicit Vst3Window (const juce::String& uiScale)
    {
        hosted::seedSettings (uiScale);
        juce::String error;
        instance = vst3test::loadBrennik (48000.0, 512, error);
        if (instance == nullptr)
        {
            ADD_FAILURE() << error;
            return;
        }
        editor.reset (instance->createEditorIfNeeded());
        if (editor == nullptr)
            return;
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        hosted::waitFor ([] { return false; }, runHostMessages, 1500);
    }

    ~Vst3Window()
    {
        editor.reset();
        runHostMessages();
        instance.reset();
    }

    unsigned long window() const { return (unsigned long)(juce::pointer_sized_uint)editor->getPeer()->getNativeHandle(); }

    float vrc6() const { return vst3test::findParameter (*instance, "vrc6Enabled")->getValue(); }

    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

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

void clapClickTurnsVrc6On (const juce::String& uiScale, int scale, const char* picture)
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

    const auto vrc6Id = vesk::test::ClapPlayer::idFor ("vrc6Enabled");
    double value = -1.0;
    ASSERT_TRUE (params->getValue (plugin, vrc6Id, &value));
    ASSERT_EQ (value, 0.0);

    screen.click (window, hosted::vrc6SwitchX * scale, hosted::vrc6SwitchY * scale, idle);
    double reported = -1.0;
    vesk::test::ClapEventList in, out;
    const auto reachedHost = [&]
    {
        out.clear();
        params->flush (plugin, &in.input, &out.output);
        for (const auto& [id, v] : out.paramValues())
            if (id == vrc6Id)
                reported = v;
        return reported == 1.0;
    };
    EXPECT_TRUE (hosted::waitFor (reachedHost, idle, 3000)) << "the host saw " << reported;
    EXPECT_TRUE (params->getValue (plugin, vrc6Id, &value));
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
    clapClickTurnsVrc6On ({}, 1, "clap-hosted");
}

TEST (HostedEditor, ClapOpensAtTheStoredScale)
{
    clapClickTurnsVrc6On ("2", 2, nullptr);
}
#endif
