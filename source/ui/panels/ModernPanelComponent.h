#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace vesk
{
// Every setting of the Modern engine: the two oscillators with their wave glyphs, the voice
// filter, the amplitude envelope with a picture whose handles can be dragged, and the global
// settings. All values live in parameters and reach the controls through attachments.
class ModernPanelComponent : public juce::Component
{
public:
    explicit ModernPanelComponent (juce::AudioProcessorValueTreeState& apvts);
    ~ModernPanelComponent() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // The envelope picture: handle 0 the attack peak, 1 the end of the decay, 2 the end of the
    // sustain plateau, 3 the end of the release, all inside `plot`.
    struct EnvHandles
    {
        std::array<juce::Point<float>, 4> points;
        juce::Rectangle<float> plot;
    };

    EnvHandles computeEnvHandles();
    int hitTestEnvHandle (juce::Point<float> position);

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    enum EnvStage
    {
        envAttack,
        envDecay,
        envSustain,
        envRelease,
        numEnvStages
    };

    enum FilterKnob
    {
        filterCutoff,
        filterReso,
        filterEnvAmt,
        filterKeytrack,
        filterAttack,
        filterDecay,
        filterSustain,
        filterRelease,
        numFilterKnobs
    };

    void styleKnob (juce::Slider& slider);
    void makeLabel (juce::Label& label, const juce::String& text);
    void drawWaveGlyph (juce::Graphics& g, juce::Rectangle<int> area, int waveIndex, bool enabled) const;
    void drawEnvelopeViz (juce::Graphics& g);
    bool inGrownEnvArea (juce::Point<float> position) const;
    void endEnvelopeDrag();
    juce::ComboBox* waveBoxAt (juce::Point<float> position);

    int dragHandle = -1;
    int hoverHandle = -1;
    std::array<juce::AudioProcessorParameter*, numEnvStages> envParams{};
    juce::Rectangle<int> envArea, waveGlyphA, waveGlyphB;
    int oscDividerX = 0;

    // Where the four sections lie. Stacked, each over the full width, while each gets at least
    // the height of a whole knob row; below that, as long as three rows get that height, OSC and
    // VOICE FILTER keep the full width and ENVELOPE and GLOBAL share a third row.
    static std::array<juce::Rectangle<int>, 4> sectionBounds (int width, int height);
    // A title band of 25 px, a knob row of the smallest knob (28 + 30) and 6 px under it.
    static constexpr int minSectionHeight = 89;

    // A control with its attachment (declared after it, so destroyed first) and its caption.
    struct Switch
    {
        juce::ToggleButton button;
        std::unique_ptr<ButtonAttachment> attachment;
    };
    struct Box
    {
        juce::ComboBox box;
        std::unique_ptr<ComboBoxAttachment> attachment;
        juce::Label caption;
    };
    struct Knob
    {
        juce::Slider slider;
        std::unique_ptr<SliderAttachment> attachment;
        juce::Label caption;
    };

    void addSwitch (Switch&, juce::AudioProcessorValueTreeState&, const char* id, const juce::String& text);
    void addBox (Box&, juce::AudioProcessorValueTreeState&, const char* id, const juce::String& caption);
    void addKnob (Knob&, juce::AudioProcessorValueTreeState&, const char* id, const juce::String& caption);

    Switch oscA;
    Box waveformA;
    Switch oscB;
    Box waveformB;

    Knob oscBLevel, oscBDetune;
    Box crossMode;
    Knob crossAmount, voices;

    std::array<Knob, numEnvStages> env;
    Knob unison, unisonDetune;

    Switch porta;
    Knob portaTime, volume, velToFilter;

    Box filterType;
    std::array<Knob, numFilterKnobs> filter;
    Knob drive;

    friend struct ModernPanelTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModernPanelComponent)
};
} // namespace vesk
