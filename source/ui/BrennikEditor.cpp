/*
 * Builds the plug-in window over the processor's parameter state and wires the top bar's callbacks
 * into it. The engine mode chooses whether the Classic channel strips or the modern panel is
 * shown, and three radio tab buttons choose which bottom panel is shown. The window is drawn at
 * the host's display scale times the user's UI scale. The user's choice is kept in a per-user XML
 * settings file, which each read parses anew and each write replaces atomically. Layout is
 * recomputed by EditorLayout on every resized().
 */
#include "ui/BrennikEditor.h"

#include "presets/XmlFileIO.h"
#include "processor/BrennikProcessor.h"
#include "ui/BrennikUi.h"
#include "ui/EditorLayout.h"
#include "ui/EditorScale.h"
#include "ui/Platform.h"

using vesk::ui::EditorScale;
using vesk::ui::Palette;

namespace
{
// The settings file holds a handful of short attributes; anything larger is not ours.
constexpr juce::int64 maxSettingsBytes = 64 * 1024;
constexpr int tooltipDelayMs = 500;
} // namespace

BrennikEditor::BrennikEditor (BrennikProcessor& p)
    : juce::AudioProcessorEditor (p)
    , processorRef (p)
    , topBar (p, p.apvts)
    , waveformDisplay (p.scopeBuffer)
    , channelStrips (p.apvts)
    , modernPanel (p.apvts)
    , effectsBar (p.apvts)
    , modulationBar (p.apvts)
    , seqPanel (p.apvts, p)
    , keyboard (p.keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard)
    , tooltipWindow (this, tooltipDelayMs)
{
    // Cleared again in the destructor, so no component is left pointing at this member
    // look-and-feel once it is destroyed.
    setLookAndFeel (&lookAndFeel);

    installTopBarCallbacks();
    // Takes a file the modulation bar picks and turns it into a DPCM sample selection on the
    // processor.
    modulationBar.onLoadDpcmFile = [this] (const juce::File& file) { loadDpcmFile (file); };

    styleKeyboard();
    // The strips receive a raw pointer into the processor's flag array, so that array must outlive
    // this editor.
    channelStrips.setActivityFlags (p.channelActive.data());

    addAndMakeVisible (topBar);
    addAndMakeVisible (waveformDisplay);
    addAndMakeVisible (channelStrips);
    // These panels start hidden; the engine-mode lines below and setBottomTab decide which of them
    // show.
    addChildComponent (modernPanel);
    addAndMakeVisible (effectsBar);
    addChildComponent (modulationBar);
    addChildComponent (seqPanel);
    addAndMakeVisible (keyboard);

    setUpTabButton (fxTabButton, 0, juce::Button::ConnectedOnRight);
    setUpTabButton (modTabButton, 1, juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    setUpTabButton (seqTabButton, 2, juce::Button::ConnectedOnLeft);
    // The FX tab starts on, which matches currentBottomTab's default of 0 and the effects bar
    // being the visible bottom panel.
    fxTabButton.setToggleState (true, juce::dontSendNotification);

    // Each parameter is read only if it exists; a missing one leaves the VRC6 strips hidden and
    // the engine Classic.
    if (p.apvts.getRawParameterValue ("vrc6Enabled") != nullptr)
        channelStrips.setVrc6Visible (rawParameter ("vrc6Enabled", 0.0f) >= 0.5f);
    if (p.apvts.getRawParameterValue ("engineMode") != nullptr)
        isModern = static_cast<int> (rawParameter ("engineMode", 0.0f)) == 1;
    channelStrips.setVisible (!isModern);
    modernPanel.setVisible (isModern);

    loadScalePreference();
    // The stored scale is capped to the primary display's usable area, so a large choice cannot
    // open a window bigger than the screen.
    currentScale = EditorScale::capped (currentScale, vesk::ui::Platform::get().primaryDisplayUserArea());

    setResizable (true, true);
    // The scale transform and the limits are set before setSize, so the design size of 1280 by 980
    // is shown at the chosen scale.
    applyTransformScale();
    updateWindowSizeLimits();
    setSize (designWidth, designHeight);

    setWantsKeyboardFocus (true);
    grabKeyboardFocus();
}

BrennikEditor::~BrennikEditor()
{
    setLookAndFeel (nullptr);
}

void BrennikEditor::installTopBarCallbacks()
{
    topBar.onVrc6Changed = [this] (bool visible) { channelStrips.setVrc6Visible (visible); };
    topBar.onPresetChanged = [this]
    {
        // Switches to the SEQ tab only for a preset carrying step-sequencer data; otherwise the
        // current tab stays.
        if (processorRef.presetManager.presetHasStepSeqData (processorRef.getCurrentProgram()))
            setBottomTab (2);
    };
    topBar.onEngineModeChanged = [this] (bool modern)
    {
        isModern = modern;
        showEnginePanel();
        // Going back to Classic re-reads the VRC6 switch, and resized() then gives bounds to the
        // panel that has just been shown.
        if (!modern && processorRef.apvts.getRawParameterValue ("vrc6Enabled") != nullptr)
            channelStrips.setVrc6Visible (rawParameter ("vrc6Enabled", 0.0f) >= 0.5f);
        resized();
    };
    topBar.onScaleChanged = [this] (float scale) { applyScale (scale); };
    // A missing setting counts as enabled, because the default is "1".
    topBar.isTelemetryEnabled = [] { return readSetting ("telemetryEnabled", "1") == "1"; };
    topBar.setTelemetryEnabled = [] (bool on)
    {
        writeSetting ("telemetryEnabled", on ? "1" : "0");
        // Two separate writes, so the file is read and rewritten twice.
        writeSetting ("telemetryConsentSeen", "1");
    };
}

float BrennikEditor::rawParameter (const char* id, float fallback) const
{
    if (auto* value = processorRef.apvts.getRawParameterValue (id))
        return value->load();
    return fallback;
}

void BrennikEditor::styleKeyboard()
{
    keyboard.setColour (juce::MidiKeyboardComponent::whiteNoteColourId, Palette::keyWhite);
    keyboard.setColour (juce::MidiKeyboardComponent::blackNoteColourId, Palette::keyBlack);
    keyboard.setColour (juce::MidiKeyboardComponent::keySeparatorLineColourId, Palette::background);
    keyboard.setColour (juce::MidiKeyboardComponent::keyDownOverlayColourId, Palette::keyDown.withAlpha (0.6f));
    keyboard.setColour (juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId,
                        Palette::primaryDim.withAlpha (0.3f));
    keyboard.setColour (juce::MidiKeyboardComponent::shadowColourId, Palette::background);
    keyboard.setColour (juce::KeyboardComponentBase::upDownButtonBackgroundColourId, Palette::surface);
    keyboard.setColour (juce::KeyboardComponentBase::upDownButtonArrowColourId, Palette::textPrimary);
    keyboard.setKeyWidth (24.0f);
    keyboard.setMidiChannel (1);
    // MIDI notes 36 to 96, which is five octaves.
    keyboard.setAvailableRange (36, 96);
    keyboard.setKeyPressBaseOctave (5);
    // The second argument lets the mouse position vary the velocity around 0.8.
    keyboard.setVelocity (0.8f, true);
}

void BrennikEditor::setUpTabButton (juce::TextButton& button, int tab, int connectedEdges)
{
    button.setClickingTogglesState (true);
    button.setRadioGroupId (tabRadioGroup);
    button.setColour (juce::TextButton::buttonColourId, Palette::surface);
    button.setColour (juce::TextButton::buttonOnColourId, Palette::primary.withAlpha (0.45f));
    button.setColour (juce::TextButton::textColourOffId, Palette::textSecondary);
    button.setColour (juce::TextButton::textColourOnId, Palette::textPrimary);
    button.setConnectedEdges (connectedEdges);
    button.onClick = [this, tab] { setBottomTab (tab); };
    addAndMakeVisible (button);
}

void BrennikEditor::setBottomTab (int tab)
{
    currentBottomTab = tab;
    effectsBar.setVisible (tab == 0);
    modulationBar.setVisible (tab == 1);
    seqPanel.setVisible (tab == 2);
    // The toggle states are set without notification, so no onClick fires again from here.
    fxTabButton.setToggleState (tab == 0, juce::dontSendNotification);
    modTabButton.setToggleState (tab == 1, juce::dontSendNotification);
    seqTabButton.setToggleState (tab == 2, juce::dontSendNotification);
    resized();
}

void BrennikEditor::showEnginePanel()
{
    if (isModern)
    {
        channelStrips.setVisible (false);
        modernPanel.setVisible (true);
    }
    else
    {
        channelStrips.setVisible (true);
        modernPanel.setVisible (false);
    }
}

void BrennikEditor::loadDpcmFile (const juce::File& file)
{
    const auto sample = processorRef.dpcmSampleManager.loadFromFile (file);
    // A negative index means the load failed, and the parameter is then left unchanged.
    if (sample < 0)
        return;
    if (auto* parameter = processorRef.apvts.getParameter ("dpcmSample"))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (sample)));
}

void BrennikEditor::applyScale (float scale)
{
    currentScale = scale;
    applyTransformScale();
    updateWindowSizeLimits();
    saveScalePreference();
}

void BrennikEditor::setScaleFactor (float newHostScale)
{
    // A non-finite, zero or negative host scale falls back to 1.0; for example, 0 gives 1.0.
    hostScale = std::isfinite (newHostScale) && newHostScale > 0.0f ? newHostScale : 1.0f;
    applyTransformScale();
}

void BrennikEditor::applyTransformScale()
{
    // The effective scale is the product of the two: a host scale of 2.0 and a UI scale of 1.25
    // give 2.5.
    juce::AudioProcessorEditor::setScaleFactor (hostScale * currentScale);
}

void BrennikEditor::updateWindowSizeLimits()
{
    // The limits are the fixed EditorScale constants whatever the current scale is.
    setResizeLimits (EditorScale::minWidth, EditorScale::minHeight, EditorScale::maxWidth, EditorScale::maxHeight);
}

void BrennikEditor::loadScalePreference()
{
    const auto file = getSettingsFile();
    EditorScale::Choice choice;
    // With no file, the default Choice applies; with a file present but lacking the attribute,
    // "1.0" is parsed.
    if (file.existsAsFile())
    {
        const auto root = vesk::xmlfile::read (file, maxSettingsBytes);
        // An unreadable file returns early, leaving currentScale and the menu as they were.
        if (root == nullptr)
            return;
        choice = EditorScale::fromStoredText (root->getStringAttribute ("uiScale", "1.0"));
    }
    currentScale = choice.scale;
    // Only a positive menu id is selected, and it is selected without notifying, so the top bar's
    // change handling is not triggered.
    if (choice.menuId > 0)
        topBar.scaleBox.setSelectedId (choice.menuId, juce::dontSendNotification);
}

void BrennikEditor::saveScalePreference()
{
    writeSetting ("uiScale", EditorScale::toStoredText (currentScale));
}

juce::File BrennikEditor::getSettingsFile()
{
    return vesk::PresetManager::defaultAppDataFolder().getChildFile ("ui-settings.xml");
}

juce::String BrennikEditor::readSetting (const juce::String& key, const juce::String& defaultValue)
{
    if (const auto root = vesk::xmlfile::read (getSettingsFile(), maxSettingsBytes))
        if (root->hasAttribute (key))
            return root->getStringAttribute (key);
    return defaultValue;
}

void BrennikEditor::writeSetting (const juce::String& key, const juce::String& value)
{
    const auto file = getSettingsFile();
    // An existing file is read first so that other keys survive; a missing or unreadable one is
    // replaced by a fresh root holding only this key.
    file.getParentDirectory().createDirectory();
    auto root = vesk::xmlfile::read (file, maxSettingsBytes);
    if (root == nullptr)
        root = std::make_unique<juce::XmlElement> ("BrennikSettings");
    root->setAttribute (key, value);
    vesk::xmlfile::writeAtomically (*root, file);
}

void BrennikEditor::paint (juce::Graphics& g)
{
    const auto height = static_cast<float> (getHeight());
    g.setGradientFill (juce::ColourGradient::vertical (Palette::background.brighter (0.04f), 0.0f,
                                                       Palette::background.darker (0.1f), height));
    g.fillRect (getLocalBounds());
    g.setColour (Palette::primary.withAlpha (0.35f));
    // A 1-pixel line along the top bar's bottom edge.
    g.fillRect (0, vesk::ui::EditorLayout::topBarHeight - 1, getWidth(), 1);
}

void BrennikEditor::resized()
{
    // All three bottom panels share the same bounds, and only the visible one shows.
    const auto layout = vesk::ui::EditorLayout::compute (getWidth(), getHeight(), isModern);
    topBar.setBounds (layout.topBar);
    waveformDisplay.setBounds (layout.waveform);
    keyboard.setBounds (layout.keyboard);
    keyboard.setKeyWidth (layout.keyWidth);
    effectsBar.setBounds (layout.bottomPanel);
    modulationBar.setBounds (layout.bottomPanel);
    seqPanel.setBounds (layout.bottomPanel);
    fxTabButton.setBounds (layout.tabs[0]);
    modTabButton.setBounds (layout.tabs[1]);
    seqTabButton.setBounds (layout.tabs[2]);
    if (isModern)
        modernPanel.setBounds (layout.enginePanel);
    else
        channelStrips.setBounds (layout.enginePanel);
    // Visibility is re-asserted here so that it always matches isModern after a layout.
    showEnginePanel();
}
