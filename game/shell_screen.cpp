// shell_screen.cpp: the one place between the frame and the display, where
// the WIDTH x HEIGHT picture is fitted to the window, the full screen or the
// page, and where display points are mapped back into the picture.
#include "shell.h"

void display_to_picture(const GAME_STATE *gs, float x, float y, float *px, float *py) {
    const float scale = gs->fit_scale > 0.0f ? gs->fit_scale : 1.0f;
    *px = (x - gs->fit_x) / scale;
    *py = (y - gs->fit_y) / scale;
}
