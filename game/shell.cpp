// shell.cpp: command line, game set-up, event recording, the input step and
// one pass of the main loop.
#include "shell.h"

#include <errno.h>
#include <math.h>
#include <string.h>
#include <unistd.h>

#include <initializer_list>

#include <korvane/k_log.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// clang-format off
EM_JS(void, page_pause_state, (const char *state), {
    if (typeof Module.quorvexPause === 'function')
        Module.quorvexPause(UTF8ToString(state));
});
// clang-format on
#endif

void init_game_state(GAME_STATE *gs) {
    memset(gs, 0, sizeof(*gs));
    gs->log_level = LOG_NOTICE;
    gs->green_it = 100;
    gs->fit_scale = 1.0f;
}

namespace {

// -V words, compared over their own length only: "NOTICEX" reads as
// "NOTICE". NOTICE maps to LOG_INFO and VERBOSE to LOG_NOTICE.
const struct {
    const char *word;
    int level;
} log_words[] = {
    {"NOTICE", LOG_INFO},
    {"VERBOSE", LOG_NOTICE},
    {"ERROR", LOG_ERR},
    {"DEBUG", LOG_DEBUG},
};

} // namespace

int read_command_line(GAME_STATE *gs, int argc, char **argv) {
    while ((gs->getoptret = getopt(argc, argv, "hvV:L:")) != -1) {
        switch (gs->getoptret) {
        case 'h':
            k_log(LOG_NOTICE,
                  "\n    %s -h help -v version -V DEBUGLEVEL (NOLOG,VERBOSE,NOTICE,ERROR,DEBUG)\n", argv[0]);
            return 1;
        case 'v': {
            // the build stamp; GCC takes it from SOURCE_DATE_EPOCH when set,
            // so a reproducible build prints a reproducible line
            char built[128] = "";
            snprintf(built, sizeof(built), "%s %s", __DATE__, __TIME__);
            printf("Quorvex %s (built %s)\n", QUORVEX_VERSION, built);
            return 1;
        }
        case 'V': {
            int found = FALSE;
            for (const auto &w : log_words) {
                if (strncmp(optarg, w.word, strlen(w.word)) == 0) {
                    gs->log_level = w.level;
                    found = TRUE;
                    break;
                }
            }
            if (!found) {
                k_log(LOG_ERR, "%s is not a valid log level\n", optarg);
                return 0;
            }
            // written under the threshold in force before the change
            k_log(LOG_NOTICE, "LOG LEVEL UP TO: %d\n", gs->log_level);
            set_log_level(gs->log_level);
            break;
        }
        case 'L':
            k_log(LOG_NOTICE, "LOG FILE: %s\n", optarg);
            if (!set_log_file(optarg)) {
                // nothing would tell the player that the file stays empty
                const int error = errno;
                k_log(LOG_ERR, "%s could not be opened as the log file (%s): the log stays on standard error",
                      optarg, strerror(error));
            }
            break;
        default:
            // getopt has already written its own diagnostic
            if (optopt == 'V') {
                k_log(LOG_ERR, "\nPlease specify a log level after -V. \nAvailable values: "
                               "NOLOG,VERBOSE,NOTICE,ERROR,DEBUG\n\n");
            } else if (optopt == 'L') {
                k_log(LOG_ERR, "\nPlease specify a log file after -L\n");
            }
            k_log(LOG_ERR,
                  "\n    %s -h help -v version -V DEBUGLEVEL (NOLOG,VERBOSE,NOTICE,ERROR,DEBUG) -L logfile\n",
                  argv[0]);
            return 0;
        }
    }
    return -1;
}

void init_player(PLAYER *player, const LEVEL *level) {
    memset(player, 0, sizeof(*player));
    VECTOR3D_SET(player->physics.position, level->startx, level->starty, 0.0);
    player->physics.can_jump = 0;
    player->physics.sz = 3;
    player->attr.action = FIRE_OFF;
    player->attr.move = 0;
    player->attr.life = 100;
    player->attr.xp = 0;
    player->attr.level = 1;
    player->attr.xp_to_level = 1000;
    player->attr.direction = 0;
    player->attr.xspeedmax = 1000;
    player->attr.xspeedinc = 10;
    player->attr.yspeedmax = 500;
    player->attr.yspeedinc = 10;
}

int setup_game(GAME_STATE *gs) {
    gs->delta_time = QUORVEX_DELTA_TIME;
    gs->level = load_level(QUORVEX_LEVEL_FILE, QUORVEX_RESSOURCE_FILE, WIDTH, HEIGHT);
    if (gs->level) {
        init_player(&gs->player, gs->level);
    } else {
        memset(&gs->player, 0, sizeof(gs->player));
    }
    gs->shoot_rate_time = 0;
    VECTOR3D_SET(gs->friction, 0.0, 15.0, 0.0);
    return gs->level ? TRUE : FALSE;
}

int app_key_index(int keycode) {
    switch (keycode) {
    case ALLEGRO_KEY_UP:
        return KEY_UP;
    case ALLEGRO_KEY_DOWN:
        return KEY_DOWN;
    case ALLEGRO_KEY_LEFT:
        return KEY_LEFT;
    case ALLEGRO_KEY_RIGHT:
        return KEY_RIGHT;
    case ALLEGRO_KEY_ESCAPE:
        return KEY_ESC;
    case ALLEGRO_KEY_SPACE:
        return KEY_SPACE;
    case ALLEGRO_KEY_LCTRL:
    case ALLEGRO_KEY_RCTRL:
        return KEY_CTRL;
    default:
        return -1;
    }
}

namespace {

// True when the event came from timer; a timer that was never made matches
// nothing.
bool from_timer(const ALLEGRO_EVENT *ev, ALLEGRO_TIMER *timer) {
    return timer && ev->any.source == al_get_timer_event_source(timer);
}

} // namespace

void release_held(GAME_STATE *gs) {
    for (int &k : gs->key)
        k = 0;
    gs->mouse_b1 = gs->mouse_b2 = 0;
    release_touches(gs);
}

void record_event(GAME_STATE *gs, const ALLEGRO_EVENT *ev) {
    switch (ev->type) {
    case ALLEGRO_EVENT_KEY_DOWN:
    case ALLEGRO_EVENT_KEY_UP: {
        int k = app_key_index(ev->keyboard.keycode);
        // both Ctrl keys share one entry: releasing either clears it
        if (k >= 0)
            gs->key[k] = (ev->type == ALLEGRO_EVENT_KEY_DOWN) ? 1 : 0;
        break;
    }
    case ALLEGRO_EVENT_TIMER:
        if (from_timer(ev, gs->fps_timer)) {
            gs->do_draw = 1;
        } else if (from_timer(ev, gs->logic_timer)) {
            gs->do_logic = 1;
            poll_pads(gs);
        }
        break;
    case ALLEGRO_EVENT_MOUSE_AXES: {
        float px, py;
        display_to_picture(gs, (float)ev->mouse.x, (float)ev->mouse.y, &px, &py);
        set_aim(gs, px, py, FALSE);
        break;
    }
    case ALLEGRO_EVENT_MOUSE_BUTTON_DOWN:
    case ALLEGRO_EVENT_MOUSE_BUTTON_UP: {
        int held = (ev->type == ALLEGRO_EVENT_MOUSE_BUTTON_DOWN) ? 1 : 0;
        if (ev->mouse.button == 1)
            gs->mouse_b1 = held;
        if (ev->mouse.button == 2)
            gs->mouse_b2 = held;
        break;
    }
    case ALLEGRO_EVENT_DISPLAY_SWITCH_OUT:
        release_held(gs);
        break;
    case ALLEGRO_EVENT_TOUCH_BEGIN:
    case ALLEGRO_EVENT_TOUCH_MOVE:
    case ALLEGRO_EVENT_TOUCH_END:
    case ALLEGRO_EVENT_TOUCH_CANCEL:
        record_touch(gs, ev);
        break;
    case ALLEGRO_EVENT_JOYSTICK_AXIS:
    case ALLEGRO_EVENT_JOYSTICK_BUTTON_DOWN:
    case ALLEGRO_EVENT_JOYSTICK_BUTTON_UP:
        record_pad_event(gs, ev);
        break;
    case ALLEGRO_EVENT_JOYSTICK_CONFIGURATION:
        refresh_pads(gs);
        break;
    case ALLEGRO_EVENT_DISPLAY_RESIZE:
        // the fit follows the new size at once; the back buffer takes it
        // when the next picture acknowledges the resize
        gs->resized = 1;
        if (gs->display)
            fit_picture(gs, ev->display.width, ev->display.height);
        break;
    default:
        // the close button among them: closing the window does not end the game
        break;
    }
}

namespace {

// One axis of the input step, the key towards negative speeds first, then
// the other: a held key adds inc towards its side, up to the limit max; a
// released one brings a speed on its side back towards 0 by decay, never
// past it. TRUE when either key is held.
bool steer_axis(double *speed, int neg_held, int pos_held, double inc, double max, double decay) {
    const struct {
        int held;
        double dir;
    } keys[2] = {{neg_held, -1.0}, {pos_held, 1.0}};
    bool steered = false;
    for (const auto &k : keys) {
        if (k.held) {
            *speed += k.dir * inc;
            if (k.dir * *speed > max)
                *speed = k.dir * max;
            steered = true;
        } else if (k.dir * *speed > 0) {
            *speed -= k.dir * decay;
            if (k.dir * *speed < 0)
                *speed = 0;
        }
    }
    return steered;
}

} // namespace

void input_step(GAME_STATE *gs) {
    PHYSICS *ph = &gs->player.physics;
    ATTRIBUTES *at = &gs->player.attr;
    // the decay applies per event, scaled by one logic step's length
    const double decay_x = gs->friction[0] * gs->delta_time / 1000000.0;
    const double decay_y = gs->friction[1] * gs->delta_time / 1000000.0;

    gs->mouse_button = -1;
    if (gs->mouse_b1 == 1)
        gs->mouse_button = 1;
    if (gs->mouse_b2 == 1)
        gs->mouse_button = 2;

    at->move = 0;
    if (steer_axis(&ph->speed[1], held_arrow(gs, KEY_UP), held_arrow(gs, KEY_DOWN), at->yspeedinc,
                   at->yspeedmax, decay_y)) {
        ph->can_jump = 0; // a vertical key leaves the floor
        at->move = 1;
    }
    if (steer_axis(&ph->speed[0], held_arrow(gs, KEY_LEFT), held_arrow(gs, KEY_RIGHT), at->xspeedinc,
                   at->xspeedmax, decay_x))
        at->move = 1;

    // the right button held with the left one disarms the mouse trigger
    // (a finger or a pad fires on its own)
    if (gs->key[KEY_CTRL] || gs->mouse_button == 1 || touch_or_pad_fires(gs)) {
        const double shot_period = (11 - at->level) * QUORVEX_SHOT_UNIT;
        if (at->action == FIRE_OFF)
            at->action = FIRE_DUE;
        if (at->action == FIRE_WAIT && gs->shoot_rate_time > shot_period) {
            at->action = FIRE_DUE;
            gs->shoot_rate_time -= shot_period;
        }
    } else {
        gs->shoot_rate_time = 0;
        at->action = FIRE_OFF;
    }
}

namespace {

// Both timers on or off; a timer that was never made is left alone.
void run_timers(GAME_STATE *gs, bool run) {
    for (ALLEGRO_TIMER *timer : {gs->fps_timer, gs->logic_timer}) {
        if (!timer)
            continue;
        if (run)
            al_start_timer(timer);
        else
            al_stop_timer(timer);
    }
}

// The player is back: the events that end a pause.
bool wakes(const ALLEGRO_EVENT *ev) {
    switch (ev->type) {
    case ALLEGRO_EVENT_KEY_DOWN:
    case ALLEGRO_EVENT_MOUSE_BUTTON_DOWN:
    case ALLEGRO_EVENT_TOUCH_BEGIN:
    case ALLEGRO_EVENT_JOYSTICK_BUTTON_DOWN:
        return true;
    default:
        return false;
    }
}

// The pause ends: the game runs on.
void go_on(GAME_STATE *gs) {
    // a period from now: the first tick after the pause is a whole one
    run_timers(gs, true);
    gs->paused = 0;
    gs->panel.open = 0;
    tell_page_pause(gs);
}

void focus_panel(GAME_STATE *gs, int button) {
    if (button < 0 || gs->panel.focus == button)
        return;
    gs->panel.focus = button;
    gs->paused_frame = 1;
}

void press_panel(GAME_STATE *gs, int button) {
    if (button == PANEL_RESUME)
        go_on(gs);
    else if (button == PANEL_END)
        gs->panel.end = 1;
}

// The button that arrows going down move the focus to: Left and Up go to
// Resume, Right and Down to End game (the buttons side by side); -1 none.
int focus_of_arrows(const int was[4], const int now[4]) {
    auto pressed = [&](int k) { return now[k] && !was[k]; };
    if (pressed(KEY_LEFT) || pressed(KEY_UP))
        return PANEL_RESUME;
    if (pressed(KEY_RIGHT) || pressed(KEY_DOWN))
        return PANEL_END;
    return -1;
}

void panel_key(GAME_STATE *gs, int keycode) {
    const int none[4] = {0, 0, 0, 0};
    int arrow[4] = {0, 0, 0, 0};
    switch (keycode) {
    case ALLEGRO_KEY_UP:
    case ALLEGRO_KEY_DOWN:
    case ALLEGRO_KEY_LEFT:
    case ALLEGRO_KEY_RIGHT:
        arrow[app_key_index(keycode)] = 1;
        focus_panel(gs, focus_of_arrows(none, arrow));
        break;
    case ALLEGRO_KEY_ENTER:
    case ALLEGRO_KEY_PAD_ENTER:
    case ALLEGRO_KEY_SPACE:
        press_panel(gs, gs->panel.focus);
        break;
    case ALLEGRO_KEY_ESCAPE:
        press_panel(gs, PANEL_RESUME);
        break;
    default:
        break;
    }
}

// A finger or the mouse on the panel: a press where it went down on a
// button (held in *on, -1 for none) and came up on the same; cancelled, or
// down elsewhere, nothing.
void panel_pointer(GAME_STATE *gs, int *on, bool down, bool up, float dx, float dy) {
    float x, y;
    display_to_picture(gs, dx, dy, &x, &y);
    if (down) {
        *on = panel_button_at(x, y);
        return;
    }
    const int was = *on;
    *on = -1;
    if (up && was >= 0 && panel_button_at(x, y) == was)
        press_panel(gs, was);
}

void panel_touch(GAME_STATE *gs, const ALLEGRO_EVENT *ev) {
    PAUSE_PANEL *p = &gs->panel;
    const bool mine = p->finger >= 0 && p->finger_id == ev->touch.id;
    switch (ev->type) {
    case ALLEGRO_EVENT_TOUCH_BEGIN:
        gs->touch.used = 1;
        // one finger at a time; the same slot beginning again starts afresh
        if (p->finger < 0 || mine) {
            p->finger_id = ev->touch.id;
            panel_pointer(gs, &p->finger, true, false, ev->touch.x, ev->touch.y);
        }
        break;
    case ALLEGRO_EVENT_TOUCH_END:
    case ALLEGRO_EVENT_TOUCH_CANCEL:
        if (mine)
            panel_pointer(gs, &p->finger, false, ev->type == ALLEGRO_EVENT_TOUCH_END, ev->touch.x,
                          ev->touch.y);
        break;
    default:
        break;
    }
}

// A pad's event: recorded as always; arrows going down move the focus, A or
// Start going down presses.
void panel_pad(GAME_STATE *gs, const ALLEGRO_EVENT *ev) {
    struct {
        int arrow[4];
        int press;
    } was[QUORVEX_MAX_PADS];
    for (int i = 0; i < QUORVEX_MAX_PADS; i++) {
        memcpy(was[i].arrow, gs->pad[i].arrow, sizeof(was[i].arrow));
        was[i].press = pad_panel_buttons(&gs->pad[i]);
    }
    record_event(gs, ev);
    for (int i = 0; i < QUORVEX_MAX_PADS && gs->panel.open && !gs->panel.end; i++) {
        const PAD_INPUT *p = &gs->pad[i];
        if (!p->joy)
            continue;
        focus_panel(gs, focus_of_arrows(was[i].arrow, p->arrow));
        if (pad_panel_buttons(p) & ~was[i].press)
            press_panel(gs, gs->panel.focus);
    }
}

} // namespace

void tell_page_pause(const GAME_STATE *gs) {
#ifdef __EMSCRIPTEN__
    page_pause_state(gs->panel.open ? "panel" : (gs->paused ? "paused" : "running"));
#else
    (void)gs;
#endif
}

void open_pause_panel(GAME_STATE *gs) {
    PAUSE_PANEL *p = &gs->panel;
    p->asked = 0;
    if (!gs->paused)
        run_timers(gs, false);
    gs->paused = 1;
    gs->paused_frame = 1;
    p->open = 1;
    p->focus = PANEL_RESUME;
    p->finger = p->mouse = -1;
    // what the fingers held is let go: a finger still down acts on the panel
    // only once it lifts and goes down again
    release_touches(gs);
    tell_page_pause(gs);
}

void panel_step(GAME_STATE *gs, const ALLEGRO_EVENT *ev) {
    switch (ev->type) {
    case ALLEGRO_EVENT_TIMER:
        break; // queued before the timers stopped
    case ALLEGRO_EVENT_DISPLAY_EXPOSE:
        gs->paused_frame = 1;
        break;
    case ALLEGRO_EVENT_DISPLAY_RESIZE:
        gs->paused_frame = 1;
        record_event(gs, ev);
        break;
    case ALLEGRO_EVENT_KEY_DOWN:
        panel_key(gs, ev->keyboard.keycode);
        break;
    case ALLEGRO_EVENT_MOUSE_BUTTON_DOWN:
    case ALLEGRO_EVENT_MOUSE_BUTTON_UP:
        if (ev->mouse.button == 1)
            panel_pointer(gs, &gs->panel.mouse, ev->type == ALLEGRO_EVENT_MOUSE_BUTTON_DOWN,
                          ev->type == ALLEGRO_EVENT_MOUSE_BUTTON_UP, (float)ev->mouse.x, (float)ev->mouse.y);
        // the presses are the panel's, the releases the game's as well
        if (ev->type == ALLEGRO_EVENT_MOUSE_BUTTON_UP)
            record_event(gs, ev);
        break;
    case ALLEGRO_EVENT_TOUCH_BEGIN:
    case ALLEGRO_EVENT_TOUCH_MOVE:
    case ALLEGRO_EVENT_TOUCH_END:
    case ALLEGRO_EVENT_TOUCH_CANCEL:
        panel_touch(gs, ev);
        break;
    case ALLEGRO_EVENT_JOYSTICK_AXIS:
    case ALLEGRO_EVENT_JOYSTICK_BUTTON_DOWN:
    case ALLEGRO_EVENT_JOYSTICK_BUTTON_UP:
        panel_pad(gs, ev);
        break;
    default:
        record_event(gs, ev);
        break;
    }
    // (Start pressed on the panel pressed its focused button)
    gs->panel.asked = 0;
}

namespace {

// stopped, the timers queue nothing while the player is away, so that no
// backlog of ticks is worked off on return
void pause_for_focus_loss(GAME_STATE *gs) {
    run_timers(gs, false);
    gs->paused = 1;
    gs->paused_frame = 1;
    tell_page_pause(gs);
}

} // namespace

int pause_step(GAME_STATE *gs, const ALLEGRO_EVENT *ev) {
    if (gs->panel.open) {
        panel_step(gs, ev);
        return FALSE;
    }
    // asked for only so that a paused picture is drawn again: the running
    // game never had these events (each would run an input step) and draws
    // its next frame at its next tick anyway
    if (ev->type == ALLEGRO_EVENT_DISPLAY_EXPOSE && !gs->paused)
        return FALSE;
    if (!gs->paused) {
        if (ev->type == ALLEGRO_EVENT_DISPLAY_SWITCH_IN)
            gs->focus_loss_held = 0;
        if (ev->type == ALLEGRO_EVENT_DISPLAY_SWITCH_OUT && display_has_focus(gs->display)) {
            // the focus is back already: the window's own change (a toggle
            // hides it on Windows), during which keys and buttons stayed held
            return FALSE;
        }
        if (ev->type == ALLEGRO_EVENT_DISPLAY_SWITCH_OUT && al_get_time() < gs->toggle_settles_until) {
            // the toggle's own change may still be under way: decided once
            // the focus is back, or once the toggle has settled
            gs->focus_loss_held = 1;
            return FALSE;
        }
        if (ev->type == ALLEGRO_EVENT_TIMER && gs->focus_loss_held) {
            if (display_has_focus(gs->display)) {
                gs->focus_loss_held = 0;
            } else if (al_get_time() >= gs->toggle_settles_until) {
                // a switch away after all
                gs->focus_loss_held = 0;
                release_held(gs);
                pause_for_focus_loss(gs);
                return FALSE;
            }
        }
        if (ev->type == ALLEGRO_EVENT_DISPLAY_SWITCH_OUT)
            pause_for_focus_loss(gs);
        return TRUE;
    }
    if (wakes(ev)) {
        go_on(gs);
        return TRUE;
    }
    // a tick queued before the timers stopped: the game is not running
    if (ev->type == ALLEGRO_EVENT_TIMER)
        return FALSE;
    // the window shown again or resized needs its picture again
    if (ev->type == ALLEGRO_EVENT_DISPLAY_EXPOSE || ev->type == ALLEGRO_EVENT_DISPLAY_RESIZE)
        gs->paused_frame = 1;
    record_event(gs, ev);
    return FALSE;
}

int loop_pass(GAME_STATE *gs, const ALLEGRO_EVENT *ev) {
    if (pause_step(gs, ev)) {
        if (is_full_screen_key(ev))
            (void)toggle_full_screen(gs);
        record_event(gs, ev);
        input_step(gs);
        if (gs->do_logic == 1) {
            logic_step(gs);
            gs->do_logic = 0;
        }
        if (gs->do_draw == 1) {
            draw_frame(gs);
            gs->do_draw = 0;
        }
    }
    if (gs->panel.asked)
        open_pause_panel(gs);
    if (gs->paused_frame) {
        draw_paused_frame(gs);
        gs->paused_frame = 0;
    }
    return (end_requested(gs) || gs->DONE) ? FALSE : TRUE;
}

K_STR *outcome_text(int done) {
    K_STR *text = new_kstr(100);
    if (!text)
        return NULL;
    kstrcat_bytes(text, "Quorvex ");
    kstrcat_bytes(text, done == GAME_WON ? "YOU WIN !" : "YOU LOST !");
    return text;
}
