#pragma once

#include "processor/StepSequenceData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

class BrennikProcessor;

namespace vesk
{
// The step-sequence editor: one lane (volume, pitch or duty) of one channel as a row of columns,
// drawn with the mouse and stepped with the keys, with its own row of channel, lane, loop, clear
// and length controls above. It edits the processor's step data in place, each change inside one
// write window, and marks the step that is playing.
class StepSequencerComponent : public juce::Component, private juce::Timer
{
public:
    explicit StepSequencerComponent (BrennikProcessor& processor);
    ~StepSequencerComponent() override;

    // The shown lane of the shown channel.
    int getStepCount() const;
    int getStepValue (int step) const;
    int getMinValue() const;
    int getMaxValue() const;
    bool isLooping() const;

    // Writes to the shown lane, each in one write window.
    void setStepValue (int step, int value);
    void setLooping (bool shouldLoop);
    void setStepCount (int n);
    void clearAllSteps();

    juce::Rectangle<int> getGridArea() const;
    juce::Rectangle<int> getCellRect (int column) const;
    int gridSteps() const;

    void editStep (const juce::MouseEvent& e);
    juce::String stateDescription() const;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;
    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    static constexpr int numChannels = 8;
    static constexpr int numLanes = 3;

private:
    friend struct BarTestAccess;

    // The accessible view: a group titled "Step sequencer" whose help is the grid's state.
    class Handler : public juce::AccessibilityHandler
    {
    public:
        explicit Handler (StepSequencerComponent& grid);
        juce::String getTitle() const override;
        juce::String getHelp() const override;

    private:
        StepSequencerComponent* owner;
    };

    void timerCallback() override;

    // A copy of the shown channel's record, taken under the writers' lock: another writer (a state
    // restore on a host thread) may be replacing the data meanwhile.
    StepSequenceData channelCopy() const;
    // One write window on the shown channel: `change` edits a copy of the record, which is then
    // stored back field by field while the audio thread may be reading it.
    void writeChannel (const std::function<void (StepSequenceData&)>& change);

    // The column and value under a position, or false outside the grid or with no room for columns.
    bool stepAt (juce::Point<int> position, int& column, int& value) const;
    int laneDefault() const;
    void selectChannel (int index);
    void selectLane (int index);
    void notifyValueChanged();

    BrennikProcessor& processor;

public:
    int selectedChannel = 0;
    int selectedLane = 0;
    int cursorStep = 0;

    std::array<juce::TextButton, numChannels> channelButtons;
    std::array<juce::TextButton, numLanes> laneButtons;
    juce::ToggleButton loopToggle;
    juce::TextButton clearButton;
    juce::Label stepCountLabel;
    juce::TextButton minusButton;
    juce::TextButton plusButton;

private:
    int lastShownStep = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepSequencerComponent)
};
} // namespace vesk
