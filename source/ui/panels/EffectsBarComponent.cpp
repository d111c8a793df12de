#include "ui/panels/EffectsBarComponent.h"

#include "ui/panels/BarSections.h"
#include "ui/shell/BrennikUi.h"

namespace vesk
{
namespace
{
using ui::BarSections;
using ui::ButtonAttachment;
using ui::Palette;
using ui::SliderAttachment;

void makeKnobLabel (juce::Label& label, const juce::String& text)
{
    BarSections::styleKnobCaption (label, text);
}

const juce::StringArray sectionTitles{"CRUSH", "FILTER", "CHORUS", "DELAY", "REVERB"};
} // namespace

EffectsBarComponent::EffectsBarComponent (juce::AudioProcessorValueTreeState& apvts)
{
    const auto addToggle = [this, &apvts] (juce::ToggleButton& toggle, std::unique_ptr<ButtonAttachment>& attachment,
                                           const char* parameterId, const juce::String& tooltip)
    {
        configureLedToggle (toggle, tooltip);
        attachment = std::make_unique<ButtonAttachment> (apvts, parameterId, toggle);
    };
    const auto addKnob = [this, &apvts] (juce::Slider& knob, std::unique_ptr<SliderAttachment>& attachment,
                                         juce::Label& caption, const char* parameterId, const char* captionText,
                                         const char* tooltip)
    { attachment = BarSections::addKnob (*this, apvts, knob, caption, parameterId, captionText, tooltip); };

    addToggle (crushToggle, crushToggleAttachment, "bcEnabled", "Enable BitCrush");
    addKnob (bitDepthKnob, bitDepthAttachment, bitDepthLabel, "bcBitDepth", "Bits",
             "Bit depth reduction (lower = crunchier)");
    addKnob (rateReduceKnob, rateReduceAttachment, rateReduceLabel, "bcRateReduce", "Rate",
             "Sample rate reduction factor");
    addKnob (crushMixKnob, crushMixAttachment, crushMixLabel, "bcMix", "Mix", "BitCrush dry/wet mix");

    addToggle (filterToggle, filterToggleAttachment, "fltEnabled", "Enable Filter");
    filterTypeAttachment = BarSections::addChoiceBox (*this, apvts, filterTypeBox, "fltType", {"LP", "BP", "HP"},
                                                      "Filter type: Low-pass, Band-pass, High-pass");
    makeKnobLabel (filterTypeLabel, "Type");
    addAndMakeVisible (filterTypeLabel);
    addKnob (cutoffKnob, cutoffAttachment, cutoffLabel, "fltCutoff", "Cutoff", "Filter cutoff frequency");
    addKnob (resonanceKnob, resonanceAttachment, resonanceLabel, "fltResonance", "Reso",
             "Filter resonance (peak at cutoff)");

    addToggle (chorusToggle, chorusToggleAttachment, "chEnabled", "Enable Chorus");
    addKnob (chorusRateKnob, chorusRateAttachment, chorusRateLabel, "chRate", "Rate", "Chorus modulation rate");
    addKnob (chorusDepthKnob, chorusDepthAttachment, chorusDepthLabel, "chDepth", "Depth", "Chorus modulation depth");
    addKnob (chorusMixKnob, chorusMixAttachment, chorusMixLabel, "chMix", "Mix", "Chorus dry/wet mix");

    addToggle (delayToggle, delayToggleAttachment, "dlEnabled", "Enable Delay");
    addKnob (delayTimeKnob, delayTimeAttachment, delayTimeLabel, "dlTime", "Time", "Delay time in milliseconds");
    addKnob (feedbackKnob, feedbackAttachment, feedbackLabel, "dlFeedback", "Fdbk", "Delay feedback (echo repeats)");
    addKnob (delayMixKnob, delayMixAttachment, delayMixLabel, "dlMix", "Mix", "Delay dry/wet mix");
    delaySyncToggle.setButtonText ("Sync");
    delaySyncToggle.setColour (juce::ToggleButton::tickColourId, Palette::hot);
    delaySyncToggle.setTooltip ("Sync delay time to host tempo");
    addAndMakeVisible (delaySyncToggle);
    delaySyncAttachment = std::make_unique<ButtonAttachment> (apvts, "dlSyncEnabled", delaySyncToggle);
    delaySyncDivAttachment = BarSections::addChoiceBox (
        *this, apvts, delaySyncDivBox, "dlSyncDiv",
        {"1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/4T", "1/8T", "1/16T"}, "Delay tempo sync note division");

    addToggle (reverbToggle, reverbToggleAttachment, "rvEnabled", "Enable Reverb");
    addKnob (sizeKnob, sizeAttachment, sizeLabel, "rvSize", "Size", "Reverb room size");
    addKnob (dampingKnob, dampingAttachment, dampingLabel, "rvDamping", "Damp", "Reverb high-frequency damping");
    addKnob (widthKnob, widthAttachment, widthLabel, "rvWidth", "Width", "Reverb stereo width");
    addKnob (reverbMixKnob, reverbMixAttachment, reverbMixLabel, "rvMix", "Mix", "Reverb dry/wet mix");

    startTimerHz (BarSections::repaintHz);
}

EffectsBarComponent::~EffectsBarComponent()
{
    stopTimer();
    BarSections::releaseToggles (sectionToggles());
}

juce::Array<juce::ToggleButton*> EffectsBarComponent::sectionToggles()
{
    return {&crushToggle, &filterToggle, &chorusToggle, &delayToggle, &reverbToggle};
}

void EffectsBarComponent::configureLedToggle (juce::ToggleButton& toggle, const juce::String& text)
{
    BarSections::configureHeaderToggle (*this, toggle, invisibleLAF, text);
}

void EffectsBarComponent::styleKnob (juce::Slider& slider)
{
    BarSections::styleKnob (slider);
}

void EffectsBarComponent::resized()
{
    BarSections::placeToggles (getWidth(), sectionToggles());
    for (int i = 0; i < numSections; ++i)
        layoutSection (BarSections::bodyBounds (i, getWidth(), numSections), i);
}

void EffectsBarComponent::layoutSection (juce::Rectangle<int> area, int index)
{
    auto inner = BarSections::innerArea (area);
    const auto k3 = BarSections::columnWidth (inner.getWidth(), 3);
    switch (index)
    {
        case 0:
            BarSections::placeColumns (
                inner, k3,
                {{bitDepthLabel, bitDepthKnob}, {rateReduceLabel, rateReduceKnob}, {crushMixLabel, crushMixKnob}});
            break;
        case 1:
        {
            auto typeColumn = BarSections::takeColumn (inner, k3, false);
            filterTypeLabel.setBounds (typeColumn.removeFromTop (BarSections::captionHeight));
            filterTypeBox.setBounds (BarSections::centredLine (typeColumn));
            BarSections::placeCaptioned (BarSections::takeColumn (inner, k3, true), cutoffLabel, cutoffKnob);
            BarSections::placeCaptioned (BarSections::takeColumn (inner, inner.getWidth(), true), resonanceLabel,
                                         resonanceKnob);
            break;
        }
        case 2:
            BarSections::placeColumns (inner, k3,
                                       {{chorusRateLabel, chorusRateKnob},
                                        {chorusDepthLabel, chorusDepthKnob},
                                        {chorusMixLabel, chorusMixKnob}});
            break;
        case 3:
        {
            const auto width = inner.getWidth();
            auto syncRow = inner.removeFromBottom (BarSections::lineHeight);
            BarSections::takeGapFromBottom (inner);
            BarSections::placeColumns (
                inner, k3,
                {{delayTimeLabel, delayTimeKnob}, {feedbackLabel, feedbackKnob}, {delayMixLabel, delayMixKnob}});
            delaySyncToggle.setBounds (BarSections::takeColumn (syncRow, juce::jmin (60, width / 2), false));
            delaySyncDivBox.setBounds (BarSections::takeColumn (syncRow, syncRow.getWidth(), true));
            break;
        }
        case 4:
        {
            const auto k2 = BarSections::columnWidth (inner.getWidth(), 2);
            const auto [top, bottom] = BarSections::splitRows (inner);
            BarSections::placeColumns (top, k2, {{sizeLabel, sizeKnob}, {dampingLabel, dampingKnob}});
            BarSections::placeColumns (bottom, k2, {{widthLabel, widthKnob}, {reverbMixLabel, reverbMixKnob}});
            break;
        }
        default:
            break;
    }
}

void EffectsBarComponent::paint (juce::Graphics& g)
{
    BarSections::paintBar (g, getLocalBounds(), sectionTitles, sectionToggles(), {Palette::hot, 0.55f, true, true});
}

void EffectsBarComponent::paintOverChildren (juce::Graphics& g)
{
    BarSections::paintVeils (g, getWidth(), sectionToggles());
}

void EffectsBarComponent::mouseDown (const juce::MouseEvent& e)
{
    BarSections::flipOnHeaderPress (e, getWidth(), sectionToggles());
}

void EffectsBarComponent::timerCallback()
{
    BarSections::repaintTick (*this, sectionToggles(), shownSections);
}
} // namespace vesk
