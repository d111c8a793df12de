#pragma once

#include "services/InstallerUpdate.h"
#include "services/UpdateCheck.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace vesk
{
/** The overlay that shows the outcome of one update check over the whole editor, opens the product's pages
    and carries out an upgrade through an InstallerUpdate it owns. It never deletes itself: closing calls
    onClose, and the owner removes it. */
class UpdateDialog : public juce::Component
{
public:
    enum State
    {
        Checking = 0,
        UpToDate,
        Available,
        Upgrading,
        InstallerRunning,
        CheckFailed
    };

    UpdateDialog (juce::String currentVersion, std::function<void()> onClose);

    /** The same, with the services' addresses given (pages and installer downloads). */
    UpdateDialog (juce::String currentVersion, std::function<void()> onClose, ServiceEndpoints endpoints);

    ~UpdateDialog() override;

    void showResult (const UpdateCheck::Result& result);

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void parentSizeChanged() override;

    State getState() const { return state; }

    /** The card's bounds in the dialog. */
    juce::Rectangle<int> panelBounds() const;

    juce::Label titleLabel, bodyLabel, versionLabel;
    juce::TextButton actionButton, whatsNewButton, closeButton{"Close"};

private:
    void setState (State newState);
    void beginUpgrade();
    void showInstallerStatus (const InstallerUpdate::Status& status);
    int bodyHeight() const;
    void close();
    void openPage (const juce::String& address, const juce::String& fallback);
    void offerDownloadPage();
    ServiceEndpoints endpoints() const;

    State state = Checking;
    juce::String currentVersion;
    juce::String latestVersion;
    juce::String notesUrl;
    juce::String downloadUrl;
    juce::String installerUrl;
    juce::String installerSha256;
    juce::int64 installerBytes = 0;
    juce::String statusText;
    std::unique_ptr<InstallerUpdate> installer;
    std::function<void()> onClose;
    std::optional<ServiceEndpoints> fixedEndpoints;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateDialog)
};
} // namespace vesk
