// Windows in these tests live on a bare X server (xvfb-run) with no window manager, so the
// atoms that a window manager defines do not exist, and the framework asks for properties by
// them (WM_STATE while a window is placed) with atom 0, which X answers with a fatal error.
// Defining them once before any test runs, before the framework looks them up, avoids that.
#include <gtest/gtest.h> // before the X headers, whose macros (None) clash with it

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
struct WindowManagerAtoms final : testing::Environment
{
    void SetUp() override
    {
        auto* x = juce::X11Symbols::getInstance();
        if (x == nullptr || ! x->loadAllSymbols())
            return;
        display = x->xOpenDisplay (nullptr);
        if (display == nullptr)
            return;
        for (const char* name :
             {"KWM_WIN_DECORATION", "WM_CHANGE_STATE", "WM_DELETE_WINDOW", "WM_PROTOCOLS", "WM_STATE", "WM_TAKE_FOCUS",
              "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_MOTIF_WM_HINTS", "_NET_FRAME_EXTENTS", "_NET_WM_ALLOWED_ACTIONS",
              "_NET_WM_PING", "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_HIDDEN",
              "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_ABOVE", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_COMBO",
              "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WORKAREA", "_WIN_HINTS"})
            x->xInternAtom (display, name, False);
        x->xFlush (display);
    }

    void TearDown() override
    {
        if (display != nullptr)
            juce::X11Symbols::getInstance()->xCloseDisplay (display);
        display = nullptr;
    }

    // Held open for the whole run: a bare X server forgets its atoms when its last client leaves.
    ::Display* display = nullptr;
};

[[maybe_unused]] const auto* const registered = testing::AddGlobalTestEnvironment (new WindowManagerAtoms);
} // namespace
