#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace vesk::ui
{
// The guided tour: darkens the editor except a rounded spotlight on the area being explained,
// and shows a card with a title, a text, a progress track and Skip, Back and Next. The spotlight
// glides between areas in a fixed time, redrawn at 90 Hz; a late tick moves it further, so a busy
// message thread never leaves it behind. The overlay never deletes itself; onFinish tells its owner.
class TourOverlay : public juce::Component, private juce::Timer
{
public:
    struct Step
    {
        std::function<juce::Rectangle<int>()> targetBounds; // in the parent's coordinates
        juce::String title;
        juce::String body;
        std::function<void()> onEnter;
    };

    static constexpr int cardHeight = 172;
    static constexpr int ticksPerSecond = 90;
    // How long a move takes: 32 ticks of 1/90 s.
    static constexpr double moveMs = 32.0 * 1000.0 / ticksPerSecond;

    TourOverlay (std::vector<Step> steps, std::function<void()> onFinish);

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    void start();
    void finish();
    void layoutCard();
    void showStep (int index, bool animated);

    // One tick of a running move (what the timer does): the spotlight goes where the time passed
    // since the move began puts it.
    void advance();
    bool isMoving() const { return isTimerRunning(); }

    std::vector<Step> steps;
    std::function<void()> onFinish;
    int currentIndex = 0;
    juce::Rectangle<float> spotlight, targetSpot, fromSpot;
    float progress = 1.0f;
    double moveStartMs = 0.0; // the clock's counter when the current move began
    bool cardBelow = true;
    juce::Rectangle<int> cardBounds;
    juce::TextButton skipButton{"Skip tour"}, backButton{"Back"}, nextButton{"Next"};

    // What the last tick of a move repainted.
    juce::RectangleList<int> lastMoveArea;

private:
    void timerCallback() override;
    juce::Rectangle<int> spotlightPixels() const;
    void repaintMove (juce::Rectangle<float> oldSpot, juce::Rectangle<int> oldCard);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TourOverlay)
};
} // namespace vesk::ui
