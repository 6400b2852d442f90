#pragma once

// An X window for a plug-in's editor to embed itself in, as a host's would be. Include it after
// everything else: Xlib's macros (None, Status) clash with names in other headers.

#include <chrono>
#include <thread>

#include <X11/Xlib.h>

class ParentWindow
{
public:
    ParentWindow()
    {
        // The server resets when its last client leaves, and refuses connections meanwhile.
        for (int tries = 0; tries < 100 && (display = XOpenDisplay (nullptr)) == nullptr; ++tries)
            std::this_thread::sleep_for (std::chrono::milliseconds (20));

        if (display == nullptr)
            return;

        // Without a window manager the framework asks for properties of atoms that none has
        // made; Xlib's default handler would end the process over it, a host toolkit's does not.
        XSetErrorHandler ([] (Display*, XErrorEvent*)
                          { return 0; });
        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 900, 600, 0, 0, 0);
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
