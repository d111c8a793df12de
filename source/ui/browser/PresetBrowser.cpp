/*
 * Draws a modal preset browser over its parent: a dimmed backdrop with a centred panel holding a
 * folder column, a preset column and a detail column for the selected preset. rebuild derives the
 * folders from the processor's preset manager and recreates the folder rows; refreshPresetList
 * filters and sorts the selected folder's indices into preset rows; refreshDetail fills the right
 * column. Rows reach back only through callbacks capturing the browser and an index, and replaced
 * rows are parked in retiredRows until a later message loop turn, because a rebuild can start
 * inside a row's own mouse handler. While showing, the browser also listens for keys on its
 * top-level component.
 */
#include "ui/browser/PresetBrowser.h"

#include "presets/LibraryWalk.h"
#include "processor/BrennikProcessor.h"
#include "ui/browser/GroupedUserPresets.h"
#include "ui/shell/BrennikLookAndFeel.h"
#include "ui/shell/BrennikUi.h"
#include "ui/shell/MessageBoxes.h"
#include "ui/shell/OverlayOwnership.h"

namespace vesk
{
using ui::Palette;

// Collapse state of the Classic (0) and Modern (1) factory sections, shared by every browser and
// kept across rebuilds; both start collapsed.
bool PresetBrowser::factoryCollapsed[2] = {true, true};

namespace
{
// The press action captures onActivate by reference, so it runs whatever callback the row holds at
// the moment it is pressed.
std::unique_ptr<juce::AccessibilityHandler> listItemHandler (juce::Component& row, std::function<void()>& onActivate)
{
    return std::make_unique<juce::AccessibilityHandler> (
        row, juce::AccessibilityRole::listItem,
        juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press,
                                                [&onActivate]
                                                {
                                                    if (onActivate)
                                                        onActivate();
                                                }));
}

// Starts a drag of the row in the nearest enclosing container, once the mouse has moved far enough.
void dragRow (juce::Component& row, const juce::String& description, const juce::MouseEvent& e)
{
    // Rows without a description, factory presets and non-user folders, never drag; the 5 pixel
    // threshold keeps plain clicks from starting a drag.
    if (description.isEmpty() || e.getDistanceFromDragStart() <= 5)
        return;
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (&row);
    // Starting only when no drag is active stops every later mouseDrag event from restarting it.
    if (container != nullptr && !container->isDragAndDropActive())
        container->startDragging (description, &row, juce::ScaledImage(), false);
}

void styleEditor (juce::TextEditor& editor)
{
    editor.setColour (juce::TextEditor::backgroundColourId, Palette::surface);
    editor.setColour (juce::TextEditor::textColourId, Palette::textPrimary);
    editor.setColour (juce::TextEditor::outlineColourId, Palette::outlineDim);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, Palette::primary);
    editor.setFont (ui::labelFont (13.0f));
}

void styleLabel (juce::Label& label, const juce::String& text, float height)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (ui::labelFont (height));
    label.setColour (juce::Label::textColourId, Palette::textHint);
}

// Clamping at zero makes a negative request remove nothing instead of widening the strip.
juce::Rectangle<int> cutLeft (juce::Rectangle<int>& area, int width)
{
    return area.removeFromLeft (juce::jmax (0, width));
}
} // namespace

//==============================================================================
PresetBrowser::FolderRow::FolderRow()
{
    // Focusable so keyboard users can reach each folder row and press it through the accessibility
    // handler.
    setWantsKeyboardFocus (true);
}

void PresetBrowser::FolderRow::mouseDown (const juce::MouseEvent& e)
{
    if (onClick)
        onClick (e);
}

void PresetBrowser::FolderRow::mouseDrag (const juce::MouseEvent& e)
{
    dragRow (*this, dragDescription, e);
}

// Layers in order: drop highlight, selection tint with a 2 pixel left bar, indent by depth,
// optional collapse arrow, the name, then the count at the right edge.
void PresetBrowser::FolderRow::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds();
    if (dropHover)
    {
        g.setColour (Palette::hotBright.withAlpha (0.22f));
        g.fillRect (b);
        g.setColour (Palette::hotBright);
        g.drawRect (b, 1);
    }

    // isSelected calls back into the browser, so the highlight follows selectedFolder without
    // recreating rows; an unset callback reads as not selected.
    const bool selected = isSelected && isSelected();
    if (selected)
    {
        g.setColour (Palette::primary.withAlpha (0.18f));
        g.fillRect (b);
        g.setColour (Palette::primary);
        g.fillRect (0, 0, 2, b.getHeight());
    }

    auto content = b.reduced (8, 0);
    // Indents 12 pixels per level, never past the content width; e.g. a user group "a/b/c" has
    // depth 2 and moves 24 pixels.
    content.removeFromLeft (juce::jmin (depth * 12, content.getWidth()));

    // -1 means no arrow, 1 a collapsed section (arrow pointing right) and 0 an expanded one (arrow
    // pointing down).
    if (collapseState >= 0)
    {
        const auto column = content.removeFromLeft (juce::jmin (12, content.getWidth()));
        const auto box = column.reduced (3, 9).toFloat();
        juce::Path arrow;
        if (collapseState == 1)
            arrow.addTriangle (box.getX(), box.getY(), box.getX(), box.getBottom(), box.getRight(), box.getCentreY());
        else
            arrow.addTriangle (box.getX(), box.getY(), box.getRight(), box.getY(), box.getCentreX(), box.getBottom());
        g.setColour (Palette::textSecondary);
        g.fillPath (arrow);
        content.removeFromLeft (juce::jmin (2, content.getWidth()));
    }

    // The 34 pixels for the count are reserved even when no count is drawn, so names end at the
    // same edge in every row.
    const auto countArea = content.removeFromRight (juce::jmin (34, content.getWidth()));

    g.setColour (selected     ? Palette::textPrimary
                 : isCategory ? Palette::secondary
                              : Palette::textPrimary.withAlpha (0.85f));
    const auto font = ui::labelFont (13.0f);
    g.setFont (font);
    g.drawText (ui::drawableText (font, name), content, juce::Justification::centredLeft, true);

    // Empty folders show no count.
    if (count > 0)
    {
        g.setColour (Palette::textHint);
        g.setFont (ui::monoFont (11.0f));
        g.drawText (juce::String (count), countArea, juce::Justification::centredRight, true);
    }
}

std::unique_ptr<juce::AccessibilityHandler> PresetBrowser::FolderRow::createAccessibilityHandler()
{
    return listItemHandler (*this, onActivate);
}

// Only user folders take drops, and a user group does not take a drag of itself, whose description
// is "f:" plus its path.
bool PresetBrowser::FolderRow::isInterestedInDragSource (const SourceDetails& details)
{
    return acceptsDrops && details.description.toString() != dragDescription;
}

void PresetBrowser::FolderRow::itemDragEnter (const SourceDetails&)
{
    // The drop highlight lasts from enter until exit or drop.
    dropHover = true;
    repaint();
}

void PresetBrowser::FolderRow::itemDragExit (const SourceDetails&)
{
    dropHover = false;
    repaint();
}

void PresetBrowser::FolderRow::itemDropped (const SourceDetails& details)
{
    dropHover = false;
    repaint();
    if (onDrop)
        onDrop (details.description.toString());
}

//==============================================================================
PresetBrowser::PresetRow::PresetRow()
{
    setWantsKeyboardFocus (true);
}

void PresetBrowser::PresetRow::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void PresetBrowser::PresetRow::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

// A square at the row's right end, as wide as the row is high (or the whole width when narrower),
// inset 2 pixels; e.g. a 300 by 28 row gives x 274, 24 wide and 24 high.
juce::Rectangle<int> PresetBrowser::PresetRow::starBox() const
{
    const auto b = getLocalBounds();
    const int s = juce::jmin (b.getWidth(), b.getHeight());
    return {b.getRight() - s + 2, b.getY() + 2, juce::jmax (0, s - 4), juce::jmax (0, b.getHeight() - 4)};
}

// Repeats paint's arithmetic for the name: width less 20 for margins, less the star square, less
// up to 110 for the preview; e.g. 300 by 28 gives 280, then 256, then 146.
int PresetBrowser::PresetRow::nameWidth (int width, int height)
{
    const int s = juce::jmin (width, height);
    const int inner = juce::jmax (0, width - 20);
    const int r = inner - juce::jmin (inner, juce::jmax (0, s - 4));
    return r - juce::jmin (110, r);
}

void PresetBrowser::PresetRow::mouseDown (const juce::MouseEvent& e)
{
    // Popup clicks go to onClick even over the star, so a right-click there opens the menu instead
    // of toggling the favourite.
    if (e.mods.isPopupMenu())
    {
        if (onClick)
            onClick (e);
        return;
    }
    if (starBox().contains (e.getPosition()))
    {
        if (onStar)
            onStar();
        return;
    }
    if (onClick)
        onClick (e);
}

void PresetBrowser::PresetRow::mouseDrag (const juce::MouseEvent& e)
{
    dragRow (*this, dragDescription, e);
}

// Draws the highlight or hover tint, the name, a small preview of the first step sequence (volume
// bars and a pitch line), the favourite star and a 1 pixel divider along the bottom.
void PresetBrowser::PresetRow::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds();
    if (highlighted)
    {
        g.setColour (Palette::primary.withAlpha (0.16f));
        g.fillRect (b);
    }
    else if (hovered)
    {
        g.setColour (Palette::secondary.withAlpha (0.06f));
        g.fillRect (b);
    }

    const int s = juce::jmin (b.getWidth(), b.getHeight());
    auto inner = b.reduced (10, 0);
    inner.removeFromRight (juce::jmin (inner.getWidth(), juce::jmax (0, s - 4)));
    const int r = inner.getWidth();
    // r is the width left once the star is removed; the preview takes up to 110 of it from the
    // right and the name keeps the rest.
    const auto envelopeArea = inner.removeFromRight (juce::jmin (110, r));

    g.setColour (highlighted ? Palette::textPrimary : Palette::textPrimary.withAlpha (0.88f));
    const auto font = ui::labelFont (13.0f);
    g.setFont (font);
    g.drawText (ui::drawableText (font, name), inner, juce::Justification::centredLeft, true);

    // The preview needs more than 8 pixels left and step data on the preset; only sequence 0 is
    // shown.
    if (r > 8 && stepSeqData != nullptr)
    {
        const auto& seq = (*stepSeqData)[0];
        const float ex = (float)envelopeArea.getX() + 4.0f, ey = (float)b.getY() + 7.0f;
        const float ew = (float)juce::jmax (0, envelopeArea.getWidth() - 8);
        const float eh = (float)juce::jmax (0, b.getHeight() - 14);
        const int n = seq.numVol;
        // With no volume steps a faint flat line at mid-height takes the place of the bars.
        if (n <= 0)
        {
            g.setColour (Palette::outlineDim.withAlpha (0.5f));
            g.fillRect (juce::Rectangle<float> (ex, ey + (float)((int)eh / 2), ew, 1.0f));
        }
        else
        {
            g.setColour (Palette::primary.withAlpha (0.7f));
            // Each step gets an equal slice, and volume 0 to 15 maps to no height up to full
            // height; e.g. 8 steps over 80 pixels give 9 pixel bars, and a volume of 12 fills 0.8
            // of the height.
            const float c = ew / (float)n;
            // Bounded by both numVol and maxSteps, so it never reads past maxSteps entries; the
            // slice width still divides by numVol.
            for (int j = 0; j < n && j < StepSequenceData::maxSteps; ++j)
            {
                const float v = juce::jlimit (0.0f, 1.0f, (float)seq.vol[(size_t)j] / 15.0f);
                g.fillRect (juce::Rectangle<float> (ex + (float)j * c, ey + eh - v * eh, juce::jmax (1.0f, c - 1.0f),
                                                    juce::jmax (1.0f, v * eh)));
            }
        }

        // Pitch points are capped at maxSteps the same way.
        const int m = juce::jmin (seq.numPitch, StepSequenceData::maxSteps);
        if (m > 0)
        {
            juce::Path line;
            const float step = ew / (float)m;
            for (int j = 0; j < m; ++j)
            {
                // Pitch is clamped to plus or minus 12 semitones and mapped around mid-height: +12
                // at the top, -12 at the bottom, 0 in the middle, each point centred in its slice.
                const float p = juce::jlimit (-12.0f, 12.0f, (float)seq.pitch[(size_t)j]);
                const juce::Point<float> point (ex + (float)j * step + step / 2.0f, ey + (0.5f - p / 24.0f) * eh);
                if (j == 0)
                    line.startNewSubPath (point);
                else
                    line.lineTo (point);
            }
            g.setColour (Palette::secondary.withAlpha (0.65f));
            g.strokePath (line, juce::PathStrokeType (1.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        }
    }

    juce::Path star;
    // Five points with radii 2.925 and 6.5 pixels, centred on starBox; filled for a favourite,
    // outlined otherwise.
    star.addStar (starBox().toFloat().getCentre(), 5, 2.925f, 6.5f, 0.0f);
    if (favorite)
    {
        g.setColour (Palette::hotBright);
        g.fillPath (star);
    }
    else
    {
        g.setColour (hovered ? Palette::textPrimary : Palette::textSecondary);
        g.strokePath (star, juce::PathStrokeType (1.2f));
    }

    g.setColour (Palette::outlineDim.withAlpha (0.28f));
    g.fillRect (0, b.getHeight() - 1, b.getWidth(), 1);
}

std::unique_ptr<juce::AccessibilityHandler> PresetBrowser::PresetRow::createAccessibilityHandler()
{
    return listItemHandler (*this, onActivate);
}

//==============================================================================
PresetBrowser::PresetBrowser (BrennikProcessor& p, std::function<void (int)> load, std::function<void()> import,
                              std::function<void()> libraryChanged, std::function<void()> closeBrowser)
    : processor (p)
    , onLoad (std::move (load))
    , onImport (std::move (import))
    , onLibraryChanged (std::move (libraryChanged))
    , onClose (std::move (closeBrowser))
    , folderContent (std::make_unique<juce::Component>())
    , presetContent (std::make_unique<juce::Component>())
{
    titleLabel.setText ("Presets", juce::dontSendNotification);
    titleLabel.setFont (ui::displayFont (20.0f));
    titleLabel.setColour (juce::Label::textColourId, Palette::textPrimary);
    addAndMakeVisible (titleLabel);

    styleEditor (searchBox);
    searchBox.setTextToShowWhenEmpty ("Search", Palette::textHint);
    // Typed text and the placeholder sit on the box's middle line.
    searchBox.setJustification (juce::Justification::centredLeft);
    searchBox.setIndents (searchBox.getLeftIndent(), 0);
    // Every change of the search text rebuilds the preset rows under the new filter.
    searchBox.onTextChange = [this] { refreshPresetList(); };
    searchBox.onEscapeKey = [this] { close(); };
    addAndMakeVisible (searchBox);

    emptyLabel.setFont (ui::labelFont (13.0f));
    emptyLabel.setColour (juce::Label::textColourId, Palette::textHint);
    emptyLabel.setJustificationType (juce::Justification::centred);
    // The empty message lies over the preset viewport, so it lets clicks pass through.
    emptyLabel.setInterceptsMouseClicks (false, false);

    styleLabel (foldersHeader, "FOLDERS", 11.0f);
    styleLabel (presetsHeader, "PRESETS", 11.0f);
    for (auto* label : {&foldersHeader, &presetsHeader})
        addAndMakeVisible (label);

    folderContent->setTitle ("Folders");
    presetContent->setTitle ("Presets");
    for (auto* content : {folderContent.get(), presetContent.get()})
        content->setFocusContainerType (juce::Component::FocusContainerType::focusContainer);
    // The browser owns the content components through unique_ptr, so the viewports are told not to
    // delete them.
    folderViewport.setViewedComponent (folderContent.get(), false);
    presetViewport.setViewedComponent (presetContent.get(), false);
    for (auto* viewport : {&folderViewport, &presetViewport})
    {
        // Vertical scroll bar only; resized makes rows 10 pixels narrower than the viewport to
        // leave room for it.
        viewport->setScrollBarsShown (true, false);
        addAndMakeVisible (viewport);
    }
    // Added hidden; refreshPresetList shows it only while no preset is listed.
    addChildComponent (emptyLabel);

    auto addButton = [this] (juce::TextButton& button, const juce::String& text, std::function<void()> click)
    {
        button.setButtonText (text);
        button.onClick = std::move (click);
        addAndMakeVisible (button);
    };
    addButton (newFolderButton, "New Folder", [this] { promptNewFolder(); });
    addButton (importButton, "Import...",
               [this]
               {
                   if (onImport)
                       onImport();
               });
    addButton (backUpButton, "Back Up...", [this] { backUpAll(); });
    backUpButton.setTooltip ("Save every user preset to one .veskbank file, folders included");
    addButton (duplicateButton, "Duplicate", [this] { duplicateSelected(); });
    // refreshDetail enables it once a valid preset is selected.
    duplicateButton.setEnabled (false);
    addButton (closeButton, "Close", [this] { close(); });

    styleLabel (selectedHeader, "SELECTED", 11.0f);
    styleLabel (nameLabel, "Name", 11.0f);
    styleLabel (folderLabel, "Folder", 11.0f);
    addAndMakeVisible (selectedHeader);
    // These detail controls start hidden, and refreshDetail shows them while a preset is selected.
    addChildComponent (nameLabel);
    addChildComponent (folderLabel);

    styleEditor (nameEditor);
    nameEditor.onReturnKey = [this] { commitRename(); };
    // A rename commits on Return and also when focus leaves the editor, such as a click elsewhere.
    nameEditor.onFocusLost = [this] { commitRename(); };
    addChildComponent (nameEditor);

    // commitMove runs on every user change of the combo; refreshDetail fills the combo without
    // notification so that filling it does not trigger a move.
    folderCombo.onChange = [this] { commitMove(); };
    addChildComponent (folderCombo);

    infoLabel.setFont (ui::labelFont (11.0f));
    infoLabel.setColour (juce::Label::textColourId, Palette::textHint);
    infoLabel.setJustificationType (juce::Justification::topLeft);
    addChildComponent (infoLabel);

    hintLabel.setText ("Select a preset to rename or move it.\nDouble-click to load.", juce::dontSendNotification);
    hintLabel.setFont (ui::labelFont (13.0f));
    hintLabel.setColour (juce::Label::textColourId, Palette::textHint);
    hintLabel.setJustificationType (juce::Justification::centredTop);
    addAndMakeVisible (hintLabel);

    loadButton.setButtonText ("Load");
    // Load, Delete and Reveal act on selectedPreset and do nothing while it is negative.
    loadButton.onClick = [this]
    {
        if (selectedPreset >= 0)
            loadPreset (selectedPreset);
    };
    deleteButton.setButtonText ("Delete");
    deleteButton.onClick = [this]
    {
        if (selectedPreset >= 0)
            confirmDeletePreset (selectedPreset);
    };
    revealButton.setButtonText ("Reveal");
    revealButton.onClick = [this]
    {
        if (selectedPreset >= 0)
            revealPreset (selectedPreset);
    };
    // Added hidden, like the other detail controls.
    for (auto* button : {&loadButton, &deleteButton, &revealButton})
        addChildComponent (button);

    setWantsKeyboardFocus (true);
    setTitle ("Preset browser");
    setFocusContainerType (juce::Component::FocusContainerType::focusContainer);
    ui::markAsDialog (*this);
    // Fills and lays out the folder and preset rows, so the browser is complete when construction
    // ends.
    rebuild();
}

// Unregisters the key listener from the component it was added to, when keyListenerTarget still
// points at one.
PresetBrowser::~PresetBrowser()
{
    if (auto* target = keyListenerTarget.get())
        target->removeKeyListener (this);
    // Detaching the content first leaves the viewports pointing at nothing the browser is about to
    // destroy.
    folderViewport.setViewedComponent (nullptr, false);
    presetViewport.setViewedComponent (nullptr, false);
}

//==============================================================================
juce::Rectangle<int> PresetBrowser::panelBounds() const
{
    // Centres a panel of at most 940 by 560 with at least 20 pixels of margin on each side; e.g. a
    // 1000 by 500 browser gives 940 by 460 at (30, 20).
    const int w = getWidth(), h = getHeight();
    const int pw = juce::jmax (0, juce::jmin (940, w - 40));
    const int ph = juce::jmax (0, juce::jmin (560, h - 40));
    return {(w - pw) / 2, (h - ph) / 2, pw, ph};
}

void PresetBrowser::resized()
{
    // Inside 18 pixels of padding: a 30 pixel header (title left, search right), an 8 pixel gap, a
    // 30 pixel footer of buttons, an 8 pixel gap, then the three-column body under a 16 pixel
    // header row.
    auto inner = panelBounds().reduced (18);

    auto header = inner.removeFromTop (30);
    titleLabel.setBounds (header.withWidth (juce::jmin (140, header.getWidth())));
    const auto searchStrip = header.removeFromRight (220);
    searchBox.setBounds (searchStrip.withSizeKeepingCentre (juce::jmin (220, searchStrip.getWidth()),
                                                            juce::jmin (26, searchStrip.getHeight())));
    inner.removeFromTop (8);

    auto footer = inner.removeFromBottom (30);
    auto place = [] (juce::Component& c, juce::Rectangle<int> strip, int w) {
        c.setBounds (
            strip.withSizeKeepingCentre (juce::jmin (w, strip.getWidth()), juce::jmin (28, strip.getHeight())));
    };
    // Close sits at the far right; Import, Duplicate and Back Up run from the footer's left edge
    // with 6 pixel gaps.
    place (closeButton, footer.removeFromRight (84), 84);
    place (importButton, cutLeft (footer, 86), 86);
    footer.removeFromLeft (6);
    place (duplicateButton, cutLeft (footer, 86), 86);
    footer.removeFromLeft (6);
    place (backUpButton, cutLeft (footer, 92), 92);
    inner.removeFromBottom (8);

    // Three columns: left 190, gap 18, middle, gap 18, right 260.
    auto columns = [] (juce::Rectangle<int> area)
    {
        std::array<juce::Rectangle<int>, 3> c;
        c[0] = area.removeFromLeft (190);
        area.removeFromLeft (18);
        c[2] = area.removeFromRight (260);
        area.removeFromRight (18);
        // e.g. a 904 pixel body leaves 904 - 190 - 18 - 260 - 18 = 418 for the middle column.
        c[1] = area;
        return c;
    };

    auto body = inner;
    const auto headers = columns (body.removeFromTop (16));
    foldersHeader.setBounds (headers[0]);
    presetsHeader.setBounds (headers[1]);
    selectedHeader.setBounds (headers[2]);
    body.removeFromTop (6);
    auto cols = columns (body);

    newFolderButton.setBounds (cols[0].removeFromBottom (28));
    cols[0].removeFromBottom (6);
    folderViewport.setBounds (cols[0]);

    presetViewport.setBounds (cols[1]);
    emptyLabel.setBounds (cols[1]);

    auto right = cols[2];
    // The hint and the detail controls share the right column; refreshDetail shows one set or the
    // other, never both.
    hintLabel.setBounds (right.withTrimmedTop (juce::jmin (20, right.getHeight())));
    auto buttons = right.removeFromBottom (28);
    nameLabel.setBounds (right.removeFromTop (14));
    nameEditor.setBounds (right.removeFromTop (26));
    right.removeFromTop (10);
    folderLabel.setBounds (right.removeFromTop (14));
    folderCombo.setBounds (right.removeFromTop (26));
    right.removeFromTop (12);
    infoLabel.setBounds (right.removeFromTop (58));
    loadButton.setBounds (cutLeft (buttons, 72));
    buttons.removeFromLeft (6);
    deleteButton.setBounds (cutLeft (buttons, 72));
    buttons.removeFromLeft (6);
    revealButton.setBounds (cutLeft (buttons, 72));

    // Stacks rows at a fixed height and sizes the content to their total, row count times
    // rowHeight, so the viewport has the whole list to scroll.
    auto layoutRows = [] (juce::Viewport& viewport, juce::Component& content, auto& rows, int rowHeight)
    {
        const int width = juce::jmax (0, viewport.getWidth() - 10);
        int y = 0;
        for (auto& row : rows)
        {
            row->setBounds (0, y, width, rowHeight);
            y += rowHeight;
        }
        content.setSize (width, y);
    };
    layoutRows (folderViewport, *folderContent, folderRows, folderRowHeight);
    layoutRows (presetViewport, *presetContent, presetRows, presetRowHeight);
}

void PresetBrowser::paint (juce::Graphics& g)
{
    // Dims the parent's whole area, then draws the panel with a drop shadow, rounded fill and
    // outline.
    g.fillAll (juce::Colours::black.withAlpha (0.6f));

    const auto panel = panelBounds();
    juce::DropShadow (juce::Colours::black.withAlpha (0.55f), 22, {0, 8}).drawForRectangle (g, panel);
    g.setColour (Palette::surfaceElev);
    g.fillRoundedRectangle (panel.toFloat(), 6.0f);
    g.setColour (Palette::outline);
    g.drawRoundedRectangle (panel.toFloat(), 6.0f, 1.0f);

    g.setColour (Palette::outlineDim.withAlpha (0.5f));
    // Top is 18 padding + 30 header + 8 gap; the x positions fall in the middle of the two 18
    // pixel gaps: 217 = 18 + 190 + 9, and the second lies 260 + 9 left of the inner right edge.
    const int top = panel.getY() + 56;
    const int height = juce::jmax (0, panel.getHeight() - 36) - 84;
    if (height > 0)
    {
        g.fillRect (panel.getX() + 217, top, 1, height);
        g.fillRect (panel.getX() + (panel.getWidth() - 36) - 251, top, 1, height);
    }
}

// Keeps the browser covering its whole parent whenever the parent is resized.
void PresetBrowser::parentSizeChanged()
{
    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds());
}

// Moves the key listener to the current top-level component whenever the hierarchy changes, so
// keys typed anywhere in that window reach the browser; a top-level browser registers with
// nothing.
void PresetBrowser::parentHierarchyChanged()
{
    auto* top = getTopLevelComponent();
    if (top == this)
        top = nullptr;
    // An unchanged target needs no work, which also avoids adding the listener twice.
    if (top == keyListenerTarget.get())
        return;
    if (auto* old = keyListenerTarget.get())
        old->removeKeyListener (this);
    keyListenerTarget = top;
    if (top != nullptr)
        top->addKeyListener (this);
}

// A click on the dimmed area outside the panel closes the browser.
void PresetBrowser::mouseDown (const juce::MouseEvent& e)
{
    if (!panelBounds().contains (e.getPosition()))
        close();
}

bool PresetBrowser::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        close();
        return true;
    }
    // Space on a focused button and typed letters count as handled only when these helpers say
    // they used the key.
    if (overlay::spacePressesFocusedButton (*this, key))
        return true;
    // Letters typed with the focus on a row, a button or the panel itself search.
    return overlay::typeInto (searchBox, key);
}

// For keys from the top-level window: ignored while the browser is not showing, so the editor
// keeps them; otherwise handled like keys aimed at the browser.
bool PresetBrowser::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (!isShowing())
        return false;
    return keyPressed (key);
}

// Removing the browser is left to the owner through onClose.
void PresetBrowser::close()
{
    if (onClose)
        onClose();
}

//==============================================================================
template <typename Row> void PresetBrowser::retire (std::vector<std::unique_ptr<Row>>& rows)
{
    // Detaches rows and parks them in retiredRows instead of deleting them, since this can run
    // inside a row's own mouse or accessibility callback.
    if (rows.empty())
        return;
    const bool firstRetired = retiredRows.empty();
    for (auto& row : rows)
    {
        if (auto* parent = row->getParentComponent())
            parent->removeChildComponent (row.get());
        retiredRows.push_back (std::move (row));
    }
    rows.clear();

    // Only the first retirement before a flush posts the clear; later ones join the same batch,
    // and the SafePointer skips the clear once the browser is gone.
    if (firstRetired)
        juce::MessageManager::callAsync (
            [safe = juce::Component::SafePointer<PresetBrowser> (this)]
            {
                if (safe != nullptr)
                    safe->retiredRows.clear();
            });
}

// Recomputes the folder list, keeps the selected folder, recreates the folder rows, then refreshes
// the preset list, detail column and layout.
void PresetBrowser::rebuild()
{
    auto& presets = processor.presetManager;
    const int total = presets.getNumPresets();
    const int factory = (int)presets.factoryCount;

    juce::String rememberedPath;
    bool wasFavorites = false;
    // Selection is remembered by path, or by kind for Favorites, because indices shift when
    // sections collapse or groups change; folders with an empty path fall back to All presets.
    if (selectedFolder >= 0 && selectedFolder < (int)folders.size())
    {
        rememberedPath = folders[(size_t)selectedFolder].path;
        wasFavorites = folders[(size_t)selectedFolder].kind == favorites;
    }

    folders.clear();
    // Fields in order: name, path, kind, engine (-1 outside the factory sections) and the list
    // indices.
    Folder all{"All presets", {}, allPresets, -1, {}};
    for (int i = 0; i < total; ++i)
        all.indices.push_back (i);
    folders.push_back (std::move (all));
    // This snapshot gives Favorites its count; refreshPresetList reads the favourites afresh when
    // listing.
    folders.push_back ({"Favorites", {}, favorites, -1, presets.getFavoriteIndices()});

    for (int engine = 0; engine < 2; ++engine)
    {
        // Engine 0 is Classic and 1 Modern; the section lists every factory preset of its engine
        // whatever the category.
        Folder section{engine == 0 ? "Classic" : "Modern", {}, factoryEngine, engine, {}};
        std::vector<Folder> categories;
        for (int i = 0; i < factory; ++i)
        {
            if (presets.getPresetEngineMode (i) != engine)
                continue;
            section.indices.push_back (i);
            const auto* preset = presets.getPreset (i);
            // Presets with no category, or no preset data, are filed under "Presets".
            const juce::String category =
                preset == nullptr || preset->category.isEmpty() ? juce::String ("Presets") : preset->category;
            // Categories keep the order in which they first appear in the factory list.
            auto it = std::find_if (categories.begin(), categories.end(),
                                    [&] (const Folder& f) { return f.name == category; });
            if (it == categories.end())
            {
                categories.push_back ({category, {}, factoryCategory, engine, {}});
                // Repoints the iterator at the new element, since push_back may reallocate.
                it = categories.end() - 1;
            }
            it->indices.push_back (i);
        }
        folders.push_back (std::move (section));
        // Categories are gathered either way but listed only while their section is expanded; the
        // section itself always holds the engine's presets.
        if (!factoryCollapsed[engine])
            for (auto& c : categories)
                folders.push_back (std::move (c));
    }

    // One pass groups all user presets instead of scanning the list once per group.
    const GroupedUserPresets grouped (presets);
    for (const auto& path : presets.getUserGroups())
        folders.push_back ({leafOf (path), path, userGroup, -1, grouped.in (path)});
    // The top-level user folder holds presets whose group is empty and comes after all groups.
    folders.push_back ({"My presets", {}, userRoot, -1, grouped.in ({})});

    // All presets, at index 0, is the fallback when nothing remembered matches.
    selectedFolder = 0;
    for (int i = 0; i < (int)folders.size(); ++i)
    {
        const auto& f = folders[(size_t)i];
        if ((wasFavorites && f.kind == favorites) ||
            (!wasFavorites && rememberedPath.isNotEmpty() && f.path == rememberedPath))
        {
            selectedFolder = i;
            break;
        }
    }

    retire (folderRows);
    for (int i = 0; i < (int)folders.size(); ++i)
    {
        const auto& f = folders[(size_t)i];
        auto row = std::make_unique<FolderRow>();
        row->name = f.name;
        row->count = (int)f.indices.size();
        // Depth is the slash count of a user group path, e.g. "Bass/Sub" is 1; factory categories
        // sit at 1 and other folders at 0.
        row->depth = f.kind == userGroup ? f.path.retainCharacters ("/").length() : (f.kind == factoryCategory ? 1 : 0);
        row->isCategory = f.kind == factoryCategory;
        row->collapseState = f.kind == factoryEngine ? (factoryCollapsed[f.engine] ? 1 : 0) : -1;
        // Only user groups drag; the "f:" prefix tells folder drags from preset drags, which use
        // "p:".
        row->dragDescription = f.kind == userGroup ? "f:" + f.path : juce::String();
        // Drops land only on user folders; the row hands performDrop its path, empty for My
        // presets.
        row->acceptsDrops = f.kind == userRoot || f.kind == userGroup;
        // The closures capture the folder index, which holds because the rows are recreated each
        // time folders is rebuilt.
        row->isSelected = [this, i] { return selectedFolder == i; };
        row->onClick = [this, i] (const juce::MouseEvent& e) { folderClicked (i, &e); };
        row->onActivate = [this, i] { folderClicked (i, nullptr); };
        row->onDrop = [this, path = f.path] (const juce::String& description)
        { return performDrop (description, path); };
        // e.g. "Bass, 3 presets"; an empty folder's title is just its name.
        row->setTitle (row->count >= 1 ? f.name + ", " + juce::String (row->count) + " presets" : f.name);
        folderContent->addAndMakeVisible (*row);
        folderRows.push_back (std::move (row));
    }

    refreshPresetList();
    refreshDetail();
    resized();
}

void PresetBrowser::folderClicked (int index, const juce::MouseEvent* e)
{
    if (index < 0 || index >= (int)folders.size())
        return;
    const auto& f = folders[(size_t)index];
    // An engine section toggles on any click, right-clicks too, and rebuild then runs inside this
    // row's own mouseDown.
    if (f.kind == factoryEngine)
    {
        const int engine = f.engine;
        factoryCollapsed[engine] = !factoryCollapsed[engine];
        rebuild();
        // rebuild renumbers the folders, so the section is found again by kind and engine and
        // selected.
        for (int i = 0; i < (int)folders.size(); ++i)
            if (folders[(size_t)i].kind == factoryEngine && folders[(size_t)i].engine == engine)
            {
                selectFolder (i);
                break;
            }
        return;
    }
    // e is null for an accessibility press, so a menu opens only on a real popup click.
    if (e != nullptr && e->mods.isPopupMenu())
    {
        showFolderMenu (index, e->getScreenPosition());
        return;
    }
    selectFolder (index);
}

// Repaints the rows instead of recreating them, since each asks isSelected as it paints.
void PresetBrowser::selectFolder (int index)
{
    if (index < 0 || index >= (int)folders.size())
        return;
    selectedFolder = index;
    refreshPresetList();
    for (auto& row : folderRows)
        row->repaint();
}

bool PresetBrowser::matchesSearch (int index) const
{
    // Case-insensitive substring match on the preset's name or its group path; blank or
    // whitespace-only text matches all.
    const auto text = searchBox.getText().trim();
    if (text.isEmpty())
        return true;
    auto& presets = processor.presetManager;
    return presets.getPresetName (index).containsIgnoreCase (text) || presetGroupOf (index).containsIgnoreCase (text);
}

juce::String PresetBrowser::leafOf (const juce::String& path)
{
    // e.g. "Bass/Sub" gives "Sub"; a path with no slash is returned whole.
    return path.fromLastOccurrenceOf ("/", false, false);
}

juce::String PresetBrowser::presetGroupOf (int index) const
{
    return processor.presetManager.getPresetGroup (index);
}

void PresetBrowser::refreshPresetList()
{
    auto& presets = processor.presetManager;
    const int current = processor.findCurrentProgram();

    visiblePresets.clear();
    if (selectedFolder >= 0 && selectedFolder < (int)folders.size())
    {
        const auto& f = folders[(size_t)selectedFolder];
        // Favourites are read afresh, so a toggled star shows before any rebuild.
        const auto source = f.kind == favorites ? presets.getFavoriteIndices() : f.indices;
        const auto text = searchBox.getText().trim();
        for (int i : source)
            if (text.isEmpty() || matchesSearch (i))
                visiblePresets.push_back (i);
        // Sorted by name ignoring case, whatever order the folder held.
        std::sort (visiblePresets.begin(), visiblePresets.end(),
                   [&presets] (int a, int b)
                   { return presets.getPresetName (a).compareIgnoreCase (presets.getPresetName (b)) < 0; });
    }

    retire (presetRows);
    const int factory = (int)presets.factoryCount;
    // Read by position k, so it holds one flag per visible preset in the same order.
    const auto favourites = presets.favoriteMarks (visiblePresets);
    for (size_t k = 0; k < visiblePresets.size(); ++k)
    {
        const int i = visiblePresets[k];
        const auto* preset = presets.getPreset (i);
        auto row = std::make_unique<PresetRow>();
        row->name = presets.getPresetName (i);
        // Rows keep a pointer into the preset's own step data, so they are valid only until the
        // manager's presets change.
        row->stepSeqData = preset != nullptr && preset->hasStepSeq ? &preset->stepSeq : nullptr;
        // Both the processor's current program and the browser's selection are highlighted.
        row->highlighted = i == current || i == selectedPreset;
        row->favorite = favourites[k];
        row->onStar = [this, i] { toggleFavorite (i); };
        // Only user presets, at or past factoryCount, can be dragged, described as "p:" plus the
        // list index.
        row->dragDescription = i >= factory ? "p:" + juce::String (i) : juce::String();
        row->onClick = [this, i] (const juce::MouseEvent& e) { presetClicked (i, &e); };
        row->onActivate = [this, i] { presetClicked (i, nullptr); };
        juce::String title = row->name;
        // e.g. "Lead, 8 step envelope" when the first sequence has 8 volume steps.
        if (row->stepSeqData != nullptr && (*row->stepSeqData)[0].numVol > 0)
            title << ", " << (*row->stepSeqData)[0].numVol << " step envelope";
        row->setTitle (title);
        presetContent->addAndMakeVisible (*row);
        presetRows.push_back (std::move (row));
    }

    if (visiblePresets.empty())
        emptyLabel.setText (searchBox.getText().isNotEmpty() ? "Nothing matches that search" : "This folder is empty",
                            juce::dontSendNotification);
    else
        emptyLabel.setText ({}, juce::dontSendNotification);
    // The label is visible only when the list is empty, showing one of the two messages above.
    emptyLabel.setVisible (visiblePresets.empty());

    // Lays out the new rows and resizes the content for scrolling.
    resized();
    repaint();
}

void PresetBrowser::presetClicked (int index, const juce::MouseEvent* e)
{
    // Right-click opens the menu, double-click loads, and a single click or accessibility press
    // selects.
    if (e != nullptr && e->mods.isPopupMenu())
        showPresetMenu (index, e->getScreenPosition());
    else if (e != nullptr && e->getNumberOfClicks() > 1)
        loadPreset (index);
    else
        selectPreset (index);
}

// Updates highlight flags on the existing rows, which line up with visiblePresets by position.
void PresetBrowser::updateHighlights()
{
    const int current = processor.findCurrentProgram();
    for (size_t k = 0; k < presetRows.size() && k < visiblePresets.size(); ++k)
    {
        const int i = visiblePresets[k];
        presetRows[k]->highlighted = i == current || i == selectedPreset;
        presetRows[k]->repaint();
    }
}

void PresetBrowser::selectPreset (int index)
{
    selectedPreset = index;
    refreshDetail();
    updateHighlights();
}

// Rebuilds the list after the owner loads, so the highlight moves to the new current program.
void PresetBrowser::loadPreset (int index)
{
    if (onLoad)
        onLoad (index);
    refreshPresetList();
}

// Appends up to 4 skipped library paths, "." shown as My presets, to the base hint; e.g. 6 skipped
// give four names and "and 2 more", plus a note when reading stopped early.
juce::String PresetBrowser::hintText (const juce::StringArray& skipped, bool lookedAtAll)
{
    juce::String text ("Select a preset to rename or move it.\nDouble-click to load.");
    // Nothing skipped and the whole library read gives just the base hint.
    if (skipped.isEmpty() && lookedAtAll)
        return text;

    // Links the library does not follow (to the system, to the home folder) would otherwise just
    // seem to be empty, and so would the folders a reading stopped short of.
    constexpr int shown = 4;
    juce::StringArray names;
    for (int i = 0; i < juce::jmin (shown, skipped.size()); ++i)
        names.add (ui::MessageBoxes::quoted (skipped[i] == "." ? juce::String ("My presets") : skipped[i]));
    if (skipped.size() > shown)
        names.add ("and " + juce::String (skipped.size() - shown) + " more");
    text << "\n\nNot listed: " << names.joinIntoString (", ")
         << ". Links out of your presets folder into system or home folders, and folders too deep or too many to "
            "list, are left out.";
    if (!lookedAtAll)
        text << " Reading stopped after " << LibraryWalk::maxLookedAt
             << " files, so presets in these folders may be missing: move files that are not presets out of your "
                "presets folder.";
    return text;
}

// Shows the hint while nothing valid is selected; otherwise fills name, folder and info, with
// editing allowed only for user presets.
void PresetBrowser::refreshDetail()
{
    auto& presets = processor.presetManager;
    const bool valid = selectedPreset >= 0 && selectedPreset < presets.getNumPresets();
    // Indices at or past factoryCount are user presets; factory presets can be loaded but not
    // renamed, moved, deleted or revealed.
    const bool user = valid && selectedPreset >= (int)presets.factoryCount;

    hintLabel.setText (hintText (presets.getSkippedLibraryPaths(), presets.libraryLookedAtInFull()),
                       juce::dontSendNotification);
    hintLabel.setVisible (!valid);
    duplicateButton.setEnabled (valid);
    for (juce::Component* c :
         std::initializer_list<juce::Component*>{&nameLabel, &nameEditor, &folderLabel, &folderCombo, &infoLabel,
                                                 &loadButton, &deleteButton, &revealButton})
        c->setVisible (valid);
    if (!valid)
        return;

    nameEditor.setText (presets.getPresetName (selectedPreset), false);
    nameEditor.setReadOnly (!user);
    for (juce::Component* c :
         std::initializer_list<juce::Component*>{&nameEditor, &folderCombo, &deleteButton, &revealButton})
        c->setEnabled (user);
    loadButton.setEnabled (true);

    folderCombo.clear (juce::dontSendNotification);
    // folderChoices[k] maps to combo ID k + 1, as combo IDs must not be zero; entry 0 (ID 1) is
    // the top level, the empty group.
    folderChoices.assign (1, juce::String());
    for (const auto& g : presets.getUserGroups())
        folderChoices.push_back (g);
    folderCombo.addItem ("Top level", 1);
    for (size_t k = 1; k < folderChoices.size(); ++k)
        folderCombo.addItem (folderChoices[k], (int)k + 1);
    const auto group = presetGroupOf (selectedPreset);
    // Selecting without notification keeps filling the combo from triggering commitMove.
    for (size_t k = 0; k < folderChoices.size(); ++k)
        if (folderChoices[k] == group)
            folderCombo.setSelectedId ((int)k + 1, juce::dontSendNotification);

    juce::String info;
    if (const auto* preset = presets.getPreset (selectedPreset))
    {
        if (preset->sourceFile.isNotEmpty())
            info << "From " << preset->sourceFile << "\n";
        if (preset->imported.isNotEmpty())
            info << "Imported " << preset->imported.substring (0, 10) << "\n";
        if (preset->hasStepSeq)
            info << "Has step sequence\n";
    }
    // Factory presets always end their info with the read-only note.
    if (!user)
        info << "Factory preset (read only)";
    infoLabel.setText (info.trim(), juce::dontSendNotification);
}

// Selects by name and group instead of by index, since indices change when the list is rebuilt; a
// preset no longer found leaves the selection as it is.
void PresetBrowser::selectAgain (const juce::String& name, const juce::String& group)
{
    const int index = processor.presetManager.indexOfPreset (name, group);
    if (index < 0)
        return;
    selectedPreset = index;
    refreshDetail();
    updateHighlights();
}
} // namespace vesk
