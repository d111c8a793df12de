#pragma once

// Windows in the tests and benchmarks live on a bare X server (xvfb-run) with no window manager,
// so the atoms that a window manager defines do not exist, and the framework asks for properties
// by them (WM_STATE while a window is placed) with atom 0, which X answers with a fatal error.
// Defining them once, before the framework looks them up, avoids that. Xlib is reached through
// dlopen, as the framework reaches it, so no X header's macros meet the framework's names.
#include <dlfcn.h>
#include <initializer_list>

namespace xserver
{
class WindowManagerAtoms
{
public:
    // Opens a connection that defines the atoms; it stays open while this object lives (a bare
    // X server forgets its atoms when its last client leaves). Nothing without a display.
    WindowManagerAtoms()
    {
        lib = dlopen ("libX11.so.6", RTLD_LAZY);
        if (lib == nullptr)
            return;
        auto open = reinterpret_cast<void* (*) (const char*)> (dlsym (lib, "XOpenDisplay"));
        auto intern = reinterpret_cast<unsigned long (*) (void*, const char*, int)> (dlsym (lib, "XInternAtom"));
        auto flush = reinterpret_cast<int (*) (void*)> (dlsym (lib, "XFlush"));
        closeDisplay = reinterpret_cast<int (*) (void*)> (dlsym (lib, "XCloseDisplay"));
        if (open == nullptr || intern == nullptr || flush == nullptr || closeDisplay == nullptr)
            return;
        display = open (nullptr);
        if (display == nullptr)
            return;
        for (const char* name :
             {"KWM_WIN_DECORATION", "WM_CHANGE_STATE", "WM_DELETE_WINDOW", "WM_PROTOCOLS", "WM_STATE", "WM_TAKE_FOCUS",
              "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_MOTIF_WM_HINTS", "_NET_FRAME_EXTENTS", "_NET_WM_ALLOWED_ACTIONS",
              "_NET_WM_PING", "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_HIDDEN",
              "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_ABOVE", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_COMBO",
              "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WORKAREA", "_WIN_HINTS"})
            intern (display, name, 0);
        flush (display);
    }

    ~WindowManagerAtoms()
    {
        if (display != nullptr)
            closeDisplay (display);
        if (lib != nullptr)
            dlclose (lib);
    }

    WindowManagerAtoms (const WindowManagerAtoms&) = delete;
    WindowManagerAtoms& operator= (const WindowManagerAtoms&) = delete;

private:
    void* lib = nullptr;
    void* display = nullptr;
    int (*closeDisplay) (void*) = nullptr;
};
} // namespace xserver
