// The top bar's library buttons, the import dialog, the WAV bounce, the routing panel and the CC
// map, on a processor with a library of its own.
#include "chipimport/ExportFiles.h"
#include "support/FailingDisk.h"
#include "ui/browser/LibraryTestSupport.h"
#include "ui/browser/VgmImportDialog.h"
#include "ui/topbar/MidiRoutingPanel.h"

#include <gtest/gtest.h>

using librarytest::answer;
using librarytest::frontAlert;

namespace
{
// Returns "(none)" when no alert is showing, so a text comparison fails with a readable value
// instead of dereferencing null.
juce::String alertText()
{
    auto* alert = frontAlert();
    return alert != nullptr ? alert->getDescription() : juce::String ("(none)");
}

// A scan of a song with n instruments, as the importer makes it.
vesk::VgmImporter::Scan someScan (int n, const juce::String& song = "Some Song")
{
    // Builds a successful scan whose category is "VGM/" followed by the song name. Instrument i is
    // named "Inst i+1", sits on channel i % 4 (the fifth instrument is back on channel 0) and gets
    // i + 3 steps, so no two sequences are alike.
    vesk::VgmImporter::Scan scan;
    scan.ok = true;
    scan.name = song;
    scan.category = "VGM/" + song;
    scan.sourceFile = "song.vgm";
    for (int i = 0; i < n; ++i)
    {
        vesk::ExtractedInstrument inst;
        inst.name = "Inst " + juce::String (i + 1);
        inst.channel = i % 4;
        inst.volume = 12;
        inst.basePitch = 60.0f;
        inst.seq = programtest::someSteps (i + 3);
        scan.instruments.push_back (inst);
    }
    return scan;
}

class TopBarLibraryTest : public librarytest::LibraryFixture
{
protected:
    // Opens the top bar on construction, so every test starts with the bar, processor and fake
    // desktop ready.
    TopBarLibraryTest() { openTopBar(); }
};

TEST_F (TopBarLibraryTest, SaveProposesANameAndAsksBeforeOverwriting)
{
    // A factory preset proposes its name + " copy" and writes without group.
    bar->selectPreset (3);
    // The click is posted, and the pump lets the save alert appear.
    bar->saveButton.triggerClick();
    uitest::pumpMessages();
    ASSERT_NE (frontAlert(), nullptr);
    EXPECT_EQ (frontAlert()->getTextEditorContents ("name"), processor->getProgramName (3) + " copy");
    // The include-routing toggle is placed inside the save alert itself. Ticking it makes the
    // saved preset carry a split map.
    EXPECT_EQ (bar->includeRoutingToggle.getParentComponent(), frontAlert());
    bar->includeRoutingToggle.setToggleState (true, juce::dontSendNotification);
    answer ("Save");
    // A copy of a factory preset is saved without a group, so it is looked up with an empty group
    // name.
    const int saved = processor->presetManager.indexOfPreset (processor->getProgramName (3) + " copy", "");
    ASSERT_GE (saved, 0);
    EXPECT_TRUE (processor->presetManager.getPreset (saved)->hasSplitMap);
    EXPECT_EQ (processor->findCurrentProgram(), saved);

    // A user preset of a group proposes its own name and asks first.
    const int bass = addUserPreset ("Round", "Bass");
    bar->selectPreset (bass);
    bar->saveButton.triggerClick();
    uitest::pumpMessages();
    EXPECT_EQ (frontAlert()->getTextEditorContents ("name"), "Round");
    // The toggle was ticked for the previous save but reads off again, so it is reset each time
    // the alert opens.
    EXPECT_FALSE (bar->includeRoutingToggle.getToggleState());
    answer ("Save");
    EXPECT_EQ (alertText(), "Overwrite Preset?. A user preset named \"Round\" already exists.");
    answer ("Overwrite");
    EXPECT_EQ (processor->findCurrentProgram(), processor->presetManager.indexOfPreset ("Round", "Bass"));

    // An empty name writes nothing.
    const int count = processor->presetManager.getNumPresets();
    bar->saveButton.triggerClick();
    uitest::pumpMessages();
    // With the name cleared, Save closes the alert without adding a preset.
    frontAlert()->getTextEditor ("name")->setText ({});
    answer ("Save");
    EXPECT_EQ (frontAlert(), nullptr);
    EXPECT_EQ (processor->presetManager.getNumPresets(), count);
}

TEST_F (TopBarLibraryTest, TheOverwriteQuestionNamesThePresetThatOwnsTheFile)
{
    // Each typed name cleans to the file name of a preset stored under another name.
    const struct
    {
        const char* stored;
        const char* typed;
    } cases[] = {{"Bass_", "Bass?"}, {"Lead", "Lead."}, {"Pad_Strings", "Pad/Strings"}};
    for (const auto& c : cases)
    {
        const int owner = addUserPreset (c.stored, "Keys");
        bar->populatePresets();
        bar->selectPreset (owner);
        bar->saveButton.triggerClick();
        uitest::pumpMessages();
        ASSERT_NE (frontAlert(), nullptr);
        frontAlert()->getTextEditor ("name")->setText (c.typed);
        answer ("Save");
        // The question names the preset already stored, not the name that was typed.
        EXPECT_EQ (alertText(),
                   "Overwrite Preset?. A user preset named \"" + juce::String (c.stored) + "\" already exists.");
        answer ("Overwrite");
        // After the overwrite, the stored name is gone and the current program is the preset under
        // the typed name in the same group.
        EXPECT_EQ (processor->presetManager.indexOfPreset (c.stored, "Keys"), -1) << c.typed;
        EXPECT_EQ (processor->findCurrentProgram(), processor->presetManager.indexOfPreset (c.typed, "Keys"))
            << c.typed;
    }
}

TEST_F (TopBarLibraryTest, AfterTheCurrentPresetIsDeletedThereIsNone)
{
    const int mine = addUserPreset ("Mine");
    bar->populatePresets();
    bar->selectPreset (mine);
    // Runs the bar's periodic refresh at once instead of waiting for its timer.
    bar->timerCallback();
    // The preset is marked favourite before it is deleted, to check that the star does not stay
    // lit for a preset that no longer exists.
    processor->presetManager.setFavorite (mine, true);
    processor->presetManager.deleteUserPreset (mine);
    bar->populatePresets();
    bar->timerCallback();

    EXPECT_EQ (bar->presetBox.getSelectedId(), 0);
    EXPECT_TRUE (bar->presetBox.getText().isEmpty());
    EXPECT_FALSE (bar->starButton.starred);
    EXPECT_FALSE (bar->deleteButton.isEnabled());
    bar->saveButton.triggerClick();
    uitest::pumpMessages();
    // With nothing selected, Save proposes "My Preset".
    EXPECT_EQ (frontAlert()->getTextEditorContents ("name"), "My Preset");
}

TEST_F (TopBarLibraryTest, DelAsksAndThenSelectsTheFirstPreset)
{
    bar->selectPreset (2);
    // Called directly on factory preset 2, the delete path opens no question.
    bar->confirmDeleteCurrent();
    EXPECT_EQ (frontAlert(), nullptr); // a factory preset is never deleted

    const int mine = addUserPreset ("Mine");
    bar->populatePresets();
    bar->selectPreset (mine);
    // The refresh runs before the click, so the delete button reflects the newly selected user
    // preset.
    bar->timerCallback();
    bar->deleteButton.triggerClick();
    uitest::pumpMessages();
    EXPECT_EQ (alertText(), "Delete Preset. Delete \"Mine\"?");
    answer ("Delete");
    EXPECT_EQ (processor->presetManager.indexOfPreset ("Mine", ""), -1);
    // After the deletion, program 0 becomes current.
    EXPECT_EQ (processor->findCurrentProgram(), 0);
}

TEST_F (TopBarLibraryTest, ImportGoesByExtension)
{
    const auto dir = config.getChildFile ("in");
    dir.createDirectory();

    // A chip-music extension in capitals goes to the chip-music scan.
    const auto vgz = dir.getChildFile ("song.VGZ");
    // The file holds no register log, so the chip-music scan fails. Reaching that scan's alert
    // shows that the capitalised ".VGZ" was still routed by its extension.
    vgz.replaceWithText ("not a register log");
    bar->importButton.triggerClick();
    uitest::pumpMessages();
    EXPECT_EQ (desktop.chooserTitle, "Import Preset or Bank");
    EXPECT_EQ (desktop.chooserPatterns, "*.veskpreset;*.veskbank;*.xml;*.vgm;*.vgz;*.nsf");
    // Delivers the file as if it had been picked in the open chooser.
    desktop.chosen (vgz);
    EXPECT_TRUE (alertText().startsWith ("Chip Tune Import Failed. "));
    answer ("OK");

    const auto junk = dir.getChildFile ("junk.xml");
    junk.replaceWithText ("<nothing/>");
    // A well-formed XML file whose root is not a preset or bank is rejected, and the alert names
    // the file.
    bar->importFile (junk);
    EXPECT_EQ (alertText(), "Import Failed. \"junk.xml\" is not a valid preset or bank file.");
    answer ("OK");

    // A bank selects the preset of its first entry.
    addUserPreset ("Zed", "Keys");
    addUserPreset ("Able", "Keys");
    auto& presets = processor->presetManager;
    const auto bank = dir.getChildFile ("keys.veskbank");
    // The bank lists "Zed" before "Able". Deleting the group afterwards makes the import recreate
    // both presets.
    ASSERT_TRUE (presets.exportBank (
        "Keys", {presets.indexOfPreset ("Zed", "Keys"), presets.indexOfPreset ("Able", "Keys")}, bank));
    presets.deleteUserGroup ("Keys");
    bar->importFile (bank);
    EXPECT_EQ (frontAlert(), nullptr);
    // The current preset is the bank's first entry, "Zed", even though "Able" sorts first by name.
    EXPECT_EQ (presets.getPresetName (processor->findCurrentProgram()), "Zed");
}

TEST_F (TopBarLibraryTest, AnImportThatCannotWriteEverythingSaysHowMuchAndWhy)
{
    const auto dir = config.getChildFile ("in");
    dir.createDirectory();
    juce::String body ("<?xml version=\"1.0\"?>\n<BrennikBank name=\"Big\">");
    // Two hundred small presets, so a disk budget can run out part-way through the bank.
    for (int i = 0; i < 200; ++i)
        body << "<BrennikPreset name=\"Entry " << i << "\"><Param id=\"p1Volume\" value=\"9\"/></BrennikPreset>";
    const auto bank = dir.getChildFile ("big.veskbank");
    ASSERT_TRUE (bank.replaceWithText (body + "</BrennikBank>"));
    const auto single = dir.getChildFile ("one.veskpreset");
    ASSERT_TRUE (single.replaceWithText ("<?xml version=\"1.0\"?>\n<BrennikPreset name=\"Solo\"/>"));

    // "#" stands for the number of presets the library holds afterwards.
    using Disk = testsupport::FailingDisk::Settings;
    const struct
    {
        const char* what;
        juce::File file;
        Disk disk;
        juce::String text;
    } cases[] = {
        {"the disk fills part-way",
         bank,
         {8000, ENOSPC, false, false},
         "Import Failed. Only # of 200 presets in \"big.veskbank\" were imported because the disk is full."},
        {"the disk is full",
         bank,
         {0, ENOSPC, false, false},
         "Import Failed. None of the 200 presets in \"big.veskbank\" could be imported because the disk is full."},
        {"the folder may not be written",
         single,
         {0, EACCES, false, false},
         "Import Failed. The preset in \"one.veskpreset\" could not be imported because you don't have permission "
         "to write to your user presets folder."},
    };
    auto& presets = processor->presetManager;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from an empty user folder, so the count taken afterwards covers only
        // this import.
        presets.getUserPresetDirectory().deleteRecursively();
        presets.refreshUserPresets();
        bar->populatePresets();
        {
            // The failing disk lives only for the import's scope, so the counting and cleanup that
            // follow run against the normal disk.
            const testsupport::FailingDisk disk (c.disk);
            bar->importFile (c.file);
        }
        // The number of user presets left after the import is what replaces "#" in the expected
        // text, for example in "Only # of 200".
        const int held = presets.getNumPresets() - (int)presets.factoryCount;
        EXPECT_EQ (alertText(), c.text.replace ("#", juce::String (held)));
        answer ("OK");
        // When anything was written, the bank's first entry is selected.
        if (held > 0)
        {
            EXPECT_EQ (presets.getPresetName (processor->findCurrentProgram()), "Entry 0");
        }
    }
}

TEST_F (TopBarLibraryTest, ExportCompletesTheNameAndReportsFailure)
{
    bar->selectPreset (3);
    const auto dir = config.getChildFile ("out");
    dir.createDirectory();
    // A typed name without an extension gets ".veskpreset" appended, while a name ending in ".xml"
    // is written as typed.
    for (auto [typed, written] : {std::pair{"plain", "plain.veskpreset"}, {"kept.xml", "kept.xml"}})
    {
        bar->exportButton.triggerClick();
        uitest::pumpMessages();
        ASSERT_FALSE (desktop.saveRequests.empty());
        auto& request = desktop.saveRequests.back();
        EXPECT_TRUE (request.warnsAboutOverwriting);
        // The chooser starts at the current preset's name with ".veskpreset" appended.
        EXPECT_EQ (request.start.getFileName(), processor->getProgramName (3) + ".veskpreset");
        request.done (dir.getChildFile (typed));
        EXPECT_TRUE (dir.getChildFile (written).existsAsFile()) << written;
    }

    bar->exportButton.triggerClick();
    uitest::pumpMessages();
    // A target inside a folder that does not exist cannot be written. The alert shows that
    // target's full path.
    desktop.saveRequests.back().done (dir.getChildFile ("missing/x.veskpreset"));
    EXPECT_EQ (alertText(),
               "Export failed. Couldn't write " + dir.getChildFile ("missing/x.veskpreset").getFullPathName() + ".");
}

TEST_F (TopBarLibraryTest, RandomAndMutateChangeTheSound)
{
    bar->selectPreset (0);
    for (auto* button : {&bar->randomButton, &bar->mutateButton})
    {
        // The whole parameter state is serialised to XML so any change made by the button shows up
        // as different text.
        const auto before = processor->apvts.copyState().createXml()->toString();
        button->triggerClick();
        uitest::pumpMessages();
        EXPECT_NE (processor->apvts.copyState().createXml()->toString(), before);
    }
    // After both buttons the current program still reads 0.
    EXPECT_EQ (processor->findCurrentProgram(), 0);
}

TEST_F (TopBarLibraryTest, CcMapTextAndLearn)
{
    // The built-in assignments come first, with the numbers padded so the names line up: "CC 1   "
    // has three spaces and "CC 11  " has two.
    EXPECT_EQ (vesk::TopBarComponent::ccMapText (processor->apvts),
               "CC 1   Vibrato Depth\nCC 11  Master Volume\nCC 64  Sustain Pedal\nCC 71  Filter Resonance\n"
               "CC 74  Filter Cutoff\nCC 91  Reverb Mix\nCC 93  Chorus Mix\n\nTo learn a CC: click Learn 1-4, then "
               "turn a MIDI knob.");

    // Slots 1 and 3 are both set to CC 21, and both lines are listed in slot order under the
    // user-mappings heading.
    setPlain ("userCC1Target", 12.0f);
    setPlain ("userCC1Num", 21.0f);
    setPlain ("userCC3Target", 7.0f);
    setPlain ("userCC3Num", 21.0f);
    EXPECT_TRUE (
        vesk::TopBarComponent::ccMapText (processor->apvts)
            .contains (
                "CC 93  Chorus Mix\n\n--- User Mappings ---\nCC 21  LFO Rate\nCC 21  Filter Cutoff\n\n\nTo learn"));

    bar->midiButton.triggerClick();
    uitest::pumpMessages();
    EXPECT_EQ (frontAlert()->getName(), "MIDI CC Mappings");
    answer ("OK");
    // Closing the map with OK leaves no slot armed for learning, which reads as -1.
    EXPECT_EQ (processor->midiLearnSlot.load(), -1);

    bar->midiButton.triggerClick();
    uitest::pumpMessages();
    // The button "Learn 2" arms the zero-based slot 1.
    answer ("Learn 2");
    EXPECT_EQ (processor->midiLearnSlot.load(), 1);

    processor->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    // Controller 20 arrives on channel 1 at sample 0. Processing the block assigns it to the armed
    // slot and disarms learning.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, 99), 0);
    processor->processBlock (buffer, midi);
    uitest::pumpMessages();
    EXPECT_EQ (plain ("userCC2Num"), 20.0f);
    EXPECT_EQ (processor->midiLearnSlot.load(), -1);
}

TEST_F (TopBarLibraryTest, RoutingPanelLayoutAndClassicReset)
{
    int defaults = 0;
    // The callback counts presses of the set-default button.
    vesk::ui::MidiRoutingPanel panel (processor->apvts, [&defaults] { ++defaults; });
    // The controls stand 46 pixels apart (each is 38 tall): index 0 sits at y 46 and index 3 at
    // 184, which is 3 × 46 further down. The second column starts at x 187.
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 360, 264));
    EXPECT_EQ (panel.controls[0]->getBounds(), juce::Rectangle<int> (12, 46, 161, 38));
    EXPECT_EQ (panel.controls[3]->getBounds(), juce::Rectangle<int> (12, 184, 161, 38));
    EXPECT_EQ (panel.controls[4]->getBounds(), juce::Rectangle<int> (187, 46, 161, 38));
    EXPECT_EQ (panel.controls[0]->box.getBounds(), juce::Rectangle<int> (0, 16, 161, 20));
    EXPECT_EQ (panel.setDefaultButton.getBounds(), juce::Rectangle<int> (12, 233, 163, 24));
    EXPECT_EQ (panel.resetClassicButton.getBounds(), juce::Rectangle<int> (185, 233, 163, 24));

    // Combo item ids are 1-based, so id 16 stores the plain value 15.
    panel.controls[2]->box.setSelectedId (16, juce::sendNotificationSync);
    EXPECT_EQ (plain ("splitChTri"), 15.0f);

    // Every one of the eight is written and reaches the host, changed or not.
    struct Counter : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { ++writes; }
        void parameterGestureChanged (int, bool) override {}
        int writes = 0;
    } counter;
    const char* ids[] = {"splitChP1",   "splitChP2",     "splitChTri",    "splitChNoise",
                         "splitChDpcm", "splitChVrc6P1", "splitChVrc6P2", "splitChVrc6Saw"};
    for (auto* id : ids)
        processor->apvts.getParameter (id)->addListener (&counter);
    panel.resetClassicButton.triggerClick();
    uitest::pumpMessages();
    EXPECT_EQ (counter.writes, 8);
    for (size_t j = 0; j < 8; ++j)
    {
        // The classic table is 1-based, so each parameter holds its table entry minus one.
        EXPECT_EQ (plain (ids[j]), (float)(vesk::ui::MidiRoutingPanel::kClassicRouting[j] - 1)) << ids[j];
        processor->apvts.getParameter (ids[j])->removeListener (&counter);
    }
    panel.setDefaultButton.triggerClick();
    uitest::pumpMessages();
    EXPECT_EQ (defaults, 1);
}

TEST_F (TopBarLibraryTest, ImportDialogLayoutAndSummary)
{
    struct Case
    {
        // Width, height and the list's expected size for a given instrument count and window size.
        int instruments, width, height, cardWidth, cardHeight, listHeight;
    };
    for (auto c :
         {Case{1, 1280, 980, 560, 182, 34}, Case{12, 1280, 980, 560, 448, 300}, Case{5, 500, 400, 460, 318, 170}})
    {
        vesk::VgmImportDialog dialog (someScan (c.instruments), {}, {});
        dialog.setSize (c.width, c.height);
        EXPECT_EQ (dialog.panelBounds().getWidth(), c.cardWidth) << c.instruments;
        EXPECT_EQ (dialog.panelBounds().getHeight(), c.cardHeight) << c.instruments;
        EXPECT_EQ (dialog.viewport.getHeight(), c.listHeight) << c.instruments;
        EXPECT_EQ (dialog.instrumentRows.back()->getHeight(), 34);
    }

    vesk::VgmImportDialog one (someScan (1), {}, {});
    EXPECT_TRUE (one.subtitleLabel.getText().startsWith ("1 instrument found in song.vgm."));
    EXPECT_EQ (one.summaryLabel.getText(), "1 of 1 selected");
    EXPECT_EQ (one.importButton.getButtonText(), "Import 1");

    auto scan = someScan (5);
    // The count of near-duplicate notes folded in appears in parentheses in the subtitle.
    scan.count = 7;
    int closed = 0;
    vesk::VgmImportDialog five (std::move (scan), {}, [&closed] { ++closed; });
    EXPECT_EQ (five.subtitleLabel.getText(), "5 instruments found in song.vgm (7 near-duplicate notes folded in). They "
                                             "will be added as their own section in the preset list.");
    // Deselecting every row disables Import and makes its label read "Import 0".
    five.noneButton.triggerClick();
    uitest::pumpMessages();
    EXPECT_EQ (five.summaryLabel.getText(), "0 of 5 selected");
    EXPECT_EQ (five.importButton.getButtonText(), "Import 0");
    EXPECT_FALSE (five.importButton.isEnabled());
    five.instrumentRows[2]->toggle.triggerClick();
    uitest::pumpMessages();
    EXPECT_EQ (five.importButton.getButtonText(), "Import 1");
    EXPECT_TRUE (five.importButton.isEnabled());

    // Escape and Cancel each call the close callback once, which gives two calls.
    EXPECT_TRUE (five.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    five.cancelButton.triggerClick();
    uitest::pumpMessages();
    EXPECT_EQ (closed, 2);
}

TEST_F (TopBarLibraryTest, ImportingTwoOfFiveSelectsTheFirst)
{
    bar->openVgmImportDialog (someScan (5));
    ASSERT_NE (bar->importDialog, nullptr);
    EXPECT_EQ (bar->importDialog->getParentComponent(), host.get());
    // The second scan is ignored, which is why the open dialog still shows five rows.
    bar->openVgmImportDialog (someScan (3)); // a second scan is dropped while one is open
    EXPECT_EQ (bar->importDialog->instrumentRows.size(), 5u);

    auto& dialog = *bar->importDialog;
    // All rows are cleared and then rows 1 and 3 are ticked, so exactly two instruments are
    // imported.
    dialog.setAll (false);
    dialog.instrumentRows[1]->toggle.triggerClick();
    dialog.instrumentRows[3]->toggle.triggerClick();
    uitest::pumpMessages();
    dialog.importButton.triggerClick();
    uitest::pumpMessages();

    EXPECT_EQ (bar->importDialog, nullptr);
    auto& presets = processor->presetManager;
    // The import group is the scan's category. Its first preset becomes current, and only the two
    // ticked instruments land in that group.
    const int first = presets.getFirstPresetInGroup ("VGM/Some Song");
    ASSERT_GE (first, 0);
    EXPECT_EQ (processor->findCurrentProgram(), first);
    int inGroup = 0;
    for (int i = (int)presets.factoryCount; i < presets.getNumPresets(); ++i)
        inGroup += presets.getPresetGroup (i) == "VGM/Some Song" ? 1 : 0;
    EXPECT_EQ (inGroup, 2);
}

TEST_F (TopBarLibraryTest, ImportThatSavesFewerThanTickedSaysSo)
{
    // A file where the VGM folder should be: nothing can be written.
    processor->presetManager.getUserPresetDirectory().getChildFile ("VGM").replaceWithText ("in the way");
    bar->openVgmImportDialog (someScan (2));
    bar->importDialog->importButton.triggerClick();
    uitest::pumpMessages();
    EXPECT_EQ (alertText(), "Import Failed. Only 0 of 2 instruments could be saved. Check free space and permissions "
                            "on your user presets folder.");
    // The dialog closes even when nothing was saved.
    EXPECT_EQ (bar->importDialog, nullptr);
}

TEST_F (TopBarLibraryTest, BounceNames)
{
    const int square = addUserPreset ("Square Lead");
    bar->selectPreset (square);
    // The bounce name is "Brennik " followed by the preset name. With the preset gone it falls
    // back to "Brennik Patch".
    EXPECT_EQ (bar->bounceName(), "Brennik Square Lead");
    processor->presetManager.deleteUserPreset (square);
    EXPECT_EQ (bar->bounceName(), "Brennik Patch");
}

TEST_F (TopBarLibraryTest, WavClickSavesACopyAndADragBouncesOnce)
{
    bar->selectPreset (0);
    const auto dir = config.getChildFile ("wav");
    dir.createDirectory();

    bar->wavButton.triggerClick();
    uitest::pumpMessages();
    ASSERT_EQ (desktop.saveRequests.size(), 1u);
    EXPECT_TRUE (desktop.saveRequests[0].warnsAboutOverwriting);
    EXPECT_EQ (desktop.saveRequests[0].patterns, "*.wav");
    // The chooser starts at the name of a file already rendered into the export folder, so the
    // render happens before the chooser opens.
    const auto rendered = vesk::exportDirectory().getChildFile (desktop.saveRequests[0].start.getFileName());
    ASSERT_TRUE (rendered.existsAsFile());

    // Saving onto the rendered file itself leaves it alone; a typed name gets ".wav".
    desktop.saveRequests[0].done (rendered);
    EXPECT_TRUE (rendered.existsAsFile());
    EXPECT_EQ (frontAlert(), nullptr);
    dir.getChildFile ("take.wav").replaceWithText ("old");
    bar->wavButton.triggerClick();
    uitest::pumpMessages();
    desktop.saveRequests[1].done (dir.getChildFile ("take.wav"));
    EXPECT_EQ (dir.getChildFile ("take.wav").getSize(), rendered.getSize());
    // After the copy, no ".part" file is left behind in the destination folder.
    EXPECT_EQ (dir.findChildFiles (juce::File::findFiles, false, "*.part").size(), 0);

    // A drag past 8 pixels renders once and drags that file; the release does not open the chooser.
    auto& button = bar->wavButton;
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    // Builds a left-button event on the button whose press position is (5, 5).
    auto event = [&] (juce::Point<float> at)
    {
        return juce::MouseEvent (source, at, juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &button, &button, juce::Time::getCurrentTime(), {5.0f, 5.0f},
                                 juce::Time::getCurrentTime(), 1, false);
    };
    button.mouseDown (event ({5.0f, 5.0f}));
    // The move from (5, 5) to (10, 10) covers √50 ≈ 7.07 pixels, which is under the 8-pixel
    // threshold, so no drag starts. At (40, 10) the drag starts, and the further move to (60, 10)
    // does not start a second one.
    button.mouseDrag (event ({10.0f, 10.0f}));
    EXPECT_TRUE (desktop.drags.empty());
    button.mouseDrag (event ({40.0f, 10.0f}));
    button.mouseDrag (event ({60.0f, 10.0f}));
    ASSERT_EQ (desktop.drags.size(), 1u);
    EXPECT_EQ (desktop.drags[0].files, juce::StringArray (rendered.getFullPathName()));
    EXPECT_FALSE (desktop.drags[0].canMoveFiles);
    // A bounce requested right after the drag opens no further chooser, so the request count stays
    // at two.
    bar->bounceWav();
    EXPECT_EQ (desktop.saveRequests.size(), 2u);

    // A press after a drag whose release went missing starts afresh.
    button.mouseDown (event ({5.0f, 5.0f}));
    // A new press clears the drag flag left over from the drag whose release never arrived.
    EXPECT_FALSE (button.dragStarted);
}

TEST_F (TopBarLibraryTest, BounceThatCannotWriteSaysSo)
{
    // The old TMPDIR value is saved so it can be put back. The test points TMPDIR at a plain file
    // so that the bounce cannot write its WAV.
    const char* old = std::getenv ("TMPDIR");
    const juce::String oldTemp = old != nullptr ? juce::String (old) : juce::String();
    const auto blocked = config.getChildFile ("tmpfile");
    blocked.replaceWithText ("not a folder");
    setenv ("TMPDIR", blocked.getFullPathName().toRawUTF8(), 1);
    bar->selectPreset (0);
    bar->bounceWav();
    // The variable is restored right after the bounce and before any check, so later tests see the
    // original temporary folder.
    if (oldTemp.isNotEmpty())
        setenv ("TMPDIR", oldTemp.toRawUTF8(), 1);
    else
        unsetenv ("TMPDIR");
    EXPECT_EQ (alertText(), "Bounce failed. Couldn't write the WAV file. Check free space in the temporary folder.");
    EXPECT_TRUE (desktop.saveRequests.empty());
}

TEST_F (TopBarLibraryTest, SilentSoundHasNothingToBounce)
{
    bar->selectPreset (0);
    // With master volume at 0 the render is silent. The result is a "Nothing to bounce" alert and
    // no save chooser.
    setPlain ("masterVolume", 0.0f);
    bar->bounceWav();
    EXPECT_EQ (alertText(), "Nothing to bounce. The current sound produced no audio. Check that a voice is enabled and "
                            "its volume is up.");
    EXPECT_TRUE (desktop.saveRequests.empty());
}

TEST_F (TopBarLibraryTest, BrowseOpensOneBrowserAndItsCallbacksReachTheBar)
{
    bar->browseButton.triggerClick();
    uitest::pumpMessages();
    ASSERT_NE (bar->presetBrowser, nullptr);
    auto* first = bar->presetBrowser.get();
    // The browser is a child of the host and covers its whole area. A second open keeps the same
    // instance.
    EXPECT_EQ (first->getParentComponent(), host.get());
    EXPECT_EQ (first->getBounds(), host->getLocalBounds());
    bar->openPresetBrowser();
    EXPECT_EQ (bar->presetBrowser.get(), first);

    const int mine = addUserPreset ("Mine");
    first->rebuild();
    // Loading through the browser makes the preset current. The browser's import button reaches
    // the bar's import, which opens the chooser once.
    first->loadPreset (mine);
    EXPECT_EQ (processor->findCurrentProgram(), mine);
    first->importButton.triggerClick();
    uitest::pumpMessages();
    EXPECT_EQ (desktop.choosersOpened, 1);

    first->closeButton.triggerClick();
    EXPECT_NE (bar->presetBrowser, nullptr); // deleted only after the click has returned
    uitest::pumpMessages();
    EXPECT_EQ (bar->presetBrowser, nullptr);
}

// Closing the editor with every library window open leaves none behind and runs no later callback.
TEST (TopBarLibraryClose, ClosingTheEditorClosesItsLibraryWindows)
{
    // Builds its own fake desktop and editor instead of the library fixture, so the test controls
    // when the editor closes.
    FakePlatform desktop{juce::Rectangle<int> (0, 0, 3840, 2400)};
    uitest::EditorFixture f;
    auto& editor = f.open();
    editor.setSize (1280, 980);
    // The number of top-level desktop windows before any library window opens, to compare against
    // after closing.
    const int windowsBefore = juce::Desktop::getInstance().getNumComponents();

    auto& bar = editor.topBar;
    bar.routingButton.triggerClick();
    uitest::pumpMessages();
    ASSERT_NE (bar.routingCallOut, nullptr);
    bar.openVgmImportDialog (someScan (3));
    bar.midiButton.triggerClick();
    bar.saveButton.triggerClick();
    uitest::pumpMessages();
    // The CC map and the Save alert each add a top-level window.
    EXPECT_GE (juce::Desktop::getInstance().getNumComponents(), windowsBefore + 2) << "the CC map and Save";

    f.close();
    uitest::pumpMessages();
    // After the close and a pump, the window count is back to where it started, and no modal
    // component remains whose callback could still run.
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windowsBefore);
    EXPECT_EQ (frontAlert(), nullptr);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}
} // namespace
