/*
 * Shows and edits one channel's step sequence from the processor's shared step data. The channel
 * and lane buttons pick which channel and which of its volume, pitch or duty lanes the grid shows.
 * Every read takes a fresh copy under the processor's write lock through `channelCopy`. Every edit
 * goes through `writeChannel`, which loads, changes and stores the shared data back, so the grid
 * holds no pattern of its own. A left press or drag sets a step from the pointer's height, and a
 * right press resets a step. Keys move a focus cursor and nudge values. A 15 Hz timer pulls the
 * loop flag, step count and playing step back from the processor, and the accessibility handler
 * reads the lane, length and cursor value.
 */
#include "ui/panels/StepSequencerComponent.h"

#include "processor/BrennikProcessor.h"
#include "processor/StepDataWriteWindow.h"
#include "ui/shell/BrennikUi.h"

#include <cmath>
#include <mutex>

namespace vesk
{
namespace
{
using ui::Palette;

// Button texts for the eight channels, in channel order; the index of each is the processor's
// channel index.
const juce::StringArray channelNames{"P1", "P2", "TRI", "NOI", "DPCM", "V.P1", "V.P2", "V.SAW"};
const juce::StringArray laneNames{"VOL", "PITCH", "DUTY"};
// Full lane names for the spoken state description, indexed like the lane buttons.
const juce::StringArray lanes{"Volume", "Pitch", "Duty"};

constexpr int gridX = 4;
// The grid starts below the 22-px control row plus a 2-px gap.
constexpr int gridY = 24;
constexpr int rowHeight = 22;
// Even an empty lane shows this many columns.
constexpr int minColumns = 16;
// Every fourth column boundary gets a heavier beat line.
constexpr int beatColumns = 4;

constexpr int volumeLane = 0;
// Any lane index other than these two is treated as the duty lane by the accessors below.
constexpr int pitchLane = 1;

// Rounds to the nearest whole number, halves to the even neighbour.
int roundEven (float v)
{
    // Under the default rounding mode 2.5 gives 2 and 3.5 gives 4; the grid uses this both to map
    // pointer height to a value and to size bars.
    return (int)std::nearbyint (v);
}

std::array<int, StepSequenceData::maxSteps>& valuesOf (StepSequenceData& d, int lane)
{
    return lane == volumeLane ? d.vol : lane == pitchLane ? d.pitch : d.duty;
}

const std::array<int, StepSequenceData::maxSteps>& valuesOf (const StepSequenceData& d, int lane)
{
    return lane == volumeLane ? d.vol : lane == pitchLane ? d.pitch : d.duty;
}

int& lengthOf (StepSequenceData& d, int lane)
{
    return lane == volumeLane ? d.numVol : lane == pitchLane ? d.numPitch : d.numDuty;
}

int lengthOf (const StepSequenceData& d, int lane)
{
    return lane == volumeLane ? d.numVol : lane == pitchLane ? d.numPitch : d.numDuty;
}

bool& loopOf (StepSequenceData& d, int lane)
{
    return lane == volumeLane ? d.volLoop : lane == pitchLane ? d.pitchLoop : d.dutyLoop;
}

bool loopOf (const StepSequenceData& d, int lane)
{
    return lane == volumeLane ? d.volLoop : lane == pitchLane ? d.pitchLoop : d.dutyLoop;
}

int columnsFor (int length)
{
    // Rounds the length up to the next multiple of 16 strictly above it, so a full page always
    // shows one spare column to click into. Length 0 or 15 gives 16 and 16 gives 32, always
    // between 16 and `maxSteps`.
    return juce::jlimit (minColumns, StepSequenceData::maxSteps, (length + 16) / 16 * 16);
}

// The columns share the grid's whole width: column i starts i / columns of the way across, so
// they differ by at most a pixel and the last one ends at the grid's right edge.
int columnLeft (int column, int columns, int gridWidth)
{
    // Integer division spreads the leftover pixels: with 16 columns over 100 px, column 1 starts
    // at 4 + 6 = 10, and column 16 at 4 + 100, the right edge.
    return gridX + column * gridWidth / columns;
}

// The column at offset u from the grid's left edge: the last one whose left edge is at or before u.
int columnAtOffset (int u, int columns, int gridWidth)
{
    // Inverts `columnLeft`: the largest i with i * gridWidth / columns <= u. With 16 columns over
    // 100 px, u = 5 gives 95 / 100 = 0 and u = 6 gives 111 / 100 = 1, matching column 1's start at
    // offset 6. The caller must ensure gridWidth is positive.
    return ((u + 1) * columns - 1) / gridWidth;
}

void styleSelector (juce::TextButton& button)
{
    button.setColour (juce::TextButton::buttonColourId, Palette::surface);
    button.setColour (juce::TextButton::textColourOffId, Palette::textSecondary);
    button.setColour (juce::TextButton::buttonOnColourId, Palette::primary);
    button.setColour (juce::TextButton::textColourOnId, Palette::textPrimary);
    // Clicks do not toggle these buttons; `selectChannel` and `selectLane` light exactly the
    // chosen one.
    button.setClickingTogglesState (false);
}

// A slot of the control row: `width` or what is left, whichever is less.
juce::Rectangle<int> takeSlot (juce::Rectangle<int>& row, int width)
{
    return row.removeFromLeft (juce::jmin (width, row.getWidth()));
}

juce::Rectangle<int> inset (juce::Rectangle<int> slot)
{
    // A 1-px margin on every side, with the size clamped at zero for tiny slots.
    return {slot.getX() + 1, slot.getY() + 1, juce::jmax (0, slot.getWidth() - 2),
            juce::jmax (0, slot.getHeight() - 2)};
}

// The slot a text button needs for its whole text: the text in the look-and-feel's button font,
// the indents the framework's button drawing keeps on both sides, and the 1-px inset.
int textButtonSlot (juce::TextButton& button, int compact)
{
    // The inset button is 20 px high, and that height is what the font is asked for.
    const auto h = rowHeight - 2;
    const auto font = button.getLookAndFeel().getTextButtonFont (button, h);
    const auto indent = juce::roundToInt (font.getHeight() * 0.6f);
    const auto text = (int)std::ceil (font.getStringWidthFloat (button.getButtonText()));
    // Never below the compact width. For a 13-px font the indent is round(7.8) = 8, so a 30-px
    // text needs 30 + 16 + 2 + 4 = 52.
    return juce::jmax (compact, text + 2 * indent + 2 + 4);
}

// The slot the Loop switch needs: the look-and-feel draws a track of up to 34 px, 8 px of space
// and the text in the 13-px label font, all 2 px inside the bounds.
int toggleSlot (const juce::ToggleButton& toggle, int compact)
{
    const auto text = (int)std::ceil (ui::labelFont (13.0f).getStringWidthFloat (toggle.getButtonText()));
    // A 25-px "Loop" text, for example, needs 2 + 34 + 8 + 25 + 2 + 4 = 75 px, unless the compact
    // width is larger.
    return juce::jmax (compact, 2 + 34 + 8 + text + 2 + 4);
}
} // namespace

StepSequencerComponent::StepSequencerComponent (BrennikProcessor& p)
    : processor (p)
{
    // -1 makes the first timer tick repaint for any playing step other than -1.
    lastShownStep = -1;
    setWantsKeyboardFocus (true);
    setTitle ("Step sequencer");

    for (int i = 0; i < numChannels; ++i)
    {
        auto& button = channelButtons[(size_t)i];
        button.setButtonText (channelNames[i]);
        button.setTooltip ("Select which channel's step sequence to edit");
        styleSelector (button);
        button.onClick = [this, i] { selectChannel (i); };
        addAndMakeVisible (button);
    }
    for (int i = 0; i < numLanes; ++i)
    {
        auto& button = laneButtons[(size_t)i];
        button.setButtonText (laneNames[i]);
        button.setTooltip ("Pick the lane to edit: volume, pitch, or duty");
        styleSelector (button);
        button.onClick = [this, i] { selectLane (i); };
        addAndMakeVisible (button);
    }
    // Channel 0 and lane 0 start lit; the selection handlers keep exactly one of each lit
    // afterwards.
    channelButtons[0].setToggleState (true, juce::dontSendNotification);
    laneButtons[0].setToggleState (true, juce::dontSendNotification);

    loopToggle.setButtonText ("Loop");
    loopToggle.setTooltip ("Loop the sequence; off = play once (one-shot)");
    loopToggle.setColour (juce::ToggleButton::textColourId, Palette::textSecondary);
    loopToggle.setColour (juce::ToggleButton::tickColourId, Palette::primary);
    // Starts off; the first timer tick sets it from the shared data.
    loopToggle.setToggleState (false, juce::dontSendNotification);
    // `onClick` fires only for user clicks, so the timer's silent updates never write back.
    loopToggle.onClick = [this] { setLooping (loopToggle.getToggleState()); };
    addAndMakeVisible (loopToggle);

    clearButton.setButtonText ("Clear");
    clearButton.setTooltip ("Clear all steps for this lane");
    clearButton.setColour (juce::TextButton::buttonColourId, Palette::surface);
    clearButton.setColour (juce::TextButton::textColourOffId, Palette::textSecondary);
    clearButton.onClick = [this] { clearAllSteps(); };
    addAndMakeVisible (clearButton);

    const auto styleStepper = [this] (juce::TextButton& button, const char* text, const char* tooltip, int delta)
    {
        button.setButtonText (text);
        button.setTooltip (tooltip);
        button.setColour (juce::TextButton::buttonColourId, Palette::surface);
        button.setColour (juce::TextButton::textColourOffId, Palette::textPrimary);
        // `setStepCount` clamps, so "-" at 0 and "+" at `maxSteps` leave the length unchanged.
        button.onClick = [this, delta] { setStepCount (getStepCount() + delta); };
        addAndMakeVisible (button);
    };
    styleStepper (minusButton, "-", "Fewer steps in the sequence", -1);
    styleStepper (plusButton, "+", "More steps in the sequence", 1);

    stepCountLabel.setColour (juce::Label::textColourId, Palette::textPrimary);
    stepCountLabel.setFont (ui::labelFont (11.0f));
    stepCountLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (stepCountLabel);

    // Polls the shared data and playhead, since the grid does not receive change notifications for
    // them.
    startTimerHz (15);
}

StepSequencerComponent::~StepSequencerComponent()
{
    // Stops the polling before the child components are destroyed.
    stopTimer();
}

//==============================================================================
StepSequenceData StepSequencerComponent::channelCopy() const
{
    // The channel is clamped into range before it indexes the processor's array.
    const auto channel = (size_t)juce::jlimit (0, numChannels - 1, selectedChannel);
    StepSequenceData copy;
    // Holding the lock for the whole copy stops a concurrent writer from leaving it half old and
    // half new; callers then read the copy without the lock.
    std::lock_guard<std::mutex> lock (processor.stepDataWriteLock);
    copy.loadSharedFrom (processor.stepData[channel]);
    return copy;
}

void StepSequencerComponent::writeChannel (const std::function<void (StepSequenceData&)>& change)
{
    auto& shared = processor.stepData[(size_t)juce::jlimit (0, numChannels - 1, selectedChannel)];
    // The edit runs inside a write window made from the write lock and the sequence generation
    // counter, which lasts until this function returns.
    StepDataWriteWindow window (processor.stepDataWriteLock, processor.stepSeqGeneration);
    StepSequenceData edited;
    edited.loadSharedFrom (shared);
    change (edited);
    // Load, change, store: the change sees the latest shared data, and the result goes back as one
    // store rather than field by field.
    shared.storeSharedFrom (edited);
}

int StepSequencerComponent::getStepCount() const
{
    return lengthOf (channelCopy(), selectedLane);
}

int StepSequencerComponent::getStepValue (int step) const
{
    // The step is clamped to the array, so any index reads some stored value.
    return valuesOf (channelCopy(), selectedLane)[(size_t)juce::jlimit (0, StepSequenceData::maxSteps - 1, step)];
}

int StepSequencerComponent::getMinValue() const
{
    return selectedLane == pitchLane ? -12 : 0;
}

int StepSequencerComponent::getMaxValue() const
{
    if (selectedLane == volumeLane)
        return 15;
    if (selectedLane == pitchLane)
        return 12;
    // Duty is 0–7 for channels 5 and 6 (V.P1 and V.P2) and 0–3 elsewhere; volume is 0–15 and pitch
    // is -12 to +12.
    return selectedChannel == 5 || selectedChannel == 6 ? 7 : 3;
}

bool StepSequencerComponent::isLooping() const
{
    return loopOf (channelCopy(), selectedLane);
}

int StepSequencerComponent::laneDefault() const
{
    // Reset and cleared volume steps go to full volume 15; pitch and duty go to 0.
    return selectedLane == volumeLane ? 15 : 0;
}

void StepSequencerComponent::setStepValue (int step, int value)
{
    // Steps outside the array are ignored. The value is stored as given; `stepAt` and `keyPressed`
    // clamp it before calling.
    if (step < 0 || step >= StepSequenceData::maxSteps)
        return;
    writeChannel ([this, step, value] (StepSequenceData& d) { valuesOf (d, selectedLane)[(size_t)step] = value; });
}

void StepSequencerComponent::setLooping (bool shouldLoop)
{
    writeChannel ([this, shouldLoop] (StepSequenceData& d) { loopOf (d, selectedLane) = shouldLoop; });
}

void StepSequencerComponent::setStepCount (int n)
{
    // The count is clamped to 0..`maxSteps`. The label is set inside the edit so it shows the new
    // count at once rather than on the next timer tick.
    const auto length = juce::jlimit (0, StepSequenceData::maxSteps, n);
    writeChannel (
        [this, length] (StepSequenceData& d)
        {
            lengthOf (d, selectedLane) = length;
            stepCountLabel.setText (juce::String (length), juce::dontSendNotification);
        });
    repaint();
}

void StepSequencerComponent::clearAllSteps()
{
    const auto value = laneDefault();
    writeChannel (
        [this, value] (StepSequenceData& d)
        {
            // The whole array, not just the used steps, returns to the default, so growing the
            // lane later starts from default values.
            valuesOf (d, selectedLane).fill (value);
            lengthOf (d, selectedLane) = 0;
        });
    repaint();
}

//==============================================================================
juce::Rectangle<int> StepSequencerComponent::getGridArea() const
{
    // A 4-px margin on each side, starting below the control row. The 2 px left at the bottom hold
    // the loop arrow.
    return {gridX, gridY, juce::jmax (0, getWidth() - 8), juce::jmax (0, getHeight() - 26)};
}

int StepSequencerComponent::gridSteps() const
{
    return columnsFor (getStepCount());
}

juce::Rectangle<int> StepSequencerComponent::getCellRect (int column) const
{
    const auto grid = getGridArea();
    const auto columns = gridSteps();
    const auto left = columnLeft (column, columns, grid.getWidth());
    // The width is the gap to the next column's left edge, so cells tile the grid with no gaps or
    // overlap.
    return {left, gridY, columnLeft (column + 1, columns, grid.getWidth()) - left, grid.getHeight()};
}

bool StepSequencerComponent::stepAt (juce::Point<int> position, int& column, int& value) const
{
    const auto grid = getGridArea();
    const auto gw = grid.getWidth();
    const auto gh = grid.getHeight();
    // With no whole pixel per column there is no column to hit.
    if (gw < gridSteps() || position.x < gridX || position.x >= gridX + gw || position.y < gridY ||
        position.y >= gridY + gh)
        return false;

    column = columnAtOffset (position.x - gridX, gridSteps(), gw);
    if (column >= gridSteps())
        return false;

    const auto lo = getMinValue();
    const auto span = getMaxValue() - lo;
    // The top of the grid maps to the span and the bottom to 0. In the pitch lane (span 24) with a
    // 100-px grid, a point 25 px down gives 0.75 × 24 = 18, so the value is -12 + 18 = 6.
    const auto r = roundEven ((1.0f - (float)(position.y - gridY) / (float)gh) * (float)span);
    value = juce::jlimit (lo, getMaxValue(), lo + r);
    return true;
}

void StepSequencerComponent::editStep (const juce::MouseEvent& e)
{
    int column = 0, value = 0;
    if (!stepAt (e.getPosition(), column, value))
        return;
    // A press past the end grows the lane to take in that column: with 4 steps, a press in column
    // 9 makes 10. Steps 4–8 keep whatever values they already store.
    if (column >= getStepCount())
        setStepCount (column + 1);
    setStepValue (column, value);
    repaint();
}

void StepSequencerComponent::mouseDown (const juce::MouseEvent& e)
{
    // Any press without the right button edits; the right button only resets existing steps and
    // never lengthens the lane.
    if (!e.mods.isRightButtonDown())
    {
        editStep (e);
        return;
    }

    int column = 0, value = 0;
    if (stepAt (e.getPosition(), column, value) && column < getStepCount())
    {
        setStepValue (column, laneDefault());
        repaint();
    }
}

void StepSequencerComponent::mouseDrag (const juce::MouseEvent& e)
{
    // Right-button drags do nothing, so a reset is a single step.
    if (!e.mods.isRightButtonDown())
        editStep (e);
}

//==============================================================================
void StepSequencerComponent::paint (juce::Graphics& g)
{
    // One copy for the whole paint keeps the frame consistent even if the data changes mid-paint.
    const auto data = channelCopy();
    const auto n = lengthOf (data, selectedLane);
    const auto& values = valuesOf (data, selectedLane);
    const auto lo = getMinValue();
    const auto span = getMaxValue() - lo;
    const auto columns = columnsFor (n);
    const auto grid = getGridArea();
    const auto gw = grid.getWidth();
    const auto gh = grid.getHeight();
    const auto left = [columns, gw] (int column) { return columnLeft (column, columns, gw); };
    const auto my = gridY + gh / 2;
    const auto ih = juce::jmax (0, gh - 2);
    const auto innerTop = gridY + 1;

    g.setColour (Palette::background);
    g.fillRect (grid);

    g.setColour (Palette::outlineDim.withAlpha (0.15f));
    // A 2-px line centred on each beat boundary, skipping the grid's left edge.
    for (int s = beatColumns; s < columns; s += beatColumns)
        g.fillRect (left (s) - 1, gridY, 2, gh);

    if (selectedLane == pitchLane)
    {
        g.setColour (Palette::textDim);
        g.drawHorizontalLine (my, (float)gridX, (float)(gridX + gw));
    }

    const auto channel = (size_t)juce::jlimit (0, numChannels - 1, selectedChannel);
    // Relaxed loads suffice here because these are only display hints refreshed on each repaint.
    const auto playing = processor.seqCurrentStep[channel].load (std::memory_order_relaxed);
    const auto active = processor.channelActive[channel].load (std::memory_order_relaxed);
    const auto focused = hasKeyboardFocus (false);

    g.setFont (ui::labelFont (9.0f));
    for (int i = 0; i < columns; ++i)
    {
        const auto x = left (i);
        const auto cw = left (i + 1) - x;
        g.setColour (Palette::outlineDim.withAlpha (0.2f));
        g.drawVerticalLine (x, (float)gridY, (float)(gridY + gh));

        const juce::Rectangle<int> innerCell (x + 1, innerTop, juce::jmax (0, cw - 2), ih);
        // Columns past the lane's length are shaded as unused and show no bar or value.
        if (i >= n)
        {
            g.setColour (Palette::surface.withAlpha (0.6f));
            g.fillRect (innerCell);
            continue;
        }

        // The cursor frame shows only while the grid has keyboard focus.
        if (i == cursorStep && focused)
        {
            g.setColour (Palette::secondary.withAlpha (0.9f));
            g.drawRect (innerCell, 2);
        }
        // The playhead is shaded only while the processor marks the channel active.
        if (i == playing && active)
        {
            g.setColour (Palette::primaryDim.withAlpha (0.5f));
            g.fillRect (innerCell);
        }

        // The value stays as stored; only its bar is kept inside the cell.
        const auto v = values[(size_t)i];
        const auto barX = x + 2;
        const auto bw = juce::jmax (0, cw - 4);
        if (selectedLane == pitchLane)
        {
            // Pitch bars grow from the middle line, with ±12 reaching half the grid: v = 6 in a
            // 100-px grid gives 25 px. Positive values go up, negative go down in the hot colour,
            // and each direction is clamped to its half.
            const auto bh = roundEven ((float)std::abs (v) / 12.0f * ((float)gh * 0.5f));
            g.setColour (v < 0 ? Palette::hot : Palette::primary);
            if (v > 0)
                g.fillRect (barX, my - juce::jmin (bh, my - innerTop), bw, juce::jmin (bh, my - innerTop));
            else if (v < 0)
                g.fillRect (barX, my, bw, juce::jmin (bh, innerTop + ih - my));
            else
                g.fillRect (barX, my, bw, 1);
        }
        else
        {
            // Bars rise from the bottom. The 1-px minimum keeps a value at the bottom of the range
            // visible, and the cap keeps out-of-range values in the cell: volume 15 with ih = 98
            // gives 98, and 0 gives 1.
            const auto bh = juce::jmin (ih, juce::jmax (1, roundEven ((float)(v - lo) / (float)span * (float)ih)));
            g.setColour (Palette::primary);
            g.fillRect (barX, innerTop + ih - bh, bw, bh);
        }

        g.setColour (Palette::textPrimary.withAlpha (0.8f));
        // Positive pitch values get an explicit "+".
        const auto text = selectedLane == pitchLane && v > 0 ? "+" + juce::String (v) : juce::String (v);
        g.drawText (text, x, 26, cw, 12, juce::Justification::centred, true);
    }

    g.setColour (Palette::outlineDim);
    g.drawRect (grid, 1);

    if (loopOf (data, selectedLane) && n > 0)
    {
        const auto y = (float)(gridY + gh + 1);
        const auto centre = [&left] (int column) { return (float)((left (column) + left (column + 1)) / 2); };
        g.setColour (Palette::primary.withAlpha (0.6f));
        // A loop is marked by an arrow under the grid, from the last step's centre back to the
        // first's.
        g.drawArrow ({centre (n - 1), y, centre (0), y}, 1.5f, 5.0f, 5.0f);
    }
}

void StepSequencerComponent::resized()
{
    // The control row is 22 px high, or the whole component if that is shorter.
    auto row = getLocalBounds().removeFromTop (juce::jmin (getHeight(), rowHeight));

    // Compact slots squeeze the names; where the row holds slots as wide as the names need, it
    // gets those instead.
    std::array<int, numChannels> channelSlots{};
    std::array<int, numLanes> laneSlots{};
    // The fixed gaps: 6 after the channel buttons, 6 after the lane buttons and 4 before "-".
    int wide = 6 + 6 + 4;
    for (size_t i = 0; i < channelButtons.size(); ++i)
        wide += channelSlots[i] = textButtonSlot (channelButtons[i], 36);
    for (size_t i = 0; i < laneButtons.size(); ++i)
        wide += laneSlots[i] = textButtonSlot (laneButtons[i], 42);
    const int loopSlot = toggleSlot (loopToggle, 48);
    const int clearSlot = textButtonSlot (clearButton, 44);
    const int countSlot = 28;
    // Adds the loop and clear slots, the two 20-px steppers and the count label.
    wide += loopSlot + clearSlot + 20 + countSlot + 20;
    // Natural widths are used only if the whole row fits; otherwise every control falls back to
    // its compact width together.
    const bool roomy = wide <= row.getWidth();

    for (size_t i = 0; i < channelButtons.size(); ++i)
        channelButtons[i].setBounds (inset (takeSlot (row, roomy ? channelSlots[i] : 36)));
    takeSlot (row, 6);
    for (size_t i = 0; i < laneButtons.size(); ++i)
        laneButtons[i].setBounds (inset (takeSlot (row, roomy ? laneSlots[i] : 42)));
    takeSlot (row, 6);
    // The loop switch takes its slot without the 1-px inset the buttons get.
    loopToggle.setBounds (takeSlot (row, roomy ? loopSlot : 48));
    clearButton.setBounds (inset (takeSlot (row, roomy ? clearSlot : 44)));
    takeSlot (row, 4);
    minusButton.setBounds (inset (takeSlot (row, 20)));
    stepCountLabel.setBounds (takeSlot (row, roomy ? countSlot : 20));
    plusButton.setBounds (inset (takeSlot (row, 20)));
}

//==============================================================================
bool StepSequencerComponent::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const auto plain = !mods.isShiftDown() && !mods.isCtrlDown() && !mods.isAltDown();
    const auto code = key.getKeyCode();
    const auto n = getStepCount();

    if (plain && code == juce::KeyPress::leftKey)
    {
        // Moves left, staying within the lane; on an empty lane the cursor stays at 0.
        cursorStep = juce::jlimit (0, juce::jmax (0, n - 1), cursorStep - 1);
        notifyValueChanged();
    }
    else if (plain && code == juce::KeyPress::rightKey)
    {
        const auto c = cursorStep + 1;
        // Stepping past the last step grows the lane by one: with 4 steps and the cursor at 3, the
        // lane becomes 5 long and the cursor moves to 4. At `maxSteps` nothing grows and the
        // cursor stays on the last step.
        if (juce::jmin (c, StepSequenceData::maxSteps - 1) >= n)
            setStepCount (n + 1);
        cursorStep = juce::jlimit (0, juce::jmax (0, getStepCount() - 1), c);
        notifyValueChanged();
    }
    else if ((code == juce::KeyPress::upKey || code == juce::KeyPress::downKey) && !mods.isCtrlDown() &&
             !mods.isAltDown())
    {
        // On an empty lane the key is left unhandled, so it can reach other components.
        if (n <= 0)
            return false;
        // Shift moves pitch by 3 semitones; in other lanes Shift still steps by 1.
        const auto stride = mods.isShiftDown() && selectedLane == pitchLane ? 3 : 1;
        const auto delta = code == juce::KeyPress::upKey ? stride : -stride;
        // The new value is clamped to the lane's range before it is stored.
        setStepValue (cursorStep, juce::jlimit (getMinValue(), getMaxValue(), getStepValue (cursorStep) + delta));
        notifyValueChanged();
    }
    else if (plain && (code == juce::KeyPress::homeKey || code == juce::KeyPress::endKey))
    {
        if (n <= 0)
            return false;
        // Home and End jump the cursor without an accessibility notification.
        cursorStep = code == juce::KeyPress::homeKey ? 0 : n - 1;
    }
    else
    {
        // Keys not handled here return false, so a parent can use them.
        return false;
    }

    repaint();
    return true;
}

void StepSequencerComponent::notifyValueChanged()
{
    // A value-changed event prompts screen readers to re-read the state description.
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

// Repaints so the cursor frame appears or disappears with focus.
void StepSequencerComponent::focusGained (FocusChangeType)
{
    repaint();
}

void StepSequencerComponent::focusLost (FocusChangeType)
{
    repaint();
}

//==============================================================================
void StepSequencerComponent::timerCallback()
{
    // Pulls the loop flag and length back from the shared data, so changes made elsewhere show up
    // within a tick.
    loopToggle.setToggleState (isLooping(), juce::dontSendNotification);
    stepCountLabel.setText (juce::String (getStepCount()), juce::dontSendNotification);

    const auto channel = (size_t)juce::jlimit (0, numChannels - 1, selectedChannel);
    const auto playing = processor.seqCurrentStep[channel].load (std::memory_order_relaxed);
    // Repaints only when the playing step has moved, so an idle sequencer is not repainted on
    // every tick.
    if (playing != lastShownStep)
    {
        lastShownStep = playing;
        repaint();
    }
}

void StepSequencerComponent::selectChannel (int index)
{
    // Stores the index and lights only its button; readers of the shared data clamp it into range
    // themselves.
    selectedChannel = index;
    for (int i = 0; i < numChannels; ++i)
        channelButtons[(size_t)i].setToggleState (i == index, juce::dontSendNotification);
    repaint();
}

void StepSequencerComponent::selectLane (int index)
{
    selectedLane = index;
    for (int i = 0; i < numLanes; ++i)
        laneButtons[(size_t)i].setToggleState (i == index, juce::dontSendNotification);
    repaint();
}

juce::String StepSequencerComponent::stateDescription() const
{
    const auto data = channelCopy();
    const auto n = lengthOf (data, selectedLane);
    juce::String text = lanes[selectedLane] + " lane, " + juce::String (n) + " steps";
    if (n == 0)
        text << ", empty";
    else if (cursorStep < n)
        text << ", step " << (cursorStep + 1) << " of " << n << ", value "
             << valuesOf (data, selectedLane)[(size_t)juce::jlimit (0, StepSequenceData::maxSteps - 1, cursorStep)];
    return text;
}

//==============================================================================
StepSequencerComponent::Handler::Handler (StepSequencerComponent& grid)
    : juce::AccessibilityHandler (grid, juce::AccessibilityRole::group)
    , owner (&grid)
{
}

juce::String StepSequencerComponent::Handler::getTitle() const
{
    return "Step sequencer";
}

juce::String StepSequencerComponent::Handler::getHelp() const
{
    // The help text is rebuilt on each request, so it always reflects the current lane and cursor.
    return owner->stateDescription();
}

std::unique_ptr<juce::AccessibilityHandler> StepSequencerComponent::createAccessibilityHandler()
{
    // Installs the handler that exposes the grid as a group titled "Step sequencer", with the live
    // state as its help text.
    return std::make_unique<Handler> (*this);
}
} // namespace vesk
