#include "ui/panels/ModulationBarComponent.h"

#include "ui/panels/BarSections.h"
#include "ui/shell/BrennikUi.h"
#include "ui/shell/Platform.h"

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

const juce::StringArray sectionTitles{"LFO", "PORTA", "ARP", "DPCM"};

juce::StringArray dpcmSampleNames()
{
    juce::StringArray names{"Kick", "Snare", "Hi-Hat", "Tom"};
    for (int slot = 1; slot <= 16; ++slot)
        names.add ("User " + juce::String (slot));
    return names;
}
} // namespace

ModulationBarComponent::ModulationBarComponent (juce::AudioProcessorValueTreeState& parameters)
{
    const auto addToggle = [this, &parameters] (juce::ToggleButton& toggle,
                                                std::unique_ptr<ButtonAttachment>& attachment, const char* parameterId,
                                                const juce::String& tooltip)
    {
        configureLedToggle (toggle, tooltip);
        attachment = std::make_unique<ButtonAttachment> (parameters, parameterId, toggle);
    };
    const auto addKnob = [this, &parameters] (juce::Slider& knob, std::unique_ptr<SliderAttachment>& attachment,
                                              juce::Label& caption, const char* parameterId, const char* captionText,
                                              const char* tooltip)
    { attachment = BarSections::addKnob (*this, parameters, knob, caption, parameterId, captionText, tooltip); };
    const auto addCaption = [this] (juce::Label& caption, const juce::String& text)
    {
        makeKnobLabel (caption, text);
        addAndMakeVisible (caption);
    };

    addToggle (lfoToggle, lfoToggleAttachment, "lfoEnabled", "Enable LFO");
    addKnob (lfoRateKnob, lfoRateAttachment, lfoRateLabel, "lfoRate", "Rate", "LFO rate in Hz");
    addKnob (vibratoKnob, vibratoAttachment, vibratoLabel, "lfoVibratoDepth", "Vibrato",
             "Vibrato depth (pitch modulation)");
    addKnob (tremoloKnob, tremoloAttachment, tremoloLabel, "lfoTremoloDepth", "Tremolo",
             "Tremolo depth (volume modulation)");

    addToggle (portaToggle, portaToggleAttachment, "portaEnabled", "Enable Portamento");
    addKnob (portaTimeKnob, portaTimeAttachment, portaTimeLabel, "portaTime", "Time",
             "Portamento glide time in seconds");

    addToggle (arpToggle, arpToggleAttachment, "arpEnabled", "Enable Arpeggiator");
    arpPatternAttachment =
        BarSections::addChoiceBox (*this, parameters, arpPatternBox, "arpPattern",
                                   {"Up", "Down", "Up-Down", "Random", "As Played"}, "Arpeggiator note order pattern");
    addCaption (arpPatternLabel, "Pattern");
    addKnob (arpRateKnob, arpRateAttachment, arpRateLabel, "arpRate", "Rate", "Arpeggiator speed in Hz");
    addKnob (arpOctavesKnob, arpOctavesAttachment, arpOctavesLabel, "arpOctaves", "Octaves",
             "Arpeggiator octave range (1-4)");
    addKnob (arpGateKnob, arpGateAttachment, arpGateLabel, "arpGate", "Gate",
             "Arpeggiator gate length (note duration)");
    arpSyncToggle.setButtonText ("Sync");
    arpSyncToggle.setColour (juce::ToggleButton::textColourId, Palette::textSecondary);
    arpSyncToggle.setColour (juce::ToggleButton::tickColourId, Palette::primary);
    arpSyncToggle.setTooltip ("Sync arp rate to host tempo");
    addAndMakeVisible (arpSyncToggle);
    arpSyncAttachment = std::make_unique<ButtonAttachment> (parameters, "arpSyncEnabled", arpSyncToggle);
    arpSyncDivAttachment = BarSections::addChoiceBox (
        *this, parameters, arpSyncDivBox, "arpSyncDiv",
        {"1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/4T", "1/8T", "1/16T"}, "Arp tempo sync note division");

    addToggle (dpcmToggle, dpcmToggleAttachment, "dpcmEnabled", "Enable DPCM");
    dpcmSampleAttachment = BarSections::addChoiceBox (*this, parameters, dpcmSampleBox, "dpcmSample", dpcmSampleNames(),
                                                      "Select DPCM sample to play");
    addCaption (dpcmSampleLabel, "Sample");
    dpcmLoadButton.setButtonText ("Load");
    dpcmLoadButton.setColour (juce::TextButton::buttonColourId, Palette::surfaceHi);
    dpcmLoadButton.setColour (juce::TextButton::textColourOffId, Palette::textSecondary);
    dpcmLoadButton.setTooltip ("Load custom DPCM sample (.dmc or .wav)");
    dpcmLoadButton.onClick = [this] { chooseDpcmFile(); };
    addAndMakeVisible (dpcmLoadButton);

    startTimerHz (BarSections::repaintHz);
}

ModulationBarComponent::~ModulationBarComponent()
{
    stopTimer();
    BarSections::releaseToggles (sectionToggles());
}

juce::Array<juce::ToggleButton*> ModulationBarComponent::sectionToggles()
{
    return {&lfoToggle, &portaToggle, &arpToggle, &dpcmToggle};
}

void ModulationBarComponent::configureLedToggle (juce::ToggleButton& toggle, const juce::String& text)
{
    BarSections::configureHeaderToggle (*this, toggle, invisibleLAF, text);
}

void ModulationBarComponent::styleKnob (juce::Slider& slider)
{
    BarSections::styleKnob (slider);
}

void ModulationBarComponent::chooseDpcmFile()
{
    dpcmChooser = ui::Platform::get().chooseFile (
        "Load DPCM Sample", juce::File::getSpecialLocation (juce::File::userDesktopDirectory), "*.dmc;*.wav",
        [safeThis = juce::Component::SafePointer<ModulationBarComponent> (this)] (const juce::File& file)
        {
            if (safeThis != nullptr && file.existsAsFile() && safeThis->onLoadDpcmFile)
                safeThis->onLoadDpcmFile (file);
        });
}

void ModulationBarComponent::resized()
{
    BarSections::placeToggles (getWidth(), sectionToggles());
    for (int i = 0; i < numSections; ++i)
        layoutSection (BarSections::bodyBounds (i, getWidth(), numSections), i);
}

void ModulationBarComponent::layoutSection (juce::Rectangle<int> area, int index)
{
    auto inner = BarSections::innerArea (area);
    const auto width = inner.getWidth();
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
            auto syncRow = inner.removeFromBottom (BarSections::lineHeight);
            arpSyncToggle.setBounds (BarSections::takeColumn (syncRow, juce::jmin (60, width / 2), false));
            arpSyncDivBox.setBounds (BarSections::takeColumn (syncRow, syncRow.getWidth(), true));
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
            dpcmLoadButton.setBounds (sampleRow.removeFromRight (juce::jmin (48, width / 2)));
            sampleRow.removeFromRight (BarSections::gap);
            dpcmSampleBox.setBounds (sampleRow);
            break;
        }
        default:
            break;
    }
}

void ModulationBarComponent::paint (juce::Graphics& g)
{
    BarSections::paintBar (g, getLocalBounds(), sectionTitles, sectionToggles(), {Palette::primary, 0.5f, true, false});
}

void ModulationBarComponent::paintOverChildren (juce::Graphics& g)
{
    BarSections::paintVeils (g, getWidth(), sectionToggles());
}

void ModulationBarComponent::mouseDown (const juce::MouseEvent& e)
{
    BarSections::flipOnHeaderPress (e, getWidth(), sectionToggles());
}

void ModulationBarComponent::timerCallback()
{
    BarSections::repaintTick (*this, sectionToggles(), shownSections);
}
} // namespace vesk
