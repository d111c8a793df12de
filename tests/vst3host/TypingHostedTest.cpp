// Typing into the editor of Brennik.vst3 (under the framework's VST3 hosting) and of Brennik.clap
// (under our CLAP test host) through XTEST, as a user at the X server does, with the editor held
// as the child of a host's window: letters typed while the manual, the browser or a dialog is
// open go into its text field wherever the focus was left, and none of them plays a note. Each test
// types once, and keeps the loudest sample from its first click to its end.
#include "HostedDeliverable.h"
#include "services/LocalServer.h"
#include "ui/Snapshot.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

namespace
{
const juce::Colour primary (0xffb82030);
const juce::Colour hot (0xffd43040);
const juce::Colour surfaceElev (0xff383838);

// The help button, the menu's first item ("Open manual") below it, a dash of the manual's top
// band, the bar of its first contents row (the rows are 28 px apart) and the inside of its search
// box, at the design size.
constexpr int helpX = 1028, helpY = 48;
constexpr int openManualX = 1040, openManualY = 70;
constexpr int manualDashX = 220, manualDashY = 182;
constexpr int rowBarX = 230, firstRowBarY = 302, rowPitch = 28;
const juce::Rectangle<int> manualSearchInside (233, 227, 714, 28);

// The browser's search box inside, its list's first row, the third row and the detail pane's Load
// button, at the design size.
const juce::Rectangle<int> browserSearchInside (875, 233, 214, 20);
const juce::Rectangle<int> browserFirstRow (400, 292, 200, 20);
constexpr int thirdRowX = 432, thirdRowY = 362;
constexpr int loadX = 867, loadY = 700;

// The Updates button, and a point of the update dialog's card left of its text.
constexpr int updatesX = 963, updatesY = 47;
constexpr int updateCardX = 440, updateCardY = 490;

// Letters the on-screen keyboard plays from the computer keyboard, typed overlapping, matching
// nothing in the manual or the library, each wide enough in either font that a lost one shows.
constexpr const char* playableWord = "hawkpod";

// The columns of the area that hold pixels light enough to be typed text: from the first to
// the last, empty when there are none.
juce::Range<int> inkColumns (const juce::Image& image, juce::Rectangle<int> area)
{
    int first = -1, last = -1;
    for (int x = area.getX(); x < area.getRight(); ++x)
        for (int y = area.getY(); y < area.getBottom(); ++y)
            if (image.getPixelAt (x, y).getBrightness() > 0.5f)
            {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return first < 0 ? juce::Range<int>() : juce::Range<int> (first, last + 1);
}

// The typeface the manual's search box writes in, read from the file the plug-in embeds.
juce::Font manualSearchFont()
{
    juce::MemoryBlock data;
    if (!juce::File (BRENNIK_MONO_FONT).loadFileAsData (data))
        return juce::Font (13.0f);
    return juce::Font (juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize())).withHeight (13.0f);
}

// The editor of either deliverable in a host's window once on the screen (when there is an X
// display), rendering a block of audio whenever it idles, with the loudest sample yet.
struct ListeningWindow : HostedDeliverable
{
    explicit ListeningWindow (Format format)
        : HostedDeliverable (format)
    {
    }

    juce::Image picture()
    {
        return screen.grab (window(), 1280, 980);
    }

    bool browserShown()
    {
        return screen.pixel (window(), hosted::browserPanelX, hosted::browserPanelY) == surfaceElev;
    }

    bool manualShown()
    {
        return snapshot::near (screen.pixel (window(), manualDashX, manualDashY), primary);
    }

    // Whether the bar of the manual's contents row marks it selected.
    bool manualRowSelected (int row)
    {
        return snapshot::near (screen.pixel (window(), rowBarX, firstRowBarY + row * rowPitch), hot);
    }

    // Whether a text field's inside shows the word, judged by the width it takes in that font: a
    // letter lost or added changes it by a whole letter.
    bool fieldShows (juce::Rectangle<int> inside, const juce::Font& font, const juce::String& word)
    {
        shownWidth = inkColumns (picture(), inside).getLength();
        expectedWidth = font.getStringWidthFloat (word);
        return std::abs ((float)shownWidth - expectedWidth) <= 3.0f;
    }

    // Clicks Browse; whether the browser's panel then shows.
    bool openBrowser()
    {
        return screen.click (window(), hosted::browseButtonX, hosted::libraryButtonsY, idle) &&
               hosted::waitFor ([this] { return browserShown(); }, idle);
    }

    // Clicks the browser's third row; whether the detail pane then shows its preset.
    bool clickRowForDetails()
    {
        const auto beforeDetail = screen.pixel (window(), loadX, loadY);
        return screen.click (window(), thirdRowX, thirdRowY, idle) &&
               hosted::waitFor ([&] { return screen.pixel (window(), loadX, loadY) != beforeDetail; }, idle);
    }

    // Clicks Help, then the menu's "Open manual"; whether the manual then shows.
    bool openManualFromTheHelpMenu()
    {
        const auto underMenu = screen.pixel (window(), openManualX, openManualY);
        return screen.click (window(), helpX, helpY, idle) &&
               hosted::waitFor ([&] { return screen.pixel (window(), openManualX, openManualY) != underMenu; }, idle) &&
               screen.chooseMenuEntry (window(), openManualX, openManualY, idle) &&
               hosted::waitFor ([this] { return manualShown() && manualRowSelected (0); }, idle);
    }

    // Waits until keys typed now reach the host's window, which the plug-in's window is inside.
    bool keysReachTheEditor()
    {
        return hosted::waitFor ([this] { return screen.keysGoTo (window()); }, idle);
    }

    // Escape, and a wait until `closed`: every key typed before it has been handled by then, and
    // whatever note one of them started sounds in the block rendered next.
    bool escapeCloses (const std::function<bool()>& closed)
    {
        screen.pressKey (XK_Escape, idle);
        const bool done = hosted::waitFor (closed, idle);
        idle();
        return done;
    }

    std::function<void()> idle = [this]
    {
        if (host != nullptr && host->instance != nullptr)
        {
            runHostMessages();
            peak = juce::jmax (peak, host->renderBlockPeak());
        }
#if BRENNIK_HAS_CLAP
        if (clap != nullptr && clap->isOpen())
        {
            clap->idle();
            peak = juce::jmax (peak, clap->renderBlockPeak());
        }
#endif
    };

    float peak = 0.0f;
    int shownWidth = 0;
    float expectedWidth = 0.0f;
};

// How many pixels of the picture's rectangle are light enough to be text.
int textPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += image.getPixelAt (x, y).getBrightness() > 0.6f ? 1 : 0;
    return n;
}

juce::Array<juce::File> savedPresets (const juce::String& pattern)
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Brennik/Presets")
        .findChildFiles (juce::File::findFiles, false, pattern);
}
// Removes the user presets an earlier test saved, whose names a search could match.
void clearUserPresets()
{
    for (const auto& file : savedPresets ("*"))
        file.deleteFile();
}
// Each test starts from an empty user library (before the plug-in reads it) with the editor on
// the screen and silent: Brennik.clap's for the tests whose name starts with "Clap", Brennik.vst3's
// for the others.
struct HostedTyping : testing::Test
{
    void SetUp() override
    {
        const auto format = formatOfThisTest();
        if (!isBuilt (format))
            GTEST_SKIP() << "built without Brennik.clap";
        clearUserPresets();
        listening = std::make_unique<ListeningWindow> (format);
        if (!listening->screen.isOpen())
            GTEST_SKIP() << "no X display (run under xvfb-run)";
        ASSERT_TRUE (listening->missing.isEmpty()) << "the editor never showed " << listening->missing;
        ASSERT_EQ (listening->peak, 0.0f) << "the editor sounded before anything was pressed";
    }

    // Types the word once into the manual, which must show it in its search box, match nothing
    // with it, close on Escape, and have played no note since the test's first click.
    void expectManualTakesTheWord (const char* picture)
    {
        auto& w = *listening;
        ASSERT_TRUE (w.keysReachTheEditor()) << "the X keyboard focus is elsewhere";
        w.screen.typeRolling (playableWord, w.idle);
        const auto font = manualSearchFont();
        EXPECT_TRUE (hosted::waitFor ([&] { return w.fieldShows (manualSearchInside, font, playableWord); }, w.idle))
            << "the search box shows " << w.shownWidth << " px of text, \"" << playableWord << "\" takes "
            << w.expectedWidth;
        EXPECT_FALSE (w.manualRowSelected (0)) << "the contents list still lists sections";
        EXPECT_TRUE (snapshot::write (picture, w.picture()));
        EXPECT_TRUE (w.escapeCloses ([&] { return !w.manualShown(); })) << "Escape closes the manual";
        EXPECT_EQ (w.peak, 0.0f) << "a letter typed into the manual played a note";
    }

    // The same for the browser's search box, whose list then shows nothing.
    void expectBrowserSearchTakesTheWord()
    {
        auto& w = *listening;
        ASSERT_TRUE (w.keysReachTheEditor()) << "the X keyboard focus is elsewhere";
        w.screen.typeRolling (playableWord, w.idle);
        const juce::Font font (13.0f);
        EXPECT_TRUE (hosted::waitFor ([&] { return w.fieldShows (browserSearchInside, font, playableWord); }, w.idle))
            << "the search box shows " << w.shownWidth << " px of text, \"" << playableWord << "\" takes "
            << w.expectedWidth;
        EXPECT_EQ (textPixels (w.picture(), browserFirstRow), 0) << "the list still shows presets";
        EXPECT_TRUE (w.escapeCloses ([&] { return !w.browserShown(); })) << "Escape closes the browser";
        EXPECT_EQ (w.peak, 0.0f) << "a letter typed into the browser played a note";
    }

    // The help menu used with the mouse. When its window takes the X keyboard focus, the editor's
    // window, focused again once the manual opened, hands the focus back to the Help button.
    void helpMenuThenTyping (const char* picture)
    {
        ASSERT_TRUE (listening->openManualFromTheHelpMenu()) << "the manual opens with its first section selected";
        expectManualTakesTheWord (picture);
    }

    void contentsEntryClickedThenTyping (const char* picture)
    {
        auto& w = *listening;
        ASSERT_TRUE (w.openManualFromTheHelpMenu()) << "the manual opens with its first section selected";
        ASSERT_TRUE (w.screen.click (w.window(), rowBarX + 60, firstRowBarY + 2 * rowPitch, w.idle));
        ASSERT_TRUE (hosted::waitFor ([&] { return w.manualRowSelected (2) && !w.manualRowSelected (0); }, w.idle))
            << "the click selects the third section";
        expectManualTakesTheWord (picture);
    }

    // A click on the manual's panel where it shows nothing gives the manual itself the focus.
    void manualBackgroundClickedThenTyping (const char* picture)
    {
        auto& w = *listening;
        constexpr int panelBackgroundX = 700, panelBackgroundY = 268;
        ASSERT_TRUE (w.openManualFromTheHelpMenu()) << "the manual opens with its first section selected";
        ASSERT_TRUE (w.screen.click (w.window(), panelBackgroundX, panelBackgroundY, w.idle));
        expectManualTakesTheWord (picture);
    }

    // Browse, a click on a row, which then has the focus, and typing.
    void browserRowClickedThenTyping()
    {
        auto& w = *listening;
        ASSERT_TRUE (w.openBrowser()) << "the browser opens";
        ASSERT_GT (textPixels (w.picture(), browserFirstRow), 20) << "the list shows presets";
        ASSERT_TRUE (w.clickRowForDetails()) << "the detail pane shows the row's preset";
        expectBrowserSearchTakesTheWord();
    }

    // The update dialog has no text field: letters typed while it is open do nothing, and Escape
    // still closes it.
    void updateDialogOpenThenTyping()
    {
        auto& w = *listening;
        LocalServer server;
        ASSERT_TRUE (server.isRunning());
        server.setRoute ("/latest.json", LocalServer::route (404, ""));
        hosted::ScopedVariable update ("BRENNIK_UPDATE_URL", server.url ("/latest.json"));

        const auto cardShown = [&] { return w.screen.pixel (w.window(), updateCardX, updateCardY) == surfaceElev; };
        ASSERT_FALSE (cardShown());
        ASSERT_TRUE (w.screen.click (w.window(), updatesX, updatesY, w.idle));
        ASSERT_TRUE (hosted::waitFor (cardShown, w.idle)) << "the update dialog opens";
        ASSERT_TRUE (w.keysReachTheEditor()) << "the X keyboard focus is elsewhere";
        w.screen.typeRolling (playableWord, w.idle);
        EXPECT_TRUE (cardShown()) << "the letters closed the dialog";
        EXPECT_TRUE (w.escapeCloses ([&] { return !cardShown(); })) << "Escape closes the dialog";
        EXPECT_EQ (w.peak, 0.0f) << "a letter typed with the update dialog open played a note";
    }

    std::unique_ptr<ListeningWindow> listening;
};
} // namespace

TEST_F (HostedTyping, Vst3ManualFromTheHelpMenuTakesTypedLettersAndPlaysNoNote)
{
    helpMenuThenTyping ("vst3-hosted-manual-typed");
}

TEST_F (HostedTyping, Vst3ManualContentsEntryClickedThenTypingSearches)
{
    contentsEntryClickedThenTyping ("vst3-hosted-manual-row-typed");
}

TEST_F (HostedTyping, Vst3ManualBackgroundClickedThenTypingSearches)
{
    manualBackgroundClickedThenTyping ("vst3-hosted-manual-background-typed");
}

TEST_F (HostedTyping, Vst3BrowserRowClickedThenTypingSearches)
{
    browserRowClickedThenTyping();
}

TEST_F (HostedTyping, Vst3UpdateDialogOpenLettersPlayNoNote)
{
    updateDialogOpenThenTyping();
}

TEST_F (HostedTyping, ClapManualFromTheHelpMenuTakesTypedLettersAndPlaysNoNote)
{
    helpMenuThenTyping ("clap-hosted-manual-typed");
}

TEST_F (HostedTyping, ClapManualContentsEntryClickedThenTypingSearches)
{
    contentsEntryClickedThenTyping ("clap-hosted-manual-row-typed");
}

TEST_F (HostedTyping, ClapManualBackgroundClickedThenTypingSearches)
{
    manualBackgroundClickedThenTyping ("clap-hosted-manual-background-typed");
}

TEST_F (HostedTyping, ClapBrowserRowClickedThenTypingSearches)
{
    browserRowClickedThenTyping();
}

TEST_F (HostedTyping, ClapUpdateDialogOpenLettersPlayNoNote)
{
    updateDialogOpenThenTyping();
}

// A preset loaded from the browser leaves the focus on Load; the letters typed next still search.
TEST_F (HostedTyping, Vst3BrowserPresetLoadedThenTypingSearches)
{
    auto& w = *listening;
    ASSERT_TRUE (w.openBrowser()) << "the browser opens";
    const auto engineBefore = w.host->value ("engineMode");
    ASSERT_TRUE (w.clickRowForDetails()) << "the detail pane shows Load";
    ASSERT_TRUE (w.screen.click (w.window(), loadX, loadY, w.idle));
    ASSERT_TRUE (hosted::waitFor ([&] { return w.host->value ("engineMode") != engineBefore; }, w.idle))
        << "Load brings the preset's engine, Modern";
    ASSERT_TRUE (w.browserShown()) << "the browser stays open";
    expectBrowserSearchTakesTheWord();
}

// Letters typed into the browser's search box after a click into it.
TEST_F (HostedTyping, Vst3BrowserSearchTakesTypedLettersAndPlaysNoNote)
{
    auto& w = *listening;
    constexpr int searchX = 980, searchY = 242;
    ASSERT_TRUE (w.openBrowser()) << "the browser opens";
    ASSERT_GT (textPixels (w.picture(), browserFirstRow), 20) << "the list shows presets";
    ASSERT_TRUE (w.screen.click (w.window(), searchX, searchY, w.idle));
    expectBrowserSearchTakesTheWord();
}

TEST_F (HostedTyping, Vst3CtrlSThenTypingNamesTheSavedPreset)
{
    auto& w = *listening;
    auto& screen = w.screen;
    const auto window = w.window();

    // A click into the editor, then Ctrl+S.
    ASSERT_TRUE (screen.click (window, 700, 589, w.idle));
    ASSERT_TRUE (w.keysReachTheEditor()) << "the X keyboard focus is elsewhere";
    screen.typeKey ("s", true, w.idle);
    ASSERT_TRUE (hosted::waitFor ([&] { return screen.hasWindowTitled ("Save Preset"); }, w.idle)) << "no save dialog";
    const auto dialog = screen.windowTitled ("Save Preset");
    ASSERT_TRUE (hosted::waitFor ([&] { return screen.keysGoTo (dialog); }, w.idle))
        << "the dialog takes the keyboard focus";

    screen.typeRolling (playableWord, w.idle);
    const auto size = screen.sizeOf (dialog);
    EXPECT_TRUE (snapshot::write ("vst3-hosted-save-typed", screen.grab (dialog, size.getWidth(), size.getHeight())));
    // "Save", left of "Cancel" in the dialog's button row.
    ASSERT_TRUE (screen.click (dialog, size.getWidth() / 2 - 50, size.getHeight() - 31, w.idle));
    EXPECT_TRUE (
        hosted::waitFor ([&] { return savedPresets (juce::String (playableWord) + ".*").size() == 1; }, w.idle))
        << "saved as: " << savedPresets ("*").getFirst().getFileName();
    w.idle();
    EXPECT_EQ (w.peak, 0.0f) << "a letter typed into the name field played a note";
    clearUserPresets();
}
