/*
 * Builds one voice strip: a header with the name, a lamp and hidden enable and details buttons,
 * the kind's own controls bound to parameters, a row of volume and pan knobs, and a mixer bar at
 * the bottom. The constructor runs one setup per ChannelType, which binds the controls and sets
 * the layout flags that resized reads. resized asks planDetails where an open details block fits,
 * then lays the column out from the top while the mixer bar and the block are reserved at the
 * bottom. paint draws the background, header, lamp and the captions found from the controls'
 * bounds. A 15 Hz timer polls the activity flag to light the lamp and animate its glow, and header
 * presses flip the enable or details state.
 */
#include "ui/panels/ChannelStripComponent.h"

#include "ui/shell/BrennikUi.h"

#include <algorithm>
#include <cmath>

namespace vesk
{
namespace
{
using ui::Palette;

// It agrees with the 38-px-tall enable and details buttons that resized places in the header.
constexpr int headerBand = 37;          // presses at y <= this are header presses
constexpr int headerRepaintHeight = 42; // the band repainted for the lamp's glow and the hover
// One full sine cycle of the lamp's glow lasts this many milliseconds.
constexpr int glowPeriodMs = 3600;
constexpr int minimumKnobRow = 32;     // a knob's smallest dial over its value box
constexpr int minimumCentredKnob = 56; // a knob placed alone, centred, never shrinks below this
// planDetails accepts the first arrangement whose knob dial reaches this size.
constexpr int comfortableDial = 40;    // a knob dial this wide turns comfortably
constexpr int knobTextBoxHeight = 12;
constexpr int lineTextBoxWidth = 36;
constexpr int minimumTrack = 40; // the shortest track a line slider is given
constexpr int toggleHeight = 20;
constexpr int lineHeight = 22;

const char* const transposeTooltip = "Transpose this channel in semitones (-24 to +24)";
const char* const constVolTooltip = "Constant volume (bypass envelope decay)";
const char* const envLoopTooltip = "Loop envelope (restart decay when it reaches 0)";

juce::String getChannelName (ChannelType type)
{
    switch (type)
    {
        case ChannelType::pulse1:
            return "PLS 1";
        case ChannelType::pulse2:
            return "PLS 2";
        case ChannelType::triangle:
            return "TRI";
        case ChannelType::noise:
            return "NOISE";
        case ChannelType::dpcm:
            return "DPCM";
        case ChannelType::vrc6Pulse1:
            return "V.PLS1";
        case ChannelType::vrc6Pulse2:
            return "V.PLS2";
        case ChannelType::vrc6Saw:
            return "V.SAW";
    }
    return {};
}

void styleLabel (juce::Label& label, const juce::String& text, float height, juce::Colour colour)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (ui::labelFont (height));
    label.setColour (juce::Label::textColourId, colour);
    label.setJustificationType (juce::Justification::centred);
}

void styleKnob (juce::Slider& slider)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    // The final true stops dragging at either end of the arc, so the value does not wrap around.
    slider.setRotaryParameters (3.7699115f, 8.796459f, true);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 40, knobTextBoxHeight);
    slider.setPopupMenuEnabled (true);
}

// The dial a knob of this size shows: the look draws it 4 px inside what the value box leaves.
int knobDial (int width, int height)
{
    // Example: width 60 and height 70 give min(52, 70 - 12 - 8) = 50.
    return std::max (0, std::min (width - 8, height - knobTextBoxHeight - 8));
}

// Whether a line slider of this width keeps a track of at least minimumTrack beside its value
// box; the framework keeps the thumb's radius free at both ends.
bool lineSliderFits (int width)
{
    // With lineHeight 22 the thumb room is 2 * 11, so a slider fits when width - 36 - 22 >= 40,
    // that is from width 98 up.
    return width - lineTextBoxWidth - 2 * std::min (12, lineHeight / 2) >= minimumTrack;
}

void styleLine (juce::Slider& slider)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, lineTextBoxWidth, 14);
    slider.setPopupMenuEnabled (true);
}

bool isPulseKind (ChannelType type)
{
    return type == ChannelType::pulse1 || type == ChannelType::pulse2;
}

// Fixed heights of the control column (plus 3) and its number of variable knob rows, by kind.
struct KnobRows
{
    int fixed;
    int rows;
};

// Examples: pulse (choice, transpose, volume) gives fixed 94 with 1 row; triangle (transpose only)
// gives 32 + 38 + 3 + 19 = 92 with 1 row; VRC6 pulse (extra, transpose, volume) gives 70 with 2
// rows, since its centred primary knob shares the space with the knob row.
KnobRows knobRowsFor (bool hasChoice, bool hasExtraControl, bool hasTranspose, bool hasVolume)
{
    int fixed = hasChoice ? 56 + (hasTranspose ? 38 : 0) + (hasExtraControl ? 38 : 0)
                          : 32 + (hasTranspose ? 38 : 0) + (hasExtraControl ? 0 : 3);
    if (!hasVolume)
        fixed += 19;
    return {fixed, (hasExtraControl && !hasChoice) ? 2 : 1};
}

// Hands out the height still free from a running y downwards.
struct Column
{
    int y;
    int remaining;

    // Returns the pixels actually taken, clamped to [0, remaining], so a request larger than what
    // is left never drives remaining below zero.
    int take (int n)
    {
        const int t = std::max (0, std::min (n, remaining));
        remaining -= t;
        y += t;
        return t;
    }

    // Unlike take, it leaves y where it is, reserving room at the bottom of the column.
    void shrink (int n) { remaining -= std::max (0, std::min (n, remaining)); }
};

void setBoundsClamped (juce::Component& c, int x, int y, int w, int h)
{
    // A negative width or height from the layout arithmetic is clamped to zero rather than passed
    // on.
    c.setBounds (x, y, std::max (0, w), std::max (0, h));
}

// A knob of size k in a slot of min(k, free) pixels, centred horizontally and vertically, so
// that a knob larger than its slot overlaps its neighbours evenly.
void placeCentredKnob (juce::Slider& knob, Column& column, int innerWidth, int k)
{
    const int top = column.y;
    const int slot = column.take (k);
    // The knob is 28 px wider than its dial size to leave room for its value box, but stays 8 px
    // inside the strip: innerWidth 100 and k 56 give kw 84 at x 11.
    const int kw = std::min (innerWidth - 8, k + 28);
    // When the slot is shorter than k, (slot - k) / 2 is negative and the knob rises by half the
    // shortfall.
    setBoundsClamped (knob, 3 + (innerWidth - kw) / 2, top + (slot - k) / 2, kw, k);
}
} // namespace

ChannelStripComponent::ChannelStripComponent (ChannelType type, juce::AudioProcessorValueTreeState& apvts)
    : channelType (type)
{
    const auto name = getChannelName (type);

    nameLabel.setText (name, juce::dontSendNotification);
    nameLabel.setFont (ui::displayFont (13.0f));
    nameLabel.setColour (juce::Label::textColourId, isVrc6() ? Palette::vrc6Text : Palette::primaryText);
    nameLabel.setJustificationType (juce::Justification::centred);
    // The label ignores clicks so that presses on the name reach this strip's mouseDown.
    nameLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (nameLabel);

    styleKnob (panKnob);
    panKnob.setTooltip ("Stereo pan position (L/R)");
    addAndMakeVisible (panKnob);

    mixSlider.setSliderStyle (juce::Slider::LinearBar);
    mixSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    mixSlider.setPopupMenuEnabled (true);
    mixSlider.setTooltip (juce::String::fromUTF8 (
        "Mixer level \xe2\x80\x94 scales the channel AFTER the chip (VOL is the chip's own envelope level)"));
    addAndMakeVisible (mixSlider);

    detailsButton.setButtonText ("Details");
    detailsButton.setClickingTogglesState (true);
    // The invisible look leaves the button clickable and focusable while paint draws the triangle
    // in its place; the destructor clears the look again.
    detailsButton.setLookAndFeel (&invisibleLAF);
    detailsButton.setWantsKeyboardFocus (true);
    detailsButton.setTitle ("Show channel details");
    // expanded mirrors the toggle, and resized must run again because the details block changes
    // the whole column.
    detailsButton.onClick = [this]
    {
        expanded = detailsButton.getToggleState();
        resized();
        repaint();
    };

    // The enable button draws nothing either; the painted lamp shows its state.
    enableButton.setLookAndFeel (&invisibleLAF);
    enableButton.setWantsKeyboardFocus (true);
    enableButton.setTitle (name + " enable");

    // Each case binds pan to the kind's parameter, then the kind's setup binds the rest and sets
    // the layout flags that resized and paintCaptions read.
    switch (type)
    {
        case ChannelType::pulse1:
            panAttachment = std::make_unique<SliderAttachment> (apvts, "p1Pan", panKnob);
            setupPulseControls ("p1", apvts);
            break;
        case ChannelType::pulse2:
            panAttachment = std::make_unique<SliderAttachment> (apvts, "p2Pan", panKnob);
            setupPulseControls ("p2", apvts);
            break;
        case ChannelType::triangle:
            panAttachment = std::make_unique<SliderAttachment> (apvts, "triPan", panKnob);
            setupTriangleControls (apvts);
            break;
        case ChannelType::noise:
            panAttachment = std::make_unique<SliderAttachment> (apvts, "noisePan", panKnob);
            setupNoiseControls (apvts);
            break;
        case ChannelType::dpcm:
            panAttachment = std::make_unique<SliderAttachment> (apvts, "dpcmPan", panKnob);
            setupDpcmControls (apvts);
            break;
        case ChannelType::vrc6Pulse1:
            panAttachment = std::make_unique<SliderAttachment> (apvts, "vrc6P1Pan", panKnob);
            setupVrc6PulseControls ("vrc6P1", apvts);
            break;
        case ChannelType::vrc6Pulse2:
            panAttachment = std::make_unique<SliderAttachment> (apvts, "vrc6P2Pan", panKnob);
            setupVrc6PulseControls ("vrc6P2", apvts);
            break;
        case ChannelType::vrc6Saw:
            panAttachment = std::make_unique<SliderAttachment> (apvts, "vrc6SawPan", panKnob);
            setupVrc6SawControls (apvts);
            break;
    }

    // Polls the activity flag; timerCallback repaints only on change or while the lit lamp glows.
    startTimerHz (15);
}

ChannelStripComponent::~ChannelStripComponent()
{
    // The timer stops first so no callback runs while the strip is taken apart.
    stopTimer();
    enableButton.setLookAndFeel (nullptr);
    detailsButton.setLookAndFeel (nullptr);
}

bool ChannelStripComponent::isVrc6() const
{
    return channelType == ChannelType::vrc6Pulse1 || channelType == ChannelType::vrc6Pulse2 ||
           channelType == ChannelType::vrc6Saw;
}

juce::Colour ChannelStripComponent::accentColour() const
{
    return isVrc6() ? Palette::vrc6Accent : Palette::primary;
}

bool ChannelStripComponent::isChannelOn() const
{
    // A strip whose enable button was never bound counts as always on.
    return enableAttachment == nullptr || enableButton.getToggleState();
}

//==============================================================================
void ChannelStripComponent::setupEnableButton (const juce::String& tooltip, const juce::String& paramId,
                                               juce::AudioProcessorValueTreeState& apvts)
{
    enableButton.setButtonText ("On");
    enableButton.setTooltip (tooltip);
    addAndMakeVisible (enableButton);
    // The attachment is made after the button is configured and takes its toggle state from the
    // parameter from then on.
    enableAttachment = std::make_unique<ButtonAttachment> (apvts, paramId, enableButton);
}

void ChannelStripComponent::addDetailsButton (const juce::String& tooltip)
{
    detailsButton.setTooltip (tooltip);
    addAndMakeVisible (detailsButton);
}

void ChannelStripComponent::addDetailToggle (juce::ToggleButton& button, std::unique_ptr<ButtonAttachment>& attachment,
                                             const juce::String& text, const juce::String& tooltip,
                                             const juce::String& paramId, juce::AudioProcessorValueTreeState& apvts)
{
    button.setButtonText (text);
    button.setTooltip (tooltip);
    // Detail toggles start hidden; layoutDetails or layoutBesideKnobs shows them when the block
    // opens.
    addChildComponent (button);
    attachment = std::make_unique<ButtonAttachment> (apvts, paramId, button);
}

void ChannelStripComponent::addLineSlider (juce::Slider& slider, std::unique_ptr<SliderAttachment>& attachment,
                                           const juce::String& tooltip, const juce::String& paramId,
                                           juce::AudioProcessorValueTreeState& apvts, bool visible,
                                           const juce::String& suffix)
{
    styleLine (slider);
    if (suffix.isNotEmpty())
        slider.setTextValueSuffix (suffix);
    slider.setTooltip (tooltip);
    // Hidden sliders belong to the details block and are shown only by its layouts.
    if (visible)
        addAndMakeVisible (slider);
    else
        addChildComponent (slider);
    attachment = std::make_unique<SliderAttachment> (apvts, paramId, slider);
}

void ChannelStripComponent::addKnob (juce::Slider& slider, std::unique_ptr<SliderAttachment>& attachment,
                                     const juce::String& tooltip, const juce::String& paramId,
                                     juce::AudioProcessorValueTreeState& apvts)
{
    styleKnob (slider);
    slider.setTooltip (tooltip);
    addAndMakeVisible (slider);
    attachment = std::make_unique<SliderAttachment> (apvts, paramId, slider);
}

// The combo-box attachment maps by item index, so the items are exactly the parameter's
// choices in the parameter's order, with id = index + 1.
void ChannelStripComponent::addChoiceBox (const juce::StringArray& items, const juce::String& tooltip,
                                          const juce::String& paramId, juce::AudioProcessorValueTreeState& apvts)
{
    choiceBox.addItemList (items, 1);
    choiceBox.setTooltip (tooltip);
    addAndMakeVisible (choiceBox);
    choiceAttachment = std::make_unique<ComboBoxAttachment> (apvts, paramId, choiceBox);
}

void ChannelStripComponent::setLayoutFlags (bool details, bool volume, bool choice, bool extra, bool transpose)
{
    // The argument order (details, volume, choice, extra, transpose) differs from the order the
    // kinds' feature sets are usually read in; each setup passes its own set here.
    hasDetails = details;
    hasVolume = volume;
    hasChoice = choice;
    hasExtraControl = extra;
    hasTranspose = transpose;
}

void ChannelStripComponent::bindMix (const juce::String& paramId, juce::AudioProcessorValueTreeState& apvts)
{
    mixAttachment = std::make_unique<SliderAttachment> (apvts, paramId, mixSlider);
}

void ChannelStripComponent::setupPulseControls (const juce::String& prefix, juce::AudioProcessorValueTreeState& apvts)
{
    setupEnableButton ("Enable/disable this channel (keys 1-8 toggle channels)", prefix + "Enabled", apvts);
    addChoiceBox ({"12.5%", "25%", "50%", "75%"}, "Pulse wave duty cycle (12.5%, 25%, 50%, 75%)", prefix + "Duty",
                  apvts);
    addLineSlider (transposeSlider, transposeAttachment, transposeTooltip, prefix + "Transpose", apvts, true, " st");
    addKnob (volumeKnob, volumeAttachment,
             juce::String::fromUTF8 ("Chip volume (0-15) \xe2\x80\x94 the 2A03 envelope level, part of the sound; "
                                     "MIX scales the channel after the chip"),
             prefix + "Volume", apvts);
    addDetailsButton ("Show/hide envelope and sweep controls");
    addDetailToggle (constVolButton, constVolAttachment, "ConstV", constVolTooltip, prefix + "ConstVol", apvts);
    addDetailToggle (envLoopButton, envLoopAttachment, "EnvLp", envLoopTooltip, prefix + "EnvLoop", apvts);
    addDetailToggle (sweepButton, sweepAttachment, "Sweep", "Enable frequency sweep (pitch slides up/down)",
                     prefix + "SweepEnable", apvts);
    addLineSlider (sweepPeriodSlider, sweepPeriodAttachment, "Sweep period (speed of pitch change)",
                   prefix + "SweepPeriod", apvts, false);
    addDetailToggle (sweepNegateButton, sweepNegateAttachment, "Neg", "Sweep negate (pitch slides down instead of up)",
                     prefix + "SweepNegate", apvts);
    addLineSlider (sweepShiftSlider, sweepShiftAttachment, "Sweep shift (amount of pitch change per step)",
                   prefix + "SweepShift", apvts, false);
    // Pulse: details, volume knob, duty box and transpose, no extra control.
    setLayoutFlags (true, true, true, false, true);
    bindMix (prefix + "Mix", apvts);
}

void ChannelStripComponent::setupTriangleControls (juce::AudioProcessorValueTreeState& apvts)
{
    setupEnableButton ("Enable/disable triangle channel (keys 1-8 toggle channels)", "triEnabled", apvts);
    styleLabel (infoLabel, "32-Step", 11.0f, Palette::textHint);
    addAndMakeVisible (infoLabel);
    addLineSlider (transposeSlider, transposeAttachment, transposeTooltip, "triTranspose", apvts, true, " st");
    styleLabel (volumeLabel, "Fixed", 11.0f, Palette::textHint);
    addAndMakeVisible (volumeLabel);
    addDetailsButton ("Show/hide linear counter controls");
    addLineSlider (linearReloadSlider, linearReloadAttachment, "Linear counter reload value (note duration)",
                   "triLinearReload", apvts, false);
    addDetailToggle (linearControlButton, linearControlAttachment, "LinCtrl",
                     "Linear counter control (halt length counter)", "triLinearControl", apvts);
    // Triangle: details and transpose; the "Fixed" label stands where the volume knob would go and
    // the info label where a choice box would.
    setLayoutFlags (true, false, false, false, true);
    bindMix ("triMix", apvts);
}

void ChannelStripComponent::setupNoiseControls (juce::AudioProcessorValueTreeState& apvts)
{
    setupEnableButton ("Enable/disable noise channel (keys 1-8 toggle channels)", "noiseEnabled", apvts);
    addChoiceBox ({"Long", "Short"}, "Short = metallic/pitched, Long = white noise", "noiseMode", apvts);
    addLineSlider (noisePeriodSlider, noisePeriodAttachment, "Noise period index (pitch of noise)", "noisePeriod",
                   apvts, true);
    addKnob (volumeKnob, volumeAttachment,
             juce::String::fromUTF8 ("Chip volume (0-15) \xe2\x80\x94 envelope level, part of the sound; MIX scales "
                                     "the channel after the chip"),
             "noiseVolume", apvts);
    addDetailsButton ("Show/hide envelope controls");
    addDetailToggle (constVolButton, constVolAttachment, "ConstV", constVolTooltip, "noiseConstVol", apvts);
    addDetailToggle (envLoopButton, envLoopAttachment, "EnvLp", envLoopTooltip, "noiseEnvLoop", apvts);
    // Noise: the extra control is the period slider under the mode box; it has no transpose.
    setLayoutFlags (true, true, true, true, false);
    bindMix ("noiseMix", apvts);
}

void ChannelStripComponent::setupDpcmControls (juce::AudioProcessorValueTreeState& apvts)
{
    setupEnableButton ("Enable/disable DPCM sample channel (keys 1-8 toggle channels)", "dpcmEnabled", apvts);
    addKnob (primaryKnob, primaryAttachment, "DPCM playback rate index", "dpcmRate", apvts);
    styleLabel (volumeLabel, "Fixed", 11.0f, Palette::textHint);
    addAndMakeVisible (volumeLabel);
    addDetailsButton ("Show/hide DPCM loop control");
    addDetailToggle (dpcmLoopButton, dpcmLoopAttachment, "Loop", "Loop DPCM sample playback", "dpcmLoop", apvts);
    // DPCM: the extra control is the rate knob, placed centred on its own row.
    setLayoutFlags (true, false, false, true, false);
    bindMix ("dpcmMix", apvts);
}

void ChannelStripComponent::setupVrc6PulseControls (const juce::String& prefix,
                                                    juce::AudioProcessorValueTreeState& apvts)
{
    setupEnableButton ("Enable/disable this VRC6 channel (keys 1-8 toggle channels)", prefix + "Enabled", apvts);
    addKnob (primaryKnob, primaryAttachment, "VRC6 pulse duty cycle (0-7, 8 levels)", prefix + "Duty", apvts);
    addLineSlider (transposeSlider, transposeAttachment, transposeTooltip, prefix + "Transpose", apvts, true, " st");
    addKnob (volumeKnob, volumeAttachment,
             juce::String::fromUTF8 ("Chip volume (0-15) \xe2\x80\x94 VRC6 register level, part of the sound; MIX "
                                     "scales the channel after the chip"),
             prefix + "Volume", apvts);
    // VRC6 pulse: no details block; the extra control is the duty knob.
    setLayoutFlags (false, true, false, true, true);
    bindMix (prefix + "Mix", apvts);
}

void ChannelStripComponent::setupVrc6SawControls (juce::AudioProcessorValueTreeState& apvts)
{
    setupEnableButton ("Enable/disable VRC6 sawtooth channel (keys 1-8 toggle channels)", "vrc6SawEnabled", apvts);
    addKnob (primaryKnob, primaryAttachment, "VRC6 sawtooth accumulator rate (0-63)", "vrc6SawRate", apvts);
    addLineSlider (transposeSlider, transposeAttachment, transposeTooltip, "vrc6SawTranspose", apvts, true, " st");
    styleLabel (volumeLabel, "Fixed", 11.0f, Palette::textHint);
    addAndMakeVisible (volumeLabel);
    setLayoutFlags (false, false, false, true, true);
    bindMix ("vrc6SawMix", apvts);
}

//==============================================================================
void ChannelStripComponent::resized()
{
    const int width = getWidth();
    // A 3-px margin all round; full-width controls start at x 5 and are controlWidth wide, 2 px
    // further in on each side.
    const int innerWidth = std::max (0, width - 6);
    const int innerHeight = std::max (0, getHeight() - 6);
    const int controlWidth = innerWidth - 4;

    const int headerHeight = std::min (38, innerHeight);
    // The name stays clear of the 32-px enable area on the left and of the details area on the
    // right.
    setBoundsClamped (nameLabel, 35, 3, innerWidth - 80, headerHeight);
    // This 32-px-wide area matches the x < 32 test in mouseDown.
    enableButton.setBounds (0, 0, 32, 38);
    if (hasDetails)
        detailsButton.setBounds (width - 22, 0, 22, 38);
    else
        detailsButton.setBounds ({});

    Column column{3 + headerHeight, innerHeight - headerHeight};
    // A 6-px gap under the header before the first caption.
    column.take (6);

    // The mixer bar sits at the very bottom; remaining then loses its height, its 13-px caption
    // and a 3-px gap so that nothing above runs into it.
    const int mixHeight = std::max (0, std::min (22, column.remaining));
    setBoundsClamped (mixSlider, 5, 3 + innerHeight - mixHeight, controlWidth, mixHeight);
    column.shrink (mixHeight);
    column.shrink (13); // the "MIX" caption
    column.shrink (3);

    const auto rows = knobRowsFor (hasChoice, hasExtraControl, hasTranspose, hasVolume);
    // rows.fixed includes 3 px of gap that knobRoom takes off on its own, hence the 3 subtracted
    // here.
    const auto plan = planDetails (column.remaining, innerWidth, rows.fixed - 3, rows.rows);
    sweepCaptionsBeside = plan.arrangement == DetailsArrangement::besideKnobs;
    if (sweepCaptionsBeside)
    {
        // This arrangement lays out every remaining control itself, so the column layout below
        // must not run.
        layoutBesideKnobs (column.y, column.remaining, innerWidth);
        return;
    }
    if (plan.arrangement != DetailsArrangement::closed)
    {
        // The block sits at the bottom of the free height, just above the mixer caption, and the
        // knobs keep what is above it.
        layoutDetails (column.y + column.remaining - plan.height, plan.height, innerWidth,
                       plan.arrangement == DetailsArrangement::compact);
        column.shrink (plan.height);
        column.shrink (3);
    }
    else if (hasDetails)
    {
        // With the block closed this hides every detail control; expanded is clear, so
        // layoutDetails returns before using the zero sizes.
        layoutDetails (0, 0, innerWidth, false);
    }
    // The knob size is clamped to [56, 120]: 250 px left with fixed 94 and 1 row gives 156, so
    // 120; 140 px gives 46, so 56, which may be more than is left.
    const int k = std::min (120, std::max (56, std::max (0, column.remaining - rows.fixed) / rows.rows));

    // A caption, a 24-px box and a 3-px gap; noise adds its period slider the same way under the
    // box.
    if (hasChoice)
    {
        column.take (13);
        const int top = column.y;
        setBoundsClamped (choiceBox, 5, top, controlWidth, column.take (24));
        column.take (3);
        if (hasExtraControl)
        {
            column.take (13);
            const int sliderTop = column.y;
            setBoundsClamped (noisePeriodSlider, 5, sliderTop, controlWidth, column.take (22));
            column.take (3);
        }
    }
    else if (hasExtraControl)
    {
        column.take (13);
        // DPCM and the VRC6 kinds set their primary knob alone and centred at size k.
        placeCentredKnob (primaryKnob, column, innerWidth, k);
        column.take (3);
    }
    else
    {
        const int top = column.y;
        // The kinds with neither a choice nor an extra control show the info label here.
        setBoundsClamped (infoLabel, 3, top, innerWidth, column.take (16));
        column.take (3);
    }

    if (hasTranspose)
    {
        column.take (13);
        const int top = column.y;
        setBoundsClamped (transposeSlider, 5, top, controlWidth, column.take (22));
        column.take (3);
    }

    if (hasVolume)
    {
        column.take (13);
        // The knob row never takes more height than is left, even when k is larger; volume fills
        // the left half and pan the right, 2 px apart.
        const int rowHeight = std::max (0, std::min (column.remaining, k));
        const int half = innerWidth / 2;
        const int gap = std::min (2, innerWidth - half);
        setBoundsClamped (volumeKnob, 5, column.y, half - 4, rowHeight);
        setBoundsClamped (panKnob, 3 + half + gap + 2, column.y, innerWidth - half - gap - 4, rowHeight);
    }
    else
    {
        // Without a volume knob the "Fixed" label takes a line and pan stands alone, centred.
        const int top = column.y;
        setBoundsClamped (volumeLabel, 3, top, innerWidth, column.take (16));
        column.take (3);
        column.take (13);
        placeCentredKnob (panKnob, column, innerWidth, k);
    }
}

// The text toggles of the details block stand two to a row when both texts fit beside their
// switch tracks in half the strip, as the editor's look draws them.
bool ChannelStripComponent::detailTogglesFitSideBySide (int innerWidth) const
{
    // Example: innerWidth 120 gives width min(58, 58) - 4 = 54 and room 54 - 27 - 8 = 19 px for
    // the widest text.
    const int width = std::min (innerWidth / 2 - 2, innerWidth - innerWidth / 2 - 2) - 4;
    const float room = static_cast<float> (width - std::min (34, width / 2) - 8);
    const auto font = ui::labelFont (13.0f);
    for (const auto* toggle : {&constVolButton, &envLoopButton, &sweepButton, &sweepNegateButton})
        if (font.getStringWidthFloat (toggle->getButtonText()) > room)
            return false;
    return true;
}

int ChannelStripComponent::detailsHeight (bool compact, int innerWidth) const
{
    // Two rows means each toggle on its own row; the compact case checks the texts with the same
    // test as layoutDetails, so the height and the layout agree.
    const int toggleRows = compact && detailTogglesFitSideBySide (innerWidth) ? 1 : 2;
    switch (channelType)
    {
        case ChannelType::pulse1:
        case ChannelType::pulse2:
            // Pulse compact is 75 with toggles paired and 115 without; stacked is 150, for three
            // toggles, two captioned sliders and the negate toggle.
            return compact ? 2 * toggleRows * 20 + 13 + 22 : 3 * 20 + 2 * 13 + 2 * 22 + 20;
        case ChannelType::triangle:
            return 13 + 22 + 20;
        case ChannelType::noise:
            return toggleRows * 20;
        case ChannelType::dpcm:
            return 20;
        case ChannelType::vrc6Pulse1:
        case ChannelType::vrc6Pulse2:
        case ChannelType::vrc6Saw:
            // The VRC6 kinds have no details block, so their height is 0.
            break;
    }
    return 0;
}

// The two sweep sliders of the pulse kinds stand side by side when each keeps a whole track.
bool ChannelStripComponent::sweepSlidersFitSideBySide (int innerWidth) const
{
    const int half = innerWidth / 2;
    // Example: innerWidth 200 gives min(98, 98) = 98, which just fits; innerWidth 199 gives
    // min(97, 98) = 97, which does not.
    return lineSliderFits (std::min (half - 2, innerWidth - half - 2));
}

// The width of the column of detail toggles beside the knobs: the widest text beside its switch
// track, as the editor's look draws it (2 px in on each side, a track of up to 34 px, 8 px of space).
int ChannelStripComponent::detailToggleColumnWidth() const
{
    const auto font = ui::labelFont (13.0f);
    float text = 0.0f;
    for (const auto* toggle : {&constVolButton, &envLoopButton, &sweepButton, &sweepNegateButton})
        text = std::max (text, font.getStringWidthFloat (toggle->getButtonText()));
    // Example: a widest text of 30.2 px rounds up to 31, giving 4 + 34 + 8 + 31 + 2 = 79.
    return 4 + 34 + 8 + static_cast<int> (std::ceil (text)) + 2;
}

int ChannelStripComponent::sweepCaptionWidth() const
{
    const auto font = ui::labelFont (10.0f);
    // The wider of the two sweep captions at the 10-px caption font, plus 6 px of space before the
    // slider.
    return static_cast<int> (
               std::ceil (std::max (font.getStringWidthFloat ("SW.PRD"), font.getStringWidthFloat ("SW.SHF")))) +
           6;
}

namespace
{
// The arrangement beside the knobs, top to bottom: a block of the knobs on the left beside the
// duty box over the toggles on the right, then the transpose slider as in the column, then the two
// sweep sliders, 1 px apart.
constexpr int besideKnobsDutyRows = 13 + 24 + 3;
// 13 + 22 + 3 + 22 + 1 + 22 = 83 px under the knob block: the transpose caption and slider, a gap,
// and the two sweep sliders.
constexpr int besideKnobsBelow = 13 + lineHeight + 3 + lineHeight + 1 + lineHeight;

struct KnobPair
{
    bool stacked; // volume over pan; otherwise side by side
    int dial;
};

// The volume and pan knobs in a column of this size: side by side under their captions, or one
// over the other with a caption over each, whichever shows the larger dial.
KnobPair knobPairIn (int width, int height)
{
    const int half = width / 2;
    const int side = knobDial (std::min (half - 4, width - half - 6), height - 13);
    const int over = knobDial (width - 4, (height - 2 * 13 - 3) / 2);
    // Example: width 100 and height 120 give side = knobDial(44, 107) = 36 and over = knobDial(96,
    // 45) = 25, so the knobs stand side by side; ties also go side by side.
    return over > side ? KnobPair{true, over} : KnobPair{false, side};
}
} // namespace

int ChannelStripComponent::besideKnobsDial (int freeHeight, int innerWidth) const
{
    const int block = freeHeight - besideKnobsBelow;
    // The block must hold the duty rows and four toggle rows of at least 14 px each (40 + 56 =
    // 96), or this arrangement is ruled out with -1.
    if (block < besideKnobsDutyRows + 4 * 14)
        return -1;
    return knobPairIn (innerWidth - detailToggleColumnWidth() - 4, block).dial;
}

// Where the open details block goes in the free height between the column and the mixer bar.
// It takes what its controls need, stacked one under the other, and the knobs keep the rest. Where
// that leaves the knobs small, the toggles go two to a row and the sweep sliders side by side, as
// far as their texts and tracks fit. In a strip still too short for that the pulse kinds set their
// toggles in a column beside the knobs, and of these arrangements the one with the larger knobs
// is taken. Every control the strip shows with the block closed stays in view.
ChannelStripComponent::DetailsPlan ChannelStripComponent::planDetails (int freeHeight, int innerWidth, int columnFixed,
                                                                       int knobRows) const
{
    // A closed plan (no block) whenever the kind has no details or they are not open.
    if (!hasDetails || !expanded)
        return {};

    const auto knobRoom = [&] (int block)
    {
        // Height left for the column once the block and a gap of up to 3 px are taken, minus the
        // fixed controls.
        const int rest = freeHeight - block;
        return rest - std::min (3, rest) - columnFixed;
    };
    const int stacked = detailsHeight (false, innerWidth);
    const int compact = detailsHeight (true, innerWidth);
    if (!hasVolume)
    {
        // Triangle and DPCM keep the stacked block when every centred knob row still gets its
        // minimum of 56 px; otherwise the compact block is cut to the free height.
        if (knobRoom (stacked) >= minimumCentredKnob * knobRows)
            return {DetailsArrangement::stacked, stacked};
        return {DetailsArrangement::compact, std::min (compact, freeHeight)};
    }

    // The dial of the volume and pan knobs with a block of this height under the column.
    const auto rowDial = [&] (int block)
    {
        const int room = knobRoom (block);
        // Too little room for even the smallest knob row rules the candidate out with -1.
        if (room < minimumKnobRow)
            return -1;
        // Example: freeHeight 350, innerWidth 120 and pulse columnFixed 91 with the stacked block
        // of 150 give room 106, k 103 and dial knobDial(56, 103) = 48, which is comfortable, so
        // stacked is taken.
        const int k = std::min (120, std::max (56, room - 3));
        return knobDial (innerWidth / 2 - 4, std::min (room, k));
    };
    struct Candidate
    {
        DetailsPlan plan;
        int dial;
    };
    const bool pulse = isPulseKind (channelType);
    const Candidate candidates[] = {
        {{DetailsArrangement::stacked, stacked}, rowDial (stacked)},
        {{DetailsArrangement::compact, compact},
         !pulse || sweepSlidersFitSideBySide (innerWidth) ? rowDial (compact) : -1},
        {{DetailsArrangement::besideKnobs, 0}, pulse ? besideKnobsDial (freeHeight, innerWidth) : -1},
    };
    const Candidate* best = nullptr;
    // Candidates are tried in order, stacked, compact, beside; the first with a comfortable dial
    // wins, otherwise the largest non-negative dial, with ties going to the earlier one.
    for (const auto& c : candidates)
    {
        if (c.dial >= comfortableDial)
            return c.plan;
        if (c.dial >= 0 && (best == nullptr || c.dial > best->dial))
            best = &c;
    }
    if (best != nullptr)
        return best->plan;
    // No candidate leaves room for knobs: the compact block is used, cut to the free height.
    return {DetailsArrangement::compact, std::min (compact, freeHeight)};
}

// The pulse kinds' column with the details open beside the knobs: the volume and pan knobs on the
// left, the duty box over the four detail toggles on the right, then the transpose slider and the
// sweep sliders across the whole width, the sweep sliders each with its caption at its left.
void ChannelStripComponent::layoutBesideKnobs (int y, int freeHeight, int innerWidth)
{
    const int controlWidth = innerWidth - 4;
    // The knob block gets whatever the 83 px of sliders below leave.
    const int blockHeight = std::max (0, freeHeight - besideKnobsBelow);
    const int toggleWidth = std::min (innerWidth, detailToggleColumnWidth());
    // The toggle column hugs the right edge; the knobs take the width to its left.
    const int rightX = 3 + innerWidth - toggleWidth;

    Column right{y, blockHeight};
    right.take (13);
    int top = right.y;
    setBoundsClamped (choiceBox, rightX + 2, top, toggleWidth - 4, right.take (24));
    right.take (3);
    // The four toggles share what is left under the duty box, each at most 20 px high.
    const int rowHeight = std::min (toggleHeight, right.remaining / 4);
    for (auto* toggle : {&constVolButton, &envLoopButton, &sweepButton, &sweepNegateButton})
    {
        // Detail toggles start hidden and layoutDetails is not called on this path, so they are
        // shown here.
        toggle->setVisible (true);
        top = right.y;
        setBoundsClamped (*toggle, rightX, top, toggleWidth, right.take (rowHeight));
    }

    const int knobsWidth = std::max (0, innerWidth - toggleWidth - 4);
    // The same knobPairIn choice that besideKnobsDial measured, so the knobs get the dial
    // planDetails compared.
    const auto pair = knobPairIn (knobsWidth, blockHeight);
    if (pair.stacked)
    {
        // Stacked: each knob gets half of what is left after two 13-px captions and a 3-px gap.
        const int knobHeight = (blockHeight - 2 * 13 - 3) / 2;
        setBoundsClamped (volumeKnob, 5, y + 13, knobsWidth - 4, knobHeight);
        setBoundsClamped (panKnob, 5, y + 13 + knobHeight + 3 + 13, knobsWidth - 4, knobHeight);
    }
    else
    {
        const int half = knobsWidth / 2;
        setBoundsClamped (volumeKnob, 5, y + 13, half - 4, blockHeight - 13);
        setBoundsClamped (panKnob, 3 + half + 4, y + 13, knobsWidth - half - 6, blockHeight - 13);
    }

    Column below{y + blockHeight, freeHeight - blockHeight};
    below.take (13);
    top = below.y;
    setBoundsClamped (transposeSlider, 5, top, controlWidth, below.take (lineHeight));
    below.take (3);

    const int sliderX = 5 + sweepCaptionWidth();
    // The slider starts after its caption and ends where full-width controls end, at 5 +
    // controlWidth.
    const int sliderWidth = 5 + controlWidth - sliderX;
    sweepPeriodSlider.setVisible (true);
    sweepShiftSlider.setVisible (true);
    top = below.y;
    setBoundsClamped (sweepPeriodSlider, sliderX, top, sliderWidth, below.take (lineHeight));
    below.take (1);
    top = below.y;
    setBoundsClamped (sweepShiftSlider, sliderX, top, sliderWidth, below.take (lineHeight));
}

// Stacks the kind's detail controls from the top of the block, or hides them all while the
// block is closed (blockHeight 0 with expanded clear). The compact arrangement sets the pulse
// kinds' sweep sliders side by side, and their toggles and the noise's two to a row where their
// texts fit.
void ChannelStripComponent::layoutDetails (int blockY, int blockHeight, int innerWidth, bool compact)
{
    juce::Component* const all[] = {&constVolButton,     &envLoopButton,       &sweepButton,
                                    &sweepPeriodSlider,  &sweepNegateButton,   &sweepShiftSlider,
                                    &linearReloadSlider, &linearControlButton, &dpcmLoopButton};
    // A closed block hides every detail control of every kind; those a kind never added are hidden
    // too, which does no harm.
    if (!expanded)
    {
        for (auto* c : all)
            c->setVisible (false);
        return;
    }

    Column block{blockY, blockHeight};
    // A null control stands for a caption's room: it takes its height and places nothing.
    const auto stack = [&block, innerWidth] (juce::Component* control, int height)
    {
        const int top = block.y;
        const int h = block.take (height);
        if (control != nullptr)
        {
            control->setVisible (true);
            setBoundsClamped (*control, 3, top, innerWidth, h);
        }
    };

    const int half = innerWidth / 2;
    // Two controls side by side in one row, with a 4-px gap.
    const auto pair = [&block, innerWidth, half] (juce::Component* left, juce::Component* right, int height)
    {
        const int top = block.y;
        const int h = block.take (height);
        left->setVisible (true);
        right->setVisible (true);
        setBoundsClamped (*left, 3, top, half - 2, h);
        // The left control ends 2 px before the middle and the right one starts 2 px after it.
        setBoundsClamped (*right, 3 + half + 2, top, innerWidth - half - 2, h);
    };
    const auto toggles = [&] (juce::Component* first, juce::Component* second)
    {
        // Side by side only where both texts fit beside their tracks; otherwise each toggle takes
        // its own row.
        if (detailTogglesFitSideBySide (innerWidth))
        {
            pair (first, second, 20);
            return;
        }
        stack (first, 20);
        stack (second, 20);
    };

    if (compact)
    {
        switch (channelType)
        {
            case ChannelType::pulse1:
            case ChannelType::pulse2:
                toggles (&constVolButton, &envLoopButton);
                toggles (&sweepButton, &sweepNegateButton);
                // The 13-px room for the captions of the paired sweep sliders.
                block.take (13);
                pair (&sweepPeriodSlider, &sweepShiftSlider, 22);
                return;
            case ChannelType::noise:
                toggles (&constVolButton, &envLoopButton);
                return;
            case ChannelType::triangle:
            case ChannelType::dpcm:
            case ChannelType::vrc6Pulse1:
            case ChannelType::vrc6Pulse2:
            case ChannelType::vrc6Saw:
                // These kinds have no compact form and fall through to the stacked layout below.
                break;
        }
    }

    switch (channelType)
    {
        case ChannelType::pulse1:
        case ChannelType::pulse2:
            stack (&constVolButton, 20);
            stack (&envLoopButton, 20);
            stack (&sweepButton, 20);
            stack (nullptr, 13);
            stack (&sweepPeriodSlider, 22);
            stack (&sweepNegateButton, 20);
            stack (nullptr, 13);
            stack (&sweepShiftSlider, 22);
            break;
        case ChannelType::triangle:
            stack (nullptr, 13);
            stack (&linearReloadSlider, 22);
            stack (&linearControlButton, 20);
            break;
        case ChannelType::noise:
            stack (&constVolButton, 20);
            stack (&envLoopButton, 20);
            break;
        case ChannelType::dpcm:
            stack (&dpcmLoopButton, 20);
            break;
        case ChannelType::vrc6Pulse1:
        case ChannelType::vrc6Pulse2:
        case ChannelType::vrc6Saw:
            break;
    }
}

//==============================================================================
void ChannelStripComponent::paint (juce::Graphics& g)
{
    const auto accent = accentColour();
    const bool on = isChannelOn();
    // One pixel in from the edge, with the size clamped so a tiny strip never gives a negative
    // rectangle.
    auto b = getLocalBounds().toFloat().reduced (1.0f);
    b.setSize (std::max (0.0f, b.getWidth()), std::max (0.0f, b.getHeight()));

    g.setGradientFill (juce::ColourGradient (Palette::surfaceAlt.brighter (0.05f), 0.0f, b.getY(),
                                             Palette::surfaceAlt.darker (0.1f), 0.0f, b.getBottom(), false));
    g.fillRoundedRectangle (b, 5.0f);

    // The outline takes the accent while the channel sounds.
    g.setColour (lastActive ? accent.withAlpha (0.6f) : Palette::outlineDim.withAlpha (0.5f));
    g.drawRoundedRectangle (b.reduced (0.25f), 5.0f, 0.8f);

    {
        juce::Graphics::ScopedSaveState saved (g);
        // The header fills below are plain rectangles; clipping to b keeps them inside the painted
        // area.
        g.reduceClipRegion (b.getSmallestIntegerContainer());

        // The header lightens on hover, and more while the details are open.
        if (headerHover || expanded)
        {
            g.setColour (Palette::surfaceHi.withAlpha (expanded ? 0.65f : 0.4f));
            g.fillRect (juce::Rectangle<float> (b.getX(), b.getY(), b.getWidth(), 38.0f));
        }

        // The accent line under the header is dim while the channel is off, full while it sounds,
        // and slightly softer in between.
        g.setColour (accent.withAlpha (!on ? 0.45f : (lastActive ? 1.0f : 0.85f)));
        g.fillRect (juce::Rectangle<float> (b.getX(), b.getY() + 37.0f, b.getWidth(), 2.0f));

        const float midX = b.getX() + b.getWidth() / 2.0f;
        // A 14-px accent wash fading downwards from under the line, stronger while the channel
        // sounds.
        g.setGradientFill (juce::ColourGradient (accent.withAlpha (lastActive ? 0.22f : 0.08f), midX, b.getY() + 38.0f,
                                                 accent.withAlpha (0.0f), midX, b.getY() + 52.0f, false));
        g.fillRect (juce::Rectangle<float> (b.getX(), b.getY() + 38.0f, b.getWidth(), 14.0f));

        const juce::Rectangle<float> lamp (b.getX() + 14.0f, b.getY() + 13.0f, 12.0f, 12.0f);
        if (on)
        {
            if (lastActive)
            {
                const auto t = juce::Time::getMillisecondCounter();
                const float phase = static_cast<float> (t % glowPeriodMs) / static_cast<float> (glowPeriodMs);
                // p follows one sine cycle per 3600 ms: at t % 3600 = 900, p is 1 and the halos
                // reach alphas 0.36 and 0.44; at 2700, p is 0 and they fall to 0.18 and 0.30.
                const float p = 0.5f + 0.5f * std::sin (juce::MathConstants<float>::twoPi * phase);
                g.setColour (accent.withAlpha (0.18f + 0.18f * p));
                // Two halos centred on the lamp, 23 and 17 px wide, drawn before it so the lamp
                // covers their middle.
                g.fillEllipse (lamp.getX() - 5.5f, lamp.getY() - 5.5f, 23.0f, 23.0f);
                g.setColour (accent.withAlpha (0.30f + 0.14f * p));
                g.fillEllipse (lamp.getX() - 2.5f, lamp.getY() - 2.5f, 17.0f, 17.0f);
            }
            g.setColour (accent);
            g.fillEllipse (lamp);
            g.setColour (Palette::secondary.withAlpha (0.55f));
            // A small dot towards the top left of the lit lamp.
            g.fillEllipse (lamp.getX() + 2.16f, lamp.getY() + 1.8f, 3.84f, 3.84f);
        }
        else
        {
            // An off channel shows a hollow, dark lamp.
            g.setColour (Palette::outline);
            g.drawEllipse (lamp, 1.2f);
            g.setColour (Palette::surface.darker (0.3f));
            g.fillEllipse (lamp.getX() + 1.2f, lamp.getY() + 1.2f, 9.6f, 9.6f);
        }

        if (hasDetails)
        {
            const float cx = b.getRight() - 12.0f;
            const float cy = b.getY() + 19.0f;
            juce::Path triangle;
            // The triangle points down while the details are open and right while they are closed.
            if (expanded)
                triangle.addTriangle (cx - 4.0f, cy - 1.6f, cx + 4.0f, cy - 1.6f, cx, cy + 2.4f);
            else
                triangle.addTriangle (cx - 1.6f, cy - 4.0f, cx - 1.6f, cy + 4.0f, cx + 2.4f, cy);
            g.setColour (expanded ? accent : (headerHover ? Palette::secondary : Palette::textSecondary));
            g.fillPath (triangle);
        }
    }

    // Captions are drawn last so they lie over the background fills.
    paintCaptions (g);
}

juce::RectangleList<int> ChannelStripComponent::opaqueArea() const
{
    // The background is a rounded rectangle of corner size 5, one pixel inside the bounds.
    constexpr int edge = 1 + 2, corner = 1 + 5 + 2;
    juce::RectangleList<int> area;
    // Two overlapping rectangles forming a cross that avoids the rounded corners, each kept a
    // further 2 px in: a 100 x 200 strip gives (3, 8, 94, 184) and (8, 3, 84, 194).
    for (const auto& r : {getLocalBounds().reduced (edge, corner), getLocalBounds().reduced (corner, edge)})
        if (!r.isEmpty())
            area.add (r);
    return area;
}

// The sweep sliders beside the knobs carry their captions at their left; every other caption
// stands in the 12 px over its control, 1 px above it.
juce::Rectangle<int> ChannelStripComponent::captionArea (const juce::Component& control) const
{
    // A hidden control, or one never added to this strip, gets no caption, so paintCaptions can
    // name controls that a kind lacks.
    if (!control.isVisible() || control.getParentComponent() != this)
        return {};
    const auto r = control.getBounds();
    // Only in the beside-knobs arrangement: the caption fills the space from x 5 up to the
    // slider's left edge.
    if (sweepCaptionsBeside && (&control == &sweepPeriodSlider || &control == &sweepShiftSlider))
        return {5, r.getY(), r.getX() - 5, r.getHeight()};
    return {r.getX() + 2, r.getY() - 13, r.getWidth(), 12};
}

void ChannelStripComponent::paintCaptions (juce::Graphics& g)
{
    g.setFont (ui::labelFont (10.0f));
    g.setColour (Palette::textHint);

    const auto caption = [this, &g] (const juce::Component& control, const char* text)
    {
        const auto area = captionArea (control);
        if (!area.isEmpty())
            g.drawText (text, area, juce::Justification::centredLeft, true);
    };

    // The choice box is the mode for noise and the duty for the pulse kinds.
    if (hasChoice)
        caption (choiceBox, channelType == ChannelType::noise ? "MODE" : "DUTY");
    if (hasExtraControl)
    {
        if (channelType == ChannelType::noise)
            caption (noisePeriodSlider, "PERIOD");
        else
            caption (primaryKnob,
                     (channelType == ChannelType::dpcm || channelType == ChannelType::vrc6Saw) ? "RATE" : "DUTY");
    }
    if (hasTranspose)
        caption (transposeSlider, "TRANS");
    if (hasVolume)
        caption (volumeKnob, "VOL");
    caption (panKnob, "PAN");
    caption (mixSlider, "MIX");
    // The detail captions are drawn only while the block is open; captionArea drops those of
    // controls the kind does not have.
    if (hasDetails && expanded)
    {
        caption (sweepPeriodSlider, "SW.PRD");
        caption (sweepShiftSlider, "SW.SHF");
        caption (linearReloadSlider, "LIN.RLD");
    }
}

//==============================================================================
void ChannelStripComponent::repaintHeaderBand()
{
    // Only the header band, which holds the hover fill and the lamp's glow.
    repaint (0, 0, getWidth(), headerRepaintHeight);
}

void ChannelStripComponent::mouseMove (const juce::MouseEvent& e)
{
    // Uses the same y <= 37 band as mouseDown, so the hover marks exactly where a press acts.
    const bool over = e.y <= headerBand;
    if (over != headerHover)
    {
        headerHover = over;
        repaintHeaderBand();
    }
}

void ChannelStripComponent::mouseExit (const juce::MouseEvent&)
{
    // Without this the hover fill would stay after the pointer leaves across the header.
    if (headerHover)
    {
        headerHover = false;
        repaintHeaderBand();
    }
}

void ChannelStripComponent::mouseDown (const juce::MouseEvent& e)
{
    // Presses below the header band are left alone.
    if (e.y > headerBand)
        return;

    if (e.x < 32)
    {
        if (enableAttachment != nullptr)
        {
            // sendNotification lets the bound attachment pass the new state to the parameter; the
            // repaint redraws the lamp and the accent line.
            enableButton.setToggleState (!enableButton.getToggleState(), juce::sendNotification);
            repaint();
        }
    }
    else if (hasDetails)
    {
        // The notification runs the details button's onClick, which sets expanded and lays the
        // strip out again.
        detailsButton.setToggleState (!detailsButton.getToggleState(), juce::sendNotification);
    }
}

void ChannelStripComponent::timerCallback()
{
    // With no flag the strip is treated as silent, repainting once if it had been shown active.
    if (activityFlag == nullptr)
    {
        if (lastActive)
        {
            lastActive = false;
            repaint();
        }
        return;
    }

    // A relaxed load is enough because the flag is only read to decide a repaint.
    const bool active = activityFlag->load (std::memory_order_relaxed);
    if (active != lastActive)
    {
        // A change in activity alters the outline, accent line, wash and glow, so the whole strip
        // is repainted.
        lastActive = active;
        repaint();
    }
    else if (active && enableAttachment != nullptr && enableButton.getToggleState())
    {
        // While it sounds and is switched on, the lamp's glow moves each tick, so only the header
        // band is repainted.
        repaintHeaderBand();
    }
}

} // namespace vesk
