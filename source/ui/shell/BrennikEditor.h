#pragma once

#include "ui/overlays/TourOverlay.h"
#include "ui/panels/ChannelStripArea.h"
#include "ui/panels/EffectsBarComponent.h"
#include "ui/panels/ModernPanelComponent.h"
#include "ui/panels/ModulationBarComponent.h"
#include "ui/panels/SeqPanelComponent.h"
#include "ui/panels/WaveformDisplay.h"
#include "ui/shell/BrennikLookAndFeel.h"
#include "ui/shell/ChosenSize.h"
#include "ui/shell/EditorNotes.h"
#include "ui/shell/KeyShortcuts.h"
#include "ui/shell/MenuFocusReturn.h"
#include "ui/shell/OnScreenKeyboard.h"
#include "ui/topbar/TopBarComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

class BrennikProcessor;

namespace vesk
{
class CrashPromptComponent;
class TelemetryConsentComponent;
} // namespace vesk

// The plug-in window: the top bar, the engine's panels, the bottom tabs and the keyboard.
class BrennikEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int designWidth = 1280;
    static constexpr int designHeight = 980;
    static constexpr int tabRadioGroup = 1001;

    // The running version, as the launch steps and the services name it.
    static constexpr const char* version = "1.21.0";

    // Launch steps, in milliseconds after the editor was built.
    static constexpr int crashOfferDelayMs = 2500;
    static constexpr int consentDelayMs = 2650;
    static constexpr int tourDelayMs = 2800;
    static constexpr int updateStepDelayMs = 3600;

    // Seconds that must pass between two automatic update checks (20 hours).
    static constexpr juce::int64 updateIntervalSeconds = 72000;

    // The octave and velocity toast over the keyboard's left edge: shown by each change, faded out
    // 1100 ms after the last.
    class KbToast : public juce::Component, private juce::Timer
    {
    public:
        static constexpr int showMs = 1100;
        static constexpr int fadeMs = 250;

        void paint (juce::Graphics&) override;
        void show (const juce::String& newText);

        juce::String text;

    private:
        void timerCallback() override;
    };

    explicit BrennikEditor (BrennikProcessor&);
    ~BrennikEditor() override;

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;
    void focusGained (FocusChangeType) override;
    void focusOfChildComponentChanged (FocusChangeType) override;
    void visibilityChanged() override;
    void childrenChanged() override;
    void resized() override;

    // Rewrites the toast from the octave and velocity and shows it.
    void updateKbInfo();

    // Opens the guided tour unless one is open.
    void startTour();

    // The overlay in front (tour, prompt, browser, manual, import or update dialog), or null.
    juce::Component* frontOverlay() const;

    // Where the keys go while the front overlay is open: the one place that tells the overlays
    // apart.
    struct OverlayKeys
    {
        // What holds the keyboard focus (the manual's search box, the browser, a dialog, the tour),
        // or null when it is the editor's: no overlay, or a prompt, which never takes the focus.
        juce::Component* focusTarget = nullptr;
        // Whether letters are the overlay's text rather than notes (the tour and the prompts take
        // none).
        bool takesTyping = false;
    };
    OverlayKeys overlayKeys() const;

    // Whether the computer keyboard types text now rather than playing notes: a text field has the
    // focus, a dialog is open, or an overlay that takes typing.
    bool typingGoesElsewhere() const;

    // The launch steps (scheduled by the constructor).
    void maybeOfferCrashReports();
    void maybeAskTelemetryConsent();
    void maybeStartFirstRunTour();
    void runLaunchUpdateAndWhatsNew();
    void maybeSendTelemetry();

    // Whether an automatic update check is due: a stored time at least 20 hours back, none, an
    // unreadable one, or one in the future (a clock that was set ahead).
    static bool updateCheckDue (const juce::String& lastCheck, juce::int64 nowSeconds);

    // The host's display scale. The editor's own UI scale multiplies it.
    void setScaleFactor (float newHostScale) override;

    // Shows bottom panel 0 (FX), 1 (MOD) or 2 (SEQ).
    void setBottomTab (int tab);

    // Applies a UI scale the user chose, sets the window limits and stores the choice.
    void applyScale (float scale);
    void updateWindowSizeLimits();

    // The per-user settings file. Every read parses it anew; every write rewrites it whole.
    static juce::File getSettingsFile();
    static juce::String readSetting (const juce::String& key, const juce::String& defaultValue);
    static void writeSetting (const juce::String& key, const juce::String& value);

    BrennikProcessor& processorRef;

    // The notes the computer keys and the on-screen keyboard's mouse play. Declared first, so that
    // it outlives every component that could end them.
    vesk::ui::EditorNotes notes;

private:
    vesk::ui::BrennikLookAndFeel lookAndFeel;

public:
    vesk::TopBarComponent topBar;
    vesk::WaveformDisplay waveformDisplay;
    vesk::ChannelStripArea channelStrips;
    vesk::ModernPanelComponent modernPanel;
    vesk::EffectsBarComponent effectsBar;
    vesk::ModulationBarComponent modulationBar;
    vesk::SeqPanelComponent seqPanel;
    vesk::ui::OnScreenKeyboard keyboard;

private:
    juce::TooltipWindow tooltipWindow;

public:
    juce::TextButton fxTabButton{"FX"};
    juce::TextButton modTabButton{"MOD"};
    juce::TextButton seqTabButton{"SEQ"};

    int currentBottomTab = 0;
    bool isModern = false;
    int kbOctave = 0;
    float kbVelocity = 0.8f;
    KbToast kbToast;
    float currentScale = 1.0f;

    std::unique_ptr<vesk::CrashPromptComponent> crashPrompt;
    std::unique_ptr<vesk::TelemetryConsentComponent> consentPrompt;
    std::unique_ptr<vesk::ui::TourOverlay> tourOverlay;

private:
    static constexpr int redrawAfterChildrenChangedMs = 300;
    bool redrawAfterChildrenChangedPending = false;
    vesk::ui::MenuFocusReturn menuFocusReturn{*this};

    void takeBackLostFocus();
    void scheduleLaunchSteps();
    void openPrompt (juce::Component& prompt);
    void runShortcut (const vesk::ui::KeyShortcuts::Command&);
    void toggleParameter (const char* id);
    void setParameter (const char* id, float normalised);
    void shiftOctave (int delta);
    void shiftVelocity (float delta);
    void focusNextChannel (bool backwards);
    std::vector<vesk::ui::TourOverlay::Step> editorTourSteps();

    void applyTransformScale();

    void installTopBarCallbacks();
    void styleKeyboard();
    void setUpTabButton (juce::TextButton& button, int tab, int connectedEdges);
    void showEnginePanel();
    void loadScalePreference();
    void saveScalePreference();
    void loadDpcmFile (const juce::File& file);
    float rawParameter (const char* id, float fallback) const;

    float hostScale = 1.0f;
    vesk::ui::ChosenSize chosenSize{{designWidth, designHeight}};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrennikEditor)
};
