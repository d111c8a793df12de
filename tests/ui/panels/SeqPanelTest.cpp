// The sequencer bar on a real processor: layout, header presses, and the MIDI button's click,
// drag and save road with its message boxes.
#include "ui/FakePlatform.h"
#include "ui/panels/BarTestSupport.h"

#include "chipimport/MidiExport.h"
#include "ui/panels/SeqPanelComponent.h"
#include "ui/topbar/FileSaver.h"

namespace
{
using namespace bartest;
using vesk::SeqPanelComponent;
using Rect = juce::Rectangle<int>;

// The message box on screen, if any.
juce::AlertWindow* openAlert()
{
    // Scans every modal component and returns the first one that is an AlertWindow; other modal
    // components are skipped.
    auto* modal = juce::ModalComponentManager::getInstance();
    for (int i = 0; i < modal->getNumModalComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (modal->getModalComponent (i)))
            return alert;
    return nullptr;
}

// Presses a button of the open box and lets it close.
void answer (const char* button)
{
    auto* alert = openAlert();
    // An ASSERT in a void helper returns from answer only, so the calling test goes on after this
    // failure.
    ASSERT_NE (alert, nullptr);
    alert->triggerButtonClick (button);
    // Three rounds of messages let the button's handling and the box's dismissal run before the
    // check that no box is left.
    for (int i = 0; i < 3; ++i)
        uitest::pumpMessages();
    EXPECT_EQ (openAlert(), nullptr);
}

// The open box's title and text, as it offers them to a screen reader.
juce::String alertText()
{
    auto* alert = openAlert();
    // The placeholder text makes a comparison fail readably instead of dereferencing null.
    return alert != nullptr ? alert->getDescription() : juce::String ("(no box)");
}

// The members are built in order: the processor, then the fake platform, then the bar, then a
// window that shows the bar at its design size. Teardown runs in reverse order, so the window goes
// before the bar.
struct SeqPanelFixture : testing::Test
{
    BrennikProcessor processor;
    FakePlatform desktop;
    SeqPanelComponent bar{processor.apvts, processor};
    DesktopWindow window{bar, 1280, 180};
    juce::File folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("saves");

    SeqPanelFixture()
    {
        // The folder is wiped and recreated for each test, so the child-file counts in SaveRoad
        // start from an empty folder.
        folder.deleteRecursively();
        folder.createDirectory();
    }
    ~SeqPanelFixture() override
    {
        // Closes any box a test left open, pressing Cancel where the box has several buttons and
        // OK otherwise, until no box remains. This keeps a modal from outliving the fixture.
        while (openAlert() != nullptr)
            answer (openAlert()->getNumButtons() > 1 ? "Cancel" : "OK");
    }

    // Channel 7 (VRC6 saw) with four pitch steps and one loud volume step, shown in the grid.
    void drawSawPattern()
    {
        // Edits a copy of all eight channels and publishes the whole array, which is the same road
        // the grid tests use.
        auto steps = processor.stepData;
        auto& saw = steps[7];
        saw.numPitch = 4;
        saw.pitch[0] = 0;
        saw.pitch[1] = 12;
        saw.pitch[2] = -12;
        saw.pitch[3] = 7;
        saw.numVol = 1;
        saw.vol[0] = 15;
        processor.publishStepData (steps);
        // Selecting channel 7 makes it the channel the MIDI button exports and names. The assert
        // confirms that the click's message was handled.
        bar.stepGrid.channelButtons[7].triggerClick();
        uitest::pumpMessages();
        ASSERT_EQ (bar.stepGrid.selectedChannel, 7);
    }

    // The button's centre, with the X pointer put there: a button asks the real pointer whether
    // a drag is still over it.
    juce::Point<int> midiCentre() const
    {
        const auto centre = bar.midiButton.getBounds().getCentre();
        // Moves the global pointer as well as returning the point, because the button checks the
        // real pointer position during a drag.
        juce::Desktop::setMousePosition (bar.localPointToGlobal (centre));
        return centre;
    }

    // A click on the MIDI button that opens the save dialog; returns its answer.
    std::function<void (const juce::File&)> openSaveDialog()
    {
        // Returns an empty function when the click did not add exactly one save request, for
        // example when a box appeared instead. Calling that empty std::function, as SaveRoad does,
        // throws std::bad_function_call.
        const auto before = desktop.saveRequests.size();
        window.click (midiCentre());
        if (desktop.saveRequests.size() != before + 1)
            return {};
        return desktop.saveRequests.back().done;
    }
};

TEST_F (SeqPanelFixture, LayoutAtTheDesignSizeAndBelow)
{
    // At 1280 px the header controls line up from the right edge: the division box ends at 1272,
    // and each control sits left of the next with gaps of 6, 6, 10, 4 and 12 px. The grid fills
    // the width below, 6 px in from each side.
    EXPECT_EQ (bar.enableToggle.getBounds(), Rect (5, 4, 32, 32));
    EXPECT_EQ (bar.syncDivBox.getBounds(), Rect (1202, 8, 70, 24));
    EXPECT_EQ (bar.syncToggle.getBounds(), Rect (1138, 8, 58, 24));
    EXPECT_EQ (bar.rateSlider.getBounds(), Rect (928, 8, 200, 24));
    EXPECT_EQ (bar.rateLabel.getBounds(), Rect (888, 8, 36, 24));
    EXPECT_EQ (bar.midiButton.getBounds(), Rect (824, 8, 52, 24));
    EXPECT_EQ (bar.stepGrid.getBounds(), Rect (6, 46, 1268, 128));

    EXPECT_EQ (bar.enableToggle.getTooltip(), "Enable Step Sequencer");
    EXPECT_EQ (bar.enableToggle.getTitle(), "Enable Step Sequencer");
    EXPECT_EQ (bar.rateLabel.getText(), "Rate");
    EXPECT_EQ (bar.midiButton.getButtonText(), "MIDI");
    expectBoxesListChoices (bar, processor, {{"seqSyncDiv", "Step sequencer tempo sync note division"}});
    EXPECT_EQ (bar.syncDivBox.getText(), "1/16");
    // As the last child, the grid is painted over its siblings and gets hit tests first.
    EXPECT_EQ (bar.getIndexOfChildComponent (&bar.stepGrid), bar.getNumChildComponents() - 1) << "grid on top";

    // At 14 by 30 the header controls collapse to zero width. The grid keeps its 6 px side
    // margins, giving a width of 14 − 12 = 2, and its height clamps to 0 because its top of 36
    // lies below 30. Only the lamp keeps its fixed rectangle.
    bar.setSize (14, 30);
    for (auto* c : std::initializer_list<juce::Component*>{&bar.syncDivBox, &bar.syncToggle, &bar.rateSlider,
                                                           &bar.rateLabel, &bar.midiButton})
        EXPECT_EQ (c->getWidth(), 0);
    EXPECT_EQ (bar.stepGrid.getBounds(), Rect (6, 36, 2, 0));
    EXPECT_EQ (bar.enableToggle.getBounds(), Rect (5, 4, 32, 32));
}

TEST_F (SeqPanelFixture, HeaderPressesFlipTheSequencer)
{
    const auto on = [this] { return plainValue (processor, "seqEnabled") > 0.5f; };
    // Row 39 is still the header and row 40 is not: a click on the title flips the sequencer,
    // while clicks below the header or left of the grid leave it alone.
    window.click ({300, 39}); // the title
    EXPECT_TRUE (on());
    window.click ({300, 40}); // below the header, beside the grid
    window.click ({3, 100});
    EXPECT_TRUE (on());
    window.click ({16, 20}); // the lamp: the invisible toggle flips on release
    EXPECT_FALSE (on());
    // A press alone changes nothing; the flip comes with the release.
    window.press ({16, 20});
    EXPECT_FALSE (on());
    window.release ({16, 20});
    EXPECT_TRUE (on());

    // Parameter changes made outside the UI reach the bar's controls once messages are pumped.
    setParameter (processor, "seqEnabled", 0.0f);
    setParameter (processor, "seqRate", 20.0f);
    setParameter (processor, "seqSyncEnabled", 1.0f);
    setParameter (processor, "seqSyncDiv", 6.0f);
    uitest::pumpMessages();
    EXPECT_FALSE (bar.enableToggle.getToggleState()) << "host changes reach the lamp";
    EXPECT_DOUBLE_EQ (bar.rateSlider.getValue(), 20.0);
    EXPECT_TRUE (bar.syncToggle.getToggleState());
    EXPECT_EQ (bar.syncDivBox.getText(), "1/4T");
}

TEST_F (SeqPanelFixture, MidiButtonClicksBelowNinePixelsAndDragsFromNine)
{
    drawSawPattern();
    const auto start = midiCentre();

    // An 8 px movement stays a click and opens the save dialog, while 9 px below starts a file
    // drag. The threshold lies between the two.
    window.dragBy (start, {8, 0}, 8);
    ASSERT_EQ (desktop.saveRequests.size(), 1u) << "8 px is a click";
    EXPECT_TRUE (desktop.drags.empty());
    const auto& request = desktop.saveRequests[0];
    EXPECT_EQ (request.title, "Save MIDI Pattern");
    EXPECT_EQ (request.patterns, "*.mid");
    EXPECT_TRUE (request.warnsAboutOverwriting);
    // The suggested name is built from the selected channel's name, and the file is suggested on
    // the desktop.
    EXPECT_EQ (request.start, juce::File::getSpecialLocation (juce::File::userDesktopDirectory)
                                  .getChildFile ("Brennik Pattern VRC6 Saw.mid"));

    window.dragBy (start, {0, 9}, 9);
    ASSERT_EQ (desktop.drags.size(), 1u) << "9 px drags";
    EXPECT_EQ (desktop.saveRequests.size(), 1u) << "the release after a drag saves nothing";
    const auto& drag = desktop.drags[0];
    EXPECT_FALSE (drag.canMoveFiles);
    EXPECT_EQ (drag.source, &bar.midiButton);
    ASSERT_EQ (drag.files.size(), 1);
    const juce::File dragged (drag.files[0]);
    EXPECT_EQ (dragged.getFileName(), "Brennik Pattern VRC6 Saw.mid");
    EXPECT_EQ (dragged, vesk::midiexport::seqPatternFilePath ("Brennik Pattern VRC6 Saw"));

    juce::FileInputStream in (dragged);
    juce::MidiFile midi;
    ASSERT_TRUE (midi.readFrom (in));
    // At 960 ticks per quarter note, the 240-tick spacing checked below is a sixteenth note. The
    // notes are 60 plus each pitch step: 0, 12, −12 and 7 give 60, 72, 48 and 67.
    EXPECT_EQ (midi.getTimeFormat(), 960);
    ASSERT_EQ (midi.getNumTracks(), 1);
    juce::Array<int> notes;
    double tempo = 0.0;
    for (const auto* event : *midi.getTrack (0))
    {
        if (event->message.isNoteOn())
        {
            notes.add (event->message.getNoteNumber());
            EXPECT_EQ (event->message.getVelocity(), 127);
            EXPECT_EQ (event->message.getTimeStamp(), 240.0 * (notes.size() - 1));
        }
        if (event->message.isTempoMetaEvent())
            tempo = event->message.getTempoSecondsPerQuarterNote();
    }
    EXPECT_EQ (notes, juce::Array<int> ({60, 72, 48, 67}));
    // 0.5 s per quarter note is 120 beats per minute at the default rate parameter of 8.
    EXPECT_DOUBLE_EQ (tempo, 0.5) << "rate 8: 120 beats a minute";

    // A click after a drag saves again; so does a click after a drag whose release never came.
    EXPECT_TRUE (openSaveDialog() != nullptr);
    window.press (start);
    window.drag (start + juce::Point<int> (20, 0));
    EXPECT_EQ (desktop.drags.size(), 2u);
    // The flag is set by hand to stand for a drag whose release never reached the button. The
    // press inside openSaveDialog has to clear it, or the click would be ignored.
    bar.midiButton.dragStarted = true; // the file drag swallowed the release
    window.release (start + juce::Point<int> (20, 0));
    bar.midiButton.dragStarted = true;
    EXPECT_TRUE (openSaveDialog() != nullptr) << "a new press clears the flag";
}

TEST_F (SeqPanelFixture, NothingToExport)
{
    // With an empty pattern, neither a 12 px drag nor a click produces a file.
    window.dragBy (midiCentre(), {0, 12}, 6);
    EXPECT_TRUE (desktop.drags.empty()) << "an empty pattern starts no drag";
    EXPECT_EQ (openAlert(), nullptr) << "and shows nothing";

    window.click (midiCentre());
    EXPECT_TRUE (desktop.saveRequests.empty());
    EXPECT_EQ (alertText(),
               "Nothing to export. This channel has no pitch steps. Draw a pattern in the pitch lane first.");
    answer ("OK");
}

TEST_F (SeqPanelFixture, AFailedExportIsNotAnEmptyPattern)
{
    // Something the exporter cannot remove stands where channel 6's pattern goes.
    const auto target = vesk::midiexport::seqPatternFilePath ("Brennik Pattern VRC6 P2");
    // A folder that contains a file sits at the export path, so writing fails. The bar must report
    // that failure, not claim the pattern is empty.
    target.deleteRecursively();
    ASSERT_TRUE (target.getChildFile ("keep").create());

    auto steps = processor.stepData;
    // Two pitch steps with their default values already count as a pattern to export.
    steps[6].numPitch = 2;
    processor.publishStepData (steps);
    bar.stepGrid.channelButtons[6].triggerClick();
    uitest::pumpMessages();

    window.click (midiCentre());
    EXPECT_TRUE (desktop.saveRequests.empty());
    EXPECT_EQ (alertText(), "Save failed. Couldn't write " + target.getFullPathName() + ".");
    answer ("OK");
    // The target lies outside the fixture's folder, so it is removed here.
    target.deleteRecursively();
}

TEST_F (SeqPanelFixture, SaveRoad)
{
    drawSawPattern();
    const auto exported = vesk::midiexport::seqPatternFilePath ("Brennik Pattern VRC6 Saw");

    // Cancelled: nothing.
    openSaveDialog() (juce::File());
    // An empty File from the dialog means the dialog was cancelled: nothing is written and no box
    // is shown.
    EXPECT_EQ (openAlert(), nullptr);

    // A name without extension gets ".mid".
    openSaveDialog() (folder.getChildFile ("riff"));
    // The bar appends ".mid" to a name without an extension and copies the exported file there.
    const auto riff = folder.getChildFile ("riff.mid");
    ASSERT_TRUE (riff.existsAsFile());
    EXPECT_TRUE (riff.hasIdenticalContentTo (exported));

    // That file exists only under the completed name, so the dialog could not ask: the bar does.
    riff.replaceWithText ("older");
    // The dialog only checked "riff", so the bar asks about replacing "riff.mid" itself. Cancel
    // leaves the old contents in place.
    openSaveDialog() (folder.getChildFile ("riff"));
    EXPECT_EQ (alertText(), "Replace File?. \"riff.mid\" already exists. Replace it?");
    answer ("Cancel");
    EXPECT_EQ (riff.loadFileAsString(), "older");
    openSaveDialog() (folder.getChildFile ("riff"));
    answer ("Replace");
    EXPECT_TRUE (riff.hasIdenticalContentTo (exported));

    // A name with an extension is kept; the dialog has already asked about replacing it.
    const auto named = folder.getChildFile ("clip.midi");
    named.replaceWithText ("older");
    openSaveDialog() (named);
    EXPECT_EQ (openAlert(), nullptr);
    EXPECT_TRUE (named.hasIdenticalContentTo (exported));
    // Counting with hidden files ignored and then with them included both give 2 (riff.mid and
    // clip.midi), so no temporary file is left, hidden or not.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories + juce::File::ignoreHiddenFiles, "*"),
               2)
        << "no temporary sibling stays";
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2);

    // A target that cannot be written.
    const auto nowhere = folder.getChildFile ("missing").getChildFile ("x.mid");
    // The parent folder does not exist, so the copy fails and the box names the full path.
    openSaveDialog() (nowhere);
    EXPECT_EQ (alertText(), "Save failed. Couldn't write " + nowhere.getFullPathName() + ".");
    answer ("OK");
}

TEST_F (SeqPanelFixture, DialogAnsweredAfterTheBarIsGone)
{
    // A second bar on the same processor, which the test destroys before the dialog answers.
    auto lateBar = std::make_unique<SeqPanelComponent> (processor.apvts, processor);
    drawSawPattern();
    // drawSawPattern selected channel 7 only on the fixture's bar, so the late bar needs its own
    // click.
    lateBar->stepGrid.channelButtons[7].triggerClick();
    uitest::pumpMessages();
    lateBar->midiButton.triggerClick();
    uitest::pumpMessages();
    ASSERT_EQ (desktop.saveRequests.size(), 1u);
    lateBar.reset();
    // The stored callback runs after its bar is gone. It writes no file and opens no box.
    desktop.saveRequests[0].done (folder.getChildFile ("late.mid"));
    EXPECT_FALSE (folder.getChildFile ("late.mid").exists());
    EXPECT_EQ (openAlert(), nullptr);
}

TEST (FileSaver, AFailedCopyKeepsTheOldFile)
{
    const auto dir = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("copies");
    dir.deleteRecursively();
    dir.createDirectory();
    const auto target = dir.getChildFile ("kept.mid");
    target.replaceWithText ("old");

    // copyOver returns false for a missing source and for a folder given as the source. In both
    // cases the target keeps its contents and no sibling file is left.
    EXPECT_FALSE (vesk::ui::FileSaver::copyOver (dir.getChildFile ("absent.mid"), target));
    EXPECT_FALSE (vesk::ui::FileSaver::copyOver (dir, target)) << "a folder is no source";
    EXPECT_EQ (target.loadFileAsString(), "old");
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << "no sibling left";

    const auto source = dir.getChildFile ("new.txt");
    source.replaceWithText ("new");
    // On success the target takes the source's contents, and the folder holds only the two files.
    EXPECT_TRUE (vesk::ui::FileSaver::copyOver (source, target));
    EXPECT_EQ (target.loadFileAsString(), "new");
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2);
    dir.deleteRecursively();
}
} // namespace
