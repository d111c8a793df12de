#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace vesk::ui
{
// What the editor asks of the desktop, behind one seam so tests can stand in for it.
class Platform
{
public:
    virtual ~Platform() = default;

    // The primary display's user area, or nothing when no display is known.
    virtual std::optional<juce::Rectangle<int>> primaryDisplayUserArea() const = 0;

    // Puts the window holding the component into or out of full screen.
    virtual void setFullScreen (juce::Component& component, bool fullScreen) = 0;
    virtual bool isFullScreen (const juce::Component& component) const = 0;

    // Opens a dialog to pick an existing file; `done` gets the pick, or a default File when the
    // user cancels, on the message thread. The dialog lives while the caller holds the result.
    virtual std::shared_ptr<juce::FileChooser> chooseFile (const juce::String& title, const juce::File& initial,
                                                           const juce::String& patterns,
                                                           std::function<void (const juce::File&)> done) = 0;

    // The platform in use: the desktop's unless a stand-in was installed.
    static Platform& get();

    // Installs a stand-in (it must outlive its use); null returns to the desktop.
    static void install (Platform* standIn);
};
} // namespace vesk::ui
