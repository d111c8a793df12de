/*
 * Checks the modulation bar's four sections, each 320 px wide at full size, reaching every control
 * through its tooltip. The tests cover layout, combo box choices, which parameter each click
 * changes, how enable switches show in lamps and veils, and the Load button's route through the
 * fake platform's file chooser to the owner's callback. A last test inside the full editor fills
 * the user sample slots one after another.
 */
#include "ui/FakePlatform.h"
#include "ui/panels/BarTestSupport.h"

#include "ui/shell/BrennikUi.h"

namespace
{
using namespace bartest;
using vesk::ModulationBarComponent;
using vesk::ui::Palette;
using Rect = juce::Rectangle<int>;

struct ModulationBarFixture : testing::Test
{
    BrennikProcessor processor;
    // Declared before the bar, so the fake platform exists for the bar's whole life and is
    // destroyed after it.
    FakePlatform desktop;
    ModulationBarComponent bar{processor.apvts};

    // Finds a child of the bar by its tooltip text, so each tooltip must be unique within the bar.
    juce::Component& control (const char* tooltip) { return childWithTooltip<juce::Component> (bar, tooltip); }
    juce::ComboBox& box (const char* tooltip) { return childWithTooltip<juce::ComboBox> (bar, tooltip); }
    juce::Button& loadButton()
    {
        return childWithTooltip<juce::Button> (bar, "Load custom DPCM sample (.dmc or .wav)");
    }
};

// A raw DPCM file of a few bytes in the test's private home.
juce::File dpcmFile (const juce::String& name)
{
    // Writes a few fixed bytes to the named file in the temp directory, replacing any earlier
    // copy, so the returned file exists and is not empty.
    auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
    const juce::uint8 bytes[] = {0x55, 0xaa, 0x0f, 0xf0, 0x33, 0xcc, 0x00, 0xff};
    file.replaceWithData (bytes, sizeof (bytes));
    return file;
}

TEST_F (ModulationBarFixture, FullSizeLayout)
{
    bar.setSize (1280, 180);
    // In the first section, three knobs of 97 px with 6-pixel gaps run from 8 to 311, since 8 + 97
    // = 105 and 105 + 6 = 111.
    expectPlaces (bar, 320,
                  {
                      {"LFO rate in Hz", 0, {8, 60, 97, 112}, {8, 48, 97, 12}},
                      {"Vibrato depth (pitch modulation)", 0, {111, 60, 97, 112}, {111, 48, 97, 12}},
                      {"Tremolo depth (volume modulation)", 0, {214, 60, 97, 112}, {214, 48, 97, 12}},
                      {"Portamento glide time in seconds", 1, {8, 60, 304, 112}, {8, 48, 304, 12}},
                      {"Arpeggiator note order pattern", 2, {8, 60, 304, 22}, {8, 48, 304, 12}},
                      {"Arpeggiator speed in Hz", 2, {8, 100, 97, 44}, {8, 88, 97, 12}},
                      {"Arpeggiator octave range (1-4)", 2, {111, 100, 97, 44}, {111, 88, 97, 12}},
                      {"Arpeggiator gate length (note duration)", 2, {214, 100, 97, 44}, {214, 88, 97, 12}},
                      {"Sync arp rate to host tempo", 2, {8, 150, 60, 22}, {}},
                      {"Arp tempo sync note division", 2, {74, 150, 238, 22}, {}},
                      {"Select DPCM sample to play", 3, {8, 105, 250, 22}, {8, 48, 304, 12}},
                      {"Load custom DPCM sample (.dmc or .wav)", 3, {264, 105, 48, 22}, {}},
                  });

    const char* toggles[] = {"Enable LFO", "Enable Portamento", "Enable Arpeggiator", "Enable DPCM"};
    // One 32-pixel switch sits at each section's top-left, offset 5 px in and 4 px down: x 5, 325,
    // 645 and 965.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (control (toggles[i]).getBounds(), Rect (i * 320 + 5, 4, 32, 32)) << toggles[i];
    EXPECT_EQ (captionOf (bar, control ("Arpeggiator note order pattern")).getText(), "Pattern");
    EXPECT_EQ (captionOf (bar, control ("Select DPCM sample to play")).getText(), "Sample");
    EXPECT_EQ (loadButton().getButtonText(), "Load");
    // The bar refreshes on a 66 ms timer.
    EXPECT_EQ (vesk::BarTestAccess::timerInterval (bar), 66);
}

TEST_F (ModulationBarFixture, BoxesListTheParameterChoices)
{
    expectBoxesListChoices (bar, processor,
                            {
                                {"arpPattern", "Arpeggiator note order pattern"},
                                {"arpSyncDiv", "Arp tempo sync note division"},
                                {"dpcmSample", "Select DPCM sample to play"},
                            });
    // 20 items cover sample indices 0 to 19.
    EXPECT_EQ (box ("Select DPCM sample to play").getNumItems(), 20);
    EXPECT_EQ (box ("Arp tempo sync note division").getText(), "1/8");

    // An empty user slot can be chosen.
    box ("Select DPCM sample to play").setSelectedId (20, juce::sendNotificationSync);
    EXPECT_EQ (plainValue (processor, "dpcmSample"), 19.0f);
}

TEST_F (ModulationBarFixture, PressesChangeExactlyTheirParameter)
{
    struct Press
    {
        juce::Point<int> at;
        const char* flipped;
    };
    // Presses away from the 32-pixel switches still flip a section's enable, e.g. at (100, 20) in
    // the first section and at the bar's far corner (1279, 2). A press at (4, 100) in a section's
    // body flips nothing.
    const Press presses[] = {
        {{100, 20}, "lfoEnabled"},
        {{330 + 100, 39}, "portaEnabled"},
        {{640 + 16, 20}, "arpEnabled"},
        {{1279, 2}, "dpcmEnabled"},
        {{4, 100}, nullptr},
    };
    DesktopWindow window (bar, 1280, 180);
    for (const auto& p : presses)
    {
        const auto before = parameterValues (processor);
        window.click (p.at);
        // A null entry expects no parameter to change at all.
        const juce::StringArray expected = p.flipped != nullptr ? juce::StringArray (p.flipped) : juce::StringArray();
        EXPECT_EQ (changedParameters (before, parameterValues (processor)), expected) << p.at.toString();
    }

    // A knob drag in a switched-off section is one gesture on its own parameter.
    setParameter (processor, "arpEnabled", 0.0f);
    GestureCounter gestures (*processor.apvts.getParameter ("arpRate"));
    const auto before = parameterValues (processor);
    // Dragging upward by 30 px raises the rate even though the arpeggiator is switched off.
    window.dragBy (control ("Arpeggiator speed in Hz").getBounds().getCentre(), {0, -30});
    EXPECT_EQ (changedParameters (before, parameterValues (processor)), juce::StringArray ("arpRate"));
    EXPECT_GT (plainValue (processor, "arpRate"), 8.0f);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
    EXPECT_EQ (gestures.changesOutsideGesture, 0);

    // Sync leaves the rate knob live.
    setParameter (processor, "arpSyncEnabled", 1.0f);
    EXPECT_TRUE (control ("Arpeggiator speed in Hz").isEnabled());
}

TEST_F (ModulationBarFixture, HostChangesReachLampsAndVeils)
{
    bar.setSize (1280, 180);
    // The veil is the background at 55 % opacity laid over the raised surface colour, which is
    // what a switched-off section's body shows.
    const auto veiled = Palette::surfaceHi.overlaidWith (Palette::background.withAlpha (0.55f));
    setParameter (processor, "portaEnabled", 1.0f);
    // A manual tick runs the timer's refresh right away instead of waiting for the 66 ms timer.
    vesk::BarTestAccess::tick (bar);
    auto image = bar.createComponentSnapshot (bar.getLocalBounds());
    // Portamento's lamp lights and its body stays clear, while the first section, still off, is
    // veiled.
    EXPECT_TRUE (colourNear (image.getPixelAt (320 + 13, 20), Palette::hot));
    EXPECT_TRUE (colourNear (image.getPixelAt (320 + 3, 100), Palette::surfaceHi));
    EXPECT_TRUE (colourNear (image.getPixelAt (3, 100), veiled));

    setParameter (processor, "portaEnabled", 0.0f);
    // This snapshot follows the change without a tick, so the lamp and veil reflect the parameter
    // by the time the bar is painted.
    image = bar.createComponentSnapshot (bar.getLocalBounds());
    EXPECT_FALSE (colourNear (image.getPixelAt (320 + 13, 20), Palette::hot));
    EXPECT_TRUE (colourNear (image.getPixelAt (320 + 3, 100), veiled));
}

TEST_F (ModulationBarFixture, LoadHandsAnExistingPickedFileToTheOwner)
{
    juce::Array<juce::File> received;
    // Calling onClick directly opens the chooser the same way a real click would.
    loadButton().onClick();
    ASSERT_EQ (desktop.choosersOpened, 1);
    EXPECT_EQ (desktop.chooserTitle, "Load DPCM Sample");
    EXPECT_EQ (desktop.chooserPatterns, "*.dmc;*.wav");
    EXPECT_EQ (desktop.chooserStart, juce::File::getSpecialLocation (juce::File::userDesktopDirectory));

    // Without an owner's function the pick goes nowhere.
    desktop.chosen (dpcmFile ("a.dmc"));

    bar.onLoadDpcmFile = [&received] (const juce::File& f) { received.add (f); };
    // A cancel, a folder and a missing file never reach the owner; only an existing file does, and
    // an upper-case extension is accepted.
    desktop.chosen (juce::File());                                               // cancelled
    desktop.chosen (juce::File::getSpecialLocation (juce::File::tempDirectory)); // a folder
    desktop.chosen (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("gone.dmc"));
    desktop.chosen (dpcmFile ("b.DMC"));
    ASSERT_EQ (received.size(), 1);
    EXPECT_EQ (received[0].getFileName(), "b.DMC");

    // A second click replaces the earlier chooser; a bar destroyed meanwhile gets nothing.
    auto answer = desktop.chosen;
    loadButton().onClick();
    EXPECT_EQ (desktop.choosersOpened, 2);
    // Keeps the doomed bar's callback after the bar is gone, to answer its chooser late.
    auto lateAnswer = desktop.chosen;
    {
        ModulationBarComponent doomed (processor.apvts);
        doomed.onLoadDpcmFile = [&received] (const juce::File& f) { received.add (f); };
        childWithTooltip<juce::Button> (doomed, "Load custom DPCM sample (.dmc or .wav)").onClick();
        lateAnswer = desktop.chosen;
    }
    // The answer arrives after its bar was destroyed, so nothing is delivered, and the count stays
    // at the one file from before.
    lateAnswer (dpcmFile ("c.dmc"));
    EXPECT_EQ (received.size(), 1);
}

TEST (ModulationBarInEditor, LoadFillsUserSlotsInOrderUntilTheManagerIsFull)
{
    // A 3840 by 2400 display gives the whole editor room to open.
    FakePlatform desktop ({{0, 0, 3840, 2400}});
    uitest::EditorFixture fixture;
    auto& editor = fixture.open();
    editor.setBottomTab (1);
    auto& bar = editor.modulationBar;
    auto& load = childWithTooltip<juce::Button> (bar, "Load custom DPCM sample (.dmc or .wav)");
    auto& sampleBox = childWithTooltip<juce::ComboBox> (bar, "Select DPCM sample to play");

    for (int slot = 1; slot <= 16; ++slot)
    {
        load.onClick();
        desktop.chosen (dpcmFile ("sample" + juce::String (slot) + ".dmc"));
        // User slot n is sample index 3 + n, so the 16 slots fill indices 4 to 19, the last of the
        // box's 20 items.
        EXPECT_EQ (plainValue (fixture.processor, "dpcmSample"), float (3 + slot));
        EXPECT_EQ (sampleBox.getText(), "User " + juce::String (slot));
        // Selecting a built-in sample mid-way does not disturb the order: the next load still goes
        // to slot 3.
        if (slot == 2)
            setParameter (fixture.processor, "dpcmSample", 1.0f);
    }

    // With all 16 slots taken, one more load must leave the current selection, index 2, untouched.
    setParameter (fixture.processor, "dpcmSample", 2.0f);
    load.onClick();
    desktop.chosen (dpcmFile ("one-too-many.dmc"));
    EXPECT_EQ (plainValue (fixture.processor, "dpcmSample"), 2.0f);
    EXPECT_EQ (sampleBox.getText(), "Hi-Hat");
}
} // namespace
