#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Drives the plug-in's window as a user at the X server would: it reads the pixels on the
// screen and clicks with XTEST, from a connection of its own.
namespace hosted
{
// Where the top bar's VRC6 switch sits, in the editor's own units.
constexpr int vrc6SwitchX = 305;
constexpr int vrc6SwitchY = 48;

// The top bar's Browse and Random buttons, and a point of the preset browser's panel left of its
// folder list, in the editor's own units.
constexpr int browseButtonX = 722;
constexpr int randomButtonX = 802;
constexpr int libraryButtonsY = 18;
constexpr int browserPanelX = 179;
constexpr int browserPanelY = 490;

// Writes the settings file a first-time user would have once the launch prompts were answered,
// with "uiScale" when it is not empty.
void seedSettings (const juce::String& uiScale);

class Screen
{
public:
    Screen();
    ~Screen();

    bool isOpen() const;

    // A plain top-level window standing for a host's plug-in window; 0 on failure.
    unsigned long createWindow (int width, int height);
    void destroyWindow (unsigned long window);

    // The window's pixels as they are on the screen, children included.
    juce::Image grab (unsigned long window, int width, int height);

    // One pixel of the window as it is on the screen.
    juce::Colour pixel (unsigned long window, int x, int y);

    // A left click at a point of the window.
    void click (unsigned long window, int x, int y, const std::function<void()>& idle);

    // A left-button drag from a point of the window by (dx, dy), in small steps.
    void drag (unsigned long window, int x, int y, int dx, int dy, const std::function<void()>& idle);

    // A press and release of the key with this X keysym, sent to where the keyboard focus is.
    void pressKey (unsigned long keysym, const std::function<void()>& idle);

private:
    void moveTo (unsigned long window, int x, int y, const std::function<void()>& idle);
    void button (bool down, const std::function<void()>& idle);

    struct Impl;
    std::unique_ptr<Impl> impl;
};

// Runs idle until done returns true or the time is up; returns done's last answer.
bool waitFor (const std::function<bool()>& done, const std::function<void()>& idle, int timeoutMs);
} // namespace hosted
