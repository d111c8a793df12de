#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <functional>

// Drives the plug-in's window as a user at the X server would: it reads the pixels on the
// screen and clicks with XTEST, from a connection of its own.
namespace hosted
{
// Where the top bar's VRC6 switch sits, in the editor's own units.
constexpr int vrc6SwitchX = 305;
constexpr int vrc6SwitchY = 48;

// How long a test waits for the editor, the X server or the host to get somewhere. Other test
// programs load the machine at the same time, so this is a bound, not an expected delay.
constexpr int patienceMs = 180000;

// The top bar's Browse and Random buttons, and a point of the preset browser's panel left of its
// folder list, in the editor's own units.
constexpr int browseButtonX = 722;
constexpr int randomButtonX = 802;
constexpr int libraryButtonsY = 18;
constexpr int browserPanelX = 179;
constexpr int browserPanelY = 490;

// Writes the settings file a first-time user would have once the launch prompts were answered
// and the day's update check was made, with "uiScale" when it is not empty.
void seedSettings (const juce::String& uiScale);

// Removes the settings file, as on a first launch.
void clearSettings();

// What a freshly opened editor at its FX tab shows at a few points (the top bar, the FX tab, a
// white key), read through `at` in the editor's own units: an empty text when all of it is there,
// otherwise what is not.
juce::String editorLooksOpen (const std::function<juce::Colour (int x, int y)>& at);

class Screen
{
public:
    Screen();
    ~Screen();

    bool isOpen() const;

    // A plain top-level window standing for a host's plug-in window; 0 on failure.
    unsigned long createWindow (int width, int height);

    // The same at the screen's bottom left, clear of the plug-in's window at the top left and of
    // the corner the pointer rests in: one of the host's own windows.
    unsigned long createWindowAtBottomLeft (int width, int height);

    void destroyWindow (unsigned long window);

    // The window's pixels as they are on the screen, children included.
    juce::Image grab (unsigned long window, int width, int height);

    // One pixel of the window as it is on the screen.
    juce::Colour pixel (unsigned long window, int x, int y);

    // Runs idle until the freshly opened editor in the window, drawn at `scale`, is on the screen
    // as editorLooksOpen wants it; returns what was still missing when the time ran out.
    juce::String waitUntilEditorShows (unsigned long window, int scale, const std::function<void()>& idle);

    // A left click at a point of the window. False, with nothing pressed, when the point is not
    // the window's on the screen (off it, or under another program's window).
    bool click (unsigned long window, int x, int y, const std::function<void()>& idle);

    // The same with the right button, which opens a control's own menu.
    bool rightClick (unsigned long window, int x, int y, const std::function<void()>& idle);

    // A left click whose press and release are both on their way before the window's program
    // handles either, as when a host busy in between runs the plug-in's events once the click is
    // over; false like click.
    bool quickClick (unsigned long window, int x, int y, const std::function<void()>& idle);

    // A left click at a point of the window where a window of the editor now lies over it (an open
    // menu): nothing is raised, and the button goes down once `answers` says that what lies there
    // shows the pointer (an entry drawn highlighted). False, with nothing pressed, when it never does.
    bool clickWhen (unsigned long window, int x, int y, const std::function<bool()>& answers,
                    const std::function<void()>& idle);

    // A click on the entry at a point of the window of a menu that has just shown over it, once the
    // entry shows the pointer as a user sees it before clicking; false like clickWhen.
    bool chooseMenuEntry (unsigned long window, int x, int y, const std::function<void()>& idle);

    // A left-button drag from a point of the window by (dx, dy), in small steps; false like click.
    bool drag (unsigned long window, int x, int y, int dx, int dy, const std::function<void()>& idle);

    // A press and release of the key with this X keysym, sent to where the keyboard focus is, with
    // the pointer resting on the spot last clicked while the key is down.
    void pressKey (unsigned long keysym, const std::function<void()>& idle);

    // The same for a key named by its X key symbol name (such as "bracketright"), with Ctrl held
    // when asked.
    void typeKey (const char* keySymbol, bool withCtrl, const std::function<void()>& idle);

    // Types lower-case letters as a quick typist does: each key goes down before the one before it
    // comes up. Sent like pressKey.
    void typeRolling (const juce::String& letters, const std::function<void()>& idle);

    // One edge of a key: it goes down (and stays down) or comes up, sent like pressKey. A key held
    // this way is the user's finger resting on it while the test does other things.
    void holdKey (unsigned long keysym, const std::function<void()>& idle);
    void releaseKey (unsigned long keysym, const std::function<void()>& idle);

    // The left button goes down at a point of the window and stays down until releaseButton;
    // false like click.
    bool pressAt (unsigned long window, int x, int y, const std::function<void()>& idle);
    void releaseButton (const std::function<void()>& idle);

    // Gives the X keyboard focus to another window, as a host does when the user clicks into its
    // own window.
    void giveFocusTo (unsigned long window);

    // Whether keys typed now would reach the window or one inside it: it holds the X keyboard focus,
    // or the focus follows the pointer and the spot last clicked is in it.
    bool keysGoTo (unsigned long window);

    // Whether a window that passes by the window manager, as an open menu does, is on the screen.
    bool menuWindowShown();

    // Whether a top-level window with this title is on the screen.
    bool hasWindowTitled (const juce::String& title);

    // The top-level window on the screen with this title, 0 when there is none.
    unsigned long windowTitled (const juce::String& title);

    // The window's size, or an empty one when it is gone.
    juce::Rectangle<int> sizeOf (unsigned long window);

    // Whether the pointer goes to the screen's corner after each click, drag and key, so that it
    // hovers over nothing that runs next. A user's pointer stays where it clicked instead; with the
    // focus following the pointer, the X keyboard focus then never leaves the window in between.
    bool parksPointer = true;

private:
    unsigned long createWindowAt (int x, int y, int width, int height);
    bool moveTo (unsigned long window, int x, int y, const std::function<void()>& idle);
    void button (bool down, const std::function<void()>& idle, unsigned int number = 1);
    // A press and release of the button at a point of the window, arriving from a few pixels away;
    // false like click.
    bool clickWith (unsigned int number, bool together, unsigned long window, int x, int y,
                    const std::function<void()>& idle);
    // A press and release where the pointer is, at that point of the window, remembered for keys;
    // with `together`, the release follows the press before the window's program can handle it.
    void pressHere (unsigned long window, int x, int y, const std::function<void()>& idle, unsigned int number = 1,
                    bool together = false);
    void park();
    void key (unsigned long keysym, bool withCtrl, const std::function<void()>& idle);
    void keyEdge (unsigned long keysym, bool down, const std::function<void()>& idle);
    void pointAtLastClick();

    struct Impl;
    std::unique_ptr<Impl> impl;
};

// Sets an environment variable for one test and puts the old value back afterwards.
struct ScopedVariable
{
    ScopedVariable (const char* n, const juce::String& value)
        : name (n)
        , had (std::getenv (n) != nullptr)
        , old (juce::SystemStats::getEnvironmentVariable (n, {}))
    {
        ::setenv (name, value.toRawUTF8(), 1);
    }
    ~ScopedVariable()
    {
        if (had)
            ::setenv (name, old.toRawUTF8(), 1);
        else
            ::unsetenv (name);
    }
    const char* name;
    bool had;
    juce::String old;
};

// Runs idle until done returns true or the time is up; returns done's last answer.
bool waitFor (const std::function<bool()>& done, const std::function<void()>& idle, int timeoutMs = patienceMs);
} // namespace hosted
