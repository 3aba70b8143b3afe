// shell_display.cpp: what the game asks of the window system itself, past
// Allegro: how the game ends when its display goes away, the desktop's work
// area, whether a window manager runs, and whether the window has the focus
// now (X11, and on Windows the last).
#if defined(_WIN32) && !defined(__EMSCRIPTEN__)
// before the game's headers: the COM headers that windows.h brings name
// members as korvane's allocation macros are named (Realloc)
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <allegro5/allegro_windows.h>
#endif

#include "shell.h"

#include <korvane/k_log.h>

#if defined(QUORVEX_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <allegro5/allegro_x.h>
#include <unistd.h>
#endif

#if defined(QUORVEX_X11)

namespace {

// Xlib calls this on whichever thread met the broken connection (Allegro's
// event thread, as a rule) and exits if it returns. exit would run Allegro's
// exit hook, which waits for that very thread: the process would never end.
// Nothing of the game is worth saving, so the process ends here.
int display_lost(Display *dpy) {
    k_log(LOG_ERR, "the connection to the X display %s was lost: the game ends",
          _str(dpy ? DisplayString(dpy) : NULL));
    _exit(1);
}

} // namespace

void end_when_display_lost(void) {
    XSetIOErrorHandler(display_lost);
}

namespace {

// The 32-bit CARDINAL values of the root window's property name, at most
// max of them, or 0 when it is missing or of another kind. Xlib hands
// 32-bit values over as longs.
int root_cardinals(Display *dpy, const char *name, long *values, int max) {
    const Atom atom = XInternAtom(dpy, name, True);
    if (atom == None)
        return 0;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = NULL;
    if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), atom, 0, max, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) != Success)
        return 0;
    int n = 0;
    if (data && type == XA_CARDINAL && format == 32) {
        n = (int)MIN(count, (unsigned long)max);
        for (int i = 0; i < n; i++)
            values[i] = ((const long *)data)[i];
    }
    if (data)
        XFree(data);
    return n;
}

} // namespace

int desktop_work_area(int *x, int *y, int *w, int *h) {
    Display *dpy = XOpenDisplay(NULL);
    if (!dpy)
        return FALSE;
    long desktop = 0;
    if (root_cardinals(dpy, "_NET_CURRENT_DESKTOP", &desktop, 1) != 1 || desktop < 0 || desktop > 63)
        desktop = 0;
    // four values (x, y, width, height) for each desktop
    long area[4 * 64];
    const int n = root_cardinals(dpy, "_NET_WORKAREA", area, 4 * (int)(desktop + 1));
    XCloseDisplay(dpy);
    const long *a = area + 4 * desktop;
    if (n < 4 * (desktop + 1) || a[2] <= 0 || a[3] <= 0)
        return FALSE;
    *x = (int)a[0];
    *y = (int)a[1];
    *w = (int)a[2];
    *h = (int)a[3];
    return TRUE;
}
int desktop_has_window_manager(void) {
    Display *dpy = XOpenDisplay(NULL);
    if (!dpy)
        return TRUE;
    // an EWMH window manager names its check window on the root window
    long check = 0;
    const Atom atom = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", True);
    int found = FALSE;
    if (atom != None) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = NULL;
        if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), atom, 0, 1, False, XA_WINDOW, &type, &format, &count,
                               &after, &data) == Success &&
            data && type == XA_WINDOW && format == 32 && count == 1) {
            check = ((const long *)data)[0];
            found = check != 0;
        }
        if (data)
            XFree(data);
    }
    XCloseDisplay(dpy);
    return found;
}

int display_has_focus(ALLEGRO_DISPLAY *display) {
    if (!display)
        return FALSE;
    Display *dpy = XOpenDisplay(NULL);
    if (!dpy)
        return FALSE;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(dpy, &focus, &revert);
    XCloseDisplay(dpy);
    // None and PointerRoot (the focus follows the pointer, no window
    // manager) name no window: not told, so not ours
    return focus != None && focus != PointerRoot && focus == (Window)al_get_x_window_id(display);
}
#else
void end_when_display_lost(void) {}

int desktop_work_area(int *, int *, int *, int *) {
    return FALSE;
}

int desktop_has_window_manager(void) {
    return TRUE;
}

int display_has_focus(ALLEGRO_DISPLAY *display) {
#if defined(_WIN32) && !defined(__EMSCRIPTEN__)
    return display && GetForegroundWindow() == al_get_win_window_handle(display);
#else
    (void)display;
    return FALSE;
#endif
}
#endif
