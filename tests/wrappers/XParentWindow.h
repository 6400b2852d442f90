#pragma once

// An X window for a plug-in's editor to embed itself in, as a host's would be. Include it after
// everything else: Xlib's macros (None, Status) clash with names in other headers.

#include <chrono>
#include <thread>

#include <X11/Xlib.h>

class ParentWindow
{
public:
    explicit ParentWindow (unsigned width = 900, unsigned height = 600, const char* title = nullptr)
    {
        // The server resets when its last client leaves, and refuses connections meanwhile.
        for (int tries = 0; tries < 100 && (display = XOpenDisplay (nullptr)) == nullptr; ++tries)
            std::this_thread::sleep_for (std::chrono::milliseconds (20));

        if (display == nullptr)
            return;

        // The atoms a window manager makes. Without them the framework asks for properties of
        // atom 0, and Xlib, meeting that error on two threads at once, can hang for good.
        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS" })
            XInternAtom (display, name, False);

        // Any other error: Xlib's default handler would end the process, a host toolkit's does not.
        XSetErrorHandler ([] (Display*, XErrorEvent*)
                          { return 0; });
        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, width, height, 0, 0, 0);

        if (title != nullptr)
            XStoreName (display, window, title);

        XMapWindow (display, window);
        XFlush (display);
    }

    ~ParentWindow()
    {
        if (display == nullptr)
            return;

        XDestroyWindow (display, window);
        XCloseDisplay (display);
    }

    bool ok() const { return display != nullptr; }
    Window id() const { return window; }

private:
    Display* display = nullptr;
    Window window = 0;
};
