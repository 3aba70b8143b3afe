// shell_frame.cpp: the drawn frame and its HUD.
//
// The whole frame, HUD included, is drawn in picture pixels (WIDTH x HEIGHT)
// through the display's fit (shell_screen.cpp), computed when the display's
// size changed: at the game's own size the fit is the identity, at any other
// the picture is scaled and centred between black margins. Either way the
// frame goes through begin_fitted_drawing and end_fitted_drawing.
//
// At the identity the world may go two ways with the same pixels. The plain
// one, as the game was first written: into the off-screen buffer, which is
// opaque (cleared to opaque black before the world) and then copied onto the
// target cleared to the same black. The straight one: the world drawn onto
// the target itself (the same projection, the same rasteriser), without the
// buffer's clear and copy, wherever the target has the buffer's size and
// kind. Scaled, the world always goes straight, through the transform.
#include "shell.h"

#include <allegro5/allegro_primitives.h>

#include <math.h>

namespace {

// The player's circle at the view's centre, at the pulse green_it is at.
void draw_player_circle(const GAME_STATE *gs) {
    const int life = gs->player.attr.life;
    // components wrap modulo 256
    const ALLEGRO_COLOR colour =
        al_map_rgb((unsigned char)(life - 1), (unsigned char)((life - 99) * gs->green_it), 0);
    al_draw_filled_circle(WIDTH / 2, HEIGHT / 2, gs->green_it / 20 + 20, colour);
}

// The world onto the current target, cleared first, in picture pixels that
// fit puts onto the target's; a new frame moves the pulse on, a repeated
// picture keeps it.
void draw_world_here(GAME_STATE *gs, const DRAW_FIT &fit, bool new_frame) {
    const PLAYER *player = &gs->player;
    al_clear_to_color(al_map_rgba(0, 0, 0, 255));
    draw_level_fitted(gs->level, (int)player->physics.position[0], (int)player->physics.position[1], WIDTH,
                      HEIGHT, &fit);
    if (new_frame)
        draw_player_mark(gs);
    else
        draw_player_circle(gs);
}

} // namespace

void draw_player_mark(GAME_STATE *gs) {
    gs->green_it += 15;
    if (gs->green_it > 255)
        gs->green_it = 100;
    draw_player_circle(gs);
}

void draw_world(GAME_STATE *gs) {
    al_set_target_bitmap(gs->scrbuf);
    draw_world_here(gs, DRAW_FIT{1, 0, 0}, true);
}

void draw_hud_marks(const GAME_STATE *gs) {
    const PHYSICS *ph = &gs->player.physics;
    const ALLEGRO_COLOR red = al_map_rgb(255, 0, 0);
    const DRAW_FIT fit = picture_fit(gs);
    const float thickness = fit_thickness(&fit, 1);
    al_draw_line(gs->mx - 5, gs->my, gs->mx + 5, gs->my, red, thickness);
    al_draw_line(gs->mx, gs->my + 5, gs->mx, gs->my - 5, red, thickness);

    const ALLEGRO_COLOR white = al_map_rgba(255, 255, 255, 255);
    const int w = WIDTH, h = HEIGHT;
    al_draw_filled_rectangle(20, h / 2, 25, h / 2 + ph->speed[1], white);
    al_draw_filled_rectangle(w / 2, h - 20, w / 2 + ph->speed[0], h - 25, white);
}

void draw_touch_controls(const GAME_STATE *gs) {
    const TOUCH_INPUT *t = &gs->touch;
    // without a touch the picture stays exactly as it was
    if (!t->used)
        return;
    // a pale blue, half and a fifth opaque, premultiplied (Allegro's default
    // blending): the game over it shows through, and nothing of it is the
    // bullets' grey
    const ALLEGRO_COLOR line = al_map_rgba(96, 112, 128, 128);
    const ALLEGRO_COLOR fill = al_map_rgba(40, 48, 56, 56);
    const DRAW_FIT fit = picture_fit(gs);
    // (the outline inside the button's rectangle, which the fill covers)
    const float x0 = QUORVEX_END_BUTTON_X0, y0 = QUORVEX_END_BUTTON_Y0;
    const float x1 = QUORVEX_END_BUTTON_X1, y1 = QUORVEX_END_BUTTON_Y1;
    al_draw_filled_rectangle(x0, y0, x1, y1, fill);
    al_draw_rectangle(x0 + 1, y0 + 1, x1 - 1, y1 - 1, line, fit_thickness(&fit, 2));
    // a cross: the same sign in every language
    const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, arm = 18;
    al_draw_line(cx - arm, cy - arm, cx + arm, cy + arm, line, fit_thickness(&fit, 4));
    al_draw_line(cx - arm, cy + arm, cx + arm, cy - arm, line, fit_thickness(&fit, 4));

    if (!t->stick.down)
        return;
    al_draw_circle(t->stick.x0, t->stick.y0, QUORVEX_TOUCH_STICK_REACH, line, fit_thickness(&fit, 3));
    // the knob follows the finger up to the ring
    float dx = t->stick.x - t->stick.x0, dy = t->stick.y - t->stick.y0;
    const float len = sqrtf(dx * dx + dy * dy);
    if (len > QUORVEX_TOUCH_STICK_REACH) {
        dx *= QUORVEX_TOUCH_STICK_REACH / len;
        dy *= QUORVEX_TOUCH_STICK_REACH / len;
    }
    al_draw_filled_circle(t->stick.x0 + dx, t->stick.y0 + dy, QUORVEX_TOUCH_KNOB_RADIUS, line);
}

namespace {

// text drawn k times its size with its anchor (x, y) where it would be
// (flags: Allegro's alignment, which the anchor's x takes)
void draw_text_scaled(const ALLEGRO_FONT *font, ALLEGRO_COLOR colour, float x, float y, float k, int flags,
                      const char *text) {
    const ALLEGRO_TRANSFORM was = *al_get_current_transform();
    ALLEGRO_TRANSFORM t;
    al_identity_transform(&t);
    al_scale_transform(&t, k, k);
    al_translate_transform(&t, x, y);
    al_compose_transform(&t, &was);
    al_use_transform(&t);
    al_draw_text(font, colour, 0, 0, flags, text);
    al_use_transform(&was);
}

// The life text's size on a small screen, for fingers: so many times its
// own that its font shows 12 pixels of the screen tall (a phone's smallest
// readable text), at most 3; 1 without touch or where it shows large enough.
float hud_text_enlargement(const GAME_STATE *gs) {
    if (!gs->touch.used)
        return 1.0f;
    const float shown = picture_shown_scale(gs) * QUORVEX_FONT_SIZE;
    const float wanted = 12.0f;
    if (!(shown > 0.0f) || shown >= wanted)
        return 1.0f;
    return fminf(wanted / shown, 3.0f);
}

} // namespace

void draw_hud_text(const GAME_STATE *gs) {
    K_STR *text = NULL;
    kstrprintf(text, "Life: %d %%", gs->player.attr.life);
    const float k = hud_text_enlargement(gs);
    if (k == 1.0f) {
        al_draw_text(gs->font, al_map_rgb(255, 0, 0), 20, 780, ALLEGRO_ALIGN_LEFT, _kstr(text));
    } else {
        // grown up from the picture's bottom edge, as far from it as before
        draw_text_scaled(gs->font, al_map_rgb(255, 0, 0), 20, HEIGHT - (HEIGHT - 780) * k, k,
                         ALLEGRO_ALIGN_LEFT, _kstr(text));
    }
    free_kstr(&text);
}

namespace {

// The HUD onto the current target, in picture pixels.
void draw_hud(const GAME_STATE *gs) {
    draw_hud_marks(gs);
    draw_hud_text(gs);
    draw_touch_controls(gs);
}

} // namespace

void compose_buffer(const GAME_STATE *gs, ALLEGRO_BITMAP *target) {
    al_set_target_bitmap(target);
    al_clear_to_color(al_map_rgba(0, 0, 0, 255));
    al_draw_bitmap(gs->scrbuf, 0, 0, 0);
}

void compose_frame(GAME_STATE *gs, ALLEGRO_BITMAP *target) {
    compose_buffer(gs, target);
    draw_hud(gs);
}

int frame_goes_straight(const GAME_STATE *gs, ALLEGRO_BITMAP *target) {
    if (!(get_level_fast_paths() & LEVEL_FAST_DRAW) || !gs->scrbuf || !target)
        return FALSE;
    const int memory = ALLEGRO_MEMORY_BITMAP;
    return al_get_bitmap_width(target) == al_get_bitmap_width(gs->scrbuf) &&
           al_get_bitmap_height(target) == al_get_bitmap_height(gs->scrbuf) &&
           (al_get_bitmap_flags(target) & memory) == (al_get_bitmap_flags(gs->scrbuf) & memory) &&
           al_get_bitmap_format(target) == al_get_bitmap_format(gs->scrbuf);
}

void draw_whole_frame(GAME_STATE *gs, ALLEGRO_BITMAP *target) {
    if (!frame_goes_straight(gs, target)) {
        draw_world(gs);
        compose_frame(gs, target);
        return;
    }
    al_set_target_bitmap(target);
    draw_world_here(gs, DRAW_FIT{1, 0, 0}, true);
    draw_hud(gs);
}

void draw_fitted_frame(GAME_STATE *gs, ALLEGRO_BITMAP *target) {
    begin_fitted_drawing(gs, target);
    if (picture_unscaled(gs)) {
        draw_whole_frame(gs, target);
    } else {
        draw_world_here(gs, picture_fit(gs), true);
        draw_hud(gs);
    }
    end_fitted_drawing();
}

namespace {

// The back buffer, the resize acknowledged first when one was recorded.
ALLEGRO_BITMAP *back_buffer(GAME_STATE *gs) {
    if (gs->resized) {
        // Windows gives the new size only once it is acknowledged (a
        // full-screen toggle sends it no resize event): the fit follows it
        al_acknowledge_resize(gs->display);
        fit_to_display(gs);
        gs->resized = 0;
    }
    return al_get_backbuffer(gs->display);
}

} // namespace

void draw_frame(GAME_STATE *gs) {
    draw_fitted_frame(gs, back_buffer(gs));
    al_flip_display();
}

namespace {

// The pause panel over the dimmed game: its title and its two buttons, the
// focused one lit, texts twice the HUD's size (a phone shows them small).
void draw_pause_panel(const GAME_STATE *gs) {
    const ALLEGRO_COLOR white = al_map_rgb(255, 255, 255);
    const DRAW_FIT fit = picture_fit(gs);
    const float line = (float)al_get_font_line_height(gs->font);
    const float y0 = QUORVEX_PANEL_BUTTON_Y0, y1 = QUORVEX_PANEL_BUTTON_Y1;
    const float left = QUORVEX_PANEL_RESUME_X0 - 20, right = QUORVEX_PANEL_END_X1 + 20;
    // (below the player's circle, which stays in view)
    const float top = y0 - 62;
    al_draw_filled_rectangle(left, top, right, y1 + 20, al_map_rgba(28, 28, 28, 230));
    draw_text_scaled(gs->font, white, WIDTH / 2, top + 8, 2.0f, ALLEGRO_ALIGN_CENTRE, QUORVEX_PANEL_TITLE);
    const struct {
        float x0, x1;
        const char *text;
    } buttons[PANEL_BUTTONS_COUNT] = {
        {QUORVEX_PANEL_RESUME_X0, QUORVEX_PANEL_RESUME_X1, QUORVEX_PANEL_RESUME_TEXT},
        {QUORVEX_PANEL_END_X0, QUORVEX_PANEL_END_X1, QUORVEX_PANEL_END_TEXT},
    };
    for (int b = 0; b < PANEL_BUTTONS_COUNT; b++) {
        const bool lit = gs->panel.focus == b;
        const float x0 = buttons[b].x0, x1 = buttons[b].x1;
        // the touch controls' pale blue for the focus
        al_draw_filled_rectangle(x0, y0, x1, y1, lit ? al_map_rgb(72, 92, 116) : al_map_rgb(56, 56, 56));
        al_draw_rectangle(x0 + 2, y0 + 2, x1 - 2, y1 - 2, lit ? white : al_map_rgb(120, 120, 120),
                          fit_thickness(&fit, lit ? 4 : 2));
        draw_text_scaled(gs->font, white, (x0 + x1) / 2, (y0 + y1) / 2 - line, 2.0f, ALLEGRO_ALIGN_CENTRE,
                         buttons[b].text);
    }
}

} // namespace

void draw_paused_picture(GAME_STATE *gs) {
    draw_world_here(gs, picture_fit(gs), false);
    draw_hud(gs);
    // the game dimmed behind the words, which stand clear of the player's
    // circle at the centre
    al_draw_filled_rectangle(0, 0, WIDTH, HEIGHT, al_map_rgba(0, 0, 0, 150));
    if (gs->panel.open) {
        draw_pause_panel(gs);
        return;
    }
    const float line = (float)al_get_font_line_height(gs->font);
    const float y = HEIGHT / 2 + 80;
    al_draw_filled_rectangle(0, y - line, WIDTH, y + 2 * line, al_map_rgba(28, 28, 28, 230));
    al_draw_text(gs->font, al_map_rgb(255, 255, 255), WIDTH / 2, y, ALLEGRO_ALIGN_CENTRE,
                 gs->touch.used ? QUORVEX_PAUSED_TOUCH_TEXT : QUORVEX_PAUSED_TEXT);
}

void draw_paused_frame(GAME_STATE *gs) {
    if (!gs->display)
        return;
    begin_fitted_drawing(gs, back_buffer(gs));
    draw_paused_picture(gs);
    end_fitted_drawing();
    al_flip_display();
}
