/*
 * A guided tour over the editor: everything is dimmed except a rounded spotlight around each
 * step's target, beside a card with the step's title, body, progress track and Skip, Back and Next
 * buttons. start() places step 0 at once and fades in; Back, Next and the arrow keys call showStep
 * animated, which saves the current spotlight and starts a timer whose advance() eases it toward
 * the target and repaints only the swept bands. Escape, Skip, Done or a click outside card and
 * spotlight reach finish(), which hides the overlay and calls onFinish at most once.
 */
#include "ui/overlays/TourOverlay.h"

#include "ui/shell/BrennikUi.h"
#include "ui/shell/Clock.h"

#include <cmath>

namespace vesk::ui
{
namespace
{
int nearest (float v)
{
    return static_cast<int> (std::nearbyint (v)); // ties to even under the default rounding mode
}
} // namespace

TourOverlay::TourOverlay (std::vector<Step> tourSteps, std::function<void()> finished)
    : steps (std::move (tourSteps))
    , onFinish (std::move (finished))
{
    // Needed so keyPressed receives Escape and the arrows; start() then takes the focus.
    setWantsKeyboardFocus (true);
    for (auto* b : {&skipButton, &backButton, &nextButton})
    {
        b->setColour (juce::TextButton::buttonColourId, Palette::surfaceHi);
        b->setColour (juce::TextButton::textColourOffId, Palette::textPrimary);
        addAndMakeVisible (*b);
    }
    skipButton.onClick = [this] { finish(); };
    backButton.onClick = [this] { showStep (currentIndex - 1, true); };
    nextButton.onClick = [this]
    {
        // On the last step Next reads Done and ends the tour: with 3 steps, index 2 >= 2 calls
        // finish().
        if (currentIndex >= static_cast<int> (steps.size()) - 1)
            finish();
        else
            showStep (currentIndex + 1, true);
    };
}

void TourOverlay::start()
{
    // An empty tour still ends through finish(), so onFinish runs.
    if (steps.empty())
    {
        finish();
        return;
    }
    // The first step is placed without animation, having no earlier spotlight to move from, while
    // the overlay fades in from transparent over 220 ms.
    setAlpha (0.0f);
    showStep (0, false);
    repaint();
    juce::Desktop::getInstance().getAnimator().fadeIn (this, 220);
    grabKeyboardFocus();
}

void TourOverlay::finish()
{
    stopTimer();
    setVisible (false);
    if (onFinish)
    {
        // The callback is moved out and the member emptied explicitly, since a moved-from
        // std::function need not be empty; a second finish(), such as Escape after Skip, then
        // calls nothing, and nothing touches the overlay after callback(), which may remove it.
        auto callback = std::move (onFinish);
        onFinish = nullptr;
        callback();
    }
}

void TourOverlay::showStep (int index, bool animated)
{
    if (steps.empty())
        return;
    currentIndex = juce::jlimit (0, static_cast<int> (steps.size()) - 1, index);
    auto& step = steps[static_cast<size_t> (currentIndex)];
    // onEnter runs before targetBounds is read, so the spotlight sees the target after whatever
    // onEnter changed; the move starts from the spotlight as drawn, so an interrupted move
    // continues without a jump.
    if (step.onEnter)
        step.onEnter();
    fromSpot = spotlight;
    const auto r = step.targetBounds ? step.targetBounds() : juce::Rectangle<int>();
    // The target grown by 8 on each side: (100, 50, 40, 20) becomes (92, 42, 56, 36); a missing
    // targetBounds gives (-8, -8, 16, 16).
    targetSpot = {static_cast<float> (r.getX() - 8), static_cast<float> (r.getY() - 8),
                  static_cast<float> (juce::jmax (r.getWidth() + 16, 0)),
                  static_cast<float> (juce::jmax (r.getHeight() + 16, 0))};
    if (animated)
    {
        progress = 0.0f;
        moveStartMs = Clock::get().millisecondCounter();
    }
    else
    {
        progress = 1.0f;
        spotlight = targetSpot;
    }
    // Chosen from the target, not the moving spotlight, so the card keeps one side for the whole
    // move.
    cardBelow = static_cast<float> (getHeight()) - 16.0f >= targetSpot.getBottom() + 16.0f + cardHeight;
    backButton.setEnabled (currentIndex > 0);
    nextButton.setButtonText (currentIndex + 1 < static_cast<int> (steps.size()) ? "Next" : "Done");
    layoutCard();
    if (animated)
        startTimerHz (ticksPerSecond);
    repaint();
}

void TourOverlay::advance()
{
    const auto oldSpot = spotlight;
    const auto oldCard = cardBounds;
    const auto elapsed = Clock::get().millisecondCounter() - moveStartMs;
    progress = static_cast<float> (juce::jlimit (0.0, 1.0, elapsed / moveMs));
    // Smoothstep easing 3p^2 - 2p^3: p 0.25 gives 0.15625 and p 0.5 gives 0.5, so the spotlight
    // starts and stops gently.
    const float e = progress < 1.0f ? progress * progress * (3.0f - 2.0f * progress) : 1.0f;
    spotlight = {fromSpot.getX() + (targetSpot.getX() - fromSpot.getX()) * e,
                 fromSpot.getY() + (targetSpot.getY() - fromSpot.getY()) * e,
                 fromSpot.getWidth() + (targetSpot.getWidth() - fromSpot.getWidth()) * e,
                 fromSpot.getHeight() + (targetSpot.getHeight() - fromSpot.getHeight()) * e};
    if (progress >= 1.0f)
    {
        // Snapping to the exact target removes float residue before the timer stops.
        spotlight = targetSpot;
        stopTimer();
    }
    layoutCard();
    repaintMove (oldSpot, oldCard);
}

// Only the bands that the spotlight's edges, ring and glow swept and the card's old and new
// places change during a move; the dim and the editor elsewhere stay as they were.
void TourOverlay::repaintMove (juce::Rectangle<float> oldSpot, juce::Rectangle<int> oldCard)
{
    constexpr float pad = 12.0f; // the glow, its line and the corner radius
    const auto& a = oldSpot;
    const auto& b = spotlight;
    const float top = juce::jmin (a.getY(), b.getY()) - pad;
    const float bottom = juce::jmax (a.getBottom(), b.getBottom()) + pad;
    const float left = juce::jmin (a.getX(), b.getX()) - pad;
    const float right = juce::jmax (a.getRight(), b.getRight()) + pad;
    lastMoveArea.clear();
    auto band = [this] (float x1, float y1, float x2, float y2)
    { lastMoveArea.add (juce::Rectangle<float>::leftTopRightBottom (x1, y1, x2, y2).getSmallestIntegerContainer()); };
    // Left, right, top and bottom bands, each spanning both spotlights' edges on that side plus
    // the pad: a left edge moving from x 100 to 140 repaints x 88 to 152 over the union's height,
    // while the inside of both spots is left alone.
    band (left, top, juce::jmax (a.getX(), b.getX()) + pad, bottom);
    band (juce::jmin (a.getRight(), b.getRight()) - pad, top, right, bottom);
    band (left, top, right, juce::jmax (a.getY(), b.getY()) + pad);
    band (left, juce::jmin (a.getBottom(), b.getBottom()) - pad, right, bottom);
    lastMoveArea.add (oldCard.getUnion (cardBounds).expanded (1)); // its outline straddles the edge
    for (const auto& r : lastMoveArea)
        repaint (r);
}

void TourOverlay::timerCallback()
{
    advance();
}

juce::Rectangle<int> TourOverlay::spotlightPixels() const
{
    return {nearest (spotlight.getX()), nearest (spotlight.getY()), nearest (spotlight.getWidth()),
            nearest (spotlight.getHeight())};
}

void TourOverlay::layoutCard()
{
    const int w = getWidth(), h = getHeight();
    const auto spot = spotlightPixels();
    const int cardWidth = juce::jmin (w - 40, 400);
    const int wantedTop = cardBelow ? spot.getBottom() + 16 : spot.getY() - 188;
    // Top is kept between 16 and h - 188, with 16 winning on very short overlays: h 500 and a
    // wanted top of 400 give 312.
    const int top = wantedTop < 16 ? 16 : juce::jmin (wantedTop, juce::jmax (h - 188, 16));
    const int wantedLeft = spot.getX() + spot.getWidth() / 2 - cardWidth / 2;
    const int left = wantedLeft < 16 ? 16 : juce::jmin (wantedLeft, juce::jmax (w - cardWidth - 16, 16));
    cardBounds = {left, top, cardWidth, cardHeight};

    const int innerLeft = left + 16;
    const int iw = juce::jmax (cardWidth - 32, 0);
    const int y = top + 134;
    const int nextWidth = juce::jmin (iw, 74);
    nextButton.setBounds (innerLeft + iw - nextWidth, y, nextWidth, 26);
    // Next sits at the right, Back 8 pixels to its left, Skip at the left edge: a 400-wide card
    // gives iw 368, rest 286 and Back from 212 to 286 past innerLeft.
    const int rest = iw - nextWidth - juce::jmin (iw - nextWidth, 8);
    const int backWidth = juce::jmin (rest, 74);
    backButton.setBounds (innerLeft + rest - backWidth, y, backWidth, 26);
    skipButton.setBounds (innerLeft, y, juce::jmin (iw, 86), 26);
}

void TourOverlay::resized()
{
    layoutCard();
}

void TourOverlay::paint (juce::Graphics& g)
{
    juce::Path dim;
    dim.addRectangle (getLocalBounds().toFloat());
    dim.addRoundedRectangle (spotlight, 8.0f);
    // Even-odd filling makes the rounded spotlight a hole in the dim, so the target shows through.
    dim.setUsingNonZeroWinding (false);
    g.setColour (juce::Colours::black.withAlpha (0.74f));
    g.fillPath (dim);

    g.setColour (Palette::primary.withAlpha (0.85f));
    g.drawRoundedRectangle (spotlight, 8.0f, 2.0f);
    const auto glow = juce::Rectangle<float> (spotlight.getX() - 3.0f, spotlight.getY() - 3.0f,
                                              juce::jmax (spotlight.getWidth() + 6.0f, 0.0f),
                                              juce::jmax (spotlight.getHeight() + 6.0f, 0.0f));
    g.setColour (Palette::primary.withAlpha (0.18f));
    g.drawRoundedRectangle (glow, 10.0f, 4.0f);

    const auto card = cardBounds.toFloat();
    g.setColour (Palette::surface);
    g.fillRoundedRectangle (card, 10.0f);
    g.setColour (Palette::outline);
    g.drawRoundedRectangle (card, 10.0f, 1.0f);

    if (steps.empty())
        return;
    const auto& step = steps[static_cast<size_t> (currentIndex)];
    const int cx = cardBounds.getX(), cy = cardBounds.getY(), cw = cardBounds.getWidth();
    g.setColour (Palette::textPrimary);
    g.setFont (displayFont (18.0f));
    g.drawText (step.title, cx + 18, cy + 14, cw - 36, 24, juce::Justification::topLeft, true);
    drawWrappedText (g, step.body, labelFont (14.5f), Palette::secondary,
                     juce::Rectangle<int> (cx + 18, cy + 45, cw - 36, 64).toFloat(), juce::Justification::topLeft, 4);

    const auto track = juce::Rectangle<float> (static_cast<float> (cx + 16), static_cast<float> (cy + 124),
                                               static_cast<float> (cw - 80), 4.0f);
    g.setColour (Palette::outline);
    g.fillRoundedRectangle (track, 2.0f);
    // Step 2 of 4 on a 400-wide card fills 160 of the 320-pixel track.
    const float filled = juce::jmax (0.0f, static_cast<float> (currentIndex + 1) * static_cast<float> (cw - 80) /
                                               static_cast<float> (steps.size()));
    g.setColour (Palette::primary);
    g.fillRoundedRectangle (track.withWidth (filled), 2.0f);

    g.setColour (Palette::textSecondary);
    g.setFont (labelFont (11.0f));
    g.drawText (juce::String (currentIndex + 1) + " / " + juce::String (steps.size()),
                static_cast<int> (track.getRight()) + 8, cy + 119, 44, 14, juce::Justification::centredLeft, true);
}

bool TourOverlay::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        finish();
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::rightKey)
    {
        nextButton.triggerClick();
        return true;
    }
    // Left is consumed only past the first step; otherwise it returns false like any unhandled key
    // and goes on to the parent.
    if (key.getKeyCode() == juce::KeyPress::leftKey && currentIndex > 0)
    {
        backButton.triggerClick();
        return true;
    }
    return false;
}

void TourOverlay::mouseDown (const juce::MouseEvent& event)
{
    const auto p = event.getPosition();
    // Clicks inside the card or the spotlight are ignored; any other click ends the tour.
    if (cardBounds.contains (p) || spotlightPixels().contains (p))
        return;
    finish();
}
} // namespace vesk::ui
