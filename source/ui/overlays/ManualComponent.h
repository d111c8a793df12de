#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace vesk
{
// The built-in, searchable manual: a panel over the darkened editor with a search box, the list
// of sections and a read-only view in which the chosen section is typeset from plain text.
// It never deletes itself: Escape, Close and a click outside the panel call onClose.
class ManualComponent : public juce::Component, private juce::ListBoxModel
{
public:
    struct Section
    {
        const char* title;
        const char* body;
    };

    explicit ManualComponent (std::function<void()> onClose);
    ~ManualComponent() override;

    void mouseDown (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    static const std::vector<Section>& sections();

    // How setStyledContent sets one line of a section's body.
    enum class LineKind
    {
        blank,
        subheading, // short, all capitals, no "/"
        labelRow,   // a label, two or more spaces, its text
        indented,   // a table row's continuation
        prose
    };
    static LineKind classify (const juce::String& line);

    juce::Rectangle<int> panelBounds() const;
    void applyFilter();
    void showSection (int row);
    void setStyledContent (int number, const juce::String& title, const juce::String& body);

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void selectedRowsChanged (int lastRowSelected) override;

    std::function<void()> onClose;
    juce::TextEditor searchBox;
    juce::ListBox sectionList{"manual-sections", this};
    juce::TextEditor contentView;
    juce::TextButton closeButton{"Close"};
    std::vector<int> visibleSections;
    juce::String searchText;

private:
    void requestClose();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ManualComponent)
};
} // namespace vesk
