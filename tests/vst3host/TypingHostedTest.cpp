// Typing into Brennik.vst3's hosted editor through XTEST, as a user at the X server does: the
// manual opened from the help menu and the save dialog opened with Ctrl+S take the letters typed
// next, and letters typed into a text field play no note.
#include "HostedEditor.h"
#include "Vst3Window.h"
#include "ui/Snapshot.h"

#include <gtest/gtest.h>

namespace
{
const juce::Colour primary (0xffb82030);
const juce::Colour hot (0xffd43040);
const juce::Colour surfaceElev (0xff383838);

// The help button, the menu's first item ("Open manual") below it, a dash of the manual's top
// band and the bar of its selected contents row, at the design size.
constexpr int helpX = 1028, helpY = 48;
constexpr int openManualX = 1040, openManualY = 70;
constexpr int manualDashX = 220, manualDashY = 182;
constexpr int selectedRowBarX = 230, selectedRowBarY = 302;

// Letters the on-screen keyboard plays from the computer keyboard (C, D, E, F, G, A and C#),
// typed overlapping, and matching nothing in the manual.
constexpr const char* playableWord = "gasket";

// The hosted editor once on the screen (when there is an X display), rendering a block of audio
// whenever it idles, with the loudest sample yet.
struct ListeningWindow
{
    ListeningWindow()
    {
        if (!screen.isOpen())
            return;
        host = std::make_unique<Vst3Window> (juce::String());
        missing = host->editor == nullptr ? juce::String ("no editor") : host->waitUntilShown (screen);
    }

    unsigned long window() const { return host->window(); }

    bool browserShown() { return screen.pixel (window(), hosted::browserPanelX, hosted::browserPanelY) == surfaceElev; }

    // Types the word until `done` holds: a window of another test program can hold the X keyboard
    // focus for a moment, and what is typed then never reaches this editor. Each try starts with
    // `prepare` and a fresh peak, so the peak tells what the try that arrived played.
    bool typeUntil (const char* word, const std::function<bool()>& done, const std::function<void()>& prepare = {})
    {
        for (int attempt = 0; attempt < 10; ++attempt)
        {
            if (prepare)
                prepare();
            peak = 0.0f;
            screen.typeRolling (word, idle);
            if (hosted::waitFor (done, idle, 3000))
                return true;
        }
        return false;
    }

    // Clicks Browse; whether the browser's panel then shows.
    bool openBrowser()
    {
        return screen.click (window(), hosted::browseButtonX, hosted::libraryButtonsY, idle) &&
               hosted::waitFor ([this] { return browserShown(); }, idle);
    }

    std::function<void()> idle = [this]
    {
        runHostMessages();
        if (host != nullptr && host->instance != nullptr)
            peak = juce::jmax (peak, host->renderBlockPeak());
    };

    hosted::Screen screen;
    std::unique_ptr<Vst3Window> host;
    juce::String missing; // what of the editor did not show
    float peak = 0.0f;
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
// the screen.
struct HostedTyping : testing::Test
{
    void SetUp() override
    {
        clearUserPresets();
        listening = std::make_unique<ListeningWindow>();
        if (!listening->screen.isOpen())
            GTEST_SKIP() << "no X display (run under xvfb-run)";
        ASSERT_TRUE (listening->missing.isEmpty()) << "the editor never showed " << listening->missing;
    }

    std::unique_ptr<ListeningWindow> listening;
};
} // namespace

TEST_F (HostedTyping, Vst3ManualFromTheHelpMenuTakesTypedLettersAndPlaysNoNote)
{
    auto& w = *listening;
    auto& screen = w.screen;
    const auto window = w.window();

    const auto underMenu = screen.pixel (window, openManualX, openManualY);
    ASSERT_TRUE (screen.click (window, helpX, helpY, w.idle)) << "Help is on the screen, under no other window";
    ASSERT_TRUE (hosted::waitFor ([&] { return screen.pixel (window, openManualX, openManualY) != underMenu; }, w.idle))
        << "the help menu opens";
    ASSERT_TRUE (screen.click (window, openManualX, openManualY, w.idle));
    const auto manualShown = [&]
    {
        return snapshot::near (screen.pixel (window, manualDashX, manualDashY), primary) &&
               snapshot::near (screen.pixel (window, selectedRowBarX, selectedRowBarY), hot);
    };
    ASSERT_TRUE (hosted::waitFor (manualShown, w.idle)) << "the manual opens with its first section selected";
    // Whatever the menu hands back comes within a few passes of the message loop.
    hosted::waitFor ([] { return false; }, w.idle, 500);
    w.peak = 0.0f;

    const auto listEmptied = [&]
    { return !snapshot::near (screen.pixel (window, selectedRowBarX, selectedRowBarY), hot); };
    EXPECT_TRUE (w.typeUntil (playableWord, listEmptied)) << "the letters reached the search box: nothing matches them";
    hosted::waitFor ([] { return false; }, w.idle, 300);
    EXPECT_EQ (w.peak, 0.0f) << "a letter typed into the search box played a note";
    EXPECT_TRUE (snapshot::write ("vst3-hosted-manual-typed", screen.grab (window, 1280, 980)));
}

TEST_F (HostedTyping, Vst3CtrlSThenTypingNamesTheSavedPreset)
{
    auto& w = *listening;
    auto& screen = w.screen;
    const auto window = w.window();

    // A click into the editor, then Ctrl+S; typed again if a window of another test program held
    // the keyboard focus for a moment.
    const auto dialogOpens = [&]
    {
        if (!screen.click (window, 700, 589, w.idle))
            return false;
        screen.typeKey ("s", true, w.idle);
        return hosted::waitFor ([&] { return screen.hasWindowTitled ("Save Preset"); }, w.idle, 1500);
    };
    ASSERT_TRUE (hosted::waitFor (dialogOpens, w.idle)) << "no save dialog";
    const auto dialog = screen.windowTitled ("Save Preset");
    hosted::waitFor ([] { return false; }, w.idle, 300);
    w.peak = 0.0f;

    screen.typeRolling (playableWord, w.idle);
    const auto size = screen.sizeOf (dialog);
    EXPECT_TRUE (snapshot::write ("vst3-hosted-save-typed", screen.grab (dialog, size.getWidth(), size.getHeight())));
    // "Save", left of "Cancel" in the dialog's button row.
    ASSERT_TRUE (screen.click (dialog, size.getWidth() / 2 - 50, size.getHeight() - 31, w.idle));
    EXPECT_TRUE (
        hosted::waitFor ([&] { return savedPresets (juce::String (playableWord) + ".*").size() == 1; }, w.idle))
        << "saved as: " << savedPresets ("*").getFirst().getFileName();
    EXPECT_EQ (w.peak, 0.0f) << "a letter typed into the name field played a note";
    clearUserPresets();
}

// A preset loaded from the browser is auditioned from the computer keyboard while the browser
// stays open.
TEST_F (HostedTyping, Vst3PresetLoadedInTheBrowserPlaysFromTheKeyboard)
{
    auto& w = *listening;
    auto& screen = w.screen;
    const auto window = w.window();

    // The third preset of "All presets" (a Modern one) and the detail pane's Load button, at the
    // design size.
    constexpr int thirdRowX = 432, thirdRowY = 362;
    constexpr int loadX = 867, loadY = 700;
    ASSERT_TRUE (w.openBrowser()) << "the browser opens";
    const auto engineBefore = w.host->value ("engineMode");
    const auto beforeLoad = screen.pixel (window, loadX, loadY);
    ASSERT_TRUE (screen.click (window, thirdRowX, thirdRowY, w.idle));
    ASSERT_TRUE (hosted::waitFor (
        [&]
        {
            if (screen.pixel (window, loadX, loadY) == beforeLoad)
                return false;
            screen.click (window, loadX, loadY, w.idle);
            return true;
        },
        w.idle))
        << "the detail pane shows Load";
    EXPECT_TRUE (hosted::waitFor ([&] { return w.host->value ("engineMode") != engineBefore; }, w.idle))
        << "Load brings the preset's engine, Modern";
    hosted::waitFor ([] { return false; }, w.idle, 500);
    w.peak = 0.0f;

    screen.typeRolling (playableWord, w.idle);
    hosted::waitFor ([] { return false; }, w.idle, 300);
    EXPECT_GT (w.peak, 0.01f) << "the keys played no note";
    EXPECT_TRUE (w.browserShown()) << "the browser stays open";
}

// Letters typed into the browser's search box filter the list and play no note.
TEST_F (HostedTyping, Vst3BrowserSearchTakesTypedLettersAndPlaysNoNote)
{
    auto& w = *listening;
    auto& screen = w.screen;
    const auto window = w.window();

    // The browser's search box and its list's first row, at the design size.
    constexpr int searchX = 980, searchY = 242;
    const juce::Rectangle<int> firstRow (400, 292, 200, 20);
    ASSERT_TRUE (w.openBrowser()) << "the browser opens";
    ASSERT_GT (textPixels (screen.grab (window, 1280, 980), firstRow), 20) << "the list shows presets";
    const auto clickIntoSearch = [&]
    {
        screen.click (window, searchX, searchY, w.idle);
        hosted::waitFor ([] { return false; }, w.idle, 300);
    };
    EXPECT_TRUE (w.typeUntil (
        playableWord, [&] { return textPixels (screen.grab (window, 1280, 980), firstRow) == 0; }, clickIntoSearch))
        << "the letters reached the search box: no preset matches them";
    hosted::waitFor ([] { return false; }, w.idle, 300);
    EXPECT_EQ (w.peak, 0.0f) << "a letter typed into the search box played a note";
}
