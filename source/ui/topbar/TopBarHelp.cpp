/*
 * Builds the Help menu and carries out its choices, opens the manual and update overlays over the
 * editor, and builds the tour's steps for the top bar's controls. Each overlay lives in one of the
 * bar's unique_ptr members, and a non-null member stands for an open overlay, so every opener
 * returns early while its overlay is up or when there is no host. Update checks go through the
 * shared online services with a result callback that first checks a SafePointer to the bar. The
 * Updates button opens the dialog before checking, while the launch check opens one only once a
 * result reports an update.
 */
#include "ui/topbar/TopBarComponent.h"

#include "services/UpdateCheck.h"
#include "ui/overlays/ManualComponent.h"
#include "ui/overlays/UpdateDialog.h"
#include "ui/shell/OnlineServices.h"
#include "ui/shell/OverlayOwnership.h"

namespace vesk
{
//==============================================================================
// Help menu, overlays and updates.

namespace
{
// The one version string handed both to the update dialog and to every check, so the dialog and
// the checks compare against the same value.
constexpr const char* runningVersion = "1.21.0";

// Item ids start at 1 because a popup menu reports 0 when it is dismissed without a choice.
enum HelpItem
{
    openManualItem = 1,
    takeTourItem,
    usageDataItem
};
} // namespace

juce::PopupMenu TopBarComponent::buildHelpMenu() const
{
    juce::PopupMenu menu;
    // The menu is drawn with the bar's own look and feel rather than the default one.
    menu.setLookAndFeel (&getLookAndFeel());
    menu.addItem (openManualItem, "Open manual");
    // The tour entry still shows without a tour callback, but greyed out.
    menu.addItem (takeTourItem, "Take the tour", onStartTour != nullptr);
    // The usage-data entry appears only when a getter is set, and its tick shows the getter's
    // current answer.
    if (isTelemetryEnabled)
        menu.addItem (usageDataItem, "Send anonymous usage data", true, isTelemetryEnabled());
    return menu;
}

void TopBarComponent::handleHelpMenuResult (int itemId)
{
    // Each branch checks again for the callbacks it calls, so a missing one, or a result of 0,
    // does nothing; the usage-data choice flips the current state.
    if (itemId == openManualItem)
        openManual();
    else if (itemId == takeTourItem && onStartTour)
        onStartTour();
    else if (itemId == usageDataItem && isTelemetryEnabled && setTelemetryEnabled)
        setTelemetryEnabled (!isTelemetryEnabled());
}

void TopBarComponent::openManual()
{
    auto* host = overlayHost();
    // A second open while the manual is shown does nothing, and so does an open when the bar has
    // no editor or top-level window to lay it over.
    if (manualOverlay != nullptr || host == nullptr)
        return;
    manualOverlay = std::make_unique<ManualComponent> (
        overlay::closeLater (SafePointer<TopBarComponent> (this), &TopBarComponent::manualOverlay));
    overlay::showOverlay (*host, *manualOverlay);
    // Focus goes to the manual's search box, so the user can type a search at once.
    manualOverlay->searchBox.grabKeyboardFocus();
}

void TopBarComponent::openUpdateDialog()
{
    auto* host = overlayHost();
    if (updateDialog != nullptr || host == nullptr)
        return;
    updateDialog = std::make_unique<UpdateDialog> (
        runningVersion, overlay::closeLater (SafePointer<TopBarComponent> (this), &TopBarComponent::updateDialog));
    overlay::showOverlay (*host, *updateDialog);
}

void TopBarComponent::checkForUpdates()
{
    // While a dialog is open this starts no second check; if the launch check is still running,
    // its result is the one that fills this dialog.
    if (updateDialog != nullptr)
        return;
    openUpdateDialog();
    // openUpdateDialog refuses when there is no host, and then no check is started because there
    // would be nowhere to show its result.
    if (updateDialog == nullptr)
        return;
    const SafePointer<TopBarComponent> self (this);
    // updateCheck is dereferenced without a check, so it must exist before this is called.
    ui::OnlineServices::get().checkForUpdates (*updateCheck, runningVersion,
                                               [self] (UpdateCheck::Result result)
                                               {
                                                   // The result arrives later, so both the bar and its
                                                   // dialog are checked again before use.
                                                   if (self != nullptr && self->updateDialog != nullptr)
                                                       self->updateDialog->showResult (result);
                                               });
}

void TopBarComponent::autoCheckForUpdates()
{
    // A dialog already open means a check is either running or finished, so the launch check is
    // skipped.
    if (updateDialog != nullptr)
        return;
    const SafePointer<TopBarComponent> self (this);
    ui::OnlineServices::get().checkForUpdates (*updateCheck, runningVersion,
                                               [self] (UpdateCheck::Result result)
                                               {
                                                   if (self == nullptr)
                                                       return;
                                                   auto& dialog = self->updateDialog;
                                                   // Updates was pressed while this check ran: its own check
                                                   // was refused, so this result is the one it waits for.
                                                   if (dialog != nullptr)
                                                   {
                                                       // Only a dialog still in the Checking state takes
                                                       // this result, so one that already shows a result
                                                       // keeps it.
                                                       if (dialog->getState() == UpdateDialog::Checking)
                                                           dialog->showResult (result);
                                                       return;
                                                   }
                                                   // Up to date or failed: the launch check stays
                                                   // silent.
                                                   if (!result.updateAvailable)
                                                       return;
                                                   self->openUpdateDialog();
                                                   // dialog refers to the member itself, so it sees the
                                                   // dialog just opened, or null when the open was
                                                   // refused.
                                                   if (dialog != nullptr)
                                                       dialog->showResult (result);
                                               });
}

// Each step's area is a function evaluated when the step is shown, so it follows whatever layout
// the bar has at that moment. Controls with empty bounds are skipped and the rest are united; for
// example bounds of (10, 5, 200, 24) and (215, 5, 20, 24) give (10, 5, 225, 24). With every
// control empty the area is empty.
std::vector<ui::TourOverlay::Step> TopBarComponent::buildTourSteps (juce::Component& host)
{
    // Held through a SafePointer so a host deleted before a step is shown falls back to the bar's
    // own coordinates.
    const SafePointer<juce::Component> hostPointer (&host);
    auto area = [this, hostPointer] (std::vector<juce::Component*> controls)
    {
        return [this, hostPointer, controls]
        {
            juce::Rectangle<int> united;
            for (auto* c : controls)
            {
                const auto b = c->getBounds();
                if (b.isEmpty())
                    continue;
                // The union starts from the first non-empty bounds found.
                united = united.isEmpty() ? b : united.getUnion (b);
            }
            // getBounds is in each control's parent's space and is converted as if that parent
            // were this bar.
            return hostPointer != nullptr ? hostPointer->getLocalArea (this, united) : united;
        };
    };
    using Step = ui::TourOverlay::Step;
    // Each step holds its area function, a title, a text and an empty final field, in the order
    // the tour shows them.
    return {
        Step{area ({&presetBox, &prevPresetButton, &nextPresetButton}),
             "Presets",
             "Browse the factory library and step through sounds with < and >.",
             {}},
        Step{area ({&saveButton, &importButton, &exportButton, &deleteButton, &browseButton}),
             "Your library",
             "Save your own patches, import or export them (including VGM/VGZ chip tunes), and open the full browser.",
             {}},
        Step{area ({&randomButton, &mutateButton, &wavButton}),
             "Generate & bounce",
             "Random rolls a fresh sound for the current engine; Mutate gently varies the one you have; drag WAV into "
             "your DAW or project to drop a one-shot render. Save or A/B to keep a version you like.",
             {}},
        Step{area ({&abButtonA, &abButtonB, &abCopyButton, &holdButton, &panicButton}),
             "Compare & perform",
             "A/B two versions of a sound, copy one slot to the other, Hold notes, and Panic to silence anything "
             "stuck.",
             {}},
        Step{area ({&engineBox, &regionBox}),
             "Engine & region",
             "Switch between the Classic chip engine and the Modern polyphonic synth, and pick NTSC or PAL timing.",
             {}},
        Step{area ({&midiModeBox, &routingButton}),
             "MIDI routing",
             "Choose how MIDI channels drive the voices, and open the channel map with Ch.",
             {}},
        Step{area ({&vrc6Toggle}), "VRC6 expansion", "Add the VRC6 chip for two more pulse voices and a sawtooth.", {}},
        Step{area ({&volumeKnob, &tuneKnob, &velocityKnob, &bendKnob}),
             "Global controls",
             "Master volume and tune, plus velocity sensitivity and pitch-bend range.",
             {}},
        Step{area ({&updatesButton, &helpButton, &midiButton, &scaleBox}),
             "Updates, help & scale",
             "Check for Updates, open Help (and replay this tour), see the CC map, and resize the whole UI.",
             {}},
    };
}
} // namespace vesk
