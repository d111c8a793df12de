#include "HostedEditor.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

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
    if (uiScale.isNotEmpty())
        root.setAttribute ("uiScale", uiScale);
    const auto file = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                          .getChildFile ("Brennik")
                          .getChildFile ("ui-settings.xml");
    file.getParentDirectory().createDirectory();
    root.writeTo (file);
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
    const auto window = XCreateSimpleWindow (d, DefaultRootWindow (d), 0, 0, (unsigned)width, (unsigned)height, 0, 0, 0);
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
    auto* d = impl->display;
    const auto code = XKeysymToKeycode (d, (KeySym)keysym);
    XTestFakeKeyEvent (d, code, True, CurrentTime);
    XFlush (d);
    waitFor ([] { return false; }, idle, 60);
    XTestFakeKeyEvent (d, code, False, CurrentTime);
    XFlush (d);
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
