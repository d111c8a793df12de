/*
 * The plugin's editor window. It builds the panels, lays them out from the window size, scale and
 * engine mode, and routes keys in order: the front overlay first, then the shortcut table, then
 * the on-screen keyboard. Settings such as the UI scale and telemetry choice live in one small XML
 * file; each read opens the file again, and each write is a locked read-modify-write. After
 * construction a timed launch sequence may offer crash reports, ask for telemetry consent, start
 * the first-run tour and check for updates. Each launch step first checks that the editor still
 * exists and that no other prompt blocks it.
 */
#include "ui/shell/BrennikEditor.h"

#include "presets/FileLock.h"
#include "presets/XmlFileIO.h"
#include "processor/BrennikProcessor.h"
#include "ui/browser/PresetBrowser.h"
#include "ui/browser/VgmImportDialog.h"
#include "ui/overlays/CrashPromptComponent.h"
#include "ui/overlays/ManualComponent.h"
#include "ui/overlays/TelemetryConsentComponent.h"
#include "ui/overlays/UpdateDialog.h"
#include "ui/shell/BrennikUi.h"
#include "ui/shell/Clock.h"
#include "ui/shell/EditorLayout.h"
#include "ui/shell/EditorScale.h"
#include "ui/shell/MessageBoxes.h"
#include "ui/shell/OnlineServices.h"
#include "ui/shell/OverlayOwnership.h"
#include "ui/shell/Platform.h"

#include <algorithm>

using vesk::ui::EditorScale;
using vesk::ui::KeyShortcuts;
using vesk::ui::Palette;

namespace
{
// The settings file holds a handful of short attributes; anything larger is not ours.
constexpr juce::int64 maxSettingsBytes = 64 * 1024;
// How long the mouse must rest on a control before its tooltip appears; the tooltip window is
// built with it below.
constexpr int tooltipDelayMs = 500;
} // namespace

BrennikEditor::BrennikEditor (BrennikProcessor& p)
    : juce::AudioProcessorEditor (p)
    , processorRef (p)
    , notes (p.keyboardState)
    , topBar (p, p.apvts)
    , waveformDisplay (p.scopeBuffer)
    , channelStrips (p.apvts)
    , modernPanel (p.apvts)
    , effectsBar (p.apvts)
    , modulationBar (p.apvts)
    , seqPanel (p.apvts, p)
    , keyboard (notes, juce::MidiKeyboardComponent::horizontalKeyboard)
    , tooltipWindow (this, tooltipDelayMs)
{
    // Set before any child is added, so children that have no look of their own draw with this
    // one; the destructor removes it again before the member is destroyed.
    setLookAndFeel (&lookAndFeel);

    // Every top-bar callback is wired before the bar is shown, so no change made in it can go
    // unhandled.
    installTopBarCallbacks();
    modulationBar.onLoadDpcmFile = [this] (const juce::File& file) { loadDpcmFile (file); };

    styleKeyboard();
    // The strips get the address of the processor's per-channel activity flags, not a copy of the
    // values.
    channelStrips.setActivityFlags (p.channelActive.data());

    addAndMakeVisible (topBar);
    addAndMakeVisible (waveformDisplay);
    addAndMakeVisible (channelStrips);
    // These are added hidden. The engine mode and the selected bottom tab decide which of them
    // show.
    addChildComponent (modernPanel);
    addAndMakeVisible (effectsBar);
    addChildComponent (modulationBar);
    addChildComponent (seqPanel);
    addAndMakeVisible (keyboard);
    addChildComponent (kbToast);
    // The toast lets every click through, so it never blocks the keys or controls it sits over.
    kbToast.setInterceptsMouseClicks (false, false);

    // These paint every pixel of their bounds (the bars up to their full 180-px height), so the
    // window's background is not painted under them.
    for (auto* filled : std::initializer_list<juce::Component*>{&topBar, &effectsBar, &modulationBar, &keyboard})
        filled->setOpaque (true);

    // The tab index passed here is the one setBottomTab uses: 0 effects, 1 modulation, 2
    // sequencer. The connected edges join the three buttons into one strip.
    setUpTabButton (fxTabButton, 0, juce::Button::ConnectedOnRight);
    setUpTabButton (modTabButton, 1, juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    setUpTabButton (seqTabButton, 2, juce::Button::ConnectedOnLeft);
    // This matches the starting visibility: the effects bar is visible and the other two bottom
    // panels were added hidden.
    fxTabButton.setToggleState (true, juce::dontSendNotification);

    // Each parameter is checked first, so a missing one leaves the strips' own default and the
    // mode flag as they are. The check does not fall back to the value rawParameter would return.
    if (p.apvts.getRawParameterValue ("vrc6Enabled") != nullptr)
        channelStrips.setVrc6Visible (rawParameter ("vrc6Enabled", 0.0f) >= 0.5f);
    if (p.apvts.getRawParameterValue ("engineMode") != nullptr)
        isModern = static_cast<int> (rawParameter ("engineMode", 0.0f)) == 1;
    channelStrips.setVisible (!isModern);
    modernPanel.setVisible (isModern);

    // The saved scale is capped to the primary display's usable area, so a scale chosen on a
    // larger screen cannot open a window bigger than this one.
    loadScalePreference();
    currentScale = EditorScale::capped (currentScale, vesk::ui::Platform::get().primaryDisplayUserArea());
    topBar.showScale (currentScale);

    setResizable (true, true);
    // The transform is set before the size, so that setSize is read in design units at the final
    // scale. For example, a user scale of 1.5 on an unscaled host shows the design size at 1.5
    // times in physical pixels.
    applyTransformScale();
    updateWindowSizeLimits();
    setSize (designWidth, designHeight);

    // The editor takes the focus at once, so computer keys play the keyboard without a click
    // first.
    setWantsKeyboardFocus (true);
    grabKeyboardFocus();

    scheduleLaunchSteps();
}

BrennikEditor::~BrennikEditor()
{
    // Notes started by computer keys or the mouse are ended first; once the editor is gone, their
    // key releases would never arrive.
    notes.endAll();
    // The overlays are destroyed while the editor and its look are still whole.
    tourOverlay.reset();
    consentPrompt.reset();
    crashPrompt.reset();
    // Message boxes drawn in this editor's look go with it.
    vesk::ui::MessageBoxes::closeAllDrawnWith (lookAndFeel);
    // JUCE requires that a LookAndFeel is no longer in use when it is destroyed, and the member
    // lookAndFeel is destroyed after this body.
    setLookAndFeel (nullptr);
}

void BrennikEditor::installTopBarCallbacks()
{
    topBar.onVrc6Changed = [this] (bool visible) { channelStrips.setVrc6Visible (visible); };
    // A preset that carries step-sequence data brings the sequencer tab forward. Any other preset
    // leaves the current tab as it is.
    topBar.onPresetChanged = [this]
    {
        if (processorRef.presetManager.presetHasStepSeqData (processorRef.getCurrentProgram()))
            setBottomTab (2);
    };
    topBar.onEngineModeChanged = [this] (bool modern)
    {
        isModern = modern;
        // Only the panel for the new mode is shown. VRC6 visibility is read again for classic
        // mode, and resized() then places the new panel, because it positions only the panel of
        // the current mode.
        showEnginePanel();
        if (!modern && processorRef.apvts.getRawParameterValue ("vrc6Enabled") != nullptr)
            channelStrips.setVrc6Visible (rawParameter ("vrc6Enabled", 0.0f) >= 0.5f);
        resized();
    };
    topBar.onScaleChanged = [this] (float scale) { applyScale (scale); };
    topBar.onStartTour = [this] { startTour(); };
    // Both lambdas capture nothing, because the settings helpers are static. An absent telemetry
    // setting reads as enabled.
    topBar.isTelemetryEnabled = [] { return readSetting ("telemetryEnabled", "1") == "1"; };
    topBar.setTelemetryEnabled = [] (bool on)
    {
        writeSetting ("telemetryEnabled", on ? "1" : "0");
        // Choosing from the top bar also counts as an answer, so the consent prompt is not shown
        // later.
        writeSetting ("telemetryConsentSeen", "1");
    };
}

float BrennikEditor::rawParameter (const char* id, float fallback) const
{
    // This is an atomic load of the plain (unnormalised) value; an unknown id gives the fallback.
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
    keyboard.setColour (juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, Palette::primaryDim.withAlpha (0.3f));
    keyboard.setColour (juce::MidiKeyboardComponent::shadowColourId, Palette::background);
    keyboard.setColour (juce::KeyboardComponentBase::upDownButtonBackgroundColourId, Palette::surface);
    keyboard.setColour (juce::KeyboardComponentBase::upDownButtonArrowColourId, Palette::textPrimary);
    keyboard.setKeyWidth (24.0f);
    keyboard.setMidiChannel (1);
    // Notes 36 to 96 span five octaves. shiftOctave moves both ends by 12 for each step.
    keyboard.setAvailableRange (36, 96);
    keyboard.setComputerKeyOctave (5);
    // Middle C (note 60) is C4, as the octave toast and the manual name it.
    keyboard.setOctaveForMiddleC (4);
    keyboard.setNoteVelocity (0.8f);
}

// The shared radio group lets only one tab stay toggled. Clicking a tab always routes through
// setBottomTab with that tab's captured index.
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
    // All three bottom panels share one rectangle, so exactly one is visible at a time. The toggle
    // states are set without notification, so only this method drives them.
    currentBottomTab = tab;
    effectsBar.setVisible (tab == 0);
    modulationBar.setVisible (tab == 1);
    seqPanel.setVisible (tab == 2);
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
    // The sample manager returns the new sample's index, or a negative value when the file could
    // not be loaded; a failure changes nothing.
    const auto sample = processorRef.dpcmSampleManager.loadFromFile (file);
    if (sample < 0)
        return;
    if (auto* parameter = processorRef.apvts.getParameter ("dpcmSample"))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (sample)));
}

void BrennikEditor::applyScale (float scale)
{
    // The size the user chose, not one the host's rounding grew at the old scale.
    const auto size = chosenSize.get();
    // The transform is changed before setSize, so the remembered size is applied in the new
    // scale's units. The choice is saved after the window has taken it.
    currentScale = scale;
    applyTransformScale();
    updateWindowSizeLimits();
    setSize (size.x, size.y);
    saveScalePreference();
}

void BrennikEditor::setScaleFactor (float newHostScale)
{
    // The host's display scale; a non-finite, zero or negative value counts as 1. The transform
    // multiplies it with the user scale: a host scale of 1.5 and a user scale of 1.25 give 1.875.
    hostScale = std::isfinite (newHostScale) && newHostScale > 0.0f ? newHostScale : 1.0f;
    applyTransformScale();
}

void BrennikEditor::applyTransformScale()
{
    juce::AudioProcessorEditor::setScaleFactor (hostScale * currentScale);
}

void BrennikEditor::updateWindowSizeLimits()
{
    // The limits are fixed in design units. The scale transform, not these limits, decides the
    // window's physical size.
    setResizeLimits (EditorScale::minWidth, EditorScale::minHeight, EditorScale::maxWidth, EditorScale::maxHeight);
}

void BrennikEditor::loadScalePreference()
{
    // With no file the default Choice is used. A file that exists but cannot be read, or exceeds
    // the size cap, returns early and leaves currentScale as the constructor found it.
    const auto file = getSettingsFile();
    EditorScale::Choice choice;
    if (file.existsAsFile())
    {
        const auto root = vesk::xmlfile::read (file, maxSettingsBytes);
        if (root == nullptr)
            return;
        choice = EditorScale::fromStoredText (root->getStringAttribute ("uiScale", "1.0"));
    }
    currentScale = choice.scale;
    // The menu entry is selected without notification, so loading the preference does not run
    // onScaleChanged and save it straight back.
    if (choice.menuId > 0)
        topBar.scaleBox.setSelectedId (choice.menuId, juce::dontSendNotification);
}

void BrennikEditor::saveScalePreference()
{
    writeSetting ("uiScale", EditorScale::toStoredText (currentScale));
}

juce::File BrennikEditor::getSettingsFile()
{
    // The settings sit beside the presets in the application-data folder, one file shared by every
    // instance.
    return vesk::PresetManager::defaultAppDataFolder().getChildFile ("ui-settings.xml");
}

juce::String BrennikEditor::readSetting (const juce::String& key, const juce::String& defaultValue)
{
    // Each call reads the file afresh, so a value written by another instance is seen at once. A
    // missing file or attribute gives defaultValue.
    if (const auto root = vesk::xmlfile::read (getSettingsFile(), maxSettingsBytes))
        if (root->hasAttribute (key))
            return root->getStringAttribute (key);
    return defaultValue;
}

void BrennikEditor::writeSetting (const juce::String& key, const juce::String& value)
{
    const auto file = getSettingsFile();
    // The directory may not exist before the first write, and the lock file is created in it.
    file.getParentDirectory().createDirectory();

    // Other instances (a second host, the other format) change the file too; the lock keeps each
    // read-modify-write whole, so no change made meanwhile is written back over.
    const vesk::FileLock lock (file.getSiblingFile (file.getFileName() + ".lock"));
    auto root = vesk::xmlfile::read (file, maxSettingsBytes);
    // An absent or unreadable file starts a fresh root element, which then holds only this key.
    if (root == nullptr)
        root = std::make_unique<juce::XmlElement> ("BrennikSettings");
    root->setAttribute (key, value);
    // The whole document is written in one atomic step while the lock is held, so a concurrent
    // reader sees either the old file or the new one.
    vesk::xmlfile::writeAtomically (*root, file);
}

void BrennikEditor::paint (juce::Graphics& g)
{
    // What the strips cover anyway is left out of the background.
    if (channelStrips.isVisible())
        for (const auto& r : channelStrips.opaqueArea())
            g.excludeClipRegion (r + channelStrips.getPosition());

    const auto height = static_cast<float> (getHeight());
    g.setGradientFill (juce::ColourGradient::vertical (Palette::background.brighter (0.04f), 0.0f,
                                                       Palette::background.darker (0.1f), height));
    g.fillRect (getLocalBounds());
    g.setColour (Palette::primary.withAlpha (0.35f));
    // A 1-px accent line along the bottom edge of the top bar.
    g.fillRect (0, vesk::ui::EditorLayout::topBarHeight - 1, getWidth(), 1);
}

void BrennikEditor::resized()
{
    // Records the size together with the effective scale, so applyScale can restore the size the
    // user chose rather than a size the host adjusted.
    chosenSize.note ({getWidth(), getHeight()}, hostScale * currentScale);
    if (tourOverlay != nullptr)
        tourOverlay->setBounds (getLocalBounds());
    // The layout depends only on the size and the engine mode. The three bottom panels and the two
    // engine panels share rectangles, and visibility decides which of them shows.
    const auto layout = vesk::ui::EditorLayout::compute (getWidth(), getHeight(), isModern);
    kbToast.setBounds (layout.toast);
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
    // Visibility is set again after the bounds, so the panel that is not in use stays hidden
    // whatever changed the mode.
    showEnginePanel();
}

//==============================================================================
// Keyboard shortcuts and the toast.

juce::Component* BrennikEditor::frontOverlay() const
{
    // Null entries (closed overlays) never match, because no child pointer is null.
    const std::initializer_list<const juce::Component*> overlays{
        tourOverlay.get(),         crashPrompt.get(),         consentPrompt.get(),       topBar.presetBrowser.get(),
        topBar.importDialog.get(), topBar.updateDialog.get(), topBar.manualOverlay.get()};
    // Children are walked from the last (frontmost) to the first, so the topmost visible overlay
    // wins.
    for (int i = getNumChildComponents(); --i >= 0;)
    {
        auto* child = getChildComponent (i);
        if (child->isVisible() && std::find (overlays.begin(), overlays.end(), child) != overlays.end())
            return child;
    }
    return nullptr;
}

bool BrennikEditor::keyPressed (const juce::KeyPress& key)
{
    // Over an overlay the keys are the overlay's, wherever the focus is (a preset loaded from the
    // browser hands it to the editor): Escape closes it, and no shortcut changes the sound under it.
    if (auto* overlay = frontOverlay())
    {
        if (overlay->keyPressed (key) || key.isKeyCode (juce::KeyPress::escapeKey))
            return true;
        // A shortcut key is swallowed without running. Any other key still reaches the on-screen
        // keyboard, so notes can be played under an overlay.
        return KeyShortcuts::match (key) ? true : keyboard.keyPressed (key);
    }

    if (const auto command = KeyShortcuts::match (key))
    {
        runShortcut (*command);
        return true;
    }
    return keyboard.keyPressed (key);
}

BrennikEditor::OverlayKeys BrennikEditor::overlayKeys() const
{
    auto* overlay = frontOverlay();
    // The crash and consent prompts get neither a focus target nor typing, so the editor keeps the
    // focus. The tour takes the focus but not typing, the manual hands it to its search box, and
    // any other overlay takes both.
    if (overlay == nullptr || overlay == crashPrompt.get() || overlay == consentPrompt.get())
        return {};
    if (overlay == tourOverlay.get())
        return {overlay, false};
    if (overlay == topBar.manualOverlay.get())
        return {&topBar.manualOverlay->searchBox, true};
    return {overlay, true};
}

bool BrennikEditor::typingGoesElsewhere() const
{
    // Only an editable text field counts; a read-only one leaves the letters to the keyboard.
    if (auto* field = dynamic_cast<juce::TextEditor*> (getCurrentlyFocusedComponent()))
        if (!field->isReadOnly())
            return true;
    return isCurrentlyBlockedByAnotherModalComponent() || overlayKeys().takesTyping;
}

bool BrennikEditor::keyStateChanged (bool isKeyDown)
{
    // Key changes come here from wherever the focus is, also from under an overlay (the help
    // menu hands the focus back to its button). While the letters are text no key starts a note,
    // and a key released during typing must neither start the note of another still held nor
    // leave the note it started before sounding.
    if (typingGoesElsewhere())
        return keyboard.endNotesOfReleasedKeys();
    return keyboard.keyStateChanged (isKeyDown);
}

void BrennikEditor::focusGained (FocusChangeType)
{
    // Whatever hands the focus to the editor (a menu closing, a loaded preset, the window
    // regaining the focus) must not take it from an open dialog or overlay.
    if (isCurrentlyBlockedByAnotherModalComponent())
    {
        if (auto* modal = getCurrentlyModalComponent(); modal != nullptr && modal->isShowing())
            modal->grabKeyboardFocus();
        return;
    }
    // Otherwise the focus goes on to the front overlay's target, so its keys keep working after
    // the editor gets the focus back.
    if (auto* target = overlayKeys().focusTarget; target != nullptr && target->isShowing())
        target->grabKeyboardFocus();
}

void BrennikEditor::focusOfChildComponentChanged (FocusChangeType)
{
    // The focus left the editor: for the host, another program or a window of the editor's own
    // (a dialog, a menu). A key let go there never reaches the editor, so the notes the keys and
    // the mouse started end now; the host's notes sound on.
    if (!hasKeyboardFocus (true))
    {
        notes.endAll();
        menuFocusReturn.focusLeftEditor();
    }
}

void BrennikEditor::visibilityChanged()
{
    // A hidden editor no longer sees key releases, so its held notes end here.
    if (!isVisible())
        notes.endAll();
}

void BrennikEditor::childrenChanged()
{
    // An overlay that closes takes the focus of its text field or button with it, and the keys
    // would go nowhere: the editor takes the focus back (and hands it to an overlay still open).
    juce::MessageManager::callAsync (
        [self = SafePointer<BrennikEditor> (this)]
        {
            if (self != nullptr)
                self->takeBackLostFocus();
        });

    // Where an overlay was removed the window must show the editor again. On a busy X server the
    // first picture of the uncovered area, painted and sent, has been seen to stay unshown, the
    // overlay's last picture left there for good: the area is drawn once more a moment later.
    if (!redrawAfterChildrenChangedPending)
    {
        // The flag keeps at most one delayed repaint pending, however many child changes arrive
        // before it fires.
        redrawAfterChildrenChangedPending = true;
        juce::Timer::callAfterDelay (redrawAfterChildrenChangedMs,
                                     [self = SafePointer<BrennikEditor> (this)]
                                     {
                                         if (self == nullptr)
                                             return;
                                         self->redrawAfterChildrenChangedPending = false;
                                         self->repaint();
                                     });
    }
}

void BrennikEditor::takeBackLostFocus()
{
    // Only while the window has the focus, so that nothing is taken from the host or another
    // program, and never from an open dialog.
    auto* focused = getCurrentlyFocusedComponent();
    auto* peer = getPeer();
    if (peer == nullptr || !peer->isFocused() || !isShowing() || isCurrentlyBlockedByAnotherModalComponent())
        return;
    // The editor grabs the focus only when nothing in the window holds it, or the window itself
    // does. Its focusGained then passes the focus on to any overlay still open.
    if (focused == nullptr || focused == getTopLevelComponent())
        grabKeyboardFocus();
}

void BrennikEditor::runShortcut (const KeyShortcuts::Command& command)
{
    using A = KeyShortcuts::Action;
    const auto& channels = KeyShortcuts::channels();
    // command.index is used without a range check, so the shortcut table must give in-range
    // indices for the channel actions.
    switch (command.action)
    {
        case A::previousPreset:
            topBar.navigatePreset (-1);
            break;
        case A::nextPreset:
            topBar.navigatePreset (+1);
            break;
        case A::toggleChannel:
            toggleParameter (KeyShortcuts::enableParameters()[static_cast<size_t> (command.index)]);
            break;
        case A::toggleVrc6Mix:
            toggleParameter (channels[static_cast<size_t> (command.index)].mixParameter);
            break;
        case A::toggleVrc6:
            toggleParameter ("vrc6Enabled");
            break;
        case A::fullScreen:
            // Full screen is switched only for a top-level window that is on screen, which it is
            // when it has a peer.
            if (auto* top = getTopLevelComponent(); top != nullptr && top->getPeer() != nullptr)
            {
                auto& platform = vesk::ui::Platform::get();
                platform.setFullScreen (*top, !platform.isFullScreen (*top));
            }
            break;
        case A::allNotesOff:
            // Channel 0 tells JUCE's MidiKeyboardState to release the notes on every channel.
            processorRef.keyboardState.allNotesOff (0);
            break;
        case A::octaveDown:
            shiftOctave (-1);
            break;
        case A::octaveUp:
            shiftOctave (+1);
            break;
        case A::focusNextChannel:
            focusNextChannel (command.shift);
            break;
        case A::toggleHold:
            // Hold is a flag shared with the processor; it is flipped by an atomic load followed
            // by a store.
            processorRef.holdEnabled.store (!processorRef.holdEnabled.load());
            break;
        case A::velocityDown:
            shiftVelocity (-0.1f);
            break;
        case A::velocityUp:
            shiftVelocity (+0.1f);
            break;
        case A::save:
            topBar.saveButton.triggerClick();
            break;
        case A::solo:
            // Solo sets the focused channel's mix to 1 and every other channel's mix to 0. With no
            // channel focused (a negative index), nothing changes.
            if (const int focused = channelStrips.focusedChannel; focused >= 0)
                for (size_t i = 0; i < channels.size(); ++i)
                    setParameter (channels[i].mixParameter, static_cast<int> (i) == focused ? 1.0f : 0.0f);
            break;
        case A::mute:
            if (const int focused = channelStrips.focusedChannel; focused >= 0 && focused < 8)
                toggleParameter (channels[static_cast<size_t> (focused)].mixParameter);
            break;
        case A::unsoloAll:
            // Undoes a solo or mute by setting every channel's mix back to 1.
            for (const auto& channel : channels)
                setParameter (channel.mixParameter, 1.0f);
            break;
    }
}

void BrennikEditor::toggleParameter (const char* id)
{
    if (auto* parameter = processorRef.apvts.getParameter (id))
        parameter->setValueNotifyingHost (parameter->getValue() < 0.5f ? 1.0f : 0.0f);
}

void BrennikEditor::setParameter (const char* id, float normalised)
{
    if (auto* parameter = processorRef.apvts.getParameter (id))
        parameter->setValueNotifyingHost (normalised);
}

void BrennikEditor::shiftOctave (int delta)
{
    // kbOctave stays within -3 to 2: lowering stops at -3 and raising stops at 2.
    if ((delta < 0 && kbOctave < -2) || (delta > 0 && kbOctave > 1))
        return;
    kbOctave += delta;
    // For example, kbOctave 1 gives notes 48 to 108, computer-key octave 6 and a toast showing C5.
    // At -3 the range is 0 to 60, so the clamps to 0..127 are never reached.
    keyboard.setAvailableRange (juce::jmax (0, 36 + 12 * kbOctave), juce::jmin (127, 96 + 12 * kbOctave));
    keyboard.setComputerKeyOctave (kbOctave + 5);
    updateKbInfo();
}

void BrennikEditor::shiftVelocity (float delta)
{
    float v = kbVelocity + delta;
    // Lowering stops at 0.1, and the negated test also catches a NaN. For example, 0.15 - 0.1
    // becomes 0.1. Raising is capped at 1.0, which also absorbs rounding such as 0.8 + 0.1 + 0.1.
    if (delta < 0.0f && !(v > 0.1f))
        v = 0.1f;
    kbVelocity = juce::jmin (v, 1.0f);
    keyboard.setNoteVelocity (kbVelocity);
    updateKbInfo();
}

void BrennikEditor::focusNextChannel (bool backwards)
{
    // The index wraps over 0 to 4, or over 0 to 7 while the VRC6 strips are visible. With no
    // channel focused (-1), forwards gives 0 and backwards gives the last.
    const int last = channelStrips.vrc6Visible ? 7 : 4;
    const int i = channelStrips.focusedChannel;
    const int next = backwards ? (i >= 1 ? i - 1 : last) : (i < last ? i + 1 : 0);
    channelStrips.focusedChannel = next;
    // The keyboard then plays on the MIDI channel that the shortcut table gives for the newly
    // focused strip.
    keyboard.setMidiChannel (KeyShortcuts::channels()[static_cast<size_t> (next)].midiChannel);
}

void BrennikEditor::updateKbInfo()
{
    // Shows the octave of middle C's key and the velocity as a percentage. For example, kbOctave 0
    // and velocity 0.8 show C4, a separator, then 80%.
    kbToast.show ("C" + juce::String (kbOctave + 4) + juce::String (juce::CharPointer_UTF8 ("  \xc2\xb7  ")) +
                  juce::String (juce::roundToInt (kbVelocity * 100.0f)) + "%");
}

void BrennikEditor::KbToast::show (const juce::String& newText)
{
    text = newText;
    // A fade still running is cancelled and full opacity restored, so each new message restarts
    // the visible time from zero.
    juce::Desktop::getInstance().getAnimator().cancelAnimation (this, false);
    setAlpha (1.0f);
    setVisible (true);
    repaint();
    startTimer (showMs);
}

void BrennikEditor::KbToast::timerCallback()
{
    // The timer fires once: it is stopped and the fade-out takes over.
    stopTimer();
    juce::Desktop::getInstance().getAnimator().fadeOut (this, fadeMs);
}

void BrennikEditor::KbToast::paint (juce::Graphics& g)
{
    g.setColour (Palette::surface);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);
    g.setColour (Palette::textSecondary);
    g.setFont (vesk::ui::labelFont (12.0f));
    g.drawText (text, getLocalBounds(), juce::Justification::centred, true);
}

//==============================================================================
// The launch sequence.

void BrennikEditor::scheduleLaunchSteps()
{
    const juce::Component::SafePointer<BrennikEditor> self (this);
    auto& clock = vesk::ui::Clock::get();
    // Each step runs through the Clock after its delay, and only if the editor still exists at
    // that moment.
    const auto at = [self, &clock] (int delayMs, void (BrennikEditor::*step)())
    {
        clock.callAfterDelay (delayMs,
                              [self, step]
                              {
                                  if (auto* editor = self.getComponent())
                                      (editor->*step)();
                              });
    };
    at (crashOfferDelayMs, &BrennikEditor::maybeOfferCrashReports);
    at (consentDelayMs, &BrennikEditor::maybeAskTelemetryConsent);
    // The tour is also skipped while a crash or consent prompt is open; maybeStartFirstRunTour
    // itself only checks the setting.
    clock.callAfterDelay (tourDelayMs,
                          [self]
                          {
                              auto* editor = self.getComponent();
                              if (editor != nullptr && editor->crashPrompt == nullptr &&
                                  editor->consentPrompt == nullptr)
                                  editor->maybeStartFirstRunTour();
                          });
    at (updateStepDelayMs, &BrennikEditor::runLaunchUpdateAndWhatsNew);
}

void BrennikEditor::openPrompt (juce::Component& prompt)
{
    addAndMakeVisible (prompt);
    // Each prompt covers the whole editor, so nothing behind it can be clicked.
    prompt.setBounds (getLocalBounds());
    // Without the focus: a Return or Space meant for the editor must not answer the prompt.
    prompt.toFront (false);
}

void BrennikEditor::maybeOfferCrashReports()
{
    auto& services = vesk::ui::OnlineServices::get();
    const auto files = services.pendingCrashReports();
    // Nothing is offered when no report is pending, when sending was declined for good, or when
    // the prompt is already open.
    if (files.isEmpty() || services.crashSendingDeclined() || crashPrompt != nullptr)
        return;

    // The file list is captured by value, so the choice still acts on the files listed when the
    // prompt opened.
    auto onChoice = [files] (const juce::String& word)
    {
        auto& online = vesk::ui::OnlineServices::get();
        if (word == "send")
            for (const auto& file : files)
                online.sendCrashReport (file, version);
        else if (word == "view")
            vesk::ui::Platform::get().reveal (online.crashDirectory());
        else if (word == "never")
            online.setCrashSendingDeclined (true);
    };
    crashPrompt = std::make_unique<vesk::CrashPromptComponent> (
        files.size(), std::move (onChoice),
        vesk::overlay::closeLater (SafePointer<BrennikEditor> (this), &BrennikEditor::crashPrompt));
    openPrompt (*crashPrompt);
}

void BrennikEditor::maybeAskTelemetryConsent()
{
    // No prompt is shown once consent was answered, here or from the top bar, or while another
    // prompt is open.
    if (readSetting ("telemetryConsentSeen", {}) == "1" || crashPrompt != nullptr || consentPrompt != nullptr)
        return;

    const juce::Component::SafePointer<BrennikEditor> self (this);
    auto onChoice = [self] (const juce::String& word)
    {
        if (self == nullptr)
            return;
        // Only "yes" enables telemetry; any other answer disables it. Either way the prompt counts
        // as seen.
        writeSetting ("telemetryEnabled", word == "yes" ? "1" : "0");
        writeSetting ("telemetryConsentSeen", "1");
    };
    consentPrompt = std::make_unique<vesk::TelemetryConsentComponent> (
        std::move (onChoice),
        vesk::overlay::closeLater (SafePointer<BrennikEditor> (this), &BrennikEditor::consentPrompt));
    openPrompt (*consentPrompt);
}

void BrennikEditor::maybeStartFirstRunTour()
{
    // The tour runs until tourSeen holds some value, and finishing the tour writes it.
    if (readSetting ("tourSeen", {}).isEmpty())
        startTour();
}

bool BrennikEditor::updateCheckDue (const juce::String& lastCheck, juce::int64 nowSeconds)
{
    const auto previous = lastCheck.getLargeIntValue();
    // An unparsable setting reads as 0, so a check is due once now is at least one interval past
    // the epoch. A stored time later than now (the clock went back) also makes it due.
    return previous > nowSeconds || nowSeconds - previous >= updateIntervalSeconds;
}

void BrennikEditor::runLaunchUpdateAndWhatsNew()
{
    // The version is recorded even when an open prompt stops the rest of this step.
    if (readSetting ("lastSeenVersion", {}) != version)
        writeSetting ("lastSeenVersion", version);
    if (crashPrompt != nullptr || tourOverlay != nullptr || consentPrompt != nullptr)
        return;

    const auto now = vesk::ui::Clock::get().secondsSinceEpoch();
    if (!updateCheckDue (readSetting ("lastUpdateCheck", {}), now))
        return;
    // The check time is stored before the check starts, so the check and the ping run at most once
    // per interval, whatever the check's outcome.
    writeSetting ("lastUpdateCheck", juce::String (now));
    topBar.autoCheckForUpdates();
    maybeSendTelemetry();
}

void BrennikEditor::maybeSendTelemetry()
{
    // A ping needs both a consent answer and telemetry enabled. Before the consent prompt is
    // answered, nothing is sent.
    if (readSetting ("telemetryConsentSeen", {}) != "1" || readSetting ("telemetryEnabled", "1") != "1")
        return;
    auto id = readSetting ("installId", {});
    if (id.isEmpty())
    {
        // The install id is made once, at the first ping, and reused from the settings after that.
        id = juce::Uuid().toDashedString();
        writeSetting ("installId", id);
    }
    const auto host = juce::PluginHostType().getHostDescription();
    const auto format = juce::AudioProcessor::getWrapperTypeDescription (processorRef.wrapperType);
    vesk::ui::OnlineServices::get().sendPing (id, version, host, format);
}

//==============================================================================
// The guided tour.

std::vector<vesk::ui::TourOverlay::Step> BrennikEditor::editorTourSteps()
{
    using Step = vesk::ui::TourOverlay::Step;
    // Each step reads its component's bounds when the step is shown, so the highlight follows the
    // current layout. The reference stays valid because the components are members of the editor.
    auto areaOf = [] (juce::Component& c) { return [&c] { return c.getBounds(); }; };
    // An action that brings the given tab forward when its step is shown.
    auto tab = [this] (int t) { return [this, t] { setBottomTab (t); }; };

    std::vector<Step> steps;
    steps.push_back ({areaOf (topBar),
                      "Welcome to Brennik",
                      "A quick tour of where everything lives - skip anytime with Esc or the Skip button.",
                      {}});
    // The top bar adds its own steps after the welcome step.
    for (auto& step : topBar.buildTourSteps (*this))
        steps.push_back (std::move (step));
    steps.push_back ({areaOf (channelStrips),
                      "The voices",
                      "In Classic mode, five hardware-style voices - two pulse, triangle, noise and DPCM - each with "
                      "its own controls. Modern mode shows a polyphonic-synth panel here instead.",
                      {}});
    steps.push_back (
        {[this]
         { return fxTabButton.getBounds().getUnion (modTabButton.getBounds()).getUnion (seqTabButton.getBounds()); },
         "Bottom panels",
         "These tabs switch the panel below between Effects, Modulation, and the Sequencer.",
         {}});
    steps.push_back ({areaOf (effectsBar), "Effects",
                      "Bitcrush, filter, chorus, delay and reverb. Click a section header to open it.", tab (0)});
    steps.push_back ({areaOf (modulationBar), "Modulation",
                      "LFO, arpeggiator, portamento and the step sequencer's controls.", tab (1)});
    steps.push_back ({areaOf (seqPanel), "Step sequencer",
                      "Tracker-style pattern lanes per channel - automate volume, pitch and duty over time.", tab (2)});
    // The last step returns to the effects tab, which the finish callback also selects.
    steps.push_back ({areaOf (keyboard), "Play it",
                      "Use this keyboard, your MIDI controller, or your computer keys. Open Help anytime for the full "
                      "manual - or to replay this tour.",
                      tab (0)});
    return steps;
}

void BrennikEditor::startTour()
{
    // Only one tour runs at a time; asking again while it is open does nothing.
    if (tourOverlay != nullptr)
        return;

    const juce::Component::SafePointer<BrennikEditor> self (this);
    auto onFinish = [self]
    {
        if (self == nullptr)
            return;
        // Finishing marks the tour as seen, so the first-run tour does not start again.
        writeSetting ("tourSeen", "1");
        // The reset is posted rather than done here, so the overlay is not deleted from inside the
        // callback it called.
        juce::MessageManager::callAsync (
            [self]
            {
                if (auto* editor = self.getComponent())
                {
                    editor->setBottomTab (0);
                    editor->tourOverlay.reset();
                }
            });
    };
    tourOverlay = std::make_unique<vesk::ui::TourOverlay> (editorTourSteps(), std::move (onFinish));
    addAndMakeVisible (*tourOverlay);
    tourOverlay->setBounds (getLocalBounds());
    tourOverlay->toFront (false);
    // Started once it is added and sized, so its first step is placed against the editor's current
    // bounds.
    tourOverlay->start();
}
