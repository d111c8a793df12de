/*
 * Carries out Platform's requests on the real desktop. Windows are reached through the peer of a
 * component's top-level component, and file dialogs through juce::FileChooser. Drags out go
 * through DragAndDropContainer, and folders open through ProcessLauncher. Both file dialogs go
 * through launch, which places the framework's own chooser inside the enclosing plug-in editor
 * when no platform dialog exists, then fixes that box's colour, size and position. get and install
 * share one process-wide instance through StandInSlot.
 */
#include "ui/shell/Platform.h"

#include "services/ProcessLauncher.h"
#include "ui/shell/StandInSlot.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vesk::ui
{
namespace
{
juce::ComponentPeer* peerOf (const juce::Component& component)
{
    if (auto* top = component.getTopLevelComponent())
        return top->getPeer();
    return nullptr;
}

class DesktopPlatform final : public Platform
{
public:
    std::optional<juce::Rectangle<int>> primaryDisplayUserArea() const override
    {
        // getPrimaryDisplay can give null when no display is known, and that becomes nullopt.
        if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            return display->userArea;
        return std::nullopt;
    }

    void setFullScreen (juce::Component& component, bool fullScreen) override
    {
        if (auto* peer = peerOf (component))
            peer->setFullScreen (fullScreen);
    }

    bool isFullScreen (const juce::Component& component) const override
    {
        auto* peer = peerOf (component);
        return peer != nullptr && peer->isFullScreen();
    }

    std::shared_ptr<juce::FileChooser> chooseFile (juce::Component& from, const juce::String& title,
                                                   const juce::File& initial, const juce::String& patterns,
                                                   std::function<void (const juce::File&)> done) override
    {
        return launch (from, title, initial, patterns,
                       juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                       std::move (done));
    }

    std::shared_ptr<juce::FileChooser> chooseFileToSave (juce::Component& from, const juce::String& title,
                                                         const juce::File& initial, const juce::String& patterns,
                                                         bool warnAboutOverwriting,
                                                         std::function<void (const juce::File&)> done) override
    {
        auto flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles;
        if (warnAboutOverwriting)
            flags |= juce::FileBrowserComponent::warnAboutOverwriting;
        return launch (from, title, initial, patterns, flags, std::move (done));
    }

    bool dragFilesOut (const juce::StringArray& files, bool canMoveFiles, juce::Component* source,
                       std::function<void()> finished) override
    {
        return juce::DragAndDropContainer::performExternalDragDropOfFiles (files, canMoveFiles, source,
                                                                           std::move (finished));
    }

    void reveal (const juce::File& fileOrFolder) override
    {
        // A file maps to its parent folder; for example, songs/a.fxp opens songs. The isDirectory
        // check means nothing is launched when that folder does not exist.
        const auto folder = fileOrFolder.isDirectory() ? fileOrFolder : fileOrFolder.getParentDirectory();
        if (folder.isDirectory())
            ProcessLauncher::openWithDesktop (folder.getFullPathName());
    }

private:
    // The native dialog where the desktop has one (zenity or kdialog), else the framework's own,
    // which opens as a child of the editor, centred over it and drawn in its look.
    static std::shared_ptr<juce::FileChooser> launch (juce::Component& from, const juce::String& title,
                                                      const juce::File& initial, const juce::String& patterns,
                                                      int flags, std::function<void (const juce::File&)> done)
    {
        // The enclosing editor is preferred, so the box covers the plug-in rather than the host's
        // whole window. The top-level component is the fallback when from is not inside an editor.
        juce::Component* host = from.findParentComponentOfClass<juce::AudioProcessorEditor>();
        if (host == nullptr)
            host = from.getTopLevelComponent();
        // When inside is true, the framework's chooser is made a child of host. Otherwise the
        // native dialog opens with no parent component.
        const bool inside = host != nullptr && !juce::FileChooser::isPlatformDialogAvailable();
        auto chooser =
            std::make_shared<juce::FileChooser> (title, initial, patterns, true, false, inside ? host : nullptr);
        // done receives getResult, which is a default File on cancel. The chooser is returned as a
        // shared_ptr because the asynchronous dialog runs only while someone holds it.
        chooser->launchAsync (flags, [done = std::move (done)] (const juce::FileChooser& c) { done (c.getResult()); });
        // The scan relies on the box already being among host's children when launchAsync returns.
        // Each such box found there is dressed.
        if (inside)
            for (auto* child : host->getChildren())
                if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (child))
                    dressChooserBox (*host, *box);
        return chooser;
    }

    static void dressChooserBox (juce::Component& host, juce::FileChooserDialogBox& box)
    {
        // Its background was taken before it had a parent, from the framework's own look.
        box.setBackgroundColour (box.findColour (juce::AlertWindow::backgroundColourId));
        // The limits keep a 12-pixel margin on each side; a 600x400 host allows at most 576x376.
        // jmax keeps every limit at 300 or more, even for a host under 324 pixels.
        box.setResizeLimits (300, 300, juce::jmax (300, host.getWidth() - 24), juce::jmax (300, host.getHeight() - 24));
        // The box shrinks only where it is larger than the margin allows, then it is centred. For
        // example, a 700x500 box in a 600x400 host becomes 576x376.
        box.setBounds (host.getLocalBounds().withSizeKeepingCentre (
            juce::jmin (box.getWidth(), host.getWidth() - 24), juce::jmin (box.getHeight(), host.getHeight() - 24)));
        // The true argument also gives the box the keyboard focus, above the editor's other
        // children.
        box.toFront (true);
    }
};

using Slot = StandInSlot<Platform, DesktopPlatform>;
} // namespace

Platform& Platform::get()
{
    return Slot::get();
}

void Platform::install (Platform* standIn)
{
    Slot::install (standIn);
}
} // namespace vesk::ui
