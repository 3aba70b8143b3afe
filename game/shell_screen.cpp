// shell_screen.cpp: the one place between the frame and the display, where
// the WIDTH x HEIGHT picture is fitted to the window, the full screen or the
// page, and where display points are mapped back into the picture.
//
// The fit is worked out whenever the display's size changes (its creation, a
// resize, a full-screen toggle) and nowhere else: the frame draws through
// it, and the pointer and touches are read back through it, whatever was
// drawn last. A display of exactly WIDTH x HEIGHT passes through untouched
// (scale 1 at (0, 0)): the frame is drawn onto its back buffer as it always
// was. Any other size gets the whole frame drawn straight onto the back
// buffer through a transform that scales and centres it, clipped to the
// picture's place, between black margins. (Drawing into the off-screen
// buffer and scaling that would be simpler, but on a machine without a GPU
// one full-window blit costs about 10 ms of the 33 ms frame:
// docs/performance.md.)
#include "shell.h"

#include <math.h>

#include <korvane/k_log.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace {

// The picture's shape, 16:10: window sizes are whole multiples of these.
const int kShapeW = 16, kShapeH = 10;
// the smallest window offered: 320 x 200
const int kLeastShapes = 20;

#ifndef __EMSCRIPTEN__
// Room kept around the window on a desktop: its frame (borders, title bar),
// and a panel (a task bar) where the work area is not known and the
// monitor's whole size is all there is to go by. (A page has neither.)
const int kFrameW = 16, kFrameH = 48;
const int kPanelH = 48;
#endif

} // namespace

DRAW_FIT picture_fit(const GAME_STATE *gs) {
    return DRAW_FIT{gs->fit_scale > 0.0f ? gs->fit_scale : 1.0f, gs->fit_x, gs->fit_y};
}

void display_to_picture(const GAME_STATE *gs, float x, float y, float *px, float *py) {
    const DRAW_FIT fit = picture_fit(gs);
    *px = (x - fit.x) / fit.scale;
    *py = (y - fit.y) / fit.scale;
}

void fit_picture(GAME_STATE *gs, int w, int h) {
    if (w < 1)
        w = 1;
    if (h < 1)
        h = 1;
    const float sx = (float)w / WIDTH, sy = (float)h / HEIGHT;
    gs->fit_scale = sx < sy ? sx : sy;
    // whole-pixel margins: the picture's edges fall on pixel edges
    gs->fit_x = floorf((w - WIDTH * gs->fit_scale) / 2.0f);
    gs->fit_y = floorf((h - HEIGHT * gs->fit_scale) / 2.0f);
}

void fit_to_display(GAME_STATE *gs) {
    if (gs->display)
        fit_picture(gs, al_get_display_width(gs->display), al_get_display_height(gs->display));
}

#ifdef __EMSCRIPTEN__
EM_JS(float, page_canvas_css_width, (void), {
    const c = Module.canvas;
    return c ? c.getBoundingClientRect().width : 0;
});
#endif

float picture_shown_scale(const GAME_STATE *gs) {
#ifdef __EMSCRIPTEN__
    (void)gs;
    const float w = page_canvas_css_width();
    return w > 0.0f ? w / WIDTH : 1.0f;
#else
    return picture_fit(gs).scale;
#endif
}

int picture_unscaled(const GAME_STATE *gs) {
    const DRAW_FIT fit = picture_fit(gs);
    return fit.scale == 1.0f && fit.x == 0.0f && fit.y == 0.0f;
}

void begin_fitted_drawing(const GAME_STATE *gs, ALLEGRO_BITMAP *target) {
    const DRAW_FIT fit = picture_fit(gs);
    const int w = (int)lroundf(WIDTH * fit.scale), h = (int)lroundf(HEIGHT * fit.scale);
    al_set_target_bitmap(target);
    // the letterbox; the picture's own place is cleared by what is drawn
    // there, so a picture that covers the target is not cleared twice
    if (fit.x > 0 || fit.y > 0 || w < al_get_bitmap_width(target) || h < al_get_bitmap_height(target))
        al_clear_to_color(al_map_rgba(0, 0, 0, 255));
    ALLEGRO_TRANSFORM transform;
    al_identity_transform(&transform);
    al_scale_transform(&transform, fit.scale, fit.scale);
    al_translate_transform(&transform, fit.x, fit.y);
    al_use_transform(&transform);
    // what the level draws past the view's edges stays out of the margins
    al_set_clipping_rectangle((int)fit.x, (int)fit.y, w, h);
}

void end_fitted_drawing(void) {
    ALLEGRO_TRANSFORM identity;
    al_identity_transform(&identity);
    al_use_transform(&identity);
    al_reset_clipping_rectangle();
}

void window_size_for_room(int room_w, int room_h, int *w, int *h) {
    if (room_w >= WIDTH && room_h >= HEIGHT) {
        *w = WIDTH;
        *h = HEIGHT;
        return;
    }
    int shapes = MIN(room_w / kShapeW, room_h / kShapeH);
    if (shapes < kLeastShapes)
        shapes = kLeastShapes;
    *w = shapes * kShapeW;
    *h = shapes * kShapeH;
}

void window_size_for_desktop(int *w, int *h) {
    *w = WIDTH;
    *h = HEIGHT;
#ifndef __EMSCRIPTEN__
    ALLEGRO_MONITOR_INFO monitor;
    if (al_get_num_video_adapters() < 1 || !al_get_monitor_info(0, &monitor))
        return;
    int x1 = monitor.x1, y1 = monitor.y1, x2 = monitor.x2, y2 = monitor.y2;
    int room_h_less = kFrameH + kPanelH;
    int ax, ay, aw, ah;
    if (desktop_work_area(&ax, &ay, &aw, &ah)) {
        // the work area spans every monitor: the part on the first one
        x1 = MAX(x1, ax);
        y1 = MAX(y1, ay);
        x2 = MIN(x2, ax + aw);
        y2 = MIN(y2, ay + ah);
        room_h_less = kFrameH;
    }
    const int room_w = x2 - x1 - kFrameW, room_h = y2 - y1 - room_h_less;
    window_size_for_room(room_w, room_h, w, h);
    if (*w != WIDTH)
        k_log(LOG_INFO, "the desktop has room for %d x %d: the window opens at %d x %d", room_w, room_h, *w, *h);
#endif
}

int is_full_screen_key(const ALLEGRO_EVENT *ev) {
#ifdef __EMSCRIPTEN__
    (void)ev;
    return FALSE;
#else
    if (ev->type != ALLEGRO_EVENT_KEY_CHAR || ev->keyboard.repeat)
        return FALSE;
    const int code = ev->keyboard.keycode;
    const bool alt = (ev->keyboard.modifiers & ALLEGRO_KEYMOD_ALT) != 0;
    return code == ALLEGRO_KEY_F11 || (alt && (code == ALLEGRO_KEY_ENTER || code == ALLEGRO_KEY_PAD_ENTER));
#endif
}

int toggle_full_screen(GAME_STATE *gs) {
    if (!gs->display)
        return FALSE;
    if (!desktop_has_window_manager()) {
        // on X11 the window manager fills the screen with the window
        k_log(LOG_NOTICE, "full screen needs a window manager, and this X display has none: the window stays as it is");
        return FALSE;
    }
    const bool full = (al_get_display_flags(gs->display) & ALLEGRO_FULLSCREEN_WINDOW) != 0;
    if (!full)
        al_get_window_position(gs->display, &gs->window_x, &gs->window_y);
    if (!al_set_display_flag(gs->display, ALLEGRO_FULLSCREEN_WINDOW, !full)) {
        k_log(LOG_ERR, "the window could not %s full screen", full ? "leave" : "go");
        return FALSE;
    }
#ifdef _WIN32
    // Allegro centres the window again when it leaves full screen, off by
    // half its frame: each round trip would move it down
    if (full)
        al_set_window_position(gs->display, gs->window_x, gs->window_y);
#endif
    // Windows changes the size without a resize event, X11 sends one
    // later: acknowledging here as well keeps the back buffer's size true
    // for the next frame either way
    gs->resized = 1;
    fit_to_display(gs);
    gs->toggle_settles_until = al_get_time() + QUORVEX_TOGGLE_SETTLE;
    return TRUE;
}
