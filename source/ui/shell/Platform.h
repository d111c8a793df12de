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
    // Without the desktop's own dialog, the framework's opens inside the editor that holds `from`.
    virtual std::shared_ptr<juce::FileChooser> chooseFile (juce::Component& from, const juce::String& title,
                                                           const juce::File& initial, const juce::String& patterns,
                                                           std::function<void (const juce::File&)> done) = 0;

    // Opens a dialog to name a file to write; `done` gets the name, or a default File when the
    // user cancels, on the message thread. With `warnAboutOverwriting` the dialog asks before it
    // accepts an existing file. The dialog lives while the caller holds the result, and opens as
    // `chooseFile`'s does.
    virtual std::shared_ptr<juce::FileChooser> chooseFileToSave (juce::Component& from, const juce::String& title,
                                                                 const juce::File& initial,
                                                                 const juce::String& patterns,
                                                                 bool warnAboutOverwriting,
                                                                 std::function<void (const juce::File&)> done) = 0;

    // Drags files out of the plug-in to the host or the desktop, from a mouse press on `source`
    // (call it from that press's drag); `finished` runs on the message thread when the drop is
    // over. False when no drag could start.
    virtual bool dragFilesOut (const juce::StringArray& files, bool canMoveFiles, juce::Component* source,
                               std::function<void()> finished) = 0;

    // Shows a file or folder in the desktop's file manager: a folder is opened itself, a file's
    // folder otherwise. The path is handed to the opener as one argument, never through a shell;
    // without an opener nothing happens.
    virtual void reveal (const juce::File& fileOrFolder) = 0;

    // The platform in use: the desktop's unless a stand-in was installed.
    static Platform& get();

    // Installs a stand-in (it must outlive its use); null returns to the desktop.
    static void install (Platform* standIn);
};
} // namespace vesk::ui
