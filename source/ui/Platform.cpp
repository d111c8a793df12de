/*
 * Supplies the desktop implementation of Platform and the switch that replaces it. get reads an
 * atomic pointer on each call, so install affects only later calls; with nothing installed it
 * returns a function-local DesktopPlatform created on first use. The window methods reach the
 * native window through the top-level component's peer, doing nothing or reporting false when
 * there is none.
 */
#include "ui/Platform.h"

#include <atomic>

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
        // Native dialog, file packages not opened as folders, and no parent component.
        auto chooser = std::make_shared<juce::FileChooser> (title, initial, patterns, true, false, nullptr);
        chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [done = std::move (done)] (const juce::FileChooser& c) { done (c.getResult()); });
        // The chooser must stay alive until launchAsync calls back, so the caller keeps this
        // shared pointer.
        return chooser;
    }
};

std::atomic<Platform*> installed{nullptr};
} // namespace

Platform& Platform::get()
{
    if (auto* standIn = installed.load())
        return *standIn;
    static DesktopPlatform desktop;
    return desktop;
}

void Platform::install (Platform* standIn)
{
    installed.store (standIn);
}
} // namespace vesk::ui
