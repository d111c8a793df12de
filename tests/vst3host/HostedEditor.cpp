#include "HostedEditor.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <thread>

namespace hosted
{
namespace
{
// The host's framework, the plug-in's framework and this test each talk to the X server;
// Xlib must know before its first call.
const bool xThreadsReady = XInitThreads() != 0;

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

struct Screen::Impl
{
    Display* display = nullptr;
};

Screen::Screen()
    : impl (std::make_unique<Impl>())
{
    juce::ignoreUnused (xThreadsReady);
    impl->display = XOpenDisplay (nullptr);
    if (impl->display != nullptr)
        XSetErrorHandler (tolerateXErrors);
}

Screen::~Screen()
{
    if (impl->display != nullptr)
        XCloseDisplay (impl->display);
}

bool Screen::isOpen() const
{
    return impl->display != nullptr;
}

unsigned long Screen::createWindow (int width, int height)
{
    auto* d = impl->display;
    const auto window =
        XCreateSimpleWindow (d, DefaultRootWindow (d), 0, 0, (unsigned)width, (unsigned)height, 0, 0, 0);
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
    return grab (window, x + 1, y + 1).getPixelAt (x, y);
}

void Screen::pressKey (unsigned long keysym, const std::function<void()>& idle)
{
    key (keysym, false, idle);
}

void Screen::moveTo (unsigned long window, int x, int y, const std::function<void()>& idle)
{
    auto* d = impl->display;
    int rootX = 0, rootY = 0;
    ::Window child = 0;
    XTranslateCoordinates (d, window, DefaultRootWindow (d), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent (d, -1, rootX, rootY, CurrentTime);
    XFlush (d);
    waitFor ([] { return false; }, idle, 60);
}

void Screen::button (bool down, const std::function<void()>& idle)
{
    XTestFakeButtonEvent (impl->display, 1, down ? True : False, CurrentTime);
    XFlush (impl->display);
    waitFor ([] { return false; }, idle, 60);
}

void Screen::click (unsigned long window, int x, int y, const std::function<void()>& idle)
{
    // A pointer already resting on the spot (an earlier test's click) makes no motion, and a
    // window that has seen none may not take the press: arrive from a few pixels away.
    moveTo (window, x + 3, y + 3, idle);
    moveTo (window, x, y, idle);
    button (true, idle);
    button (false, idle);
}

void Screen::drag (unsigned long window, int x, int y, int dx, int dy, const std::function<void()>& idle)
{
    constexpr int steps = 10;
    moveTo (window, x, y, idle);
    button (true, idle);
    for (int i = 1; i <= steps; ++i)
        moveTo (window, x + dx * i / steps, y + dy * i / steps, idle);
    button (false, idle);
}

void Screen::typeKey (const char* keySymbol, bool withCtrl, const std::function<void()>& idle)
{
    key (XStringToKeysym (keySymbol), withCtrl, idle);
}

void Screen::key (unsigned long keysym, bool withCtrl, const std::function<void()>& idle)
{
    auto* d = impl->display;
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
}

bool Screen::hasWindowTitled (const juce::String& title)
{
    auto* d = impl->display;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    bool found = false;
    if (XQueryTree (d, DefaultRootWindow (d), &root, &parent, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count && !found; ++i)
        {
            XWindowAttributes attributes{};
            XTextProperty name{};
            // The framework names its windows in UTF-8, which XFetchName does not return.
            if (XGetWindowAttributes (d, children[i], &attributes) != 0 && attributes.map_state == IsViewable &&
                XGetWMName (d, children[i], &name) != 0 && name.value != nullptr)
            {
                found = title == juce::String::fromUTF8 (reinterpret_cast<const char*> (name.value), (int)name.nitems);
                XFree (name.value);
            }
        }
        if (children != nullptr)
            XFree (children);
    }
    return found;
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
