#include "HostedEditor.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace hosted
{
namespace
{
// The host's framework, the plug-in's framework and this test each talk to the X server;
// Xlib must know before its first call.
const bool xThreadsReady = XInitThreads() != 0;

// What the editor's menus paint an entry with while the pointer is on it.
const juce::Colour menuEntryUnderPointer (0xff801828);

// Like desktop hosts, the test survives protocol errors about windows that come and go.
int tolerateXErrors (Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

void seedSettings (const juce::String& uiScale)
{
    juce::XmlElement root ("BrennikSettings");
    root.setAttribute ("telemetryConsentSeen", "1");
    root.setAttribute ("tourSeen", "1");
    // The automatic update check and usage ping as just done: an editor left open sends nothing.
    root.setAttribute ("lastUpdateCheck", juce::String (juce::Time::currentTimeMillis() / 1000));
    if (uiScale.isNotEmpty())
        root.setAttribute ("uiScale", uiScale);
    const auto file = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                          .getChildFile ("Brennik")
                          .getChildFile ("ui-settings.xml");
    file.getParentDirectory().createDirectory();
    root.writeTo (file);
}

void clearSettings()
{
    juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Brennik")
        .getChildFile ("ui-settings.xml")
        .deleteFile();
}

juce::String editorLooksOpen (const std::function<juce::Colour (int, int)>& at)
{
    juce::StringArray missing;
    const juce::Colour keyWhite (0xffe8e4df);
    if (const auto key = at (10, 975); std::abs (key.getRed() - keyWhite.getRed()) > 2)
        missing.add ("a white key at the bottom left: " + key.toDisplayString (false));
    if (const auto fxTab = at (12, 589); fxTab.getRed() <= fxTab.getGreen() + 40)
        missing.add ("the FX tab switched on: " + fxTab.toDisplayString (false));
    if (const auto bar = at (640, 20); std::abs (bar.getRed() - bar.getBlue()) > 4)
        missing.add ("the top bar's grey: " + bar.toDisplayString (false));
    return missing.joinIntoString ("; ");
}

struct Screen::Impl
{
    Display* display = nullptr;
    // Where the last click landed, for the keys typed after it.
    unsigned long clickedWindow = 0;
    int clickedX = 0, clickedY = 0;
};

Screen::Screen()
    : impl (std::make_unique<Impl>())
{
    juce::ignoreUnused (xThreadsReady);
    // A server whose last client just left resets and refuses connections for a moment.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (patienceMs);
    const auto* name = std::getenv ("DISPLAY");
    while ((impl->display = XOpenDisplay (nullptr)) == nullptr && name != nullptr && *name != 0 &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    if (impl->display != nullptr)
        XSetErrorHandler (tolerateXErrors);
}

Screen::~Screen()
{
    if (impl->display != nullptr)
        XCloseDisplay (impl->display);
}

void Screen::park()
{
    if (!parksPointer)
        return;
    // The screen's top right corner, where no test puts a window: the pointer hovers over nothing
    // that runs next.
    auto* d = impl->display;
    XTestFakeMotionEvent (d, -1, DisplayWidth (d, DefaultScreen (d)) - 1, 0, CurrentTime);
    XSync (d, False);
}

bool Screen::isOpen() const
{
    return impl->display != nullptr;
}

unsigned long Screen::createWindow (int width, int height)
{
    return createWindowAt (0, 0, width, height);
}

unsigned long Screen::createWindowAtBottomLeft (int width, int height)
{
    auto* d = impl->display;
    return createWindowAt (0, DisplayHeight (d, DefaultScreen (d)) - height, width, height);
}

unsigned long Screen::createWindowAt (int x, int y, int width, int height)
{
    auto* d = impl->display;
    const auto window =
        XCreateSimpleWindow (d, DefaultRootWindow (d), x, y, (unsigned)width, (unsigned)height, 0, 0, 0);
    XMapWindow (d, window);
    XSync (d, False);
    return window;
}

void Screen::destroyWindow (unsigned long window)
{
    XDestroyWindow (impl->display, window);
    XSync (impl->display, False);
}

juce::Image Screen::grab (unsigned long window, int width, int height)
{
    auto* d = impl->display;
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates (d, window, DefaultRootWindow (d), 0, 0, &x, &y, &child);
    juce::Image image (juce::Image::RGB, width, height, true);
    auto* xi = XGetImage (d, DefaultRootWindow (d), x, y, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
    if (xi == nullptr)
        return image;
    for (int py = 0; py < height; ++py)
        for (int px = 0; px < width; ++px)
            image.setPixelAt (px, py, juce::Colour ((juce::uint32)XGetPixel (xi, px, py) | 0xff000000u));
    XDestroyImage (xi);
    return image;
}

juce::Colour Screen::pixel (unsigned long window, int x, int y)
{
    auto* d = impl->display;
    int rootX = 0, rootY = 0;
    ::Window child = 0;
    XTranslateCoordinates (d, window, DefaultRootWindow (d), x, y, &rootX, &rootY, &child);
    auto* xi = XGetImage (d, DefaultRootWindow (d), rootX, rootY, 1, 1, AllPlanes, ZPixmap);
    if (xi == nullptr)
        return {};
    const juce::Colour colour ((juce::uint32)XGetPixel (xi, 0, 0) | 0xff000000u);
    XDestroyImage (xi);
    return colour;
}

juce::String Screen::waitUntilEditorShows (unsigned long window, int scale, const std::function<void()>& idle)
{
    juce::String missing;
    const auto shows = [&]
    {
        missing = editorLooksOpen ([&] (int x, int y)
                                   { return pixel (window, x * scale + scale / 2, y * scale + scale / 2); });
        return missing.isEmpty();
    };
    waitFor (shows, idle);
    return missing;
}

bool Screen::moveTo (unsigned long window, int x, int y, const std::function<void()>& idle)
{
    auto* d = impl->display;
    const auto root = DefaultRootWindow (d);
    // Test programs running beside this one open windows of their own; ours goes on top.
    XRaiseWindow (d, window);
    int rootX = 0, rootY = 0;
    ::Window child = 0;
    XTranslateCoordinates (d, window, root, x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent (d, -1, rootX, rootY, CurrentTime);
    XSync (d, False);

    ::Window pointerRoot = 0, underPointer = 0;
    int atX = -1, atY = -1, windowX = 0, windowY = 0;
    unsigned int buttons = 0;
    XQueryPointer (d, root, &pointerRoot, &underPointer, &atX, &atY, &windowX, &windowY, &buttons);
    waitFor ([] { return false; }, idle, 60);
    return underPointer == window && atX == rootX && atY == rootY;
}

void Screen::button (bool down, const std::function<void()>& idle, unsigned int number)
{
    XTestFakeButtonEvent (impl->display, number, down ? True : False, CurrentTime);
    XSync (impl->display, False);
    waitFor ([] { return false; }, idle, 60);
}

bool Screen::click (unsigned long window, int x, int y, const std::function<void()>& idle)
{
    return clickWith (1, false, window, x, y, idle);
}

bool Screen::rightClick (unsigned long window, int x, int y, const std::function<void()>& idle)
{
    return clickWith (3, false, window, x, y, idle);
}

bool Screen::quickClick (unsigned long window, int x, int y, const std::function<void()>& idle)
{
    return clickWith (1, true, window, x, y, idle);
}

bool Screen::clickWith (unsigned int number, bool together, unsigned long window, int x, int y,
                        const std::function<void()>& idle)
{
    // A pointer already resting on the spot makes no motion, and a window that has seen none may
    // not take the press: arrive from a few pixels away.
    moveTo (window, x + 3, y + 3, idle);
    if (!moveTo (window, x, y, idle))
        return false;
    pressHere (window, x, y, idle, number, together);
    return true;
}

void Screen::pressHere (unsigned long window, int x, int y, const std::function<void()>& idle, unsigned int number,
                        bool together)
{
    // The press waits in the connection's buffer until the release goes out with it.
    if (together)
        XTestFakeButtonEvent (impl->display, number, True, CurrentTime);
    else
        button (true, idle, number);
    button (false, idle, number);
    park();
    impl->clickedWindow = window;
    impl->clickedX = x;
    impl->clickedY = y;
}

bool Screen::clickWhen (unsigned long window, int x, int y, const std::function<bool()>& answers,
                        const std::function<void()>& idle)
{
    auto* d = impl->display;
    int rootX = 0, rootY = 0;
    ::Window child = 0;
    XTranslateCoordinates (d, window, DefaultRootWindow (d), x, y, &rootX, &rootY, &child);
    // Arriving from a few pixels away, as click does.
    for (const int offset : {3, 0})
    {
        XTestFakeMotionEvent (d, -1, rootX + offset, rootY + offset, CurrentTime);
        XSync (d, False);
        waitFor ([] { return false; }, idle, 60);
    }
    if (!waitFor (answers, idle))
    {
        park();
        return false;
    }
    pressHere (window, x, y, idle);
    return true;
}

bool Screen::chooseMenuEntry (unsigned long window, int x, int y, const std::function<void()>& idle)
{
    // The framework takes a release within a quarter second of a menu's opening for the end of the
    // click that opened it, and a user's click on an entry comes later than that. The entry lies on
    // top and answers the pointer once it is drawn highlighted under it (somewhere beside its text).
    const auto calledMs = juce::Time::getMillisecondCounterHiRes();
    const auto answers = [&]
    {
        if (juce::Time::getMillisecondCounterHiRes() < calledMs + 1000.0)
            return false;
        for (int dx = -24; dx <= 24; dx += 4)
            if (pixel (window, x + dx, y) == menuEntryUnderPointer)
                return true;
        return false;
    };
    return clickWhen (window, x, y, answers, idle);
}

bool Screen::drag (unsigned long window, int x, int y, int dx, int dy, const std::function<void()>& idle)
{
    constexpr int steps = 10;
    if (!moveTo (window, x, y, idle))
        return false;
    button (true, idle);
    for (int i = 1; i <= steps; ++i)
        moveTo (window, x + dx * i / steps, y + dy * i / steps, idle);
    button (false, idle);
    park();
    return true;
}

void Screen::pressKey (unsigned long keysym, const std::function<void()>& idle)
{
    key (keysym, false, idle);
}

void Screen::typeKey (const char* keySymbol, bool withCtrl, const std::function<void()>& idle)
{
    key (XStringToKeysym (keySymbol), withCtrl, idle);
}

void Screen::pointAtLastClick()
{
    // With no window manager, a focused window that goes away (another test program's) hands the
    // keyboard focus to whatever is under the pointer: keys go down with the pointer back on the
    // spot last clicked, without raising anything over a dialog the keys may be meant for.
    if (impl->clickedWindow == 0)
        return;
    auto* d = impl->display;
    int rootX = 0, rootY = 0;
    ::Window child = 0;
    XTranslateCoordinates (d, impl->clickedWindow, DefaultRootWindow (d), impl->clickedX, impl->clickedY, &rootX,
                           &rootY, &child);
    XTestFakeMotionEvent (d, -1, rootX, rootY, CurrentTime);
    XSync (d, False);
}

void Screen::typeRolling (const juce::String& letters, const std::function<void()>& idle)
{
    auto* d = impl->display;
    pointAtLastClick();
    const auto send = [&] (unsigned int code, bool down)
    {
        XTestFakeKeyEvent (d, code, down ? True : False, CurrentTime);
        XFlush (d);
        waitFor ([] { return false; }, idle, 60);
    };
    unsigned int held = 0;
    for (auto letter : letters)
    {
        const char name[] = {static_cast<char> (letter), 0};
        const auto code = XKeysymToKeycode (d, XStringToKeysym (name));
        if (code == held)
        {
            send (held, false);
            held = 0;
        }
        send (code, true);
        if (held != 0)
            send (held, false);
        held = code;
    }
    if (held != 0)
        send (held, false);
    park();
}

void Screen::key (unsigned long keysym, bool withCtrl, const std::function<void()>& idle)
{
    auto* d = impl->display;
    pointAtLastClick();
    const auto ctrl = XKeysymToKeycode (d, XK_Control_L);
    const auto code = XKeysymToKeycode (d, (KeySym)keysym);
    if (withCtrl)
        XTestFakeKeyEvent (d, ctrl, True, CurrentTime);
    XTestFakeKeyEvent (d, code, True, CurrentTime);
    XFlush (d);
    waitFor ([] { return false; }, idle, 60);
    XTestFakeKeyEvent (d, code, False, CurrentTime);
    if (withCtrl)
        XTestFakeKeyEvent (d, ctrl, False, CurrentTime);
    XFlush (d);
    waitFor ([] { return false; }, idle, 60);
    park();
}

void Screen::keyEdge (unsigned long keysym, bool down, const std::function<void()>& idle)
{
    auto* d = impl->display;
    pointAtLastClick();
    XTestFakeKeyEvent (d, XKeysymToKeycode (d, (KeySym)keysym), down ? True : False, CurrentTime);
    XFlush (d);
    waitFor ([] { return false; }, idle, 60);
}

void Screen::holdKey (unsigned long keysym, const std::function<void()>& idle)
{
    keyEdge (keysym, true, idle);
}

void Screen::releaseKey (unsigned long keysym, const std::function<void()>& idle)
{
    keyEdge (keysym, false, idle);
}

bool Screen::pressAt (unsigned long window, int x, int y, const std::function<void()>& idle)
{
    moveTo (window, x + 3, y + 3, idle);
    if (!moveTo (window, x, y, idle))
        return false;
    button (true, idle);
    impl->clickedWindow = window;
    impl->clickedX = x;
    impl->clickedY = y;
    return true;
}

void Screen::releaseButton (const std::function<void()>& idle)
{
    button (false, idle);
}

void Screen::giveFocusTo (unsigned long window)
{
    XSetInputFocus (impl->display, window, RevertToParent, CurrentTime);
    XSync (impl->display, False);
}

bool Screen::keysGoTo (unsigned long window)
{
    auto* d = impl->display;
    ::Window focus = 0;
    int revertTo = 0;
    XGetInputFocus (d, &focus, &revertTo);
    // Keys go down with the pointer on the spot last clicked.
    if (focus == PointerRoot)
        focus = impl->clickedWindow;
    // The focus window or one of its ancestors, up to the root.
    while (focus != 0 && focus != None && focus != PointerRoot)
    {
        if (focus == window)
            return true;
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (d, focus, &root, &parent, &children, &count) == 0)
            return false;
        if (children != nullptr)
            XFree (children);
        if (focus == root)
            return false;
        focus = parent;
    }
    return false;
}

bool Screen::menuWindowShown()
{
    auto* d = impl->display;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    bool shown = false;
    if (XQueryTree (d, DefaultRootWindow (d), &root, &parent, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count && !shown; ++i)
        {
            XWindowAttributes attributes{};
            shown = XGetWindowAttributes (d, children[i], &attributes) != 0 && attributes.map_state == IsViewable &&
                    attributes.override_redirect;
        }
        if (children != nullptr)
            XFree (children);
    }
    return shown;
}

bool Screen::hasWindowTitled (const juce::String& title)
{
    return windowTitled (title) != 0;
}

unsigned long Screen::windowTitled (const juce::String& title)
{
    auto* d = impl->display;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    unsigned long found = 0;
    if (XQueryTree (d, DefaultRootWindow (d), &root, &parent, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count && found == 0; ++i)
        {
            XWindowAttributes attributes{};
            XTextProperty name{};
            // The framework names its windows in UTF-8, which XFetchName does not return.
            if (XGetWindowAttributes (d, children[i], &attributes) != 0 && attributes.map_state == IsViewable &&
                XGetWMName (d, children[i], &name) != 0 && name.value != nullptr)
            {
                if (title == juce::String::fromUTF8 (reinterpret_cast<const char*> (name.value), (int)name.nitems))
                    found = children[i];
                XFree (name.value);
            }
        }
        if (children != nullptr)
            XFree (children);
    }
    return found;
}

juce::Rectangle<int> Screen::sizeOf (unsigned long window)
{
    XWindowAttributes attributes{};
    if (window == 0 || XGetWindowAttributes (impl->display, window, &attributes) == 0)
        return {};
    return {attributes.width, attributes.height};
}

bool waitFor (const std::function<bool()>& done, const std::function<void()>& idle, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (std::chrono::steady_clock::now() < end)
    {
        if (done())
            return true;
        idle();
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    return done();
}
} // namespace hosted
