/*
 * Builds and runs the editor's top bar: preset choice and stepping, library and A/B buttons, hold
 * and panic, engine, region and MIDI-mode boxes, master knobs, UI scale and help. Most controls
 * are bound to processor parameters through attachments. The rest call the processor directly or
 * forward to on… callbacks the owner sets. A 4 Hz timer pulls state back from the processor
 * (current program, A/B slot, hold, favourite, VRC6 and engine mode) and keeps the preset dirty
 * mark. Layout is three rows: 30 px for presets and actions, 30 px for settings, and the remainder
 * for the knobs; paint draws its dividers at the matching heights.
 */
#include "ui/topbar/TopBarComponent.h"

#include "processor/BrennikProcessor.h"
#include "processor/StepDataWriteWindow.h"
#include "services/UpdateCheck.h"
#include "ui/browser/GroupedUserPresets.h"
#include "ui/browser/PresetBrowser.h"
#include "ui/browser/VgmImportDialog.h"
#include "ui/overlays/ManualComponent.h"
#include "ui/overlays/UpdateDialog.h"
#include "ui/shell/BrennikUi.h"
#include "ui/shell/Platform.h"
#include "ui/topbar/MidiRoutingPanel.h"

#include <algorithm>
#include <tuple>

namespace vesk
{
namespace
{
// Width of a text button sized to its text: 8 px per character plus 20, never below minWidth.
int textButtonWidth (const juce::Button& button, int minWidth)
{
    // Counts characters, not pixels. "Import" gives 8 × 6 + 20 = 68, above its 64 minimum, while
    // "Del" gives 44 and is raised to 48.
    return juce::jmax (minWidth, 8 * button.getButtonText().length() + 20);
}

// A control's place inside a row: the slice taken from the row, 2 px in at top and bottom.
juce::Rectangle<int> inRow (juce::Rectangle<int> slice)
{
    return slice.reduced (0, 2);
}

} // namespace

//==============================================================================
void TopBarComponent::StarButton::mouseEnter (const juce::MouseEvent&)
{
    // Hover only changes the outline colour, which shows only while not starred.
    hovered = true;
    repaint();
}

void TopBarComponent::StarButton::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void TopBarComponent::StarButton::mouseDown (const juce::MouseEvent&)
{
    // Fires on press, not release, and has no toggle state of its own; starred is set by its
    // owner.
    if (onClick)
        onClick();
}

void TopBarComponent::StarButton::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    // Outer radius is 38% of the shorter side, inner radius 45% of that. A 22 × 18 slot gives r ≈
    // 6.8 and an inner radius ≈ 3.1.
    const float r = juce::jmin (bounds.getWidth(), bounds.getHeight()) * 0.38f;
    juce::Path star;
    star.addStar (bounds.getCentre(), 5, r * 0.45f, r, 0.0f);
    if (starred)
    {
        g.setColour (ui::Palette::hotBright);
        g.fillPath (star);
    }
    else
    {
        g.setColour (hovered ? ui::Palette::textPrimary : ui::Palette::textSecondary);
        g.strokePath (star, juce::PathStrokeType (1.2f));
    }
}

//==============================================================================
TopBarComponent::TopBarComponent (BrennikProcessor& p, juce::AudioProcessorValueTreeState& apvts)
    : processor (p)
    , parameters (apvts)
    , updateCheck (std::make_unique<UpdateCheck>())
{
    // Preset selection.
    presetBox.setTooltip ("Select preset (Left/Right arrows to navigate)");
    // Queried at every menu opening, so newly starred presets show without repopulating.
    presetBox.favoritesProvider = [this] { return processor.presetManager.getFavoriteIndices(); };
    presetBox.onBrowse = [this] { openPresetBrowser(); };
    // populatePresets selects with dontSendNotification, so filling the box loads no preset.
    populatePresets();
    // Item ID minus one is the program index; ID 0 would ask for index -1.
    presetBox.onChange = [this] { selectPreset (presetBox.getSelectedId() - 1); };
    addAndMakeVisible (presetBox);

    auto addKnob = [this] (juce::Slider& knob, std::unique_ptr<SliderAttachment>& attachment, juce::Label& label,
                           const char* paramId, const juce::String& labelText, const juce::String& tooltip)
    {
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        // Angles are radians clockwise from the top. 1.2π to 2.8π is a 288° sweep with the gap at
        // the bottom, and stopAtEnd keeps drags from wrapping past the ends.
        knob.setRotaryParameters (juce::MathConstants<float>::pi * 1.2f, juce::MathConstants<float>::pi * 2.8f, true);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob.setPopupMenuEnabled (true);
        // The value pop-up is shown inside this bar, not on the desktop.
        knob.setPopupDisplayEnabled (true, false, this);
        knob.setTooltip (tooltip);
        // Created after the styling; the attachment sets the knob's range and current value from
        // the parameter.
        attachment = std::make_unique<SliderAttachment> (parameters, paramId, knob);
        label.setText (labelText, juce::dontSendNotification);
        label.setJustificationType (juce::Justification::centred);
        addAndMakeVisible (knob);
        addAndMakeVisible (label);
    };

    auto addButton = [this] (juce::Button& button, const juce::String& text, const juce::String& tooltip)
    {
        button.setButtonText (text);
        button.setTooltip (tooltip);
        addAndMakeVisible (button);
    };

    addButton (prevPresetButton, "<", "Previous preset");
    prevPresetButton.onClick = [this] { navigatePreset (-1); };
    addButton (nextPresetButton, ">", "Next preset");
    nextPresetButton.onClick = [this] { navigatePreset (+1); };

    // Library actions, wired by their own features.
    addButton (saveButton, "Save", "Save current settings as user preset");
    addButton (importButton, "Import", "Import preset or bank from file");
    addButton (exportButton, "Export", "Export current preset to file");
    addButton (deleteButton, "Del", "Delete selected user preset");
    addButton (randomButton, "Random",
               "Roll a new random sound for the current engine. Save or A/B first to keep what you have.");
    addButton (mutateButton, "Mutate", "Gently vary the current sound. Click again to drift further.");
    addButton (wavButton, "WAV", "Drag out a one-shot WAV of the current sound (C5), or click to save it to a file.");
    wavButton.setMouseCursor (juce::MouseCursor::DraggingHandCursor);

    addButton (panicButton, "Panic", "Stop all notes (Space)");
    // Channel 0 means all MIDI channels to the keyboard state.
    panicButton.onClick = [this] { processor.keyboardState.allNotesOff (0); };

    // Master knobs.
    addKnob (volumeKnob, volumeAttachment, volumeLabel, "masterVolume", "Volume", "Master output volume");
    addKnob (tuneKnob, tuneAttachment, tuneLabel, "masterTune", "Tune", "Master tuning offset in cents");

    // Region, MIDI mode and routing.
    regionBox.addItemList ({"NTSC", "PAL"}, 1);
    regionBox.setTooltip ("Console region (affects frame timing and pitch tables)");
    regionAttachment = std::make_unique<ComboBoxAttachment> (parameters, "region", regionBox);
    addAndMakeVisible (regionBox);

    midiModeBox.addItemList ({"Split", "Auto", "Mono", "Layer"}, 1);
    midiModeBox.setTooltip ("Split = per-channel MIDI, Auto = round-robin, Mono = single voice, Layer = all "
                            "channels play every note");
    midiModeAttachment = std::make_unique<ComboBoxAttachment> (parameters, "midiMode", midiModeBox);
    addAndMakeVisible (midiModeBox);

    addButton (routingButton, "Ch", "Configure which MIDI channel drives each voice in Split mode");

    // Velocity and bend knobs.
    addKnob (velocityKnob, velocityAttachment, velocityLabel, "velocitySens", "Velocity",
             "MIDI velocity sensitivity (0 = fixed, 1 = full range)");
    addKnob (bendKnob, bendAttachment, bendLabel, "pitchBendRange", "Bend", "Pitch bend range in semitones");

    // Engine, VRC6 and UI scale.
    engineBox.addItemList ({"Classic", "Modern"}, 1);
    engineBox.setTooltip ("Classic = 2A03 APU channels, Modern = polyphonic synth engine");
    engineAttachment = std::make_unique<ComboBoxAttachment> (parameters, "engineMode", engineBox);
    addAndMakeVisible (engineBox);

    vrc6Toggle.setButtonText ("VRC6");
    vrc6Toggle.setTooltip ("Enable VRC6 expansion (3 extra channels)");
    vrc6Attachment = std::make_unique<ButtonAttachment> (parameters, "vrc6Enabled", vrc6Toggle);
    // Runs only on a user click. A change that reaches the parameter any other way is picked up by
    // the timer's lastVrc6Enabled check.
    vrc6Toggle.onClick = [this]
    {
        if (onVrc6Changed)
            onVrc6Changed (vrc6Toggle.getToggleState());
    };
    addAndMakeVisible (vrc6Toggle);

    scaleBox.addItemList ({"100%", "125%", "150%", "200%"}, 1);
    // The scale box has no parameter behind it: the owner reports the current scale through
    // showScale.
    scaleBox.setSelectedId (1, juce::dontSendNotification);
    scaleBox.setTooltip ("UI scale factor");
    scaleBox.onChange = [this]
    {
        const int id = scaleBox.getSelectedId();
        // ID n selects scales[n - 1]. IDs past the array, and the 0 given while only text is
        // shown, are ignored.
        if (id >= 1 && id <= (int)scales.size() && onScaleChanged)
            onScaleChanged (scales[(size_t)(id - 1)]);
    };
    addAndMakeVisible (scaleBox);

    // CC map and the settings button, which only a standalone application shows.
    addButton (midiButton, "MIDI", "Show MIDI CC mapping reference");
    settingsButton.setButtonText ("Settings");
    settingsButton.setTooltip ("Audio & MIDI device settings");
    settingsButton.onClick = [this]
    {
        if (onOpenSettings)
            onOpenSettings();
    };
    // Added hidden; the owner decides whether to show it.
    addChildComponent (settingsButton);

    // A/B.
    addButton (abButtonA, "A",
               juce::CharPointer_UTF8 ("Show A \xe2\x80\x94 the slot you leave keeps your current edits"));
    addButton (abButtonB, "B", juce::CharPointer_UTF8 ("Show B \xe2\x80\x94 a second version to compare against A"));
    // Joined edges draw A and B as one two-part control.
    abButtonA.setConnectedEdges (juce::Button::ConnectedOnRight);
    abButtonB.setConnectedEdges (juce::Button::ConnectedOnLeft);
    abButtonA.onClick = [this] { selectABSlot (true); };
    abButtonB.onClick = [this] { selectABSlot (false); };
    addButton (abCopyButton, juce::CharPointer_UTF8 ("\xe2\x86\x92"),
               "Copy the shown slot into the other, so both start the same");
    abCopyButton.onClick = [this] { copyABToOther(); };
    // The buttons start from the processor's current slot rather than a fixed A.
    refreshABButtons();

    // Note hold.
    addButton (holdButton, "Hold",
               juce::CharPointer_UTF8 ("Hold (latch) \xe2\x80\x94 notes sustain until toggled off (\\)"));
    // The button flips its own state on click and onClick stores the result. The timer writes the
    // stored flag back each tick, so a change from elsewhere shows too.
    holdButton.setClickingTogglesState (true);
    holdButton.onClick = [this] { processor.holdEnabled.store (holdButton.getToggleState()); };

    // Help, version, updates and browse.
    addButton (helpButton, "Help", "Manual & tour");
    helpButton.onClick = [this]
    {
        // The menu answers asynchronously, after this bar may be gone.
        const SafePointer<TopBarComponent> self (this);
        buildHelpMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&helpButton),
                                       [self] (int result)
                                       {
                                           if (self != nullptr)
                                               self->handleHelpMenuResult (result);
                                       });
    };
    versionLabel.setText ("v1.21.0", juce::dontSendNotification);
    versionLabel.setJustificationType (juce::Justification::centredRight);
    // Clicks fall through to the bar, so a double-click on the label still toggles full screen.
    versionLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (versionLabel);
    addButton (updatesButton, "Updates", {});
    updatesButton.onClick = [this] { checkForUpdates(); };
    addButton (browseButton, "Browse", {});

    // Favourite star.
    starButton.setTitle ("Favorite this preset");
    starButton.setTooltip ("Star this preset. Starred presets live in the Favorites menu and the browser's "
                           "Favorites folder.");
    starButton.onClick = [this] { toggleFavourite(); };
    addAndMakeVisible (starButton);

    wireLibraryActions();
    applyColours();
    // Four ticks a second: processor-side changes appear on screen within about 250 ms.
    startTimerHz (4);
}

void TopBarComponent::showScale (float scale)
{
    // Compares with a tolerance, since the scale arrives as a float. 1.25 matches the second entry
    // and selects ID 2.
    for (size_t i = 0; i < scales.size(); ++i)
        if (std::abs (scales[i] - scale) < 0.001f)
        {
            scaleBox.setSelectedId ((int)i + 1, juce::dontSendNotification);
            return;
        }
    // No entry is selected then, so choosing any of them applies it.
    scaleBox.setText (juce::String (juce::roundToInt (scale * 100.0f)) + "%", juce::dontSendNotification);
}

void TopBarComponent::applyColours()
{
    using ui::Palette;
    auto colourButton = [] (juce::Button& button, juce::Colour face, juce::Colour text)
    {
        button.setColour (juce::TextButton::buttonColourId, face);
        button.setColour (juce::TextButton::textColourOffId, text);
    };
    for (juce::Button* b : std::initializer_list<juce::Button*>{
             &prevPresetButton, &nextPresetButton, &saveButton, &importButton, &exportButton, &deleteButton,
             &randomButton, &mutateButton, &wavButton, &abCopyButton, &holdButton})
        colourButton (*b, Palette::surfaceHi, Palette::textPrimary);
    // Help and the CC map read as plainly as Updates beside them; a dimmer grey looked disabled.
    for (juce::Button* b : std::initializer_list<juce::Button*>{&midiButton, &settingsButton, &helpButton})
        colourButton (*b, Palette::surfaceHi, Palette::textPrimary);
    for (juce::Button* b : std::initializer_list<juce::Button*>{&panicButton, &abButtonA, &abButtonB})
        colourButton (*b, Palette::surfaceHi, Palette::primaryText);
    for (juce::Button* b : std::initializer_list<juce::Button*>{&abButtonA, &abButtonB})
    {
        // The on-colours matter only to A and B, whose toggle state the timer and refreshABButtons
        // set.
        b->setColour (juce::TextButton::buttonOnColourId, Palette::primary.withAlpha (0.55f));
        b->setColour (juce::TextButton::textColourOnId, Palette::textPrimary);
    }
    holdButton.setColour (juce::TextButton::textColourOnId, Palette::textPrimary);

    presetBox.setColour (juce::ComboBox::textColourId, Palette::primaryText);
    engineBox.setColour (juce::ComboBox::textColourId, Palette::primaryText);
    vrc6Toggle.setColour (juce::ToggleButton::textColourId, Palette::vrc6Text);
    vrc6Toggle.setColour (juce::ToggleButton::tickColourId, Palette::vrc6Accent);

    for (juce::Label* label : {&volumeLabel, &tuneLabel, &velocityLabel, &bendLabel})
    {
        label->setFont (ui::labelFont (12.0f));
        label->setColour (juce::Label::textColourId, Palette::textHint);
    }
    versionLabel.setFont (ui::labelFont (11.0f));
    versionLabel.setColour (juce::Label::textColourId, Palette::textHint);
}

TopBarComponent::~TopBarComponent()
{
    stopTimer();
    // Library windows and the two overlays are released here, in this order, before the members
    // are destroyed.
    closeLibraryWindows();
    manualOverlay.reset();
    updateDialog.reset();
}

//==============================================================================
void TopBarComponent::resized()
{
    const auto bounds = getLocalBounds();
    // Controls sit 8 px in from the left and right edges and 3 px from the top and bottom.
    auto area = bounds.withTrimmedLeft (8)
                    .withWidth (juce::jmax (0, bounds.getWidth() - 16))
                    .withTrimmedTop (3)
                    .withHeight (juce::jmax (0, bounds.getHeight() - 6));

    // Each control is taken from its row after a gap, from the left or the right end.
    auto fromLeft = [] (juce::Rectangle<int>& row, juce::Component& control, int gap, int width)
    {
        row.removeFromLeft (gap);
        control.setBounds (inRow (row.removeFromLeft (width)));
    };
    auto fromRight = [] (juce::Rectangle<int>& row, juce::Component& control, int gap, int width)
    {
        row.removeFromRight (gap);
        control.setBounds (inRow (row.removeFromRight (width)));
    };

    // Row 1: presets, library actions, A/B, hold and panic.
    auto row = area.removeFromTop (30);
    // The right end of row 1 is filled first, so the preset box and actions share whatever width
    // is left.
    fromRight (row, panicButton, 0, textButtonWidth (panicButton, 52));
    fromRight (row, holdButton, 4, textButtonWidth (holdButton, 48));
    fromRight (row, abCopyButton, 4, 26);
    fromRight (row, abButtonB, 2, 28);
    fromRight (row, abButtonA, 0, 28);
    row.removeFromRight (4);

    fromLeft (row, prevPresetButton, 0, 36);
    fromLeft (row, nextPresetButton, 2, 36);
    row.removeFromLeft (4);
    const int remaining = row.getWidth();
    // 180 px when 359 px or less remain, otherwise half the remainder up to 320. 900 px gives 320,
    // 500 gives 250, and 300 gives 180. removeFromLeft never takes more than the row holds.
    fromLeft (row, presetBox, 0, remaining <= 359 ? 180 : juce::jmin (320, remaining / 2));

    const auto starSlot = inRow (row.removeFromLeft (22));
    // The star is 4 px shorter than its slot at top and bottom: a 26 px slot gives an 18 px star.
    starButton.setBounds (starSlot.withTrimmedTop (4).withHeight (juce::jmax (0, starSlot.getHeight() - 8)));

    // Each entry is a button, its minimum width and the gap before it. Random's wider gap sets the
    // sound-making pair apart from the library buttons.
    const std::array<std::tuple<juce::Button*, int, int>, 8> actions{{{&saveButton, 56, 4},
                                                                      {&importButton, 64, 4},
                                                                      {&exportButton, 64, 4},
                                                                      {&deleteButton, 48, 4},
                                                                      {&browseButton, 64, 4},
                                                                      {&randomButton, 64, 12},
                                                                      {&mutateButton, 64, 4},
                                                                      {&wavButton, 52, 4}}};
    for (auto [button, minWidth, gap] : actions)
        fromLeft (row, *button, gap, textButtonWidth (*button, minWidth));

    // Row 2: engine, region, MIDI, VRC6 on the left; updates, help, CC map, scale and version on the right.
    row = area.removeFromTop (30);
    fromLeft (row, engineBox, 0, 92);
    fromLeft (row, regionBox, 4, 66);
    fromLeft (row, midiModeBox, 4, 74);
    fromLeft (row, routingButton, 4, 30);
    fromLeft (row, vrc6Toggle, 4, 72);

    // Kept for paint, which draws the pulse glyph in the rightmost 30 px of row 2.
    glyphArea = inRow (row.removeFromRight (30));
    fromRight (row, versionLabel, 4, 52);
    fromRight (row, scaleBox, 4, 68);
    fromRight (row, midiButton, 4, textButtonWidth (midiButton, 52));
    fromRight (row, helpButton, 4, textButtonWidth (helpButton, 52));
    fromRight (row, updatesButton, 4, textButtonWidth (updatesButton, 68));

    // Row 3: the four master knobs, right-aligned.
    const int x0 = area.getX(), width = area.getWidth();
    const int top = area.getY(), rowHeight = area.getHeight();
    // The knob size is the row height minus 2 px and 16 px for the label, at least 36. A 60 px row
    // gives 42, and any row of 54 px or less gives 36.
    const int k = juce::jmax (36, juce::jmax (0, rowHeight - 2) - 16);
    const int c = juce::jmax (60, k);
    // Four cells of width c with three 44 px gaps take 4c + 132 px. They are right-aligned 6 px
    // from the edge but never start left of the area. At c = 60 that is 372 px.
    int cellX = juce::jmax (x0, x0 + width - (4 * c + 132) - 6);
    const std::array<std::pair<juce::Slider*, juce::Label*>, 4> knobs{{{&volumeKnob, &volumeLabel},
                                                                       {&tuneKnob, &tuneLabel},
                                                                       {&velocityKnob, &velocityLabel},
                                                                       {&bendKnob, &bendLabel}}};
    for (auto [knob, label] : knobs)
    {
        // Each knob is centred in its cell, with the label, as wide as the cell, just below it.
        knob->setBounds (cellX + (c - k) / 2, top + 1, k, k);
        label->setBounds (cellX, top + 2 + k, c, 12);
        cellX += 44 + c;
    }
}

void TopBarComponent::paint (juce::Graphics& g)
{
    using ui::Palette;
    const auto bounds = getLocalBounds().toFloat();
    const float w = bounds.getWidth(), h = bounds.getHeight();
    const int W = getWidth(), H = getHeight();

    g.setGradientFill (juce::ColourGradient (Palette::surface.brighter (0.06f), 0.0f, 0.0f,
                                             Palette::surface.darker (0.18f), 0.0f, h, false));
    g.fillRect (bounds);

    g.setColour (Palette::secondary.withAlpha (0.06f));
    g.fillRect (0.0f, 0.0f, w, 1.0f);

    g.setColour (Palette::outlineDim.withAlpha (0.45f));
    // Dividers at y 33 and 63 fall just below rows 1 and 2 (3 + 30 and 33 + 30).
    g.fillRect (12, 33, W - 24, 1);
    g.fillRect (12, 63, W - 24, 1);

    // Logo.
    const float logoY = (float)(H - 66 - 36) * 0.5f + 63.0f;
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1c1416), 0.0f, logoY, juce::Colour (0xff171112), 0.0f,
                                             logoY + 36.0f, false));
    g.fillRoundedRectangle (14.0f, logoY, 138.0f, 36.0f, 6.0f);
    g.setColour (Palette::primary);
    // The 1.5 px stroke is inset by half its width so it lies within the filled shape.
    g.drawRoundedRectangle (14.75f, logoY + 0.75f, 136.5f, 34.5f, 6.0f, 1.5f);

    const auto logoFont = ui::displayFont (16.0f);
    const juce::String logo ("BRENNIK");
    const float tw = logoFont.getStringWidthFloat (logo);
    g.setColour (Palette::secondary);
    g.setFont (logoFont);
    // Centres the text on x = 83, the middle of the 138 px box starting at 14. The left edge and
    // top are truncated to whole pixels.
    g.drawText (logo, juce::Rectangle<float> ((float)(int)(83.0f - tw * 0.5f), (float)(int)logoY, tw, 36.0f),
                juce::Justification::centred, true);

    // Caption beside the master knobs, and the accent line leading to it.
    const int cx = volumeLabel.getX() - 82;
    g.setColour (Palette::textHint);
    g.setFont (ui::monoFont (10.0f));
    g.drawText ("M A S T E R", cx, 63, 76, H - 66, juce::Justification::centredRight, true);

    // The accent line runs from x = 170 to 16 px before the caption. It is drawn only when it
    // would be longer than 40 px, and fades out at both ends.
    if (cx - 16 > 210)
    {
        juce::ColourGradient accent (Palette::primary.withAlpha (0.0f), 170.0f, 0.0f, Palette::primary.withAlpha (0.0f),
                                     (float)(cx - 16), 0.0f, false);
        accent.addColour (0.5, Palette::primary.withAlpha (0.5f));
        g.setGradientFill (accent);
        g.fillRect (170.0f, (float)(H - 66) * 0.5f + 63.0f - 1.5f, (float)(cx - 16 - 170), 3.0f);
    }

    // Bottom line, brightest in the middle and fading out towards both ends.
    juce::ColourGradient bottom (Palette::primary.withAlpha (0.0f), 0.0f, 0.0f, Palette::primary.withAlpha (0.0f), w,
                                 0.0f, false);
    bottom.addColour (0.5, Palette::primary.withAlpha (0.65f));
    g.setGradientFill (bottom);
    g.fillRect (0, H - 1, W, 1);

    // Pulse glyph.
    if (glyphArea.getWidth() > 0 && glyphArea.getHeight() > 0)
    {
        juce::Path pulse;
        // A square-wave outline in its own coordinates, scaled to fit the slot with its
        // proportions kept.
        pulse.startNewSubPath (16.0f, 84.0f);
        for (auto [px, py] :
             {std::pair{16.0f, 50.0f}, {50.0f, 50.0f}, {50.0f, 84.0f}, {84.0f, 84.0f}, {84.0f, 50.0f}, {118.0f, 50.0f}})
            pulse.lineTo (px, py);
        const juce::Rectangle<float> target ((float)glyphArea.getX() + 2.0f, (float)glyphArea.getY(),
                                             (float)juce::jmax (0, glyphArea.getWidth() - 4),
                                             (float)juce::jmax (0, glyphArea.getHeight()));
        pulse.applyTransform (pulse.getTransformToScaleToFit (target, true));
        g.setColour (Palette::primary.withAlpha (0.85f));
        g.strokePath (pulse, juce::PathStrokeType (2.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

void TopBarComponent::mouseDoubleClick (const juce::MouseEvent&)
{
    auto& platform = ui::Platform::get();
    // Double-clicking an empty part of the bar toggles full screen for the whole top-level window.
    if (auto* top = getTopLevelComponent())
        platform.setFullScreen (*top, !platform.isFullScreen (*top));
}

//==============================================================================
void TopBarComponent::timerCallback()
{
    const int p = processor.findCurrentProgram();
    // Keeps the box on the processor's program when the host or another control changes it,
    // without reloading. A p of -1 gives ID 0, which clears the selection.
    if (presetBox.getSelectedId() != p + 1)
    {
        presetBox.setSelectedId (p + 1, juce::dontSendNotification);
        if (onPresetChanged)
            onPresetChanged();
    }

    // User presets come after the factory ones in program order, so only indices at or past
    // factoryCount can be deleted.
    const bool userPreset = p >= (int)processor.presetManager.factoryCount;
    deleteButton.setEnabled (userPreset);
    deleteButton.setAlpha (userPreset ? 1.0f : 0.4f);

    if (abButtonA.getToggleState() != processor.abCompare.showingA)
        refreshABButtons();

    holdButton.setToggleState (processor.holdEnabled.load(), juce::dontSendNotification);

    // On the first tick for a program, the state is copied as a snapshot. Later ticks on the same
    // program mark the item dirty while the live state differs from it, and switching program
    // retakes the snapshot.
    if (p == lastProgram)
    {
        if (stateSnapshot.isValid())
            setDirtyMark (p + 1, !parameters.copyState().isEquivalentTo (stateSnapshot));
    }
    else
    {
        lastProgram = p;
        stateSnapshot = parameters.copyState().createCopy();
        setDirtyMark (p + 1, false);
    }

    const bool favourite = processor.presetManager.isFavorite (p);
    if (favourite != starButton.starred)
    {
        starButton.starred = favourite;
        starButton.repaint();
    }

    const bool vrc6 = vrc6Toggle.getToggleState();
    if (vrc6 != lastVrc6Enabled)
    {
        lastVrc6Enabled = vrc6;
        if (onVrc6Changed)
            onVrc6Changed (vrc6);
    }

    const int engineId = engineBox.getSelectedId();
    // This early return means the engine handling below runs once per change, not every tick.
    if (engineId == lastEngineId)
        return;
    lastEngineId = engineId;
    // Engine ID 1 maps to mode 0 and ID 2 to mode 1. ID 0 (no selection) is clamped to mode 0.
    presetBox.currentEngineMode = juce::jmax (engineId, 1) - 1;
    if (onEngineModeChanged)
        onEngineModeChanged (engineId == 2);
    // VRC6 can't be toggled while the Modern engine (ID 2) is chosen.
    vrc6Toggle.setEnabled (engineId != 2);
    vrc6Toggle.setAlpha (engineId != 2 ? 1.0f : 0.4f);
}

void TopBarComponent::setDirtyMark (int itemId, bool dirty)
{
    // Target 0 means no item is marked. An unchanged target returns early, so names aren't
    // rewritten every tick.
    const int target = dirty ? itemId : 0;
    if (target == dirtyItemId)
        return;

    // The box reports no selection while its shown text differs from the item's, so ask first.
    const bool shown = presetBox.getSelectedId() == itemId;
    if (dirtyItemId > 0)
        presetBox.changeItemText (dirtyItemId, processor.getProgramName (dirtyItemId - 1));
    dirtyItemId = target;
    if (target > 0)
        presetBox.changeItemText (target, processor.getProgramName (target - 1) + " *");

    // The box shows the text it took when the item was selected; reselecting shows the new one.
    if (shown)
    {
        // Deselecting and reselecting without notification refreshes the shown text without
        // loading the preset again.
        presetBox.setSelectedId (0, juce::dontSendNotification);
        presetBox.setSelectedId (itemId, juce::dontSendNotification);
    }
}

void TopBarComponent::toggleFavourite()
{
    auto& presets = processor.presetManager;
    const int i = processor.findCurrentProgram();
    if (i < 0)
        return;
    presets.setFavorite (i, !presets.isFavorite (i));
    // Read back from the manager rather than assuming the toggle took effect.
    starButton.starred = presets.isFavorite (i);
    starButton.repaint();
    // Rebuilt so an open browser's favourites follow at once.
    if (presetBrowser != nullptr)
        presetBrowser->rebuild();
}

//==============================================================================
void TopBarComponent::populatePresets()
{
    // Clearing the box drops the marked text too; all names are re-added plain.
    dirtyItemId = 0;
    presetBox.clear (juce::dontSendNotification);
    const int numPrograms = processor.getNumPrograms();
    for (int i = 0; i < numPrograms; ++i)
        presetBox.addItem (processor.getProgramName (i), i + 1);

    auto& presets = processor.presetManager;
    presetBox.factoryCount = (int)presets.factoryCount;

    presetBox.factoryEngineModes.clear();
    presetBox.factoryCategories.clear();
    for (int k = 0; k < presetBox.factoryCount; ++k)
    {
        const int mode = presets.getPresetEngineMode (k);
        presetBox.factoryEngineModes.push_back (mode);

        const auto* preset = presets.getPreset (k);
        const juce::String name =
            preset == nullptr || preset->category.isEmpty() ? juce::String ("Presets") : preset->category;
        auto& categories = presetBox.factoryCategories;
        // Categories are keyed by name and engine mode together. The same name under both engines
        // gives two entries, each in the order first met.
        auto category = std::find_if (categories.begin(), categories.end(),
                                      [&] (const auto& c) { return c.name == name && c.engineMode == mode; });
        if (category == categories.end())
        {
            categories.push_back ({name, mode, {}});
            category = categories.end() - 1;
        }
        category->ids.push_back (k);
    }

    // Matches the engine box so the first menu opening lists the right engine first; the timer
    // keeps it in step afterwards.
    presetBox.currentEngineMode = juce::jmax (engineBox.getSelectedId(), 1) - 1;
    refreshUserCategories();
    // The selection is restored without notification, so repopulating loads nothing.
    presetBox.setSelectedId (processor.findCurrentProgram() + 1, juce::dontSendNotification);
}

void TopBarComponent::refreshUserCategories()
{
    const auto& presets = processor.presetManager;
    const GroupedUserPresets grouped (presets);

    std::vector<PresetComboBox::UserCategory> categories;
    // Both the name and the group are the group string, so buildMenu can split it at the slash.
    // Groups with no presets are skipped.
    auto collect = [&] (const juce::String& group)
    {
        const auto& ids = grouped.in (group);
        if (!ids.empty())
            categories.push_back ({group, group, ids});
    };
    for (const auto& group : presets.getUserGroups())
        collect (group);
    // The empty group collects ungrouped presets last; buildMenu files them under "User Presets".
    collect ({});

    presetBox.userCategories = std::move (categories);
}

void TopBarComponent::selectPreset (int index)
{
    processor.setCurrentProgram (index);
    // Without notification, so onChange, which may have called this, isn't re-entered.
    presetBox.setSelectedId (index + 1, juce::dontSendNotification);
    if (onPresetChanged)
        onPresetChanged();

    // Focus returns to the editor only after the current event, such as a menu choice or browser
    // click, has finished.
    if (auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>())
    {
        juce::Component::SafePointer<juce::AudioProcessorEditor> safeEditor (editor);
        const SafePointer<TopBarComponent> self (this);
        juce::MessageManager::callAsync (
            [safeEditor, self]
            {
                // An open dialog or overlay keeps the focus: the browser stays the one typed
                // into after a preset loaded from it, and so does a field typed into.
                if (safeEditor != nullptr && self != nullptr && safeEditor->isShowing() &&
                    !safeEditor->isCurrentlyBlockedByAnotherModalComponent() && !self->overlayHasFocus())
                    safeEditor->grabKeyboardFocus();
            });
    }
}

bool TopBarComponent::overlayHasFocus() const
{
    auto* focused = getCurrentlyFocusedComponent();
    if (focused == nullptr)
        return false;
    // Focus counts as the overlay's when it sits on an overlay or on any of its descendants.
    const std::initializer_list<const juce::Component*> overlays{presetBrowser.get(), manualOverlay.get(),
                                                                 importDialog.get(), updateDialog.get()};
    return std::any_of (overlays.begin(), overlays.end(),
                        [focused] (const juce::Component* overlay)
                        { return overlay != nullptr && (overlay == focused || overlay->isParentOf (focused)); });
}

void TopBarComponent::navigatePreset (int delta)
{
    const int cur = processor.getCurrentProgram();
    const int n = processor.getNumPrograms();
    if (n <= 0)
        return;

    const auto& modes = presetBox.factoryEngineModes;
    // Adding n keeps the remainder non-negative for delta -1: with n = 10 and cur = 0, that gives
    // 9, wrapping to the end.
    int i = (cur + delta + n) % n;
    for (int skips = 0; skips < n; ++skips)
    {
        // Factory presets of the other engine mode are skipped. Indices past factoryEngineModes,
        // the user presets, always qualify. After n tries without a match, nothing changes.
        if (i >= (int)modes.size() || modes[(size_t)i] == presetBox.currentEngineMode)
        {
            selectPreset (i);
            return;
        }
        i = (i + delta + n) % n;
    }
}

//==============================================================================
void TopBarComponent::selectABSlot (bool showA)
{
    auto& ab = processor.abCompare;
    if (showA == ab.showingA)
        return;

    // Read before and after the swap to tell whether the slots hold different engines.
    const auto* engineMode = parameters.getRawParameterValue ("engineMode");
    const float oldEngine = engineMode != nullptr ? engineMode->load() : 0.0f;

    {
        // The parameter and step-data swap happens inside this scope's StepDataWriteWindow, built
        // on the processor's write lock and generation counter.
        StepDataWriteWindow window (processor.stepDataWriteLock, processor.stepSeqGeneration);
        // Slots are picked before showingA flips: the live state is saved into the shown slot, and
        // the other slot is loaded.
        auto& shownState = ab.showingA ? ab.stateA : ab.stateB;
        auto& shownSteps = ab.showingA ? ab.stepsA : ab.stepsB;
        const auto& otherState = ab.showingA ? ab.stateB : ab.stateA;
        const auto& otherSteps = ab.showingA ? ab.stepsB : ab.stepsA;

        shownState = parameters.copyState();
        shownSteps = processor.stepData;
        // Loaded as a copy, so later edits change only the live state and the stored slot stays as
        // it was for swapping back.
        parameters.replaceState (otherState.createCopy());
        for (size_t ch = 0; ch < processor.stepData.size(); ++ch)
            processor.stepData[ch].storeSharedFrom (otherSteps[ch]);
        ab.showingA = !ab.showingA;
    }

    const float newEngine = engineMode != nullptr ? engineMode->load() : 0.0f;
    // Compared as whole numbers; only an engine change requests a processor reset.
    if ((int)newEngine != (int)oldEngine)
        processor.resetRequested.exchange (true);

    refreshABButtons();
    if (onPresetChanged)
        onPresetChanged();
}

void TopBarComponent::copyABToOther()
{
    // Another writer may be publishing step data from its own thread; reading under the writers'
    // lock gives a whole copy.
    std::lock_guard<std::mutex> lock (processor.stepDataWriteLock);
    processor.abCompare.copyToOther (parameters, processor.stepData.data());
}

void TopBarComponent::refreshABButtons()
{
    // A and B always show opposite states, both following showingA.
    abButtonA.setToggleState (processor.abCompare.showingA, juce::dontSendNotification);
    abButtonB.setToggleState (!processor.abCompare.showingA, juce::dontSendNotification);
}
} // namespace vesk
