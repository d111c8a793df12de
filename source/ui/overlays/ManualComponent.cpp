/*
 * Shows a manual as an overlay: a search box, a list of section titles and a read-only text view.
 * Typing updates searchText. applyFilter then keeps the indices of sections whose title or body
 * contains it, refreshes the list and shows the first match. showSection typesets one section
 * through setStyledContent, which sorts each body line with classify and inserts it with its own
 * font and colour. Escape, the Close button or a click outside the panel call onClose.
 */
#include "ui/overlays/ManualComponent.h"

#include "ui/overlays/OverlayCard.h"
#include "ui/shell/BrennikUi.h"
#include "ui/shell/OverlayOwnership.h"

namespace vesk
{
using ui::Palette;

namespace
{
juce::String twoDigits (int n)
{
    return juce::String (n).paddedLeft ('0', 2);
}

const juce::Colour& placeholderColour()
{
    return Palette::textHint;
}

// Returns an empty string when times is zero or negative.
juce::String repeated (const juce::String& text, int times)
{
    juce::String out;
    for (int i = 0; i < times; ++i)
        out << text;
    return out;
}

} // namespace

// The checks run in order and the first match wins. For example, "FILTER" is a subheading: no
// lower-case letters, at least one capital, no leading space, at most 39 characters and no '/'.
// "Cutoff  sets the edge" is a labelRow because its first double space is at 6, within 1..18. A
// line starting with a space is indented, and anything else is prose. A line of spaces only is
// blank.
ManualComponent::LineKind ManualComponent::classify (const juce::String& line)
{
    if (line.trim().isEmpty())
        return LineKind::blank;
    const bool startsWithSpace = line.startsWithChar (' ');
    if (!line.containsAnyOf ("abcdefghijklmnopqrstuvwxyz") && line.containsAnyOf ("ABCDEFGHIJKLMNOPQRSTUVWXYZ") &&
        !startsWithSpace && line.length() <= 39 && !line.containsChar ('/'))
        return LineKind::subheading;
    const int twoSpaces = line.indexOf ("  ");
    if (twoSpaces >= 1 && twoSpaces <= 18 && !startsWithSpace)
        return LineKind::labelRow;
    return startsWithSpace ? LineKind::indented : LineKind::prose;
}

ManualComponent::ManualComponent (std::function<void()> close)
    : onClose (std::move (close))
{
    searchBox.setColour (juce::TextEditor::backgroundColourId, Palette::background);
    searchBox.setColour (juce::TextEditor::textColourId, Palette::textPrimary);
    searchBox.setColour (juce::TextEditor::outlineColourId, Palette::outline);
    searchBox.setColour (juce::TextEditor::focusedOutlineColourId, Palette::primary);
    searchBox.setColour (juce::TextEditor::highlightColourId, Palette::primary.withAlpha (0.35f));
    searchBox.setIndents (8, 8);
    searchBox.setFont (ui::monoFont (13.0f));
    searchBox.setTextToShowWhenEmpty ("Search the manual...", placeholderColour());
    searchBox.setEscapeAndReturnKeysConsumed (false);
    searchBox.onTextChange = [this]
    {
        searchText = searchBox.getText();
        applyFilter();
    };
    addAndMakeVisible (searchBox);

    sectionList.setColour (juce::ListBox::backgroundColourId, Palette::background);
    sectionList.setRowHeight (28);
    addAndMakeVisible (sectionList);

    contentView.setMultiLine (true, true);
    contentView.setReadOnly (true);
    contentView.setCaretVisible (false);
    contentView.setScrollbarsShown (true);
    contentView.setPopupMenuEnabled (false);
    contentView.setColour (juce::TextEditor::backgroundColourId, Palette::background);
    contentView.setColour (juce::TextEditor::textColourId, Palette::textPrimary);
    contentView.setColour (juce::TextEditor::outlineColourId, Palette::outlineDim);
    contentView.setColour (juce::TextEditor::highlightColourId, Palette::primary.withAlpha (0.45f));
    contentView.setFont (ui::monoFont (13.0f));
    contentView.setLineSpacing (1.15f);
    // The section number's large glyphs reach 8 px above their line: a top indent of 20 leaves
    // them the margin the body text has.
    contentView.setIndents (14, 20);
    addAndMakeVisible (contentView);

    closeButton.setColour (juce::TextButton::buttonColourId, Palette::surface);
    closeButton.setColour (juce::TextButton::buttonOnColourId, Palette::surfaceElev);
    closeButton.setColour (juce::TextButton::textColourOffId, Palette::secondary);
    closeButton.setColour (juce::TextButton::textColourOnId, Palette::textPrimary);
    closeButton.onClick = [this] { requestClose(); };
    addAndMakeVisible (closeButton);

    // The panel takes focus itself, so keyPressed can forward typed letters to the search box.
    setWantsKeyboardFocus (true);
    // Typeset the first section at the editor's design size: in a view of no width every character
    // would wrap onto a line of its own, which is slow to lay out and undone at once.
    setSize (1280, 980);
    applyFilter();
}

// Clears the list's model so the list holds no pointer to this component while its members are
// destroyed.
ManualComponent::~ManualComponent()
{
    sectionList.setModel (nullptr);
}

void ManualComponent::requestClose()
{
    if (onClose)
        onClose();
}

// For example, at 1280 x 980 the panel is 860 x 620 at (210, 180); smaller windows keep a 24 px
// margin on each side.
juce::Rectangle<int> ManualComponent::panelBounds() const
{
    const int pw = juce::jmin (getWidth() - 48, 860);
    const int ph = juce::jmin (getHeight() - 48, 620);
    return {(getWidth() - pw) / 2, (getHeight() - ph) / 2, pw, ph};
}

// An empty search keeps every section. Matching is case-insensitive on both title and body.
void ManualComponent::applyFilter()
{
    visibleSections.clear();
    const auto& all = sections();
    for (size_t i = 0; i < all.size(); ++i)
    {
        if (searchText.isEmpty() ||
            juce::String (juce::CharPointer_UTF8 (all[i].title)).containsIgnoreCase (searchText) ||
            juce::String (juce::CharPointer_UTF8 (all[i].body)).containsIgnoreCase (searchText))
            visibleSections.push_back (static_cast<int> (i));
    }
    sectionList.updateContent();
    if (!visibleSections.empty())
    {
        // Row 0 is also shown directly, so the text follows the new filter even when row 0 was
        // already selected and the list reports no change.
        sectionList.selectRow (0, false, true);
        showSection (0);
    }
    else
        contentView.setText ({}, false);
    repaint();
}

// row indexes visibleSections, not all sections; rows outside it are ignored.
void ManualComponent::showSection (int row)
{
    if (row < 0 || row >= static_cast<int> (visibleSections.size()))
        return;
    const int index = visibleSections[static_cast<size_t> (row)];
    const auto& section = sections()[static_cast<size_t> (index)];
    // The shown number is the section's position among all sections, counted from 1, so a section
    // keeps its number whatever the filter.
    setStyledContent (index + 1, juce::CharPointer_UTF8 (section.title), juce::CharPointer_UTF8 (section.body));

    if (searchText.isNotEmpty())
    {
        // The search runs on the typeset text, so a match in the number or the upper-cased title
        // line counts as well. The first hit is selected and the caret moved there, which scrolls
        // it into view.
        const int at = contentView.getText().toLowerCase().indexOf (searchText.toLowerCase());
        if (at >= 0)
        {
            contentView.setCaretPosition (at);
            contentView.setHighlightedRegion ({at, at + searchText.length()});
        }
    }
    else
    {
        contentView.setCaretPosition (0);
        contentView.scrollEditorToPositionCaret (0, 0);
    }
}

// Each run sets the editor's font and colour before inserting, because the editor styles newly
// inserted text with its current settings. The heading is the two-digit number, the upper-cased
// title, then a rule of 10 characters in one colour followed by 44 in another.
void ManualComponent::setStyledContent (int number, const juce::String& title, const juce::String& body)
{
    contentView.clear();
    auto insert = [this] (const juce::String& text, const juce::Font& font, juce::Colour colour)
    {
        contentView.setFont (font);
        contentView.setColour (juce::TextEditor::textColourId, colour);
        contentView.insertTextAtCaret (text);
    };

    insert (twoDigits (number) + "\n", ui::displayFont (30.0f), Palette::primaryText);
    insert (title.toUpperCase() + "\n", ui::displayFont (18.0f), Palette::secondary);
    const juce::String ruleChar (juce::CharPointer_UTF8 ("\xe2\x94\x80"));
    insert (repeated (ruleChar, 10), ui::monoFont (12.0f), Palette::hot);
    insert (repeated (ruleChar, 44) + "\n\n", ui::monoFont (12.0f), Palette::outlineDim);

    juce::String paragraph;
    // Consecutive prose lines are joined with single spaces into one paragraph. For example, "The
    // filter" then "cuts highs." become "The filter cuts highs." on one line, written out when a
    // line of another kind arrives or the body ends.
    auto flush = [&]
    {
        if (paragraph.isNotEmpty())
        {
            insert (paragraph + "\n", ui::labelFont (14.5f), Palette::textPrimary);
            paragraph.clear();
        }
    };

    for (const auto& line : juce::StringArray::fromLines (body))
    {
        const auto kind = classify (line);
        if (kind != LineKind::prose)
            flush();
        switch (kind)
        {
            case LineKind::blank:
                insert ("\n", ui::labelFont (8.0f), Palette::textPrimary);
                break;
            case LineKind::subheading:
                insert (line + "\n", ui::displayFont (13.0f), Palette::primaryText);
                break;
            // The label is the text before the first double space and is set in the display font.
            // The rest, spaces included, is set in the mono font, so the column spacing written in
            // the body is kept.
            case LineKind::labelRow:
            {
                const int twoSpaces = line.indexOf ("  ");
                insert (line.substring (0, twoSpaces), ui::displayFont (12.5f), Palette::secondary);
                insert (line.substring (twoSpaces) + "\n", ui::monoFont (12.5f), Palette::textPrimary);
                break;
            }
            case LineKind::indented:
                insert (line + "\n", ui::monoFont (12.5f), Palette::textPrimary);
                break;
            case LineKind::prose:
                if (paragraph.isNotEmpty())
                    paragraph << " ";
                paragraph << line.trim();
                break;
        }
    }
    flush();
    // Puts the editor's text colour back to the body colour after the last run.
    contentView.setColour (juce::TextEditor::textColourId, Palette::textPrimary);
}

int ManualComponent::getNumRows()
{
    return static_cast<int> (visibleSections.size());
}

// Selected rows get a fading highlight across 70% of the width and a 2 px bar at the left edge.
// The number shown is the section's position among all sections, as in the heading.
void ManualComponent::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (row < 0 || row >= static_cast<int> (visibleSections.size()))
        return;
    const int index = visibleSections[static_cast<size_t> (row)];
    if (selected)
    {
        g.setGradientFill (juce::ColourGradient (Palette::primary.withAlpha (0.18f), 0.0f, 0.0f,
                                                 Palette::primary.withAlpha (0.0f), 0.7f * static_cast<float> (width),
                                                 0.0f, false));
        g.fillRect (0, 0, width, height);
        g.setColour (Palette::hot);
        g.fillRect (0, 0, 2, height);
    }
    g.setFont (ui::monoFont (12.0f));
    g.setColour (Palette::primaryText);
    g.drawText (twoDigits (index + 1), 12, 0, 22, height, juce::Justification::centredLeft, true);
    g.setColour (selected ? Palette::secondary : Palette::textSecondary);
    g.drawText (juce::CharPointer_UTF8 (sections()[static_cast<size_t> (index)].title), 40, 0, width - 46, height,
                juce::Justification::centredLeft, true);
}

void ManualComponent::selectedRowsChanged (int lastRowSelected)
{
    showSection (lastRowSelected);
}

bool ManualComponent::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        requestClose();
        return true;
    }
    // Letters typed with the focus on the contents, the text, a button or the panel itself search.
    return overlay::typeInto (searchBox, key);
}

void ManualComponent::mouseDown (const juce::MouseEvent& event)
{
    if (!panelBounds().contains (event.getPosition()))
        requestClose();
}

// Focus goes to the search box each time the manual is shown, so typing searches at once.
void ManualComponent::visibilityChanged()
{
    if (isVisible() && isShowing())
        searchBox.grabKeyboardFocus();
}

// Inside a 20 px panel padding, the layout is a 24 px top strip for the painted heading, a 34 px
// search row with Close at its right, then a 30 px gap. Below that the 218 px section list sits
// beside the text view. Every cut is clamped to the space that is left.
void ManualComponent::resized()
{
    const auto panel = panelBounds();
    const int iw = juce::jmax (panel.getWidth() - 40, 0);
    const int ih = juce::jmax (panel.getHeight() - 40, 0);
    juce::Rectangle<int> column (panel.getX() + 20, panel.getY() + 20, iw, ih);

    column.removeFromTop (juce::jmin (column.getHeight(), 24));
    auto searchRow = column.removeFromTop (juce::jmin (column.getHeight(), 34));
    closeButton.setBounds (searchRow.removeFromRight (juce::jmin (iw, 90)));
    searchRow.removeFromRight (juce::jmin (searchRow.getWidth(), 10));
    searchBox.setBounds (searchRow);
    column.removeFromTop (juce::jmin (column.getHeight(), 30));

    sectionList.setBounds (column.removeFromLeft (juce::jmin (iw, 218)));
    column.removeFromLeft (juce::jmin (column.getWidth(), 12));
    contentView.setBounds (column);
}

void ManualComponent::paint (juce::Graphics& g)
{
    const auto panel = panelBounds();
    ui::paintOverlayCard (g, getLocalBounds(), panel);
    const int px = panel.getX(), py = panel.getY(), pw = panel.getWidth();

    g.setColour (Palette::surfaceElev);
    // A 4 px strip along the top edge of the panel, overlaid with 10 px segments every 18 px.
    g.fillRect (px + 1, py + 1, pw - 2, 4);
    g.setColour (Palette::primary);
    for (int x = px + 6; x < px + pw - 12; x += 18)
        g.fillRect (x, py + 1, 10, 4);

    const auto brandFont = ui::displayFont (17.0f);
    g.setFont (brandFont);
    g.setColour (Palette::secondary);
    g.drawText ("BRENNIK", px + 20, py + 15, 200, 20, juce::Justification::centredLeft, true);
    // The measured word width places the dot and the spaced subtitle directly after the word,
    // whatever the font.
    const int wordWidth = juce::roundToInt (brandFont.getStringWidthFloat ("BRENNIK"));
    g.setColour (Palette::hotBright);
    g.drawText (".", px + 20 + wordWidth, py + 15, 12, 20, juce::Justification::centredLeft, true);
    g.setFont (ui::monoFont (11.0f));
    g.setColour (Palette::primaryText);
    g.drawText ("O P E R A T O R ' S   M A N U A L", px + 20 + wordWidth + 18, py + 17, 280, 16,
                juce::Justification::centredLeft, true);

    g.setColour (Palette::textHint);
    g.drawText (juce::String (juce::CharPointer_UTF8 ("v1.21.0  \xc2\xb7  type to search")), px + 20, py + 16, pw - 40,
                18, juce::Justification::centredRight, true);

    // The "C O N T E N T S" caption sits 18 px above the list, in the 30 px gap that resized
    // leaves.
    const auto list = sectionList.getBounds();
    g.setFont (ui::monoFont (10.0f));
    g.drawText ("C O N T E N T S", list.getX() + 2, list.getY() - 18, list.getWidth(), 14,
                juce::Justification::centredLeft, true);
}

// Drawn over the children, so that the message shows over the empty list and view.
void ManualComponent::paintOverChildren (juce::Graphics& g)
{
    // The text editor hides its placeholder while it has the focus, which the search box has from
    // the moment the manual shows: the empty box would show nothing but the caret.
    if (searchBox.isEmpty() && searchBox.hasKeyboardFocus (false))
    {
        const auto box = searchBox.getBounds();
        g.setFont (searchBox.getFont());
        g.setColour (placeholderColour());
        g.drawText (searchBox.getTextToShowWhenEmpty(), box.getX() + searchBox.getLeftIndent(),
                    box.getY() + searchBox.getTopIndent(), box.getWidth() - 2 * searchBox.getLeftIndent(),
                    box.getHeight() - searchBox.getTopIndent(), juce::Justification::topLeft, true);
    }

    // Only a non-empty search with no matching section shows this message, centred in the panel
    // over the empty list and view.
    if (searchText.isNotEmpty() && visibleSections.empty())
    {
        const auto panel = panelBounds();
        const int px = panel.getX(), py = panel.getY(), pw = panel.getWidth(), ph = panel.getHeight();
        g.setFont (ui::labelFont (14.0f));
        g.setColour (Palette::textSecondary);
        g.drawText ("No sections match \"" + searchText + "\"", px + 20, py + 20, juce::jmax (pw - 40, 0),
                    juce::jmax (ph - 40, 0), juce::Justification::centred, true);
    }
}
} // namespace vesk
