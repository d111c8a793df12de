#include "ui/shell/Platform.h"

#include "services/ProcessLauncher.h"
#include "ui/shell/StandInSlot.h"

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

    std::shared_ptr<juce::FileChooser> chooseFile (const juce::String& title, const juce::File& initial,
                                                   const juce::String& patterns,
                                                   std::function<void (const juce::File&)> done) override
    {
        return launch (title, initial, patterns,
                       juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                       std::move (done));
    }

    std::shared_ptr<juce::FileChooser> chooseFileToSave (const juce::String& title, const juce::File& initial,
                                                         const juce::String& patterns, bool warnAboutOverwriting,
                                                         std::function<void (const juce::File&)> done) override
    {
        auto flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles;
        if (warnAboutOverwriting)
            flags |= juce::FileBrowserComponent::warnAboutOverwriting;
        return launch (title, initial, patterns, flags, std::move (done));
    }

    bool dragFilesOut (const juce::StringArray& files, bool canMoveFiles, juce::Component* source,
                       std::function<void()> finished) override
    {
        return juce::DragAndDropContainer::performExternalDragDropOfFiles (files, canMoveFiles, source,
                                                                           std::move (finished));
    }

    void reveal (const juce::File& fileOrFolder) override
    {
        const auto folder = fileOrFolder.isDirectory() ? fileOrFolder : fileOrFolder.getParentDirectory();
        if (folder.isDirectory())
            ProcessLauncher::openWithDesktop (folder.getFullPathName());
    }

private:
    // The native dialog where the desktop has one (zenity or kdialog), else the framework's own.
    static std::shared_ptr<juce::FileChooser> launch (const juce::String& title, const juce::File& initial,
                                                      const juce::String& patterns, int flags,
                                                      std::function<void (const juce::File&)> done)
    {
        auto chooser = std::make_shared<juce::FileChooser> (title, initial, patterns, true, false, nullptr);
        chooser->launchAsync (flags, [done = std::move (done)] (const juce::FileChooser& c) { done (c.getResult()); });
        return chooser;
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
