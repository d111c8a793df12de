#pragma once

#include "ui/BrennikLookAndFeel.h"
#include "ui/ChannelStripArea.h"
#include "ui/EffectsBarComponent.h"
#include "ui/ModernPanelComponent.h"
#include "ui/ModulationBarComponent.h"
#include "ui/SeqPanelComponent.h"
#include "ui/TopBarComponent.h"
#include "ui/WaveformDisplay.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

class BrennikProcessor;

// The plug-in window: the top bar, the engine's panels, the bottom tabs and the keyboard.
class BrennikEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int designWidth = 1280;
    static constexpr int designHeight = 980;
    static constexpr int tabRadioGroup = 1001;

    explicit BrennikEditor (BrennikProcessor&);
    ~BrennikEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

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
    juce::MidiKeyboardComponent keyboard;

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
    float currentScale = 1.0f;

private:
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

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrennikEditor)
};
