/*
 * Tests the top bar built by TopBarFixture: a 1280 by 132 bar on a processor with an empty user
 * library of its own. Each test changes the processor or a control, then usually calls tick(), the
 * bar's timer pass, which brings the bar's text, dimming, toggles and callbacks in line with that
 * state. Checks cover the layout at the default and at degenerate sizes, the edited mark on the
 * preset box, dimmed controls, the scale box's reports and full-screen toggling by double click.
 */
#include "ui/FakePlatform.h"
#include "ui/topbar/TopBarSupport.h"

#include <gtest/gtest.h>

using topbartest::TopBarFixture;

namespace
{
// One expected rectangle, with the name that is printed when it fails to match.
struct Placed
{
    const char* name;
    juce::Rectangle<int> bounds;
};

// Pairs every control's expected bounds at the fixture's 1280 by 132 size with its actual bounds:
// row 1 at y 5, row 2 at y 35, knobs at y 64 and labels at y 113. For example, prev spans x 8 to
// 44 and next starts at 46, leaving a 2 px gap. glyphArea is a plain rectangle, so it is used as
// it stands.
std::vector<std::pair<Placed, juce::Rectangle<int>>> layoutOf (vesk::TopBarComponent& bar)
{
    // Bounds relative to the bar, the controls' parent.
    auto b = [] (const juce::Component& c) { return c.getBounds(); };
    return {
        {{"prev", {8, 5, 36, 26}}, b (bar.prevPresetButton)},
        {{"next", {46, 5, 36, 26}}, b (bar.nextPresetButton)},
        {{"preset", {86, 5, 320, 26}}, b (bar.presetBox)},
        {{"star", {406, 9, 22, 18}}, b (bar.starButton)},
        {{"save", {432, 5, 56, 26}}, b (bar.saveButton)},
        {{"import", {492, 5, 68, 26}}, b (bar.importButton)},
        {{"export", {564, 5, 68, 26}}, b (bar.exportButton)},
        {{"delete", {636, 5, 48, 26}}, b (bar.deleteButton)},
        {{"browse", {688, 5, 68, 26}}, b (bar.browseButton)},
        {{"random", {768, 5, 68, 26}}, b (bar.randomButton)},
        {{"mutate", {840, 5, 68, 26}}, b (bar.mutateButton)},
        {{"wav", {912, 5, 52, 26}}, b (bar.wavButton)},
        {{"A", {1068, 5, 28, 26}}, b (bar.abButtonA)},
        {{"B", {1096, 5, 28, 26}}, b (bar.abButtonB)},
        {{"copy", {1126, 5, 26, 26}}, b (bar.abCopyButton)},
        {{"hold", {1156, 5, 52, 26}}, b (bar.holdButton)},
        {{"panic", {1212, 5, 60, 26}}, b (bar.panicButton)},
        {{"engine", {8, 35, 92, 26}}, b (bar.engineBox)},
        {{"region", {104, 35, 66, 26}}, b (bar.regionBox)},
        {{"midiMode", {174, 35, 74, 26}}, b (bar.midiModeBox)},
        {{"routing", {252, 35, 30, 26}}, b (bar.routingButton)},
        {{"vrc6", {286, 35, 72, 26}}, b (bar.vrc6Toggle)},
        {{"updates", {922, 35, 76, 26}}, b (bar.updatesButton)},
        {{"help", {1002, 35, 52, 26}}, b (bar.helpButton)},
        {{"midi", {1058, 35, 52, 26}}, b (bar.midiButton)},
        {{"scale", {1114, 35, 68, 26}}, b (bar.scaleBox)},
        {{"version", {1186, 35, 52, 26}}, b (bar.versionLabel)},
        {{"glyph", {1242, 35, 30, 26}}, bar.glyphArea},
        {{"volume", {900, 64, 48, 48}}, b (bar.volumeKnob)},
        {{"tune", {1004, 64, 48, 48}}, b (bar.tuneKnob)},
        {{"velocity", {1108, 64, 48, 48}}, b (bar.velocityKnob)},
        {{"bend", {1212, 64, 48, 48}}, b (bar.bendKnob)},
        {{"volumeLabel", {894, 113, 60, 12}}, b (bar.volumeLabel)},
        {{"tuneLabel", {998, 113, 60, 12}}, b (bar.tuneLabel)},
        {{"velocityLabel", {1102, 113, 60, 12}}, b (bar.velocityLabel)},
        {{"bendLabel", {1206, 113, 60, 12}}, b (bar.bendLabel)},
    };
}
} // namespace

TEST_F (TopBarFixture, DefaultSizeLaysOutEveryControl)
{
    // The name is streamed so that a failure says which control moved.
    for (const auto& [expected, actual] : layoutOf (*bar))
        EXPECT_EQ (actual, expected.bounds) << expected.name;
    EXPECT_FALSE (bar->settingsButton.isVisible());
    EXPECT_FALSE (bar->includeRoutingToggle.isShowing());
}

// At 300 px wide, A keeps 28 and panic keeps 60 while the preset box, star and WAV get 0, so the
// right-hand group is placed before the space left for them.
TEST_F (TopBarFixture, NarrowBarGivesTheLastControlsNoWidth)
{
    // 300 wide: the arrows and the right-hand group use up row 1; 10 high: rows without height.
    bar->setBounds (0, 0, 300, 10);
    EXPECT_EQ (bar->presetBox.getWidth(), 0);
    EXPECT_EQ (bar->starButton.getWidth(), 0);
    EXPECT_EQ (bar->wavButton.getWidth(), 0);
    EXPECT_EQ (bar->abButtonA.getWidth(), 28);
    EXPECT_EQ (bar->panicButton.getWidth(), 60);
    // Only a non-negative height is required of the star when its row has none.
    EXPECT_GE (bar->starButton.getHeight(), 0);
    EXPECT_EQ (bar->prevPresetButton.getHeight(), 0);
    EXPECT_EQ (bar->engineBox.getHeight(), 0);

    // Row 2 on a bar narrower than its left-hand group.
    bar->setBounds (0, 0, 200, 132);
    EXPECT_EQ (bar->vrc6Toggle.getWidth(), 0);
    EXPECT_EQ (bar->updatesButton.getWidth(), 0);
    EXPECT_EQ (bar->glyphArea.getWidth(), 0);
    EXPECT_GE (bar->starButton.getHeight(), 0);

    // The knobs keep their minimum size and start at the working area's left edge.
    EXPECT_EQ (bar->volumeKnob.getBounds(), juce::Rectangle<int> (14, 64, 48, 48));

    // A bar 20 px high: the star keeps a 2 px height inside a 10 px control row.
    bar->setBounds (0, 0, 1280, 20);
    // At the default size the star is 18 high in a 26 px row, 4 px in from each side; in a 10 px
    // row the same inset leaves 10 - 8 = 2.
    EXPECT_EQ (bar->starButton.getHeight(), 2);
    EXPECT_EQ (bar->saveButton.getHeight(), 10);
}

TEST_F (TopBarFixture, EditedMarkFollowsTheStateLoadedWithThePreset)
{
    // Starting from 3 skips the first presets; the call returns -1 when no factory preset of
    // engine 0 is found.
    const int index = factoryPresetOfEngine (0, 3);
    bar->selectPreset (index);
    tick();
    const auto name = processor->getProgramName (index);
    EXPECT_EQ (bar->presetBox.getText(), name);

    auto* volume = processor->apvts.getParameter ("masterVolume");
    const float stored = volume->getValue();
    // Moving the value to the far side of 0.5 makes sure it differs from the stored value.
    volume->setValueNotifyingHost (stored > 0.5f ? 0.1f : 0.9f);
    tick();
    EXPECT_EQ (bar->presetBox.getItemText (index), name + " *");
    EXPECT_EQ (bar->presetBox.getText(), name + " *");
    // The dirty item is stored as a combo-box ID, the index plus one; 0 means no item is marked.
    EXPECT_EQ (bar->dirtyItemId, index + 1);

    // Going back to the stored value clears the mark, so the tick compares against the preset's
    // state instead of remembering that an edit happened.
    volume->setValueNotifyingHost (stored);
    tick();
    EXPECT_EQ (bar->presetBox.getText(), name);
    EXPECT_EQ (bar->dirtyItemId, 0);

    // A change before the first tick after a program change becomes part of the reference.
    const int other = factoryPresetOfEngine (0, index + 1);
    bar->selectPreset (other);
    volume->setValueNotifyingHost (0.37f);
    tick();
    EXPECT_EQ (bar->presetBox.getText(), processor->getProgramName (other));

    // Leaving an edited preset gives its item its own name back.
    volume->setValueNotifyingHost (0.81f);
    tick();
    // If no mark is set here, the check below on the restored item text would prove nothing.
    ASSERT_EQ (bar->dirtyItemId, other + 1);
    bar->selectPreset (index);
    tick();
    EXPECT_EQ (bar->presetBox.getItemText (other), processor->getProgramName (other));
    EXPECT_EQ (bar->presetBox.getText(), name);
}

TEST_F (TopBarFixture, DeleteIsDimmedOnFactoryPresets)
{
    bar->selectPreset (0);
    tick();
    EXPECT_FALSE (bar->deleteButton.isEnabled());
    EXPECT_FLOAT_EQ (bar->deleteButton.getAlpha(), 0.4f);

    // The index comes from looking the saved name up again after the menu is refilled.
    const int user = addUserPreset ("Mine");
    bar->selectPreset (user);
    tick();
    EXPECT_TRUE (bar->deleteButton.isEnabled());
    EXPECT_FLOAT_EQ (bar->deleteButton.getAlpha(), 1.0f);
}

TEST_F (TopBarFixture, ModernEngineGreysVrc6OutAndKeepsItsValue)
{
    std::vector<bool> engineCalls, vrc6Calls;
    bar->onEngineModeChanged = [&] (bool modern) { engineCalls.push_back (modern); };
    bar->onVrc6Changed = [&] (bool on) { vrc6Calls.push_back (on); };

    bar->vrc6Toggle.triggerClick();
    uitest::pumpMessages();
    tick();
    EXPECT_EQ (vrc6Calls, (std::vector<bool>{true, true})); // the click, then the tick that saw it
    EXPECT_EQ (engineCalls, (std::vector<bool>{false}));

    // ID 2 selects the modern engine, and the callback reports true; the preset box records this
    // as engine mode 1.
    bar->engineBox.setSelectedId (2, juce::sendNotificationSync);
    tick();
    EXPECT_EQ (engineCalls, (std::vector<bool>{false, true}));
    EXPECT_FALSE (bar->vrc6Toggle.isEnabled());
    EXPECT_FLOAT_EQ (bar->vrc6Toggle.getAlpha(), 0.4f);
    EXPECT_TRUE (bar->vrc6Toggle.getToggleState());
    // Greying the toggle out leaves the vrc6Enabled parameter switched on.
    EXPECT_GE (processor->apvts.getRawParameterValue ("vrc6Enabled")->load(), 0.5f);
    EXPECT_EQ (bar->presetBox.currentEngineMode, 1);

    bar->engineBox.setSelectedId (1, juce::sendNotificationSync);
    tick();
    EXPECT_TRUE (bar->vrc6Toggle.isEnabled());
    EXPECT_FLOAT_EQ (bar->vrc6Toggle.getAlpha(), 1.0f);
    EXPECT_TRUE (bar->vrc6Toggle.getToggleState());
    // Switching engines back and forth adds no VRC6 reports.
    EXPECT_EQ (vrc6Calls.size(), 2u);
}

TEST_F (TopBarFixture, TickMirrorsProgramHoldAndFavourite)
{
    const int index = factoryPresetOfEngine (0, 5);
    processor->setCurrentProgram (index);
    processor->holdEnabled = true;
    processor->presetManager.setFavorite (index, true);
    // Resetting the count leaves only the calls made by the ticks below.
    presetChangedCalls = 0;
    tick();
    EXPECT_EQ (bar->presetBox.getSelectedId(), index + 1);
    EXPECT_EQ (presetChangedCalls, 1);
    EXPECT_TRUE (bar->holdButton.getToggleState());
    EXPECT_TRUE (bar->starButton.starred);

    // A second tick with nothing changed must not report the preset again.
    tick();
    EXPECT_EQ (presetChangedCalls, 1);

    // The star toggles the current preset's favourite.
    bar->starButton.onClick();
    EXPECT_FALSE (processor->presetManager.isFavorite (index));
    EXPECT_FALSE (bar->starButton.starred);
}

TEST_F (TopBarFixture, ScaleBoxReportsOnlyItsFourScales)
{
    std::vector<float> scales;
    bar->onScaleChanged = [&] (float s) { scales.push_back (s); };
    // IDs 1 to 4 map to 1.0, 1.25, 1.5 and 2.0; ID 0 clears the selection and must report nothing.
    for (int id : {2, 4, 1, 3, 0})
        bar->scaleBox.setSelectedId (id, juce::sendNotificationSync);
    EXPECT_EQ (scales, (std::vector<float>{1.25f, 2.0f, 1.0f, 1.5f}));
}

TEST_F (TopBarFixture, DoubleClickOnTheBarTogglesFullScreen)
{
    // The fake platform records the full-screen state that the double click toggles.
    FakePlatform desktop;
    juce::Component window;
    window.addAndMakeVisible (*bar);

    const juce::Point<float> gap (1000.0f, 20.0f); // between the WAV button and the A/B pair
    // The point must land on the bar itself and not on a child control, or the handler under test
    // would not be the bar's.
    ASSERT_EQ (bar->getComponentAt (gap.toInt()), bar.get());
    // A click count of 2 makes this a double click.
    const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), gap, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                                  0.0f, bar.get(), bar.get(), juce::Time::getCurrentTime(), gap,
                                  juce::Time::getCurrentTime(), 2, false);
    bar->mouseDoubleClick (click);
    EXPECT_TRUE (desktop.fullScreen);
    bar->mouseDoubleClick (click);
    EXPECT_FALSE (desktop.fullScreen);
    // The fixture still owns the bar, so it is detached before the local window goes out of scope.
    window.removeChildComponent (bar.get());
}
