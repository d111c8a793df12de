#pragma once

#include "chipimport/VgmImporter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace vesk
{
// The overlay that lists the instruments of a scanned chip-music file, each with a tick box,
// and imports the ticked ones.
class VgmImportDialog : public juce::Component
{
public:
    // A square tick box drawn by itself, whole at any size the row gives it: an outlined box
    // when unticked, filled with a check mark when ticked.
    class TickBox : public juce::ToggleButton
    {
    public:
        static constexpr float boxSize = 16.0f;

        // The square the box is drawn in, centred in the button.
        juce::Rectangle<float> boxBounds() const;
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    };

    // One instrument: tick box, channel tag, name and a picture of its volume and pitch macros.
    class Row : public juce::Component
    {
    public:
        Row (const ExtractedInstrument&, std::vector<bool>& selection, std::uint64_t index,
             std::function<void()> onChange);
        ~Row() override;

        void paint (juce::Graphics&) override;
        void resized() override;

        const ExtractedInstrument* instrument;
        std::vector<bool>& selection;
        std::uint64_t index;
        std::function<void()> onChange;
        TickBox toggle;
    };

    static constexpr int rowHeight = 34;

    VgmImportDialog (VgmImporter::Scan,
                     std::function<void (const VgmImporter::Scan&, const std::vector<bool>&)> onImport,
                     std::function<void()> onClose);
    ~VgmImportDialog() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void parentSizeChanged() override;

    void updateSummary();
    void setAll (bool on);
    int selectedCount() const;
    juce::Rectangle<int> panelBounds() const;
    void close();

    VgmImporter::Scan scan;
    std::vector<bool> selection;
    std::function<void (const VgmImporter::Scan&, const std::vector<bool>&)> onImport;
    std::function<void()> onClose;
    juce::Label titleLabel, subtitleLabel, summaryLabel;
    juce::Viewport viewport;
    std::unique_ptr<juce::Component> rowContainer;
    std::vector<std::unique_ptr<Row>> instrumentRows;
    juce::TextButton allButton, noneButton, importButton, cancelButton;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VgmImportDialog)
};
} // namespace vesk
