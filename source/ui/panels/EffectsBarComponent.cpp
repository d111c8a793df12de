/*
 * Builds the effects bar: five sections in the fixed order of sectionTitles, each with a header
 * toggle and a body of captioned controls. The constructor creates every control through the base
 * class's add helpers and keeps each returned attachment in a member. sectionToggles gives the
 * base the five header toggles. layoutSection receives one section's area and its index and places
 * that section's controls. Index i, title i and toggle i all refer to the same effect, so
 * reordering one of these lists means reordering the others and the switch cases as well.
 */
#include "ui/panels/EffectsBarComponent.h"

#include "ui/panels/BarSections.h"
#include "ui/shell/BrennikUi.h"

namespace vesk
{
namespace
{
using ui::BarSections;
using ui::Palette;

// The position of each title is the section index. layoutSection's cases and the order in
// sectionToggles both follow it: 0 is CRUSH and 4 is REVERB.
const juce::StringArray sectionTitles{"CRUSH", "FILTER", "CHORUS", "DELAY", "REVERB"};
} // namespace

EffectsBarComponent::EffectsBarComponent (juce::AudioProcessorValueTreeState& parameters)
    : SectionBarComponent (parameters, sectionTitles, {Palette::hot, 0.55f, true, true})
{
    // Each helper returns the attachment that binds its control to the named parameter. Storing it
    // in a member keeps the binding for as long as the component lives.
    crushToggleAttachment = addHeaderToggle (crushToggle, "bcEnabled", "Enable BitCrush");
    bitDepthAttachment =
        addKnob (bitDepthKnob, bitDepthLabel, "bcBitDepth", "Bits", "Bit depth reduction (lower = crunchier)");
    rateReduceAttachment =
        addKnob (rateReduceKnob, rateReduceLabel, "bcRateReduce", "Rate", "Sample rate reduction factor");
    crushMixAttachment = addKnob (crushMixKnob, crushMixLabel, "bcMix", "Mix", "BitCrush dry/wet mix");

    filterToggleAttachment = addHeaderToggle (filterToggle, "fltEnabled", "Enable Filter");
    // The three labels are listed in the order the box shows them, so item order and parameter
    // choice order line up only while both keep LP, BP, HP.
    filterTypeAttachment =
        addChoiceBox (filterTypeBox, "fltType", {"LP", "BP", "HP"}, "Filter type: Low-pass, Band-pass, High-pass");
    // The type box's helper takes no caption, so the caption is added on its own here and
    // positioned by hand in layoutSection case 1.
    addCaption (filterTypeLabel, "Type");
    cutoffAttachment = addKnob (cutoffKnob, cutoffLabel, "fltCutoff", "Cutoff", "Filter cutoff frequency");
    resonanceAttachment =
        addKnob (resonanceKnob, resonanceLabel, "fltResonance", "Reso", "Filter resonance (peak at cutoff)");

    chorusToggleAttachment = addHeaderToggle (chorusToggle, "chEnabled", "Enable Chorus");
    chorusRateAttachment = addKnob (chorusRateKnob, chorusRateLabel, "chRate", "Rate", "Chorus modulation rate");
    chorusDepthAttachment = addKnob (chorusDepthKnob, chorusDepthLabel, "chDepth", "Depth", "Chorus modulation depth");
    chorusMixAttachment = addKnob (chorusMixKnob, chorusMixLabel, "chMix", "Mix", "Chorus dry/wet mix");

    delayToggleAttachment = addHeaderToggle (delayToggle, "dlEnabled", "Enable Delay");
    delayTimeAttachment = addKnob (delayTimeKnob, delayTimeLabel, "dlTime", "Time", "Delay time in milliseconds");
    feedbackAttachment = addKnob (feedbackKnob, feedbackLabel, "dlFeedback", "Fdbk", "Delay feedback (echo repeats)");
    delayMixAttachment = addKnob (delayMixKnob, delayMixLabel, "dlMix", "Mix", "Delay dry/wet mix");
    // Delay is the only section with a sync toggle and division box. layoutSection places them
    // together in a row below the knobs.
    delaySyncAttachment = addSyncToggle (delaySyncToggle, "dlSyncEnabled", "Sync delay time to host tempo");
    delaySyncDivAttachment = addSyncDivisionBox (delaySyncDivBox, "dlSyncDiv", "Delay tempo sync note division");

    reverbToggleAttachment = addHeaderToggle (reverbToggle, "rvEnabled", "Enable Reverb");
    sizeAttachment = addKnob (sizeKnob, sizeLabel, "rvSize", "Size", "Reverb room size");
    dampingAttachment = addKnob (dampingKnob, dampingLabel, "rvDamping", "Damp", "Reverb high-frequency damping");
    widthAttachment = addKnob (widthKnob, widthLabel, "rvWidth", "Width", "Reverb stereo width");
    reverbMixAttachment = addKnob (reverbMixKnob, reverbMixLabel, "rvMix", "Mix", "Reverb dry/wet mix");
}

ui::BarSections::Toggles EffectsBarComponent::sectionToggles()
{
    // The order must match sectionTitles, because the pointer at position i is taken as the toggle
    // of section i.
    return {&crushToggle, &filterToggle, &chorusToggle, &delayToggle, &reverbToggle};
}

void EffectsBarComponent::layoutSection (juce::Rectangle<int> area, int index)
{
    auto inner = BarSections::innerArea (area);
    // The width of a third-wide column. Cases 0 to 3 lay their controls out on this grid.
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
            // The filter's first column stacks the Type caption above the choice box. The two
            // knobs then take the next columns to its right.
            auto typeColumn = BarSections::takeColumn (inner, k3, false);
            filterTypeLabel.setBounds (typeColumn.removeFromTop (BarSections::captionHeight));
            filterTypeBox.setBounds (BarSections::centredLine (typeColumn));
            BarSections::placeCaptioned (BarSections::takeColumn (inner, k3, true), cutoffLabel, cutoffKnob);
            // The last column is given the whole remaining width of inner, so Reso takes whatever
            // the first two columns leave.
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
            // Width is read before any of inner is handed on, so the sync row is sized from the
            // section's full inner width.
            const auto width = inner.getWidth();
            // The sync row is cut from the bottom first, with a gap above it. The three delay
            // knobs then fill only the height that remains.
            auto syncRow = inner.removeFromBottom (BarSections::lineHeight);
            BarSections::takeGapFromBottom (inner);
            BarSections::placeColumns (
                inner, k3,
                {{delayTimeLabel, delayTimeKnob}, {feedbackLabel, feedbackKnob}, {delayMixLabel, delayMixKnob}});
            placeSyncRow (syncRow, width, delaySyncToggle, delaySyncDivBox);
            break;
        }
        case 4:
        {
            // Reverb has four knobs, so it uses half-width columns in two rows of two instead of
            // one row of thirds.
            const auto k2 = BarSections::columnWidth (inner.getWidth(), 2);
            const auto [top, bottom] = BarSections::splitRows (inner);
            BarSections::placeColumns (top, k2, {{sizeLabel, sizeKnob}, {dampingLabel, dampingKnob}});
            BarSections::placeColumns (bottom, k2, {{widthLabel, widthKnob}, {reverbMixLabel, reverbMixKnob}});
            break;
        }
        // An index outside 0 to 4 places nothing.
        default:
            break;
    }
}
} // namespace vesk
