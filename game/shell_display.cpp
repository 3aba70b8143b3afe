// shell_display.cpp: how the game ends when its display goes away.
#include "shell.h"

#include <korvane/k_log.h>

#if defined(QUORVEX_X11)
#include <X11/Xlib.h>
#include <unistd.h>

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
#else
void end_when_display_lost(void) {}
#endif
