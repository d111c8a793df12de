/*
 * Shows an overlay card that lists the instruments of a scan, one Row per instrument, and imports
 * the ticked ones. The dialog owns a vector<bool> selection with one entry per instrument, all
 * true at the start. Every Row holds a reference to that vector and reads or writes its own index.
 * A tick box click writes the entry and calls updateSummary. All and None rewrite the whole vector
 * and push the states to the tick boxes. Import hands the scan and selection to onImport and then
 * closes; Cancel, Escape and a click outside the card only close. panelBounds places the card for
 * resized, paint and mouseDown alike.
 */
#include "ui/browser/VgmImportDialog.h"

#include "chipimport/CountText.h"
#include "ui/shell/BrennikLookAndFeel.h"
#include "ui/shell/BrennikUi.h"
#include "ui/shell/OverlayOwnership.h"

namespace vesk
{
using ui::Palette;

namespace
{
// Channels 0 to 3 each get a short tag; any other value, negative ones included, shows "?".
juce::String channelTag (int channel)
{
    switch (channel)
    {
        case 0:
            return "PLS 1";
        case 1:
            return "PLS 2";
        case 2:
            return "TRI";
        case 3:
            return "NOISE";
        default:
            return "?";
    }
}

// Cuts width from the left of area, never more than it holds.
juce::Rectangle<int> takeLeft (juce::Rectangle<int>& area, int width)
{
    return area.removeFromLeft (juce::jlimit (0, area.getWidth(), width));
}

// Mirror of takeLeft: cuts from the right and clamps the width to 0..area width, so a too-narrow
// area yields what is left instead of a negative rectangle.
juce::Rectangle<int> takeRight (juce::Rectangle<int>& area, int width)
{
    return area.removeFromRight (juce::jlimit (0, area.getWidth(), width));
}
} // namespace

// The side is the smallest of boxSize and the button's width and height. For example, a row of
// height 34 gives the toggle 20 x 26 after its 4 px inset, so the side is 16, centred in that
// area.
juce::Rectangle<float> VgmImportDialog::TickBox::boxBounds() const
{
    const auto side = juce::jmin (boxSize, (float)getWidth(), (float)getHeight());
    return getLocalBounds().toFloat().withSizeKeepingCentre (side, side);
}

// The check mark is built from fractions of the box side, so it scales with whatever square
// boxBounds returns. An empty box draws nothing at all, focus ring included.
void VgmImportDialog::TickBox::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto box = boxBounds().reduced (0.5f);
    if (box.isEmpty())
        return;
    if (getToggleState())
    {
        g.setColour (highlighted ? Palette::hot : Palette::primary);
        g.fillRoundedRectangle (box, 3.0f);
        const auto s = box.getWidth();
        juce::Path check;
        check.startNewSubPath (box.getX() + 0.22f * s, box.getY() + 0.52f * s);
        check.lineTo (box.getX() + 0.42f * s, box.getY() + 0.72f * s);
        check.lineTo (box.getX() + 0.78f * s, box.getY() + 0.30f * s);
        g.setColour (Palette::textPrimary);
        g.strokePath (check, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    else
    {
        g.setColour (Palette::surface);
        g.fillRoundedRectangle (box, 3.0f);
        g.setColour (highlighted ? Palette::textPrimary : Palette::textHint);
        g.drawRoundedRectangle (box, 3.0f, 1.5f);
    }
    // The ring is drawn 2.5 px outside the box, so it never covers the filled or outlined square.
    if (ui::showsFocusRing (*this))
    {
        g.setColour (Palette::secondary);
        g.drawRoundedRectangle (box.expanded (2.5f), 4.0f, 1.5f);
    }
}

// selection is the dialog's vector and index must be inside it; the row keeps a reference to it
// and a pointer to the instrument, so both must outlive the row.
VgmImportDialog::Row::Row (const ExtractedInstrument& inst, std::vector<bool>& ticks, std::uint64_t i,
                           std::function<void()> changed)
    : instrument (&inst)
    , selection (ticks)
    , index (i)
    , onChange (std::move (changed))
{
    // The initial state is copied without notification so that building the row does not run
    // onClick.
    toggle.setToggleState (selection[(size_t)index], juce::dontSendNotification);
    // A click writes the new state into the shared vector before telling the dialog, so
    // updateSummary already counts it. The repaint is needed because paint dims unticked rows.
    toggle.onClick = [this]
    {
        selection[(size_t)index] = toggle.getToggleState();
        if (onChange)
            onChange();
        repaint();
    };
    addAndMakeVisible (toggle);
}

VgmImportDialog::Row::~Row() = default;

void VgmImportDialog::Row::resized()
{
    // The tick box takes the same leftmost 28 px that paint skips, inset by 4 on every side.
    toggle.setBounds (getLocalBounds().withWidth (juce::jmin (28, getWidth())).reduced (4));
}

// The row is split left to right into the 28 px tick box strip, a 52 px channel tag, a 190 px name
// and whatever width is left for the picture. Unticked rows draw their text and picture at lower
// alpha.
void VgmImportDialog::Row::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const bool ticked = selection[(size_t)index];
    const float textAlpha = ticked ? 1.0f : 0.4f;
    const float tagAlpha = ticked ? 0.85f : 0.34f;

    auto area = getLocalBounds();
    takeLeft (area, 28);
    const auto tagColumn = takeLeft (area, 52);
    const auto nameColumn = takeLeft (area, 190);
    const auto picture = area;

    g.setFont (ui::monoFont (11.0f));
    g.setColour (Palette::vrc6Text.withAlpha (tagAlpha));
    g.drawText (channelTag (instrument->channel), tagColumn, juce::Justification::centredLeft, true);

    g.setFont (ui::labelFont (13.0f));
    g.setColour (Palette::textPrimary.withAlpha (textAlpha));
    g.drawText (instrument->name, nameColumn, juce::Justification::centredLeft, true);

    const auto& seq = instrument->seq;
    const int numVol = juce::jmin (seq.numVol, StepSequenceData::maxSteps);
    // The picture needs more than 12 px, because 12 px are subtracted before the step is worked
    // out; otherwise step would be zero or negative.
    if (picture.getWidth() > 12 && numVol > 0)
    {
        const float x0 = (float)nameColumn.getRight() + 6.0f;
        const float top = 8.0f;
        // Bars span the row height minus 8 px at top and bottom; at rowHeight 34 that is 18 px.
        const float height = (float)juce::jmax (h - 16, 0);
        // For example, a 200 px picture with 16 volume steps gives step 188 / 16 = 11.75 and bars
        // 10.75 px wide with a 1 px gap.
        const float step = (float)(picture.getWidth() - 12) / (float)numVol;
        const float barWidth = juce::jmax (step - 1.0f, 1.0f);

        g.setColour (Palette::primary.withAlpha (0.75f * textAlpha));
        for (int j = 0; j < numVol; ++j)
        {
            // Volume is scaled so that 15 fills the bar height and is clamped to 0..1. A 0 still
            // leaves a 1 px bar through the jmax below.
            const float v = juce::jlimit (0.0f, 1.0f, (float)seq.vol[(size_t)j] / 15.0f);
            const float barTop = top + height - v * height;
            g.fillRect (juce::Rectangle<float> (x0 + (float)j * step, barTop, barWidth,
                                                juce::jmax (1.0f, top + height - barTop)));
        }

        // Pitch points reuse the volume step and sit at the middle of each bar, so point j lines
        // up with volume bar j. When there are more pitch steps than volume steps, the line runs
        // past the bars.
        const int numPitch = juce::jmin (seq.numPitch, StepSequenceData::maxSteps);
        if (numPitch > 0)
        {
            juce::Path line;
            for (int j = 0; j < numPitch; ++j)
            {
                // Pitch is clamped to -12..12 and drawn with 0 at mid height. For example, +12
                // reaches the top of the bar area, -12 reaches the bottom and +6 is a quarter of
                // the way down.
                const float p = juce::jlimit (-12.0f, 12.0f, (float)seq.pitch[(size_t)j]);
                const juce::Point<float> point (x0 + (float)j * step + barWidth / 2.0f,
                                                top + (0.5f - p / 24.0f) * height);
                if (j == 0)
                    line.startNewSubPath (point);
                else
                    line.lineTo (point);
            }
            g.setColour (Palette::secondary.withAlpha (0.7f * textAlpha));
            g.strokePath (line, juce::PathStrokeType (1.2f));
        }
    }

    // A 1 px separator along the bottom edge of every row.
    g.setColour (Palette::outlineDim.withAlpha (0.35f));
    g.fillRect (0, h - 1, w, 1);
}

//==============================================================================
VgmImportDialog::VgmImportDialog (VgmImporter::Scan s,
                                  std::function<void (const VgmImporter::Scan&, const std::vector<bool>&)> import,
                                  std::function<void()> closeDialog)
    : scan (std::move (s))
    , selection (scan.instruments.size(), true)
    , onImport (std::move (import))
    , onClose (std::move (closeDialog))
    , rowContainer (std::make_unique<juce::Component>())
{
    // The subtitle wraps onto up to three lines. CountText picks the singular or plural noun, and
    // the sentence after it follows n as well.
    const int n = (int)scan.instruments.size();
    titleLabel.setFont (ui::displayFont (20.0f));
    titleLabel.setText (ui::drawableText (titleLabel.getFont(), "Import from " + scan.name),
                        juce::dontSendNotification);
    titleLabel.setColour (juce::Label::textColourId, Palette::textPrimary);

    juce::String subtitle = CountText::of (n, "instrument", "instruments") + " found in " + scan.sourceFile;
    if (scan.count > 0)
        subtitle << " (" << CountText::of (scan.count, "near-duplicate note", "near-duplicate notes") << " folded in)";
    subtitle << (n == 1 ? ". It will be added as its own section in the preset list."
                        : ". They will be added as their own section in the preset list.");
    subtitleLabel.setFont (ui::labelFont (13.0f));
    subtitleLabel.setText (ui::drawableText (subtitleLabel.getFont(), subtitle), juce::dontSendNotification);
    subtitleLabel.setMinimumHorizontalScale (1.0f); // wrapped onto its lines, never squeezed
    subtitleLabel.setBorderSize ({0, 5, 0, 5});     // three whole lines in its 40 px
    subtitleLabel.setColour (juce::Label::textColourId, Palette::secondary);
    subtitleLabel.setJustificationType (juce::Justification::topLeft);

    for (size_t i = 0; i < scan.instruments.size(); ++i)
    {
        // Each row gets its index into selection and a callback that refreshes the count and the
        // Import button.
        auto row =
            std::make_unique<Row> (scan.instruments[i], selection, (std::uint64_t)i, [this] { updateSummary(); });
        rowContainer->addAndMakeVisible (*row);
        instrumentRows.push_back (std::move (row));
    }
    // false leaves ownership of the container with rowContainer; the destructor detaches it before
    // that unique_ptr frees it.
    viewport.setViewedComponent (rowContainer.get(), false);
    // Only the vertical scroll bar is shown; rows are sized to the viewport width in resized.
    viewport.setScrollBarsShown (true, false);

    allButton.setButtonText ("All");
    allButton.onClick = [this] { setAll (true); };
    noneButton.setButtonText ("None");
    noneButton.onClick = [this] { setAll (false); };
    // Does nothing when nothing is ticked, even though updateSummary also disables the button.
    // close runs only after onImport has received the scan and selection.
    importButton.onClick = [this]
    {
        if (selectedCount() == 0)
            return;
        if (onImport)
            onImport (scan, selection);
        close();
    };
    cancelButton.setButtonText ("Cancel");
    cancelButton.onClick = [this] { close(); };

    summaryLabel.setFont (ui::labelFont (13.0f));
    summaryLabel.setColour (juce::Label::textColourId, Palette::textHint);

    for (juce::Component* c :
         std::initializer_list<juce::Component*>{&titleLabel, &subtitleLabel, &viewport, &allButton, &noneButton,
                                                 &summaryLabel, &cancelButton, &importButton})
        addAndMakeVisible (c);
    // As in a message box, a click presses a button without choosing it for the keyboard.
    for (auto* b : {&allButton, &noneButton, &cancelButton, &importButton})
        b->setMouseClickGrabsKeyboardFocus (false);

    // The dialog itself takes focus, so Escape, Tab and Space reach keyPressed.
    setWantsKeyboardFocus (true);
    // Tab goes round the dialog's own controls, and the one it reaches wears the focus ring.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    ui::markAsDialog (*this);
    // Sets the summary text and the Import label for the initial all-ticked state.
    updateSummary();
}

// The viewport is detached first so it does not refer to the row container while members are
// destroyed.
VgmImportDialog::~VgmImportDialog()
{
    viewport.setViewedComponent (nullptr, false);
}

int VgmImportDialog::selectedCount() const
{
    return (int)std::count (selection.begin(), selection.end(), true);
}

// For example, 3 of 5 ticked reads "3 of 5 selected" and "Import 3"; at 0 the button is disabled.
void VgmImportDialog::updateSummary()
{
    const int k = selectedCount();
    summaryLabel.setText (juce::String (k) + " of " + juce::String ((int)selection.size()) + " selected",
                          juce::dontSendNotification);
    importButton.setButtonText ("Import " + juce::String (k));
    importButton.setEnabled (k > 0);
}

// The states are set without notification so that no row runs its own onClick. updateSummary then
// runs once at the end, and every row is repainted for its dimming.
void VgmImportDialog::setAll (bool on)
{
    std::fill (selection.begin(), selection.end(), on);
    for (auto& row : instrumentRows)
    {
        row->toggle.setToggleState (on, juce::dontSendNotification);
        row->repaint();
    }
    updateSummary();
}

void VgmImportDialog::close()
{
    if (onClose)
        onClose();
}

// The list area is clamped to 34..300 px: at least one row and at most about 8.8 rows before
// scrolling. The extra 148 is the 20 px padding on both sides plus the 28 px title, 40 px
// subtitle, 30 px buttons and 10 px gap used in resized. For example, 5 instruments give a card
// 318 px high, capped at the parent height minus 40; the width is capped at 560. The card is
// centred.
juce::Rectangle<int> VgmImportDialog::panelBounds() const
{
    const int n = (int)scan.instruments.size();
    const int list = juce::jlimit (34, 300, rowHeight * n);
    const int w = juce::jmax (0, juce::jmin (getWidth() - 40, 560));
    const int h = juce::jmax (0, juce::jmin (getHeight() - 40, list + 148));
    return {(getWidth() - w) / 2, (getHeight() - h) / 2, w, h};
}

void VgmImportDialog::resized()
{
    // Every cut is clamped to the height that is left, so a very small card squeezes the viewport
    // to zero before any label gets a negative size.
    auto area = panelBounds().reduced (20);
    titleLabel.setBounds (area.removeFromTop (juce::jmin (28, area.getHeight())));
    subtitleLabel.setBounds (area.removeFromTop (juce::jmin (40, area.getHeight())));

    // Import and Cancel are placed from the right and All and None from the left; the summary
    // takes the space between them.
    auto buttons = area.removeFromBottom (juce::jmin (30, area.getHeight()));
    importButton.setBounds (takeRight (buttons, 100));
    takeRight (buttons, 8);
    cancelButton.setBounds (takeRight (buttons, 84));
    takeLeft (buttons, 2);
    allButton.setBounds (takeLeft (buttons, 52));
    takeLeft (buttons, 6);
    noneButton.setBounds (takeLeft (buttons, 60));
    takeLeft (buttons, 10);
    summaryLabel.setBounds (buttons);

    area.removeFromBottom (juce::jmin (10, area.getHeight()));
    viewport.setBounds (area);

    // Rows are 10 px narrower than the viewport, which leaves room beside the vertical scroll bar.
    // The container is exactly as tall as all the rows, so the viewport scrolls when there are
    // more than fit.
    const int rowWidth = juce::jmax (0, viewport.getWidth() - 10);
    rowContainer->setSize (rowWidth, rowHeight * (int)instrumentRows.size());
    for (size_t i = 0; i < instrumentRows.size(); ++i)
        instrumentRows[i]->setBounds (0, rowHeight * (int)i, rowWidth, rowHeight);
}

void VgmImportDialog::paint (juce::Graphics& g)
{
    // The whole dialog covers its parent, so this dims everything behind the card before the
    // shadow and the card are drawn.
    g.fillAll (juce::Colours::black.withAlpha (0.6f));
    const auto card = panelBounds();
    juce::DropShadow (juce::Colours::black.withAlpha (0.55f), 22, {0, 8}).drawForRectangle (g, card);
    g.setColour (Palette::surfaceElev);
    g.fillRoundedRectangle (card.toFloat(), 6.0f);
    g.setColour (Palette::outline);
    g.drawRoundedRectangle (card.toFloat(), 6.0f, 1.0f);
}

// Only clicks outside the card close the dialog; clicks on the empty part of the card do nothing.
void VgmImportDialog::mouseDown (const juce::MouseEvent& e)
{
    if (!panelBounds().contains (e.getPosition()))
        close();
}

bool VgmImportDialog::keyPressed (const juce::KeyPress& key)
{
    // Tab and Space are handled by the overlay helpers first. Escape closes, and any other key
    // returns false so it goes on to the parent.
    if (overlay::tabWithinOverlay (*this, key) || overlay::spacePressesFocusedButton (*this, key))
        return true;
    if (key != juce::KeyPress::escapeKey)
        return false;
    close();
    return true;
}

// Keeps the dialog filling its parent, so the dimming and the outside-click test cover the whole
// area.
void VgmImportDialog::parentSizeChanged()
{
    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds());
}
} // namespace vesk
