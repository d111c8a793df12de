/*
 * Builds the Split-mode channel map panel: eight labelled choice controls, each bound through a
 * ComboBoxAttachment to one split-channel choice parameter, set out in two columns of four under a
 * painted header, with two buttons along the bottom. The constructor's row table fixes where each
 * control sits (first four in the left column, last four in the right). It also fixes which
 * kClassicRouting entry resets which parameter. "Set as default" only forwards to the callback
 * given at construction. "Reset to classic" writes the parameters directly, and the attachments
 * carry the new values back into the boxes.
 */
#include "ui/topbar/MidiRoutingPanel.h"

#include "ui/shell/BrennikUi.h"

namespace vesk::ui
{
namespace
{
// Pairs a parameter ID with the label its control shows; the table below is indexed in step with
// controls and kClassicRouting.
struct RoutingRow
{
    const char* parameterId;
    const char* label;
};
} // namespace

MidiRoutingPanel::MidiRoutingPanel (juce::AudioProcessorValueTreeState& apvts, std::function<void()> setDefault)
    : parameters (apvts)
    , onSetDefault (std::move (setDefault))
{
    // Static, so the reset button's lambda can still read it after the constructor returns without
    // capturing it.
    static constexpr std::array<RoutingRow, 8> rows{{{"splitChP1", "Pulse 1"},
                                                     {"splitChP2", "Pulse 2"},
                                                     {"splitChTri", "Triangle"},
                                                     {"splitChNoise", "Noise"},
                                                     {"splitChDpcm", "DPCM"},
                                                     {"splitChVrc6P1", "VRC6 Pulse 1"},
                                                     {"splitChVrc6P2", "VRC6 Pulse 2"},
                                                     {"splitChVrc6Saw", "VRC6 Saw"}}};

    for (size_t j = 0; j < rows.size(); ++j)
    {
        auto control = std::make_unique<ChoiceControl> (rows[j].label);
        // A parameter that is missing or not a choice parameter leaves its control shown but empty
        // and unattached.
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameters.getParameter (rows[j].parameterId)))
        {
            // Item IDs start at 1, so choice index n gets ID n + 1, the mapping the
            // ComboBoxAttachment uses.
            control->box.addItemList (choice->choices, 1);
            control->attachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (
                parameters, rows[j].parameterId, control->box);
        }
        addAndMakeVisible (*control);
        // Slot j decides placement in resized: indices 0 to 3 fill the left column, 4 to 7 the
        // right.
        controls[j] = std::move (control);
    }

    setDefaultButton.setButtonText ("Set as default");
    setDefaultButton.setTooltip ("Save this map as your global default. Presets that don't carry their own routing "
                                 "will load with it.");
    setDefaultButton.onClick = [this]
    {
        if (onSetDefault)
            onSetDefault();
    };
    addAndMakeVisible (setDefaultButton);

    resetClassicButton.setButtonText ("Reset to classic");
    resetClassicButton.setTooltip ("Restore the classic 2A03 map (1=P1, 2=P2, 3=Tri, 10=Noise, 4=DPCM, 5/6/7=VRC6)");
    resetClassicButton.onClick = [this]
    {
        for (size_t j = 0; j < rows.size(); ++j)
            if (auto* parameter = parameters.getParameter (rows[j].parameterId))
                parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float)(kClassicRouting[j] - 1)));
    };
    addAndMakeVisible (resetClassicButton);

    setSize (360, 264);
}

void MidiRoutingPanel::resized()
{
    auto area = getLocalBounds();
    const int contentX = area.getX() + 12;
    // Content width after 12 px margins on both sides; resized and paint both use this same
    // margin.
    const int c = juce::jmax (0, area.getWidth() - 24);

    // The top 42 px are left empty for the header that paint draws.
    area.removeFromTop (juce::jmin (area.getHeight(), 42));
    const auto buttonRow = area.removeFromBottom (juce::jmin (38, area.getHeight()));
    const int buttonHeight = juce::jmax (0, buttonRow.getHeight() - 14);
    // Each button gets half the width left after a 10 px gap. At the default 360 px width, c is
    // 336 and both buttons are 163 px wide. The jmin and jmax calls keep widths from going
    // negative when the panel is narrow.
    const int defaultWidth = juce::jmax (0, juce::jmin (c, (c - 10) / 2));
    setDefaultButton.setBounds (contentX, buttonRow.getY() + 7, defaultWidth, buttonHeight);
    const int gap = juce::jmin (10, c - defaultWidth);
    resetClassicButton.setBounds (contentX + defaultWidth + gap, buttonRow.getY() + 7,
                                  juce::jmax (0, c - defaultWidth - gap), buttonHeight);

    // Same split for the two columns with a 14 px gap: c = 336 gives 161 + 14 + 161.
    const int left = juce::jmax (0, juce::jmin (c, (c - 14) / 2));
    const int gapColumns = juce::jmin (14, c - left);
    const int right = juce::jmax (0, c - left - gapColumns);
    const std::array<std::pair<int, int>, 2> columns{{{contentX, left}, {contentX + left + gapColumns, right}}};

    for (size_t col = 0; col < 2; ++col)
    {
        int y = area.getY();
        int heightLeft = area.getHeight();
        for (size_t r = 0; r < 4; ++r)
        {
            // Rows take up to 46 px each from what remains. At the default 264 px height, 264 - 42
            // - 38 = 184 = 4 × 46 exactly. Each control is inset 4 px top and bottom.
            const int rowHeight = juce::jmin (46, heightLeft);
            controls[col * 4 + r]->setBounds (columns[col].first, y + 4, columns[col].second,
                                              juce::jmax (0, rowHeight - 8));
            y += rowHeight;
            heightLeft -= rowHeight;
        }
    }
}

void MidiRoutingPanel::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds();
    g.fillAll (Palette::surface);
    g.setColour (Palette::outlineDim);
    g.drawRect (b, 1);

    const int c = juce::jmax (0, b.getWidth() - 24);
    auto text =
        juce::Rectangle<int> (b.getX() + 12, b.getY() + 6, c, juce::jmax (0, juce::jmin (b.getHeight(), 42) - 12));
    // The title takes 16 px and the subtitle the remaining 14.
    const auto titleArea = text.removeFromTop (juce::jmin (16, text.getHeight()));

    g.setColour (Palette::textPrimary);
    g.setFont (labelFont (13.0f).boldened());
    g.drawFittedText ("SPLIT CHANNEL MAP", titleArea, juce::Justification::centredLeft, 1);

    g.setColour (Palette::textSecondary);
    g.setFont (labelFont (10.5f));
    g.drawFittedText (juce::CharPointer_UTF8 ("Which MIDI channel plays each voice \xe2\x80\x94 Split mode only"), text,
                      juce::Justification::centredLeft, 1);
}
} // namespace vesk::ui
