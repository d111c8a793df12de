// The notes of the editor of Brennik.vst3 (under the framework's VST3 hosting) and of Brennik.clap
// (under our CLAP test host), held as the child of a host's window while the host renders audio in
// 512-sample blocks at 48 kHz, with clicks and key edges sent through XTEST as a user makes them:
// the editor ends only the notes it started, and every one of those ends when its key or button
// comes up, the focus leaves the editor, or the editor closes.
#include "HostedDeliverable.h"
#include "ui/Snapshot.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <cmath>

namespace
{
constexpr int blockSize = 512;

// What the plug-in puts out once its voices are silent stays below this (-80 dBFS).
constexpr float silence = 1.0e-4f;
// A note played at the keys' velocity peaks far above this.
constexpr float audible = 0.01f;
constexpr int hostNote = 60;

// 300 ms of rendered audio, in whole blocks.
constexpr int blocksIn300Ms = (int)(0.3 * 48000.0 / blockSize) + 1;

// Blocks rendered after a click or a focus change before the level is read again: far more than
// the editor takes to handle it, and the host's note would have stopped within them.
constexpr int settleBlocks = 40;

// Points at the design size: the scope, where a click changes nothing, and the middle C key of the
// on-screen keyboard (which the computer key A plays), low on its white part.
constexpr int scopeX = 640, scopeY = 150;
constexpr int middleCX = 502, middleCY = 960;
constexpr int helpX = 1027, helpY = 47;
constexpr int saveX = 470, saveY = 18;
constexpr int openManualX = 1040, openManualY = 70;
constexpr int manualDashX = 220, manualDashY = 182;
constexpr int searchX = 980, searchY = 242;
constexpr int scaleBoxX = 1148, scaleBoxY = 48;
constexpr int firstScaleX = 1134, firstScaleY = 73;

const juce::Colour manualPrimary (0xffb82030);
const juce::Colour surfaceElev (0xff383838);

// The hosted editor, whose idle runs the host's messages and renders one block, with whatever notes
// the host sends in it.
struct PlayingWindow : HostedDeliverable
{
    explicit PlayingWindow (Format format, HostFocus focus = HostFocus::asItWas)
        : HostedDeliverable (format, focus)
    {
    }

    // The host sends a note-on (or -off) for the note in the next block.
    void hostSends (int note, bool on)
    {
        if (host != nullptr)
            hostMidi.addEvent (
                on ? juce::MidiMessage::noteOn (1, note, (juce::uint8)110) : juce::MidiMessage::noteOff (1, note), 0);
#if BRENNIK_HAS_CLAP
        if (clap != nullptr)
            hostEvents.addNote (on ? vesk::clap::eventNoteOn : vesk::clap::eventNoteOff, 0, 0, note, on ? 0.86 : 0.0);
#endif
    }

    void renderBlock()
    {
        juce::AudioBuffer<float> block;
        if (host != nullptr)
        {
            host->prepare();
            block = vst3test::render (*host->instance, blockSize, 1, hostMidi);
            hostMidi.clear();
        }
#if BRENNIK_HAS_CLAP
        if (clap != nullptr)
        {
            block = clap->renderBlock (hostEvents);
            hostEvents.clear();
        }
#endif
        level = block.getRMSLevel (0, 0, blockSize);
        peak = block.getMagnitude (0, blockSize);
        ++blocks;
    }

    // Renders blocks, running the host between them, until `count` more have been rendered.
    void renderBlocks (int count)
    {
        const auto until = blocks + count;
        hosted::waitFor ([&] { return blocks >= until; }, idle, hosted::patienceMs * 10);
    }

    // Closes the editor as the host closes its window; the plug-in goes on rendering.
    void closeEditor()
    {
        if (host != nullptr)
        {
            host->editor.reset();
            host->hostWindow.reset();
        }
#if BRENNIK_HAS_CLAP
        if (clap != nullptr)
            clap->closeEditor();
#endif
        editorOpen = false;
    }

    bool click (int x, int y)
    {
        return screen.click (window(), x, y, idle);
    }

    // Whether the middle C key is drawn held down, as the editor draws each note that sounds: its
    // red tint, not the white of a key up or the pale one of the key under the pointer.
    bool middleCDrawnDown()
    {
        return screen.pixel (window(), middleCX, middleCY).getGreen() < 0x90;
    }

    // The key A goes down; whether middle C then sounds.
    bool holdA()
    {
        screen.holdKey (XK_a, idle);
        return hosted::waitFor ([this] { return peak > audible; }, idle);
    }

    // The key A comes up. Once the editor drew middle C up again (or the time ran out), 300 ms of
    // audio later: whether the block that follows is silent.
    bool releaseAAndListen()
    {
        screen.releaseKey (XK_a, idle);
        return listenAfterMiddleCUp();
    }

    bool listenAfterMiddleCUp()
    {
        hosted::waitFor ([this] { return !middleCDrawnDown(); }, idle);
        return silent300MsLater();
    }

    bool silent300MsLater()
    {
        renderBlocks (blocksIn300Ms);
        renderBlock();
        return peak < silence;
    }

    std::function<void()> idle = [this]
    {
        if (host != nullptr && host->instance != nullptr)
            runHostMessages();
#if BRENNIK_HAS_CLAP
        if (clap != nullptr && clap->isOpen() && editorOpen)
            clap->idle();
#endif
        renderBlock();
    };

    juce::MidiBuffer hostMidi;
#if BRENNIK_HAS_CLAP
    vesk::test::ClapEventList hostEvents;
#endif
    bool editorOpen = true;
    float level = 0.0f; // the last block's RMS level (left)
    float peak = 0.0f;  // the last block's loudest sample
    int blocks = 0;
};

// Each test starts with the editor on the screen, silent, after a click on its scope that gives it
// the keyboard focus: Brennik.clap's for the tests whose name starts with "Clap", Brennik.vst3's
// for the others.
struct HostedNotes : testing::Test
{
    void SetUp() override
    {
        openEditor();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE (w->click (scopeX, scopeY));
        ASSERT_TRUE (hosted::waitFor ([this] { return w->screen.keysGoTo (w->window()); }, w->idle))
            << "the X keyboard focus is elsewhere";
    }

    void openEditor (HostFocus focus = HostFocus::asItWas)
    {
        const auto format = formatOfThisTest();
        if (!isBuilt (format))
            GTEST_SKIP() << "built without Brennik.clap";
        w.reset();
        w = std::make_unique<PlayingWindow> (format, focus);
        if (!w->screen.isOpen())
            GTEST_SKIP() << "no X display (run under xvfb-run)";
        ASSERT_TRUE (w->missing.isEmpty()) << "the editor never showed " << w->missing;
        w->renderBlock();
        ASSERT_EQ (w->peak, 0.0f) << "the editor sounded before anything was pressed";
    }

    // The host strikes its note and holds it; the level once it has settled.
    float hostStrikes()
    {
        w->hostSends (hostNote, false);
        w->hostSends (hostNote, true);
        w->renderBlocks (settleBlocks);
        return w->level;
    }

    // The host holds its note while the user clicks a knob, a mix bar, a combo box, a top-bar
    // button and a strip, and the window loses the focus to the host's own: the note sounds on.
    void hostNoteOutlivesClicksAndFocusChanges()
    {
        struct Case
        {
            const char* name;
            std::function<bool()> act;
            bool opensMenu = false;
        };
        unsigned long hostsOwnWindow = 0;
        const Case cases[] = {
            {"a click on the Master Volume knob", [&] { return w->click (923, 87); }},
            {"a click on the Pulse 1 mix bar", [&] { return w->click (131, 556); }},
            {"a click on the Duty box", [&] { return w->click (128, 267); }, true},
            {"a click on the Help button", [&] { return w->click (helpX, helpY); }, true},
            {"a click into a strip", [&] { return w->click (200, 490); }},
            {"the host's own window taking the focus",
             [&]
             {
                 hostsOwnWindow = w->screen.createWindow (8, 8);
                 w->screen.giveFocusTo (hostsOwnWindow);
                 return hostsOwnWindow != 0;
             }},
        };
        for (const auto& c : cases)
        {
            // The editor itself has the focus, as after a click where nothing takes it.
            ASSERT_TRUE (w->click (scopeX, scopeY));
            const auto before = hostStrikes();
            ASSERT_GT (before, audible) << "the host's note does not sound before " << c.name;
            ASSERT_TRUE (c.act()) << c.name;
            w->renderBlocks (settleBlocks);
            // A click on a mix bar sets the mix where it lands, and the level follows it.
            EXPECT_GT (w->level, before * 0.25f)
                << c.name << " ended the host's note (RMS " << before << " before, " << w->level << " after)";
            // The menu the click opened closes: Escape goes to it only once it is on the screen.
            if (c.opensMenu)
            {
                ASSERT_TRUE (hosted::waitFor ([this] { return w->screen.menuWindowShown(); }, w->idle))
                    << c.name << " opened no menu";
                w->screen.pressKey (XK_Escape, w->idle);
                ASSERT_TRUE (hosted::waitFor ([this] { return !w->screen.menuWindowShown(); }, w->idle))
                    << "Escape left the menu of " << c.name << " open";
            }
        }
        if (hostsOwnWindow != 0)
            w->screen.destroyWindow (hostsOwnWindow);
    }

    // Middle C held with the key A or the mouse, and the editor closes: nothing sounds 300 ms later.
    void keyNoteEndsWhenTheEditorCloses()
    {
        ASSERT_TRUE (w->holdA()) << "the key A plays no note";
        w->closeEditor();
        EXPECT_TRUE (w->silent300MsLater()) << "the key's note sounds on after the editor closed: " << w->peak;
        w->screen.releaseKey (XK_a, w->idle);
    }

    void mouseNoteEndsWhenTheEditorCloses()
    {
        ASSERT_TRUE (w->screen.pressAt (w->window(), middleCX, middleCY, w->idle));
        EXPECT_TRUE (hosted::waitFor ([this] { return w->peak > audible; }, w->idle)) << "the mouse plays no note";
        w->closeEditor();
        EXPECT_TRUE (w->silent300MsLater()) << "the mouse's note sounds on after the editor closed: " << w->peak;
        w->screen.releaseButton (w->idle);
    }

    std::unique_ptr<PlayingWindow> w;
};
} // namespace

TEST_F (HostedNotes, Vst3HostNoteOutlivesClicksAndFocusChanges)
{
    hostNoteOutlivesClicksAndFocusChanges();
}

TEST_F (HostedNotes, ClapHostNoteOutlivesClicksAndFocusChanges)
{
    hostNoteOutlivesClicksAndFocusChanges();
}

TEST_F (HostedNotes, Vst3KeyNoteEndsWhenTheEditorCloses)
{
    keyNoteEndsWhenTheEditorCloses();
}

TEST_F (HostedNotes, ClapKeyNoteEndsWhenTheEditorCloses)
{
    keyNoteEndsWhenTheEditorCloses();
}

TEST_F (HostedNotes, Vst3MouseNoteEndsWhenTheEditorCloses)
{
    mouseNoteEndsWhenTheEditorCloses();
}

TEST_F (HostedNotes, ClapMouseNoteEndsWhenTheEditorCloses)
{
    mouseNoteEndsWhenTheEditorCloses();
}

// A key and the mouse each end their own note when they come up, the key also in another window.
TEST_F (HostedNotes, Vst3KeyAndMouseNotesEndWhenLetGoWhereverTheFocusIs)
{
    ASSERT_TRUE (w->holdA()) << "the key A plays no note";
    EXPECT_TRUE (w->releaseAAndListen()) << "the key's note sounds on after its release: " << w->peak;

    ASSERT_TRUE (w->screen.pressAt (w->window(), middleCX, middleCY, w->idle));
    ASSERT_TRUE (hosted::waitFor ([this] { return w->peak > audible; }, w->idle)) << "the mouse plays no note";
    w->screen.releaseButton (w->idle);
    EXPECT_TRUE (w->listenAfterMiddleCUp()) << "the mouse's note sounds on after its release: " << w->peak;

    // A comes up in the host's own window, which took the focus meanwhile.
    ASSERT_TRUE (w->holdA()) << "the key A plays no note";
    const auto hostsOwnWindow = w->screen.createWindow (8, 8);
    w->screen.giveFocusTo (hostsOwnWindow);
    EXPECT_TRUE (w->releaseAAndListen()) << "the key's note sounds on after its release elsewhere: " << w->peak;
    w->screen.destroyWindow (hostsOwnWindow);
}

#if BRENNIK_HAS_CLAP
// The host hides the editor while A is held.
TEST_F (HostedNotes, ClapKeyNoteEndsWhenTheEditorIsHidden)
{
    ASSERT_TRUE (w->holdA()) << "the key A plays no note";
    w->clap->gui->hide (w->clap->plugin);
    EXPECT_TRUE (w->silent300MsLater()) << "the key's note sounds on after the editor was hidden: " << w->peak;
    w->screen.releaseKey (XK_a, w->idle);
}
#endif

// Help, Escape (the focus stays on the Help button), A goes down, Save opens its window, A comes up
// inside it, Escape: nothing sounds 300 ms after the release.
TEST_F (HostedNotes, Vst3KeyLetGoInsideTheSaveWindowEndsItsNote)
{
    // The menu shows before Escape, which then closes it, not the editor's unsolo under it.
    const auto underMenu = w->screen.pixel (w->window(), openManualX, openManualY);
    const auto menuShown = [&] { return w->screen.pixel (w->window(), openManualX, openManualY) != underMenu; };
    ASSERT_TRUE (w->click (helpX, helpY));
    ASSERT_TRUE (hosted::waitFor (menuShown, w->idle)) << "the Help menu opens";
    w->screen.pressKey (XK_Escape, w->idle);
    ASSERT_TRUE (hosted::waitFor ([&] { return !menuShown(); }, w->idle)) << "Escape closes the Help menu";
    ASSERT_TRUE (w->holdA()) << "the key A plays no note with the focus on the Help button";
    ASSERT_TRUE (w->click (saveX, saveY));
    ASSERT_TRUE (hosted::waitFor ([this] { return w->screen.hasWindowTitled ("Save Preset"); }, w->idle))
        << "no save window";
    const auto dialog = w->screen.windowTitled ("Save Preset");
    ASSERT_TRUE (hosted::waitFor ([&] { return w->screen.keysGoTo (dialog); }, w->idle))
        << "the save window takes the keyboard focus";
    const auto silent = w->releaseAAndListen();
    const auto peak = w->peak;
    w->screen.pressKey (XK_Escape, w->idle);
    EXPECT_TRUE (hosted::waitFor ([this] { return !w->screen.hasWindowTitled ("Save Preset"); }, w->idle))
        << "Escape closes the save window";
    EXPECT_TRUE (silent) << "the key's note sounds on after its release inside the save window: " << peak;
    EXPECT_TRUE (w->holdA()) << "the key A plays nothing once the save window closed";
    EXPECT_TRUE (w->releaseAAndListen()) << "the key's note sounds on after its release: " << w->peak;
}

namespace
{
// After an overlay closed with Escape, the key A plays at once.
struct OverlayCase
{
    const char* name;
    bool typesFirst;
    bool browser; // the preset browser rather than the manual
};
} // namespace

TEST_F (HostedNotes, Vst3KeysPlayOnceAnOverlayClosedWithEscape)
{
    const auto manualShown = [this]
    { return snapshot::near (w->screen.pixel (w->window(), manualDashX, manualDashY), manualPrimary); };
    const auto browserShown = [this]
    { return w->screen.pixel (w->window(), hosted::browserPanelX, hosted::browserPanelY) == surfaceElev; };
    const OverlayCase cases[] = {
        {"the manual, after typing", true, false},
        {"the manual", false, false},
        {"the browser, after typing", true, true},
    };
    for (const auto& c : cases)
    {
        const auto shown = c.browser ? std::function<bool()> (browserShown) : std::function<bool()> (manualShown);
        if (c.browser)
        {
            ASSERT_TRUE (w->click (hosted::browseButtonX, hosted::libraryButtonsY)) << c.name;
            ASSERT_TRUE (hosted::waitFor (shown, w->idle)) << c.name << " does not open";
            ASSERT_TRUE (w->click (searchX, searchY)) << c.name;
        }
        else
        {
            const auto underMenu = w->screen.pixel (w->window(), openManualX, openManualY);
            ASSERT_TRUE (w->click (helpX, helpY));
            ASSERT_TRUE (hosted::waitFor (
                [&] { return w->screen.pixel (w->window(), openManualX, openManualY) != underMenu; }, w->idle));
            ASSERT_TRUE (w->screen.chooseMenuEntry (w->window(), openManualX, openManualY, w->idle)) << c.name;
            ASSERT_TRUE (hosted::waitFor (shown, w->idle)) << c.name << " does not open";
        }
        if (c.typesFirst)
            w->screen.typeRolling ("dpcm", w->idle);
        w->screen.pressKey (XK_Escape, w->idle);
        ASSERT_TRUE (hosted::waitFor ([&] { return !shown(); }, w->idle)) << "Escape does not close " << c.name;
        w->renderBlocks (settleBlocks);
        ASSERT_LT (w->peak, silence) << c.name << ": something sounds before a key is held";
        EXPECT_TRUE (w->holdA()) << "the key A plays nothing after " << c.name << " closed";
        EXPECT_TRUE (w->releaseAAndListen()) << c.name << ": the key's note sounds on after its release: " << w->peak;
    }
}

namespace
{
// A menu of the editor, opened by a click on its control with A held; A comes up while the menu is
// open, and the menu closes with a click outside it or with Escape.
struct MenuCase
{
    const char* name;
    int x, y;
    bool rightButton;
};

const MenuCase menuCases[] = {
    {"the Help menu", helpX, helpY, false},
    {"the preset box's menu", 242, 18, false},
    {"the Duty box's menu", 128, 267, false},
    {"the Master Volume knob's right-click menu", 923, 87, true},
};

// Each menu, each way of closing it: the note of a key let go while the menu was open has ended
// 300 ms after the menu closed, and the key plays again afterwards.
void keyLetGoInsideAMenuEndsItsNote (HostedNotes& t)
{
    auto& w = *t.w;
    for (const auto& menu : menuCases)
        for (const bool byEscape : {false, true})
        {
            const juce::String name =
                juce::String (menu.name) + (byEscape ? " closed with Escape" : " closed with a click");
            ASSERT_TRUE (w.click (scopeX, scopeY)) << name;
            ASSERT_TRUE (w.holdA()) << name << ": the key A plays no note";
            ASSERT_TRUE (menu.rightButton ? w.screen.rightClick (w.window(), menu.x, menu.y, w.idle)
                                          : w.click (menu.x, menu.y))
                << name;
            ASSERT_TRUE (hosted::waitFor ([&] { return w.screen.menuWindowShown(); }, w.idle))
                << name << " does not open";
            w.screen.releaseKey (XK_a, w.idle);
            w.renderBlocks (settleBlocks);
            if (byEscape)
                w.screen.pressKey (XK_Escape, w.idle);
            else
                ASSERT_TRUE (w.click (scopeX, scopeY)) << name;
            ASSERT_TRUE (hosted::waitFor ([&] { return !w.screen.menuWindowShown(); }, w.idle))
                << name << ": the menu stays open";
            EXPECT_TRUE (w.silent300MsLater()) << name << ": the key's note sounds on: RMS " << w.level;
            // Whatever the menu left behind, the next stroke plays and ends.
            ASSERT_TRUE (w.click (scopeX, scopeY)) << name;
            EXPECT_TRUE (w.holdA()) << name << ": the key A plays nothing afterwards";
            EXPECT_TRUE (w.releaseAAndListen()) << name << ": the next note sounds on: " << w.peak;
        }
}
} // namespace

TEST_F (HostedNotes, Vst3KeyLetGoInsideAMenuEndsItsNote)
{
    keyLetGoInsideAMenuEndsItsNote (*this);
}

TEST_F (HostedNotes, ClapKeyLetGoInsideAMenuEndsItsNote)
{
    keyLetGoInsideAMenuEndsItsNote (*this);
}

namespace
{
// Each case opens its own editor: nothing in it has been clicked yet.
struct HostedNotesOfAFreshEditor : HostedNotes
{
    void SetUp() override {}
};

// How the first click reaches a freshly opened editor.
struct FirstClickCase
{
    const char* name;
    HostFocus focus;
    bool quick; // its press and release are handled together
};

const FirstClickCase firstClickCases[] = {
    {"a click with the focus where it was", HostFocus::asItWas, false},
    // The editor's window learns that the click gave it the focus only once the menu is open.
    {"a quick click with the focus on the host's own window", HostFocus::onItsOwnWindow, true},
};

// The first click goes to the control at (x, y), whose menu `close` then closes: the key A plays at
// once.
void keysPlayAfterTheFirstMenuCloses (HostedNotes& t, int x, int y, const std::function<void (PlayingWindow&)>& close)
{
    for (const auto& c : firstClickCases)
    {
        t.openEditor (c.focus);
        if (t.IsSkipped() || t.HasFatalFailure())
            return;
        auto& w = *t.w;
        if (c.focus == HostFocus::onItsOwnWindow)
            ASSERT_TRUE (w.screen.keysGoTo (w.hostsOwnWindow)) << c.name << ": the host's window has no focus";
        ASSERT_TRUE (c.quick ? w.screen.quickClick (w.window(), x, y, w.idle) : w.click (x, y)) << c.name;
        ASSERT_TRUE (hosted::waitFor ([&] { return w.screen.menuWindowShown(); }, w.idle))
            << c.name << ": the menu does not open";
        close (w);
        ASSERT_TRUE (hosted::waitFor ([&] { return !w.screen.menuWindowShown(); }, w.idle))
            << c.name << ": the menu stays open";
        w.screen.holdKey (XK_a, w.idle);
        EXPECT_TRUE (hosted::waitFor ([&] { return w.peak > audible; }, w.idle))
            << c.name << ": the key A plays nothing until the editor is clicked";
        EXPECT_TRUE (w.releaseAAndListen()) << c.name << ": the key's note sounds on after its release: " << w.peak;
    }
}

void keysPlayAfterTheFirstMenuClosedWithEscape (HostedNotes& t)
{
    keysPlayAfterTheFirstMenuCloses (t, helpX, helpY, [] (PlayingWindow& w) { w.screen.pressKey (XK_Escape, w.idle); });
}

// The scale box's menu, whose first entry is the scale the editor has already: choosing it
// changes nothing, and nothing takes the focus.
void keysPlayAfterTheFirstMenusEntryIsChosen (HostedNotes& t)
{
    keysPlayAfterTheFirstMenuCloses (
        t, scaleBoxX, scaleBoxY,
        [] (PlayingWindow& w)
        {
            EXPECT_TRUE (w.screen.chooseMenuEntry (w.window(), firstScaleX, firstScaleY, w.idle))
                << "the menu's 100 % never showed the pointer";
        });
}
} // namespace

TEST_F (HostedNotesOfAFreshEditor, Vst3KeysPlayAfterTheFirstMenuClosedWithEscape)
{
    keysPlayAfterTheFirstMenuClosedWithEscape (*this);
}

TEST_F (HostedNotesOfAFreshEditor, ClapKeysPlayAfterTheFirstMenuClosedWithEscape)
{
    keysPlayAfterTheFirstMenuClosedWithEscape (*this);
}

TEST_F (HostedNotesOfAFreshEditor, Vst3KeysPlayAfterAnEntryOfTheFirstMenuIsChosen)
{
    keysPlayAfterTheFirstMenusEntryIsChosen (*this);
}

TEST_F (HostedNotesOfAFreshEditor, ClapKeysPlayAfterAnEntryOfTheFirstMenuIsChosen)
{
    keysPlayAfterTheFirstMenusEntryIsChosen (*this);
}
