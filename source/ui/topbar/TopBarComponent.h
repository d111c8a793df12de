#pragma once

#include "ui/overlays/TourOverlay.h"
#include "ui/topbar/PresetComboBox.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class BrennikProcessor;

namespace vesk
{
class ManualComponent;
class PresetBrowser;
class UpdateCheck;
class UpdateDialog;
class VgmImportDialog;
struct VgmScan;
namespace ui
{
class MidiRoutingPanel;
}

// The strip across the top of the editor: preset choice and library actions, A/B, hold and panic,
// engine, region and MIDI choices, help, updates, UI scale, the master knobs and the favourite star.
// A 4 Hz timer keeps its controls in step with the processor.
class TopBarComponent : public juce::Component, public juce::Timer
{
public:
    // Favourite star: filled when the current preset is a favourite.
    class StarButton : public juce::Component, public juce::SettableTooltipClient
    {
    public:
        StarButton() = default;

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

        bool starred = false;
        bool hovered = false;
        std::function<void()> onClick;
    };

    // The WAV button: a click saves the rendered sound, a drag hands the file to the host.
    class WavDragButton : public juce::TextButton
    {
    public:
        using juce::TextButton::TextButton;

        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;

        std::function<juce::File()> fileProvider;
        bool dragStarted = false;
    };

    static constexpr std::array<float, 4> scales{1.0f, 1.25f, 1.5f, 2.0f};

    TopBarComponent (BrennikProcessor&, juce::AudioProcessorValueTreeState&);
    ~TopBarComponent() override;

    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // Preset selection.
    void populatePresets();
    void refreshUserCategories();
    void selectPreset (int index);

    // Whether the keyboard focus is inside one of the overlays this bar opened.
    bool overlayHasFocus() const;
    void navigatePreset (int delta);

    // A/B comparison: makes slot A (true) or B (false) the live sound.
    void selectABSlot (bool showA);
    // Copies the live sound into the hidden slot as well.
    void copyABToOther();
    void refreshABButtons();

    void setDirtyMark (int itemId, bool dirty);

    // Library actions, the WAV bounce, the routing call-out, the CC map and the overlays.
    void showSaveDialog();
    void chooseImportFile();
    void importFile (const juce::File&);
    void chooseExportFile();
    void confirmDeleteCurrent();
    void randomizePatch();
    void mutatePatch();
    juce::String bounceName() const;
    // The current program's stored name; empty when there is none (it was deleted).
    juce::String currentProgramName() const;
    void bounceWav();
    void showRoutingPanel();
    void showCcMap();
    static juce::String ccMapText (juce::AudioProcessorValueTreeState&);
    void openPresetBrowser();
    void openVgmImportDialog (VgmScan scan);
    // The editor that overlays are laid over, or null when there is none.
    juce::Component* overlayHost();

    // Help menu, manual and updates. The overlays lie over the whole editor; the top bar owns them.
    juce::PopupMenu buildHelpMenu() const;
    void handleHelpMenuResult (int itemId);
    void openManual();
    void openUpdateDialog();
    // The Updates button: opens the update dialog and checks.
    void checkForUpdates();
    // The editor's launch check: shows a dialog only when an update exists.
    void autoCheckForUpdates();

    // The tour's steps over the top bar's controls, their areas in the host's coordinates.
    std::vector<ui::TourOverlay::Step> buildTourSteps (juce::Component& host);

    std::function<void (bool)> onVrc6Changed;
    std::function<void()> onPresetChanged;
    std::function<void (float)> onScaleChanged;
    // Shows the scale the editor is drawn at: its menu entry, or its percentage when the menu has
    // none for it (a scale the display holds the editor to); without notification.
    void showScale (float scale);
    std::function<void (bool isModern)> onEngineModeChanged;
    std::function<void()> onOpenSettings;
    std::function<void()> onStartTour;
    std::function<bool()> isTelemetryEnabled;
    std::function<void (bool)> setTelemetryEnabled;

    BrennikProcessor& processor;
    juce::AudioProcessorValueTreeState& parameters;

    PresetComboBox presetBox;
    juce::TextButton prevPresetButton, nextPresetButton;
    juce::TextButton saveButton, importButton, exportButton, deleteButton, browseButton, randomButton, mutateButton;
    WavDragButton wavButton;
    juce::TextButton panicButton;

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    juce::Slider volumeKnob;
    std::unique_ptr<SliderAttachment> volumeAttachment;
    juce::Label volumeLabel;
    juce::Slider tuneKnob;
    std::unique_ptr<SliderAttachment> tuneAttachment;
    juce::Label tuneLabel;
    juce::ComboBox regionBox;
    std::unique_ptr<ComboBoxAttachment> regionAttachment;
    juce::ComboBox midiModeBox;
    std::unique_ptr<ComboBoxAttachment> midiModeAttachment;
    juce::TextButton routingButton;
    juce::ToggleButton includeRoutingToggle;
    juce::Slider velocityKnob;
    std::unique_ptr<SliderAttachment> velocityAttachment;
    juce::Label velocityLabel;
    juce::Slider bendKnob;
    std::unique_ptr<SliderAttachment> bendAttachment;
    juce::Label bendLabel;
    juce::ComboBox engineBox;
    std::unique_ptr<ComboBoxAttachment> engineAttachment;
    juce::ToggleButton vrc6Toggle;
    std::unique_ptr<ButtonAttachment> vrc6Attachment;
    juce::ComboBox scaleBox;
    juce::TextButton midiButton, helpButton, updatesButton;
    juce::TextButton settingsButton;
    juce::TextButton abButtonA, abButtonB, abCopyButton;
    juce::TextButton holdButton;
    juce::Label versionLabel;
    juce::Rectangle<int> glyphArea;

    juce::ValueTree stateSnapshot;
    int lastProgram = -1;
    int dirtyItemId = 0;
    StarButton starButton;
    bool lastVrc6Enabled = false;
    int lastEngineId = -1;

    std::unique_ptr<VgmImportDialog> importDialog;
    std::unique_ptr<PresetBrowser> presetBrowser;
    std::unique_ptr<ui::MidiRoutingPanel> routingPanel;
    std::unique_ptr<juce::CallOutBox> routingCallOut;
    // Alert windows opened here; those still open close with the top bar.
    std::vector<juce::Component::SafePointer<juce::AlertWindow>> openDialogs;
    std::shared_ptr<juce::FileChooser> fileChooser;
    std::unique_ptr<UpdateCheck> updateCheck;
    std::unique_ptr<UpdateDialog> updateDialog;
    std::unique_ptr<ManualComponent> manualOverlay;

private:
    void applyColours();
    void toggleFavourite();
    void wireLibraryActions();
    void closeLibraryWindows();
    void writePreset (const juce::String& name, const juce::String& group, bool includeRouting);
    void keepDialog (juce::AlertWindow*);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TopBarComponent)
};
} // namespace vesk
