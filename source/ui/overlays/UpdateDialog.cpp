/*
 * Shows one update check's outcome as a card centred over a dimmed editor and drives an upgrade
 * from it. showResult copies the check's addresses and sizes into fields and picks a State.
 * setState then rewrites the three labels, shows or hides the action and What's new buttons,
 * rebinds the action button and lays the card out again. Upgrade creates an InstallerUpdate whose
 * status callbacks return through showInstallerStatus, which keeps the view at Upgrading with new
 * status text until the installer hands off or fails. Closing by button, Escape or a click outside
 * the card cancels any running installer, then calls onClose.
 */
#include "ui/overlays/UpdateDialog.h"

#include "services/ProcessLauncher.h"
#include "ui/shell/BrennikLookAndFeel.h"
#include "ui/shell/BrennikUi.h"
#include "ui/shell/MessageBoxes.h"

namespace vesk
{
using ui::Palette;

namespace
{
// Gives the secondary buttons dim surface colours, leaving the filled primary colour to the action
// button alone.
void styleQuietButton (juce::TextButton& b)
{
    b.setColour (juce::TextButton::buttonColourId, Palette::surface);
    b.setColour (juce::TextButton::buttonOnColourId, Palette::surfaceElev);
    b.setColour (juce::TextButton::textColourOffId, Palette::secondary);
    b.setColour (juce::TextButton::textColourOnId, Palette::textPrimary);
}
} // namespace

UpdateDialog::UpdateDialog (juce::String version, std::function<void()> closeHandler)
    : currentVersion (std::move (version))
    , onClose (std::move (closeHandler))
{
    titleLabel.setFont (ui::displayFont (20.0f));
    titleLabel.setColour (juce::Label::textColourId, Palette::textPrimary);
    bodyLabel.setFont (ui::labelFont (14.0f));
    bodyLabel.setColour (juce::Label::textColourId, Palette::secondary);
    bodyLabel.setJustificationType (juce::Justification::topLeft);
    bodyLabel.setMinimumHorizontalScale (1.0f);
    versionLabel.setFont (ui::monoFont (12.0f));
    versionLabel.setColour (juce::Label::textColourId, Palette::textHint);

    actionButton.setColour (juce::TextButton::buttonColourId, Palette::primary);
    actionButton.setColour (juce::TextButton::buttonOnColourId, Palette::primary.brighter (0.15f));
    actionButton.setColour (juce::TextButton::textColourOffId, Palette::textPrimary);
    actionButton.setColour (juce::TextButton::textColourOnId, Palette::textPrimary);
    styleQuietButton (whatsNewButton);
    styleQuietButton (closeButton);

    addAndMakeVisible (titleLabel);
    addAndMakeVisible (bodyLabel);
    addAndMakeVisible (versionLabel);

    closeButton.onClick = [this] { close(); };
    whatsNewButton.setButtonText ("What's new");
    whatsNewButton.onClick = [this] { openPage (notesUrl, endpoints().changelogPage()); };
    // The action and What's new buttons start hidden; setState decides for each state whether they
    // show.
    addChildComponent (actionButton);
    addChildComponent (whatsNewButton);
    addAndMakeVisible (closeButton);

    setWantsKeyboardFocus (true);
    ui::markAsDialog (*this);
    setTitle ("Check for updates");
    // Fills the labels with the Checking text, which they keep until showResult picks another
    // state.
    setState (Checking);
}

// Delegates to the other constructor, so the dialog first shows Checking, then pins the endpoints
// used for pages and for the installer download.
UpdateDialog::UpdateDialog (juce::String version, std::function<void()> closeHandler, ServiceEndpoints e)
    : UpdateDialog (std::move (version), std::move (closeHandler))
{
    fixedEndpoints = std::move (e);
}

UpdateDialog::~UpdateDialog() = default;

ServiceEndpoints UpdateDialog::endpoints() const
{
    // Without fixed endpoints this reads the environment again on every call rather than keeping
    // the result.
    return fixedEndpoints.has_value() ? *fixedEndpoints : ServiceEndpoints::fromEnvironment();
}

// All fields are copied before setState so the Available branch can test installerUrl and show
// latestVersion. A failed check wins over updateAvailable: result.ok false always gives
// CheckFailed.
void UpdateDialog::showResult (const UpdateCheck::Result& result)
{
    latestVersion = result.latestVersion;
    notesUrl = result.notesUrl;
    downloadUrl = result.downloadUrl;
    installerUrl = result.installerUrl;
    installerSha256 = result.installerSha256;
    installerBytes = result.installerBytes;
    setState (!result.ok ? CheckFailed : result.updateAvailable ? Available : UpToDate);
}

void UpdateDialog::setState (State newState)
{
    state = newState;
    // Rebuilds the whole view from state and the stored fields, so every change of state goes
    // through here; the action button's text and onClick are reassigned only in the states that
    // show it.
    const auto youHave = "You have " + currentVersion;
    const auto installing = "Installing " + latestVersion;

    juce::String title, body, version;
    bool action = false, whatsNew = false;
    switch (state)
    {
        case Checking:
            title = "Checking for updates";
            body = "Asking the download server what the latest version is.";
            version = youHave;
            break;
        case UpToDate:
            title = "Up to date";
            body = "You are running the latest version of Brennik.";
            version = youHave;
            break;
        case Available:
            title = "Update available";
            version = youHave + "   ->   latest is " + latestVersion;
            action = whatsNew = true;
            // An installer address allows an in-place upgrade; without one the action falls back
            // to opening the download page.
            if (installerUrl.isNotEmpty())
            {
                body = juce::String ("Upgrade downloads the installer and runs it. ") +
                       (InstallerUpdate::canCloseForInstall()
                            ? "Brennik closes while it works and opens again when it is done."
                            : "It updates every format at once, so quit this host when the installer asks.");
                actionButton.setButtonText ("Upgrade");
                actionButton.onClick = [this] { beginUpgrade(); };
            }
            else
            {
                body = "Open the download page to get the new version, then install over the top.";
                offerDownloadPage();
            }
            break;
        case Upgrading:
            title = "Upgrading";
            // The body is statusText, so callers must set statusText before switching to
            // Upgrading.
            body = statusText;
            version = installing;
            break;
        case InstallerRunning:
            title = "Installer running";
            body = "Finish the installer, then restart this host to pick up the new version. Every format updates "
                   "together.";
            version = installing;
            break;
        case CheckFailed:
            title = "Couldn't check";
            body = "Couldn't reach the download server. Check your connection, or see the changelog on the website.";
            version = youHave;
            action = true;
            actionButton.setButtonText ("Open changelog");
            actionButton.onClick = [this] { openPage ({}, endpoints().changelogPage()); };
            break;
    }

    titleLabel.setText (title, juce::dontSendNotification);
    bodyLabel.setText (body, juce::dontSendNotification);
    versionLabel.setText (version, juce::dontSendNotification);
    actionButton.setVisible (action);
    whatsNewButton.setVisible (whatsNew);
    // Reads Cancel while checking; the same close() runs either way.
    closeButton.setButtonText (state == Checking ? "Cancel" : "Close");
    // Layout depends on the wrapped height of the body text and on which buttons are visible, so
    // it is redone after each change.
    resized();
    repaint();
}

void UpdateDialog::offerDownloadPage()
{
    actionButton.setButtonText ("Download");
    actionButton.onClick = [this] { openPage (downloadUrl, endpoints().productPage()); };
}

void UpdateDialog::beginUpgrade()
{
    // The status text is set and the view switched to Upgrading before the download starts, so the
    // first frame already reads as downloading.
    statusText = "Downloading the installer...";
    setState (Upgrading);
    // The installer gets the same fixed endpoints the dialog uses for pages; otherwise it is built
    // with its defaults.
    installer = fixedEndpoints.has_value() ? std::make_unique<InstallerUpdate> (*fixedEndpoints)
                                           : std::make_unique<InstallerUpdate>();
    // If the status callback runs after the dialog has been deleted, the SafePointer is null and
    // the status is dropped.
    juce::Component::SafePointer<UpdateDialog> self (this);
    installer->start (installerUrl, installerSha256, latestVersion, installerBytes,
                      [self] (InstallerUpdate::Status status)
                      {
                          if (self != nullptr)
                              self->showInstallerStatus (status);
                      });
}

void UpdateDialog::showInstallerStatus (const InstallerUpdate::Status& status)
{
    // States 0 to 2 only change the Upgrading body text. State 0 adds a rounded percentage when
    // progress is not negative, so a progress of 0.374 shows 37%.
    switch (status.state)
    {
        case 0:
            statusText = "Downloading the installer...";
            if (status.progress >= 0.0)
                statusText << " " << juce::roundToInt (status.progress * 100.0) << "%";
            setState (Upgrading);
            break;
        case 1:
            statusText = "Checking the download...";
            setState (Upgrading);
            break;
        case 2:
            statusText = "Starting the installer...";
            setState (Upgrading);
            break;
        case 3:
        {
            const auto file = installer->targetFile;
            installer->targetFile = juce::File();
            // Where the app can close for the install, it hands the file over and closes;
            // otherwise the dialog stays open as InstallerRunning.
            if (InstallerUpdate::canCloseForInstall())
                InstallerUpdate::closeForInstall (file);
            else
                setState (InstallerRunning);
            break;
        }
        case 4:
            // A failure sets the labels directly instead of calling setState, so getState() still
            // reports Upgrading; the action button becomes Download, pointing at the download
            // page.
            titleLabel.setText ("Upgrade failed", juce::dontSendNotification);
            bodyLabel.setText (status.message + " You can still download it from the website.",
                               juce::dontSendNotification);
            versionLabel.setText ("You have " + currentVersion, juce::dontSendNotification);
            offerDownloadPage();
            actionButton.setVisible (true);
            whatsNewButton.setVisible (false);
            closeButton.setButtonText ("Close");
            resized();
            repaint();
            break;
        default:
            break;
    }
}

void UpdateDialog::openPage (const juce::String& address, const juce::String& fallback)
{
    const auto e = endpoints();
    // An address that isAcceptablePage rejects is replaced by the fallback page. If the desktop
    // can't open the result, a message box shows the address so it can be copied by hand.
    const auto page = UpdateCheck::isAcceptablePage (address, e) ? address : fallback;
    if (!ProcessLauncher::openWithDesktop (page))
        ui::MessageBoxes::showAddress (this, "Couldn't open the page", "Open this address in your web browser:", page);
}

void UpdateDialog::close()
{
    // Cancels a running installer first; the dialog itself is removed only by whoever handles
    // onClose.
    if (installer != nullptr)
        installer->cancel();
    if (onClose != nullptr)
        onClose();
}

bool UpdateDialog::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        close();
        return true;
    }
    return false;
}

void UpdateDialog::mouseDown (const juce::MouseEvent& event)
{
    // A click on the dimmed area outside the card closes the dialog; clicks on the card do nothing
    // here.
    if (!panelBounds().contains (event.getPosition()))
        close();
}

void UpdateDialog::parentSizeChanged()
{
    // Keeps the dialog covering its whole parent when the editor is resized.
    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds());
}

int UpdateDialog::bodyHeight() const
{
    const auto text = bodyLabel.getText();
    if (text.isEmpty())
        return 0;

    juce::AttributedString s;
    // The colour has no effect on the measured height; only the font and the wrap width do.
    s.append (text, bodyLabel.getFont(), juce::Colours::white);
    // Wrapped as the label draws it: inside its border.
    juce::TextLayout layout;
    // Wraps at 380, the card's widest inner width (420 less the 20-pixel margin on each side),
    // then adds 6 pixels to the rounded-up height.
    layout.createLayout (s, 380.0f - (float)bodyLabel.getBorderSize().getLeftAndRight());
    return (int)std::ceil (layout.getHeight()) + 6;
}

juce::Rectangle<int> UpdateDialog::panelBounds() const
{
    const auto area = getLocalBounds();
    // The card is at most 420 wide, with 20 pixels clear on each side. Its height is the body plus
    // 154 fixed pixels: 20+28+8+12+18+14+34+20 from resized(). On a 600 by 400 editor with a
    // 40-pixel body, the card is 420 by 194 at (90, 103).
    const int w = juce::jmin (area.getWidth() - 40, 420);
    const int h = bodyHeight() + 154;
    return {area.getX() + (area.getWidth() - w) / 2, area.getY() + (area.getHeight() - h) / 2, w, h};
}

void UpdateDialog::resized()
{
    auto inner = panelBounds().reduced (20);
    titleLabel.setBounds (inner.removeFromTop (28));
    inner.removeFromTop (8);
    bodyLabel.setBounds (inner.removeFromTop (bodyHeight()));
    inner.removeFromTop (12);
    versionLabel.setBounds (inner.removeFromTop (18));
    inner.removeFromTop (14);

    // Buttons are packed from the right, first the action button, then What's new, then Close,
    // with 8-pixel gaps; hidden ones take no room.
    auto row = inner.removeFromTop (34);
    if (actionButton.isVisible())
    {
        actionButton.setBounds (row.removeFromRight (120));
        row.removeFromRight (8);
    }
    if (whatsNewButton.isVisible())
    {
        whatsNewButton.setBounds (row.removeFromRight (110));
        row.removeFromRight (8);
    }
    closeButton.setBounds (row.removeFromRight (90));
}

void UpdateDialog::paint (juce::Graphics& g)
{
    // Dims the whole editor behind the card, then draws a drop shadow offset 8 pixels down.
    g.fillAll (juce::Colours::black.withAlpha (0.62f));

    const auto card = panelBounds();
    juce::DropShadow (juce::Colours::black.withAlpha (0.55f), 24, {0, 8}).drawForRectangle (g, card);

    const auto c = card.toFloat();
    g.setColour (Palette::surfaceElev);
    g.fillRoundedRectangle (c, 3.0f);
    g.setColour (Palette::outline);
    // The outline is inset half a pixel so the 1-pixel stroke falls on whole pixels; the primary
    // strip is a 2-pixel bar along the top, inside the outline.
    g.drawRoundedRectangle (c.getX() + 0.5f, c.getY() + 0.5f, juce::jmax (c.getWidth() - 1.0f, 0.0f),
                            juce::jmax (c.getHeight() - 1.0f, 0.0f), 3.0f, 1.0f);
    g.setColour (Palette::primary);
    g.fillRect (c.getX() + 1.0f, c.getY() + 1.0f, c.getWidth() - 2.0f, 2.0f);
}
} // namespace vesk
