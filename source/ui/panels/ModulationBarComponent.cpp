/*
 * Builds the four-section modulation bar. The constructor styles each header lamp, knob, choice
 * box and sync control, binds it to its parameter through helpers inherited from
 * SectionBarComponent, and keeps the returned attachment in a member. The base class calls
 * sectionToggles for painting, header presses and its repaint timer. On resize it calls
 * layoutSection once per section, and that index matches the position in sectionTitles. The Load
 * button opens a file chooser and forwards the picked file to onLoadDpcmFile.
 */
#include "ui/panels/ModulationBarComponent.h"

#include "ui/panels/BarSections.h"
#include "ui/shell/BrennikUi.h"
#include "ui/shell/Platform.h"

namespace vesk
{
namespace
{
using ui::BarSections;
using ui::Palette;

// Order matters: title i belongs to the section that layoutSection handles as case i and whose
// lamp is entry i of sectionToggles.
const juce::StringArray sectionTitles{"LFO", "PORTA", "ARP", "DPCM"};

juce::StringArray dpcmSampleNames()
{
    // Four built-in names come first, then sixteen user slots, 20 items in all, shown in this
    // order (e.g. item 4 is "User 1").
    juce::StringArray names{"Kick", "Snare", "Hi-Hat", "Tom"};
    for (int slot = 1; slot <= 16; ++slot)
        names.add ("User " + juce::String (slot));
    return names;
}
} // namespace

ModulationBarComponent::ModulationBarComponent (juce::AudioProcessorValueTreeState& parameters)
    : SectionBarComponent (parameters, sectionTitles, {Palette::primary, 0.5f, true, false})
{
    // Each add call styles and adds its control and returns an attachment; holding it in a member
    // keeps the control bound to its parameter.
    lfoToggleAttachment = addHeaderToggle (lfoToggle, "lfoEnabled", "Enable LFO");
    lfoRateAttachment = addKnob (lfoRateKnob, lfoRateLabel, "lfoRate", "Rate", "LFO rate in Hz");
    vibratoAttachment =
        addKnob (vibratoKnob, vibratoLabel, "lfoVibratoDepth", "Vibrato", "Vibrato depth (pitch modulation)");
    tremoloAttachment =
        addKnob (tremoloKnob, tremoloLabel, "lfoTremoloDepth", "Tremolo", "Tremolo depth (volume modulation)");

    portaToggleAttachment = addHeaderToggle (portaToggle, "portaEnabled", "Enable Portamento");
    portaTimeAttachment =
        addKnob (portaTimeKnob, portaTimeLabel, "portaTime", "Time", "Portamento glide time in seconds");

    arpToggleAttachment = addHeaderToggle (arpToggle, "arpEnabled", "Enable Arpeggiator");
    arpPatternAttachment = addChoiceBox (arpPatternBox, "arpPattern", {"Up", "Down", "Up-Down", "Random", "As Played"},
                                         "Arpeggiator note order pattern");
    addCaption (arpPatternLabel, "Pattern");
    arpRateAttachment = addKnob (arpRateKnob, arpRateLabel, "arpRate", "Rate", "Arpeggiator speed in Hz");
    arpOctavesAttachment =
        addKnob (arpOctavesKnob, arpOctavesLabel, "arpOctaves", "Octaves", "Arpeggiator octave range (1-4)");
    arpGateAttachment =
        addKnob (arpGateKnob, arpGateLabel, "arpGate", "Gate", "Arpeggiator gate length (note duration)");
    arpSyncAttachment = addSyncToggle (arpSyncToggle, "arpSyncEnabled", "Sync arp rate to host tempo");
    // addSyncToggle sets only the tick colour and tooltip, so the text colour is set here after
    // the call.
    arpSyncToggle.setColour (juce::ToggleButton::textColourId, Palette::textSecondary);
    arpSyncDivAttachment = addSyncDivisionBox (arpSyncDivBox, "arpSyncDiv", "Arp tempo sync note division");

    dpcmToggleAttachment = addHeaderToggle (dpcmToggle, "dpcmEnabled", "Enable DPCM");
    dpcmSampleAttachment = addChoiceBox (dpcmSampleBox, "dpcmSample", dpcmSampleNames(), "Select DPCM sample to play");
    addCaption (dpcmSampleLabel, "Sample");
    dpcmLoadButton.setButtonText ("Load");
    dpcmLoadButton.setColour (juce::TextButton::buttonColourId, Palette::surfaceHi);
    dpcmLoadButton.setColour (juce::TextButton::textColourOffId, Palette::textHint);
    dpcmLoadButton.setTooltip ("Load custom DPCM sample (.dmc or .wav)");
    // Clicking opens the chooser; a picked file reaches the owner through onLoadDpcmFile.
    dpcmLoadButton.onClick = [this] { chooseDpcmFile(); };
    addAndMakeVisible (dpcmLoadButton);
}

ui::BarSections::Toggles ModulationBarComponent::sectionToggles()
{
    return {&lfoToggle, &portaToggle, &arpToggle, &dpcmToggle};
}

void ModulationBarComponent::chooseDpcmFile()
{
    // The chooser is kept in dpcmChooser so a reference to it lives while it is open. The callback
    // holds a SafePointer, so it does nothing if the bar is gone before a file is picked. It also
    // ignores a cancelled or missing file, and does nothing when no onLoadDpcmFile is set.
    dpcmChooser = ui::Platform::get().chooseFile (
        *this, "Load DPCM Sample", juce::File::getSpecialLocation (juce::File::userDesktopDirectory), "*.dmc;*.wav",
        [safeThis = juce::Component::SafePointer<ModulationBarComponent> (this)] (const juce::File& file)
        {
            if (safeThis != nullptr && file.existsAsFile() && safeThis->onLoadDpcmFile)
                safeThis->onLoadDpcmFile (file);
        });
}

void ModulationBarComponent::layoutSection (juce::Rectangle<int> area, int index)
{
    // The width is taken before any rows are cut, so the Load button and the sync toggle are sized
    // against the whole body width.
    auto inner = BarSections::innerArea (area);
    const auto width = inner.getWidth();
    // This one column width for three columns serves both the LFO and the ARP knob rows.
    const auto k3 = BarSections::columnWidth (width, 3);
    switch (index)
    {
        case 0:
            BarSections::placeColumns (
                inner, k3, {{lfoRateLabel, lfoRateKnob}, {vibratoLabel, vibratoKnob}, {tremoloLabel, tremoloKnob}});
            break;
        case 1:
            BarSections::placeCaptioned (inner, portaTimeLabel, portaTimeKnob);
            break;
        case 2:
        {
            // Rows are cut from both ends: first the sync row from the bottom, then the pattern
            // caption and box from the top. The three knobs get whatever height is left between
            // them, so a short bar shrinks the knobs first.
            auto syncRow = inner.removeFromBottom (BarSections::lineHeight);
            placeSyncRow (syncRow, width, arpSyncToggle, arpSyncDivBox);
            BarSections::takeGapFromBottom (inner);
            auto patternBlock = inner.removeFromTop (BarSections::captionHeight + BarSections::lineHeight);
            arpPatternLabel.setBounds (patternBlock.removeFromTop (BarSections::captionHeight));
            arpPatternBox.setBounds (patternBlock.removeFromTop (BarSections::lineHeight));
            BarSections::takeGapFromTop (inner);
            BarSections::placeColumns (
                inner, k3,
                {{arpRateLabel, arpRateKnob}, {arpOctavesLabel, arpOctavesKnob}, {arpGateLabel, arpGateKnob}});
            break;
        }
        case 3:
        {
            dpcmSampleLabel.setBounds (inner.removeFromTop (BarSections::captionHeight));
            auto sampleRow = BarSections::centredLine (inner);
            // The Load button takes at most 48 px and at most half the body width (a 70 px body
            // gives 35 px); after a gap, the sample box fills the rest of the line.
            dpcmLoadButton.setBounds (sampleRow.removeFromRight (juce::jmin (48, width / 2)));
            sampleRow.removeFromRight (BarSections::gap);
            dpcmSampleBox.setBounds (sampleRow);
            break;
        }
        // Indices past the four sections lay out nothing.
        default:
            break;
    }
}
} // namespace vesk
