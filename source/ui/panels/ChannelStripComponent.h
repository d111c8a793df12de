#pragma once

#include <atomic>
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk
{

// The eight Classic voices, in the order of the processor's per-channel arrays.
enum class ChannelType : int
{
    pulse1 = 0,
    pulse2,
    triangle,
    noise,
    dpcm,
    vrc6Pulse1,
    vrc6Pulse2,
    vrc6Saw
};

// The editor panel of one Classic voice: a header with the on/off lamp, the name and a details
// triangle, a column of controls bound to the voice's parameters, and a mixer-level bar.
class ChannelStripComponent : public juce::Component, private juce::Timer
{
public:
    // Draws nothing, so the strip's own painting under the button is what shows.
    class InvisibleButtonLAF : public juce::LookAndFeel_V4
    {
    public:
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override {}
        void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool, bool) override {}
    };

    ChannelStripComponent (ChannelType type, juce::AudioProcessorValueTreeState& apvts);
    ~ChannelStripComponent() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    bool isVrc6() const;

    // Where the strip's painting covers everything with opaque colour, in its own coordinates:
    // inside its rounded frame, kept a little clear of the edge pixels that a scaled window shares
    // with what lies behind.
    juce::RectangleList<int> opaqueArea() const;

    // Where the strip paints the caption of one of its controls, in its own coordinates; empty for a
    // control without a caption or one that is hidden.
    juce::Rectangle<int> captionArea (const juce::Component& control) const;

    // The processor's activity flag of this channel; read on every timer tick, never written.
    void setActivityFlag (const std::atomic<bool>* flag) noexcept { activityFlag = flag; }

private:
    friend struct ChannelStripComponentTestAccess;

    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;

    void timerCallback() override;

    void setupPulseControls (const juce::String& prefix, juce::AudioProcessorValueTreeState& apvts);
    void setupTriangleControls (juce::AudioProcessorValueTreeState& apvts);
    void setupNoiseControls (juce::AudioProcessorValueTreeState& apvts);
    void setupDpcmControls (juce::AudioProcessorValueTreeState& apvts);
    void setupVrc6PulseControls (const juce::String& prefix, juce::AudioProcessorValueTreeState& apvts);
    void setupVrc6SawControls (juce::AudioProcessorValueTreeState& apvts);

    void setupEnableButton (const juce::String& tooltip, const juce::String& paramId,
                            juce::AudioProcessorValueTreeState& apvts);
    void addDetailsButton (const juce::String& tooltip);
    void addDetailToggle (juce::ToggleButton& button, std::unique_ptr<ButtonAttachment>& attachment,
                          const juce::String& text, const juce::String& tooltip, const juce::String& paramId,
                          juce::AudioProcessorValueTreeState& apvts);
    void addLineSlider (juce::Slider& slider, std::unique_ptr<SliderAttachment>& attachment,
                        const juce::String& tooltip, const juce::String& paramId,
                        juce::AudioProcessorValueTreeState& apvts, bool visible, const juce::String& suffix = {});
    void addKnob (juce::Slider& slider, std::unique_ptr<SliderAttachment>& attachment, const juce::String& tooltip,
                  const juce::String& paramId, juce::AudioProcessorValueTreeState& apvts);
    void addChoiceBox (const juce::StringArray& items, const juce::String& tooltip, const juce::String& paramId,
                       juce::AudioProcessorValueTreeState& apvts);
    void setLayoutFlags (bool details, bool volume, bool choice, bool extra, bool transpose);
    void bindMix (const juce::String& paramId, juce::AudioProcessorValueTreeState& apvts);

    // How the open details block is laid out. Stacked: its controls one under the other between the
    // column and the mixer bar. Compact: toggles two to a row where their texts fit and the sweep
    // sliders side by side. Beside the knobs (pulse kinds only): the duty box over the toggles in a
    // column to the right of the volume and pan knobs, then the transpose and sweep sliders across
    // the strip, the sweep sliders' captions at their left.
    enum class DetailsArrangement
    {
        closed,
        stacked,
        compact,
        besideKnobs
    };
    struct DetailsPlan
    {
        DetailsArrangement arrangement = DetailsArrangement::closed;
        int height = 0;
    };
    DetailsPlan planDetails (int freeHeight, int innerWidth, int columnFixed, int knobRows) const;
    int detailsHeight (bool compact, int innerWidth) const;
    bool detailTogglesFitSideBySide (int innerWidth) const;
    bool sweepSlidersFitSideBySide (int innerWidth) const;
    int detailToggleColumnWidth() const;
    int sweepCaptionWidth() const;
    int besideKnobsDial (int freeHeight, int innerWidth) const;
    void layoutDetails (int blockY, int blockHeight, int innerWidth, bool compact);
    void layoutBesideKnobs (int y, int freeHeight, int innerWidth);
    bool isChannelOn() const;
    juce::Colour accentColour() const;
    void paintCaptions (juce::Graphics&);
    void repaintHeaderBand();

    ChannelType channelType;
    juce::Label nameLabel;
    InvisibleButtonLAF invisibleLAF;
    juce::ToggleButton enableButton;
    std::unique_ptr<ButtonAttachment> enableAttachment;
    juce::ComboBox choiceBox;
    std::unique_ptr<ComboBoxAttachment> choiceAttachment;
    juce::Slider primaryKnob;
    std::unique_ptr<SliderAttachment> primaryAttachment;
    juce::Label infoLabel;
    juce::Slider volumeKnob;
    std::unique_ptr<SliderAttachment> volumeAttachment;
    juce::Label volumeLabel;
    juce::TextButton detailsButton;
    bool expanded = false;
    juce::ToggleButton constVolButton;
    std::unique_ptr<ButtonAttachment> constVolAttachment;
    juce::ToggleButton envLoopButton;
    std::unique_ptr<ButtonAttachment> envLoopAttachment;
    juce::ToggleButton sweepButton;
    std::unique_ptr<ButtonAttachment> sweepAttachment;
    juce::Slider sweepPeriodSlider;
    std::unique_ptr<SliderAttachment> sweepPeriodAttachment;
    juce::ToggleButton sweepNegateButton;
    std::unique_ptr<ButtonAttachment> sweepNegateAttachment;
    juce::Slider sweepShiftSlider;
    std::unique_ptr<SliderAttachment> sweepShiftAttachment;
    juce::Slider linearReloadSlider;
    std::unique_ptr<SliderAttachment> linearReloadAttachment;
    juce::ToggleButton linearControlButton;
    std::unique_ptr<ButtonAttachment> linearControlAttachment;
    juce::ToggleButton dpcmLoopButton;
    std::unique_ptr<ButtonAttachment> dpcmLoopAttachment;
    juce::Slider noisePeriodSlider;
    std::unique_ptr<SliderAttachment> noisePeriodAttachment;
    juce::Slider transposeSlider;
    std::unique_ptr<SliderAttachment> transposeAttachment;
    juce::Slider panKnob;
    std::unique_ptr<SliderAttachment> panAttachment;
    juce::Slider mixSlider;
    std::unique_ptr<SliderAttachment> mixAttachment;
    bool hasDetails = false;
    bool hasVolume = true;
    bool hasChoice = false;
    bool hasExtraControl = false;
    bool hasTranspose = false;
    const std::atomic<bool>* activityFlag = nullptr;
    bool lastActive = false;
    bool headerHover = false;
    bool sweepCaptionsBeside = false; // the sweep sliders' captions stand at their left

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelStripComponent)
};

} // namespace vesk
