// The top bar's library buttons, the WAV bounce, the routing call-out, the CC map and the overlays
// it opens over the editor.
#include "chipimport/VgmImporter.h"
#include "chipimport/WavExport.h"
#include "presets/PatchRandomizer.h"
#include "processor/BrennikProcessor.h"
#include "ui/browser/PresetBrowser.h"
#include "ui/browser/VgmImportDialog.h"
#include "ui/shell/BrennikUi.h"
#include "ui/shell/MessageBoxes.h"
#include "ui/shell/OverlayOwnership.h"
#include "ui/shell/Platform.h"
#include "ui/topbar/ChosenFile.h"
#include "ui/topbar/FileSaver.h"
#include "ui/topbar/MidiRoutingPanel.h"
#include "ui/topbar/TopBarComponent.h"

namespace vesk
{
using ui::MessageBoxes;
using ui::Palette;

namespace
{
// Gives the alert windows built here (Save, Delete and the CC map) the palette's surface, text and
// outline colours.
void colourDialog (juce::AlertWindow& window)
{
    window.setColour (juce::AlertWindow::backgroundColourId, Palette::surface);
    window.setColour (juce::AlertWindow::textColourId, Palette::textPrimary);
    window.setColour (juce::AlertWindow::outlineColourId, Palette::outline);
}

// The names of the user controller targets, by target value.
const std::array<const char*, 15> ccTargetNames{
    "None",           "Master Volume",  "Pulse 1 Volume", "Pulse 2 Volume",   "Noise Volume",
    "VRC6 P1 Volume", "VRC6 P2 Volume", "Filter Cutoff",  "Filter Resonance", "Chorus Mix",
    "Delay Mix",      "Reverb Mix",     "LFO Rate",       "Vibrato Depth",    "Tremolo Depth"};

// Why presets of an import were not imported, as the end of a sentence.
juce::String importProblemText (PresetManager::ImportResult::Problem problem)
{
    using Problem = PresetManager::ImportResult::Problem;
    // diskFull, noPermission, outsideLibrary and tooManyEntries get their own reason; none,
    // writeFailed and any other value share the general folder message.
    switch (problem)
    {
        case Problem::diskFull:
            return "because the disk is full";
        case Problem::noPermission:
            return "because you don't have permission to write to your user presets folder";
        case Problem::outsideLibrary:
            return "because their groups lead out of your user presets folder";
        case Problem::tooManyEntries:
            // The limit comes from PresetManager::maxBankEntries, so the message follows it when
            // it changes.
            return "because a bank imports at most " + juce::String (PresetManager::maxBankEntries) + " presets";
        case Problem::none:
        case Problem::writeFailed:
            break;
    }
    return "because your user presets folder could not be written";
}

// What the user is told about an import that left presets out; empty when nothing was left out.
juce::String importFailureText (const PresetManager::ImportResult& result, const juce::String& fileName)
{
    // An unreadable file, or one holding no presets, gets the invalid-file message whatever the
    // other counts say.
    const auto file = MessageBoxes::quoted (fileName);
    if (!result.recognised || result.presets == 0)
        return file + " is not a valid preset or bank file.";
    // Every preset imported (or more counted than found) means nothing to report.
    if (result.imported >= result.presets)
        return {};
    // For example presets = 5 and imported = 2 reaches the last return and gives "Only 2 of 5
    // presets in" the quoted name "were imported" followed by the reason.
    const auto why = importProblemText (result.problem);
    // A single preset and none imported from several get their own phrasing, so the count is never
    // given as "0 of 1".
    if (result.presets == 1)
        return "The preset in " + file + " could not be imported " + why + ".";
    if (result.imported == 0)
        return "None of the " + juce::String (result.presets) + " presets in " + file + " could be imported " + why +
               ".";
    return "Only " + juce::String (result.imported) + " of " + juce::String (result.presets) + " presets in " + file +
           " were imported " + why + ".";
}
} // namespace

//==============================================================================
void TopBarComponent::WavDragButton::mouseDown (const juce::MouseEvent& e)
{
    // A file drag on X11 can swallow the release that would have cleared this.
    dragStarted = false;
    // The base class still sees the press, so the button shows as held down.
    juce::TextButton::mouseDown (e);
}

void TopBarComponent::WavDragButton::mouseDrag (const juce::MouseEvent& e)
{
    // An 8 pixel threshold keeps a slightly shaky click a click, and dragStarted allows one render
    // and drag per gesture.
    if (!dragStarted && fileProvider && e.getDistanceFromDragStart() > 8)
    {
        dragStarted = true;
        const auto file = fileProvider();
        // A render that produced no file starts no drag, but dragStarted stays set, so the click
        // that follows still does not bounce.
        if (file.existsAsFile())
            ui::Platform::get().dragFilesOut ({file.getFullPathName()}, false, this, nullptr);
    }
    juce::TextButton::mouseDrag (e);
}

void TopBarComponent::WavDragButton::mouseUp (const juce::MouseEvent& e)
{
    // The base mouseUp fires onClick, which runs bounceWav while dragStarted is still set, so a
    // drag does not also open the Save WAV dialog.
    juce::TextButton::mouseUp (e);
    dragStarted = false;
}

//==============================================================================
void TopBarComponent::wireLibraryActions()
{
    // Connects each library button to its action; the WAV button gets both a click action and a
    // file provider for drags.
    saveButton.onClick = [this] { showSaveDialog(); };
    importButton.onClick = [this] { chooseImportFile(); };
    exportButton.onClick = [this] { chooseExportFile(); };
    deleteButton.onClick = [this] { confirmDeleteCurrent(); };
    randomButton.onClick = [this] { randomizePatch(); };
    mutateButton.onClick = [this] { mutatePatch(); };
    browseButton.onClick = [this] { openPresetBrowser(); };
    // A fresh WAV is rendered on each drag, named after the current program.
    wavButton.fileProvider = [this] { return renderPatchToWav (processor, bounceName()); };
    wavButton.onClick = [this] { bounceWav(); };
    routingButton.onClick = [this] { showRoutingPanel(); };
    midiButton.onClick = [this] { showCcMap(); };
}

// Entries for windows already closed are null, so deleting them is a no-op.
void TopBarComponent::closeLibraryWindows()
{
    // Dialogs and the call-out hold parts of this bar or its parameters; none may outlive it.
    for (auto& dialog : openDialogs)
        delete dialog.getComponent();
    openDialogs.clear();
    // The call-out goes before the panel because it shows the panel as its content.
    routingCallOut.reset();
    routingPanel.reset();
    presetBrowser.reset();
    importDialog.reset();
    // Dropping the chooser here also drops its pending callback, if the chooser is the only
    // holder.
    fileChooser.reset();
}

void TopBarComponent::keepDialog (juce::AlertWindow* window)
{
    // Drawn in the editor's look; the window goes before the bar, and the bar before the look.
    window->setLookAndFeel (&getLookAndFeel());
    // Entries for windows that closed by themselves are pruned first, so the list only ever holds
    // windows still open plus the new one.
    openDialogs.erase (
        std::remove_if (openDialogs.begin(), openDialogs.end(), [] (const auto& d) { return d == nullptr; }),
        openDialogs.end());
    openDialogs.emplace_back (window);
}

//==============================================================================
void TopBarComponent::showSaveDialog()
{
    // A factory preset suggests its name plus " copy", so saving does not reuse the factory name,
    // while a user preset suggests its own name, which leads to the overwrite question. With no
    // current program the name stays "My Preset".
    auto& presets = processor.presetManager;
    const int current = processor.findCurrentProgram();
    juce::String defaultName = "My Preset";
    if (presets.getPreset (current) != nullptr)
        defaultName = current < (int)presets.factoryCount ? presets.getPresetName (current) + " copy"
                                                          : presets.getPresetName (current);

    auto* window = MessageBoxes::create (this, "Save Preset", "Enter preset name:", juce::MessageBoxIconType::NoIcon);
    MessageBoxes::addNameField (*window, "name", defaultName, "Name:");
    // The toggle is a member reused by every Save dialog, so it is reset to off and restyled each
    // time.
    includeRoutingToggle.setButtonText ("Include channel routing");
    includeRoutingToggle.setToggleState (false, juce::dontSendNotification);
    includeRoutingToggle.setColour (juce::ToggleButton::textColourId, Palette::textPrimary);
    includeRoutingToggle.setSize (240, 24);
    window->addCustomComponent (&includeRoutingToggle);
    // The Save button returns 1 and Cancel returns 0; only 1 goes on to save.
    window->addButton ("Save", 1);
    window->addButton ("Cancel", 0);
    colourDialog (*window);
    keepDialog (window);

    juce::Component::SafePointer<juce::AlertWindow> safeWindow (window);
    window->open (
        [safe = juce::Component::SafePointer<TopBarComponent> (this), safeWindow] (int result)
        {
            // An empty name is dropped without a message.
            if (safe == nullptr || safeWindow == nullptr || result != 1)
                return;
            const auto name = safeWindow->getTextEditorContents ("name");
            if (name.isEmpty())
                return;
            auto& p = safe->processor;
            // The group is read when Save is pressed, from the program current at that moment.
            const auto group = p.presetManager.getPresetGroup (p.findCurrentProgram());
            const bool includeRouting = safe->includeRoutingToggle.getToggleState();
            // A new name in the group is written at once; an existing one first asks, naming the
            // preset's current owner.
            if (!p.presetManager.userPresetExists (name, group))
            {
                safe->writePreset (name, group, includeRouting);
                return;
            }
            MessageBoxes::ask (safe.getComponent(), juce::MessageBoxIconType::QuestionIcon, "Overwrite Preset?",
                               "A user preset named " +
                                   MessageBoxes::quoted (p.presetManager.userPresetOwner (name, group)) +
                                   " already exists.",
                               "Overwrite", "Cancel",
                               [safe, name, group, includeRouting] (bool overwrite)
                               {
                                   if (overwrite && safe != nullptr)
                                       safe->writePreset (name, group, includeRouting);
                               });
        });
}

void TopBarComponent::writePreset (const juce::String& name, const juce::String& group, bool includeRouting)
{
    // A copy of the step data is what gets saved alongside the parameters.
    const auto steps = processor.stepData;
    auto& presets = processor.presetManager;
    // On failure the preset list is left as it was.
    if (!presets.saveUserPreset (name, parameters, &steps, group, includeRouting))
    {
        MessageBoxes::warn (
            this, "Save failed",
            "Couldn't write the preset file. Check free space and permissions on your user presets folder.");
        return;
    }
    // The list is rebuilt before the lookup because indices can shift once a preset is added; the
    // new preset is selected only when the lookup finds it.
    populatePresets();
    const int index = presets.indexOfPreset (name, group);
    if (index >= 0)
        selectPreset (index);
    if (presetBrowser != nullptr)
        presetBrowser->rebuild();
}

//==============================================================================
void TopBarComponent::chooseImportFile()
{
    // The chooser is kept in a member so it stays alive while it waits for the user.
    fileChooser = ui::Platform::get().chooseFile (
        *this, "Import Preset or Bank", ui::ChosenFile::onDesktop ({}),
        "*.veskpreset;*.veskbank;*.xml;*.vgm;*.vgz;*.nsf",
        [safe = juce::Component::SafePointer<TopBarComponent> (this)] (const juce::File& file)
        {
            // A cancelled choice or a file that no longer exists does nothing.
            if (safe != nullptr && file.existsAsFile())
                safe->importFile (file);
        });
}

void TopBarComponent::importFile (const juce::File& file)
{
    // Lower-cased first, so ".VGZ" is handled like ".vgz".
    const auto extension = file.getFileExtension().toLowerCase();
    // Chip-tune files are scanned and go to the instrument picker instead of the preset manager.
    if (extension == ".vgm" || extension == ".vgz" || extension == ".nsf")
    {
        auto scan = VgmImporter::scanFile (file);
        if (scan.ok)
            openVgmImportDialog (std::move (scan));
        else
            MessageBoxes::warn (this, "Chip Tune Import Failed", scan.message);
        return;
    }

    auto& presets = processor.presetManager;
    // Only .veskbank goes through the bank importer; every other extension, .xml included, goes
    // through importAnyFile.
    const auto result = extension == ".veskbank" ? presets.importBankFile (file) : presets.importAnyFile (file);
    // A non-negative firstIndex means at least one imported preset can be selected.
    if (result.firstIndex >= 0)
    {
        populatePresets();
        selectPreset (result.firstIndex);
        if (presetBrowser != nullptr)
            presetBrowser->rebuild();
    }
    // When the counts report a full import but nothing can be selected, the invalid-file message
    // is still shown.
    const auto failure = importFailureText (result, file.getFileName());
    if (failure.isNotEmpty())
        MessageBoxes::warn (this, "Import Failed", failure);
    else if (result.firstIndex < 0) // imported, but no longer there to select
        MessageBoxes::warn (this, "Import Failed",
                            MessageBoxes::quoted (file.getFileName()) + " is not a valid preset or bank file.");
}

void TopBarComponent::chooseExportFile()
{
    // With no current program (it was deleted) the sound is exported under Save's default name.
    auto name = currentProgramName();
    // With no current program, the export falls back to the name Save would suggest.
    if (name.isEmpty())
        name = "My Preset";
    fileChooser = ui::Platform::get().chooseFileToSave (
        *this, "Export Preset", ui::ChosenFile::onDesktop (name + ".veskpreset"), "*.veskpreset", true,
        [safe = juce::Component::SafePointer<TopBarComponent> (this), name] (const juce::File& chosen)
        {
            // A cancelled dialog gives an empty File, which ends the export.
            if (safe == nullptr || chosen == juce::File())
                return;
            // The chosen file is completed with the veskpreset extension before the writer below
            // runs.
            ui::ChosenFile::completeAndWrite (
                safe.getComponent(), chosen, "veskpreset",
                [safe, name] (const juce::File& file)
                {
                    if (safe == nullptr)
                        return;
                    // The writer saves the parameters and a copy of the step data under the name
                    // captured when the chooser opened.
                    const auto steps = safe->processor.stepData;
                    if (!safe->processor.presetManager.exportPreset (name, safe->parameters, file, &steps))
                        MessageBoxes::warn (safe.getComponent(), "Export failed",
                                            "Couldn't write " + file.getFullPathName() + ".");
                });
        });
}

void TopBarComponent::confirmDeleteCurrent()
{
    // Item ids are index plus 1, so no selection (id 0) gives -1; that and every factory index
    // below factoryCount return without asking.
    const int index = presetBox.getSelectedId() - 1;
    if (index < (int)processor.presetManager.factoryCount)
        return;

    auto* window =
        MessageBoxes::create (this, "Delete Preset", "Delete " + MessageBoxes::quoted (presetBox.getText()) + "?",
                              juce::MessageBoxIconType::WarningIcon);
    window->addButton ("Delete", 1);
    window->addButton ("Cancel", 0);
    window->chooseNoButtonAtFirst();
    colourDialog (*window);
    keepDialog (window);
    // The index is captured now, so the preset removed is the one named in the question.
    window->open (
        [safe = juce::Component::SafePointer<TopBarComponent> (this), index] (int result)
        {
            if (safe == nullptr || result != 1)
                return;
            safe->processor.presetManager.deleteUserPreset (index);
            safe->populatePresets();
            // After a deletion the first entry of the list is selected.
            safe->selectPreset (0);
        });
}

void TopBarComponent::randomizePatch()
{
    // Parameters are changed in place; onPresetChanged then lets the editor react.
    PatchRandomizer::randomize (parameters, juce::Random::getSystemRandom());
    if (onPresetChanged)
        onPresetChanged();
}

void TopBarComponent::mutatePatch()
{
    PatchRandomizer::mutate (parameters, juce::Random::getSystemRandom(), 0.08f);
    if (onPresetChanged)
        onPresetChanged();
}

//==============================================================================
juce::String TopBarComponent::bounceName() const
{
    // For example "Brennik Bright Lead", or "Brennik Patch" when there is no current program.
    const auto name = currentProgramName();
    return "Brennik " + (name.isEmpty() ? juce::String ("Patch") : name);
}

juce::String TopBarComponent::currentProgramName() const
{
    // findCurrentProgram gives a negative value when no program is current, and then the name is
    // empty.
    const int current = processor.findCurrentProgram();
    return current >= 0 ? processor.getProgramName (current) : juce::String();
}

void TopBarComponent::bounceWav()
{
    // The click that ends a drag from this button is ignored; the drag already handed the file
    // over.
    if (wavButton.dragStarted)
        return;

    // status tells the two failures apart: a failed write, or a render with no audio.
    ExportStatus status{};
    const auto rendered = renderPatchToWav (processor, bounceName(), &status);
    if (!rendered.existsAsFile())
    {
        if (status == ExportStatus::writeFailed)
            MessageBoxes::warn (this, "Bounce failed",
                                "Couldn't write the WAV file. Check free space in the temporary folder.");
        else
            MessageBoxes::warn (this, "Nothing to bounce",
                                "The current sound produced no audio. Check that a voice is "
                                "enabled and its volume is up.");
        return;
    }

    // The rendered file is the default choice, so cancelling leaves only the render in the
    // temporary folder.
    fileChooser = ui::Platform::get().chooseFileToSave (
        *this, "Save WAV", ui::ChosenFile::onDesktop (rendered.getFileName()), "*.wav", true,
        [safe = juce::Component::SafePointer<TopBarComponent> (this), rendered] (const juce::File& chosen)
        {
            // A cancelled dialog gives an empty File and copies nothing.
            if (safe == nullptr || chosen == juce::File())
                return;
            // Saving onto the rendered file itself leaves it as it is.
            if (ui::ChosenFile::withExtension (chosen, "wav") != rendered)
                ui::FileSaver::saveCopyAs (safe.getComponent(), rendered, chosen, "wav");
        });
}

//==============================================================================
void TopBarComponent::showRoutingPanel()
{
    // The old call-out is closed before its panel is replaced, since it still shows that panel.
    routingCallOut.reset();
    // The panel's callback makes the current routing the default, provided the bar still exists.
    routingPanel = std::make_unique<ui::MidiRoutingPanel> (parameters,
                                                           [safe = juce::Component::SafePointer<TopBarComponent> (this)]
                                                           {
                                                               if (safe != nullptr)
                                                                   safe->processor.setRoutingDefaultFromCurrent();
                                                           });

    // Owned here rather than by the framework: the panel holds parameter attachments and must go
    // with the editor, and a dismissed call-out only posts its own closing. It opens inside the
    // editor, not as a window of its own: a desktop window needs a compositor for its see-through
    // corners and arrow, and without one shows a black box around them.
    routingPanel->setLookAndFeel (&getLookAndFeel());
    // With a host, the arrow points at the button in host coordinates; without one, at its screen
    // bounds.
    auto* host = overlayHost();
    const auto area = host != nullptr ? host->getLocalArea (&routingButton, routingButton.getLocalBounds())
                                      : routingButton.getScreenBounds();
    routingCallOut = std::make_unique<juce::CallOutBox> (*routingPanel, area, host);
    routingCallOut->setLookAndFeel (&getLookAndFeel());
    routingCallOut->setVisible (true);
    routingCallOut->toFront (true);
    // This pointer identifies this call-out, so a later closing can tell it apart from a newer
    // one.
    juce::Component::SafePointer<juce::CallOutBox> shown (routingCallOut.get());
    // The final false keeps the framework from deleting the box on dismissal; routingCallOut stays
    // its owner.
    routingCallOut->enterModalState (true,
                                     juce::ModalCallbackFunction::create (
                                         [safe = juce::Component::SafePointer<TopBarComponent> (this), shown] (int)
                                         {
                                             // Deferred so the call-out is not deleted while its
                                             // own dismissal is still running.
                                             juce::MessageManager::callAsync (
                                                 [safe, shown]
                                                 {
                                                     // When a newer call-out has replaced this one, the
                                                     // newer one and its panel are left alone.
                                                     if (safe == nullptr || shown == nullptr ||
                                                         safe->routingCallOut.get() != shown.getComponent())
                                                         return;
                                                     safe->routingCallOut.reset();
                                                     safe->routingPanel.reset();
                                                 });
                                         }),
                                     false);
}

juce::String TopBarComponent::ccMapText (juce::AudioProcessorValueTreeState& apvts)
{
    // The fixed assignments come first; user mappings are appended after them.
    juce::String text = "CC 1   Vibrato Depth\n"
                        "CC 11  Master Volume\n"
                        "CC 64  Sustain Pedal\n"
                        "CC 71  Filter Resonance\n"
                        "CC 74  Filter Cutoff\n"
                        "CC 91  Reverb Mix\n"
                        "CC 93  Chorus Mix";
    // A missing parameter reads as 0.
    auto raw = [&apvts] (const juce::String& id)
    {
        const auto* value = apvts.getRawParameterValue (id);
        return value != nullptr ? (int)value->load() : 0;
    };

    bool first = true;
    for (int n = 1; n <= 4; ++n)
    {
        // Only targets 1 to 14 are listed, matching the name table; 0 ("None") and any
        // out-of-range value are skipped. For example target 7 with number 20 adds "CC 20  Filter
        // Cutoff".
        const int target = raw ("userCC" + juce::String (n) + "Target");
        if (target < 1 || target > 14)
            continue;
        // The heading is written once, before the first valid mapping, and not at all when there
        // is none.
        if (first)
            text << "\n\n--- User Mappings ---\n";
        first = false;
        text << "CC " << raw ("userCC" + juce::String (n) + "Num") << "  " << ccTargetNames[(size_t)target] << "\n";
    }
    text << "\n\nTo learn a CC: click Learn 1-4, then turn a MIDI knob.";
    return text;
}

void TopBarComponent::showCcMap()
{
    // The four Learn buttons return 1 to 4 and OK returns 0.
    auto* window = MessageBoxes::create (this, "MIDI CC Mappings", {}, juce::MessageBoxIconType::NoIcon);
    colourDialog (*window);
    window->addTextBlock (ccMapText (parameters));
    for (int n = 1; n <= 4; ++n)
        window->addButton ("Learn " + juce::String (n), n);
    window->addButton ("OK", 0);
    keepDialog (window);
    window->open (
        [safe = juce::Component::SafePointer<TopBarComponent> (this)] (int result)
        {
            // Learn n stores slot n - 1 for the processor to fill from the next CC it receives.
            if (safe != nullptr && result >= 1 && result <= 4)
                safe->processor.midiLearnSlot.exchange (result - 1);
        });
}

//==============================================================================
juce::Component* TopBarComponent::overlayHost()
{
    // The nearest editor above the bar is the host; when there is none, the top-level component is
    // used.
    juce::Component* host = findParentComponentOfClass<juce::AudioProcessorEditor>();
    if (host == nullptr)
        host = getTopLevelComponent();
    // A bar with no parent is its own top-level component, and gets no host.
    return host == this ? nullptr : host;
}

void TopBarComponent::openPresetBrowser()
{
    // Only one browser at a time; a second open does nothing.
    if (presetBrowser != nullptr)
        return;
    auto* host = overlayHost();
    if (host == nullptr)
        return;

    juce::Component::SafePointer<TopBarComponent> safe (this);
    // The callbacks select a preset, start an import through the Import button's own click, and
    // rebuild the list, each only while the bar exists.
    presetBrowser = std::make_unique<PresetBrowser> (
        processor,
        [safe] (int index)
        {
            if (safe != nullptr)
                safe->selectPreset (index);
        },
        [safe]
        {
            if (safe != nullptr)
                safe->importButton.triggerClick();
        },
        [safe]
        {
            if (safe != nullptr)
                safe->populatePresets();
        },
        overlay::closeLater (safe, &TopBarComponent::presetBrowser));
    overlay::showOverlay (*host, *presetBrowser);
}

void TopBarComponent::openVgmImportDialog (VgmScan scan)
{
    if (importDialog != nullptr)
        return;
    auto* host = overlayHost();
    if (host == nullptr)
        return;

    juce::Component::SafePointer<TopBarComponent> safe (this);
    // The category is copied before scan is moved into the dialog.
    const auto category = scan.category;
    importDialog = std::make_unique<VgmImportDialog> (
        std::move (scan),
        [safe, category] (const VgmImporter::Scan& s, const std::vector<bool>& ticks)
        {
            if (safe == nullptr)
                return;
            // The count of ticked instruments is what the number written is measured against.
            const int ticked = (int)std::count (ticks.begin(), ticks.end(), true);
            const int written = VgmImporter::saveSelected (s, ticks, safe->processor.presetManager);
            // For example 6 ticked and 4 written gives "Only 4 of 6"; a negative count is shown as
            // 0.
            if (written < ticked)
                MessageBoxes::warn (safe.getComponent(), "Import Failed",
                                    "Only " + juce::String (juce::jmax (0, written)) + " of " + juce::String (ticked) +
                                        " instruments could be saved. Check free space and "
                                        "permissions on your user presets folder.");
            // With nothing written, the list and selection stay as they were.
            if (written <= 0)
                return;
            safe->populatePresets();
            // The first preset in the import's category is selected, when there is one.
            const int first = safe->processor.presetManager.getFirstPresetInGroup (category);
            if (first >= 0)
                safe->selectPreset (first);
            if (safe->presetBrowser != nullptr)
                safe->presetBrowser->rebuild();
        },
        overlay::closeLater (safe, &TopBarComponent::importDialog));
    overlay::showOverlay (*host, *importDialog);
}
} // namespace vesk
