/*
 * Builds the sequencer bar: a header band whose lamp and title it paints itself, with the rate
 * slider, sync switch, division box and MIDI button laid out from the right, above the step grid.
 * The enable toggle draws nothing; a press on the header flips it, and its state-change hook
 * repaints only the header when the state really changes. The MIDI button works two ways. A click
 * renders the selected channel's pattern and offers a save dialog. A drag past the threshold
 * renders the same file and hands it to the platform's drag-out, and `dragStarted` keeps that drag
 * from also counting as a click. The pattern is always copied from the processor under its write
 * lock before it is written out.
 */
#include "ui/panels/SeqPanelComponent.h"

#include "chipimport/ExportFiles.h"
#include "chipimport/MidiExport.h"
#include "processor/BrennikProcessor.h"
#include "ui/shell/BrennikUi.h"
#include "ui/shell/MessageBoxes.h"
#include "ui/shell/Platform.h"
#include "ui/topbar/FileSaver.h"

#include <mutex>

namespace vesk
{
namespace
{
using ui::BarSections;
using ui::Palette;

// Pixels the pointer must travel from the press before a file drag starts; the distance must
// exceed it, so 9 px starts a drag and 8 px does not.
constexpr int dragThreshold = 8;

// A slice of `width` or what is left, off the right end of the row.
juce::Rectangle<int> takeRight (juce::Rectangle<int>& row, int width)
{
    // Capping at the remaining width means a narrow row hands out what is left and then zero-width
    // slices, never negative ones: with 50 px left, a request for 70 returns all 50 and leaves 0.
    return row.removeFromRight (juce::jmin (width, row.getWidth()));
}
} // namespace

SeqPanelComponent::SeqPanelComponent (juce::AudioProcessorValueTreeState& parameters, BrennikProcessor& p)
    : processor (p)
    , apvts (parameters)
    , stepGrid (p)
{
    enableToggle.setClickingTogglesState (true);
    // The toggle keeps its bounds, focus and clicks but paints nothing; `paint` draws the lamp in
    // its place.
    enableToggle.setLookAndFeel (&invisibleLAF);
    enableToggle.setWantsKeyboardFocus (true);
    enableToggle.setTooltip ("Enable Step Sequencer");
    enableToggle.setTitle ("Enable Step Sequencer");
    enableAttachment = std::make_unique<ui::ButtonAttachment> (parameters, "seqEnabled", enableToggle);
    // The title's colour follows the switch too, and the toggle only repaints itself.
    shownOn = enableToggle.getToggleState();
    enableToggle.onStateChange = [this]
    {
        // Comparing with `shownOn` skips repaints for notifications that leave the state as it
        // was.
        if (enableToggle.getToggleState() != shownOn)
        {
            shownOn = enableToggle.getToggleState();
            // Only the header band holds the lamp and title, so only that strip, capped at the
            // component's height, is repainted.
            repaint (0, 0, getWidth(), juce::jmin (getHeight(), BarSections::headerHeight));
        }
    };

    rateSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    rateSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 48, 18);
    rateSlider.setTooltip ("Step rate in Hz (or synced to host tempo)");
    rateAttachment = std::make_unique<ui::SliderAttachment> (parameters, "seqRate", rateSlider);

    rateLabel.setText ("Rate", juce::dontSendNotification);
    rateLabel.setFont (ui::labelFont (11.0f));
    rateLabel.setColour (juce::Label::textColourId, Palette::textHint);
    rateLabel.setJustificationType (juce::Justification::centredRight);

    syncToggle.setButtonText ("Sync");
    syncToggle.setTooltip ("Sync step rate to host tempo");
    syncToggle.setColour (juce::ToggleButton::textColourId, Palette::textSecondary);
    syncToggle.setColour (juce::ToggleButton::tickColourId, Palette::primary);
    syncAttachment = std::make_unique<ui::ButtonAttachment> (parameters, "seqSyncEnabled", syncToggle);

    // Item IDs start at 1 because a combo box treats ID 0 as no selection.
    syncDivBox.addItemList ({"1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/4T", "1/8T", "1/16T"}, 1);
    syncDivBox.setTooltip ("Step sequencer tempo sync note division");
    syncDivAttachment = std::make_unique<ui::ComboBoxAttachment> (parameters, "seqSyncDiv", syncDivBox);

    midiButton.setButtonText ("MIDI");
    midiButton.setTooltip ("Drag this channel's pattern into your DAW as a MIDI clip (notes from the pitch lane, "
                           "velocities from the volume lane), or click to save a .mid file.");
    midiButton.setColour (juce::TextButton::buttonColourId, Palette::surfaceHi);
    midiButton.setColour (juce::TextButton::textColourOffId, Palette::primaryText);
    midiButton.setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    // The drag button calls this hook only when a drag passes the threshold; a plain click goes
    // through `onClick`.
    midiButton.renderFile = [this] { return renderPatternFile(); };
    midiButton.onClick = [this] { savePatternByClick(); };

    for (auto* child : std::initializer_list<juce::Component*>{&enableToggle, &rateSlider, &rateLabel, &syncToggle,
                                                               &syncDivBox, &midiButton, &stepGrid})
        addAndMakeVisible (child);
}

SeqPanelComponent::~SeqPanelComponent()
{
    // Detaches the look-and-feel from the toggle before the panel's members are destroyed.
    enableToggle.setLookAndFeel (nullptr);
}

//==============================================================================
void SeqPanelComponent::resized()
{
    const auto w = getWidth();
    // The header is at most `headerHeight` high, and never taller than the panel itself.
    const auto h = juce::jmin (getHeight(), BarSections::headerHeight);

    enableToggle.setBounds (BarSections::toggleBounds (0, getWidth(), 1));

    // An 8-px margin inside the header; controls are cut from the right end. At width 600 the row
    // is 584. Division box 70, gap 6, sync 58 and gap 10 leave 440, so the slider gets min(200,
    // 220) = 200. Gap 4, label 36, gap 12 and MIDI 52 then leave 136 px on the left for the title.
    juce::Rectangle<int> row (8, 8, juce::jmax (w - 16, 0), juce::jmax (h - 16, 0));
    syncDivBox.setBounds (takeRight (row, 70));
    takeRight (row, 6);
    syncToggle.setBounds (takeRight (row, 58));
    takeRight (row, 10);
    // The slider takes at most half of what remains, so the label and MIDI button keep room in a
    // narrow bar.
    rateSlider.setBounds (takeRight (row, juce::jmin (200, row.getWidth() / 2)));
    takeRight (row, 4);
    rateLabel.setBounds (takeRight (row, 36));
    takeRight (row, 12);
    midiButton.setBounds (takeRight (row, 52));

    // The step grid fills the body under the header with a 6-px margin, clamped so it never gets a
    // negative size.
    stepGrid.setBounds (6, h + 6, juce::jmax (w - 12, 0), juce::jmax (getHeight() - h - 12, 0));
}

void SeqPanelComponent::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = juce::jmin (getHeight(), BarSections::headerHeight);
    const auto on = enableToggle.getToggleState();

    BarSections::paintHeaderBand (g, w, h, {Palette::primary, 0.5f, false, false});
    // The lamp sits at `lampInset` across, centred down the header, and is lit while the switch is
    // on.
    BarSections::paintLamp (g, (float)BarSections::lampInset, (float)h / 2.0f, on);

    // The title dims with the switch, matching the lamp.
    g.setColour (on ? Palette::textPrimary : Palette::textHint);
    g.setFont (ui::displayFont (12.0f));
    g.drawText ("STEP SEQUENCER", BarSections::titleInset, 0, juce::jmax (w - BarSections::titleInset, 0), h,
                juce::Justification::centredLeft, true);

    g.setColour (Palette::surfaceHi);
    g.fillRect (0, h, w, getHeight() - h);
    g.setColour (Palette::outlineDim.withAlpha (0.6f));
    // A 1-px divider at the top of the body.
    g.fillRect (0, BarSections::bodyTop, w, 1);
}

void SeqPanelComponent::mouseDown (const juce::MouseEvent& e)
{
    // `sendNotification` lets the toggle's listeners, such as its parameter attachment, see the
    // flip, as if the toggle itself had been clicked.
    if (BarSections::isHeaderPress (e.getPosition()))
        enableToggle.setToggleState (!enableToggle.getToggleState(), juce::sendNotification);
}

//==============================================================================
juce::String SeqPanelComponent::patternName() const
{
    static const juce::StringArray chNames{"Pulse 1", "Pulse 2", "Triangle", "Noise",
                                           "DPCM",    "VRC6 P1", "VRC6 P2",  "VRC6 Saw"};
    // The index is clamped, so any selected channel maps to one of the eight names; 9, for
    // example, gives "VRC6 Saw".
    return "Brennik Pattern " + chNames[juce::jlimit (0, 7, stepGrid.selectedChannel)];
}

juce::File SeqPanelComponent::renderPatternFile (ExportStatus* status)
{
    const auto c = juce::jlimit (0, 7, stepGrid.selectedChannel);
    // A missing parameter yields null, in which case the file is written at 8.
    const auto* rate = apvts.getRawParameterValue ("seqRate");

    // A restore on a host thread may be replacing the data: take the copy under the writers' lock.
    StepSequenceData pattern;
    {
        // Copying under the writers' lock means the export never sees a half-replaced pattern; the
        // lock is released before the slower file write.
        std::lock_guard<std::mutex> lock (processor.stepDataWriteLock);
        pattern.loadSharedFrom (processor.stepData[(size_t)c]);
    }
    return midiexport::writeSeqPatternFile (pattern, rate != nullptr ? rate->load() : 8.0f, patternName(), 60, status);
}

void SeqPanelComponent::savePatternByClick()
{
    // The base `mouseUp` fires the click before `dragStarted` is cleared, so a release that ends a
    // drag lands here with the flag still set and saves nothing.
    if (midiButton.dragStarted)
        return;

    // Starts as a failed write, so a missing file with no status set is reported as a save
    // failure.
    auto status = ExportStatus::writeFailed;
    const auto file = renderPatternFile (&status);
    if (!file.existsAsFile())
    {
        if (status == ExportStatus::nothingToWrite)
            ui::MessageBoxes::warn (this, "Nothing to export",
                                    "This channel has no pitch steps. Draw a pattern in the pitch lane first.");
        else
            ui::FileSaver::showSaveFailed (this, midiexport::seqPatternFilePath (patternName()));
        return;
    }

    // The chooser is kept in `saveChooser` so it stays alive while the asynchronous dialog is
    // open.
    saveChooser = ui::Platform::get().chooseFileToSave (
        *this, "Save MIDI Pattern",
        juce::File::getSpecialLocation (juce::File::userDesktopDirectory).getChildFile (file.getFileName()), "*.mid",
        true,
        [safeThis = juce::Component::SafePointer<SeqPanelComponent> (this), file] (const juce::File& chosen)
        {
            // The panel may be gone by the time the dialog answers; the copy is only made while it
            // still exists.
            if (safeThis != nullptr)
                ui::FileSaver::saveCopyAs (safeThis.getComponent(), file, chosen, "mid");
        });
}

//==============================================================================
void SeqPanelComponent::MidiDragButton::mouseDown (const juce::MouseEvent& e)
{
    // A file drag on X11 can swallow the release that would have cleared the flag.
    dragStarted = false;
    juce::TextButton::mouseDown (e);
}

void SeqPanelComponent::MidiDragButton::mouseDrag (const juce::MouseEvent& e)
{
    // The flag is set before rendering, so the rest of this gesture's drag events do not render
    // again.
    if (!dragStarted && renderFile && e.getDistanceFromDragStart() > dragThreshold)
    {
        dragStarted = true;
        const auto file = renderFile();
        // With nothing written, such as an empty pitch lane, no drag starts, but the flag stays
        // set so the release does not open a save either.
        if (file.existsAsFile())
            ui::Platform::get().dragFilesOut ({file.getFullPathName()}, false, this, {});
    }
    juce::TextButton::mouseDrag (e);
}

void SeqPanelComponent::MidiDragButton::mouseUp (const juce::MouseEvent& e)
{
    // The base class runs first, so the click handler still sees this gesture's drag flag before
    // it is reset.
    juce::TextButton::mouseUp (e);
    dragStarted = false;
}
} // namespace vesk
