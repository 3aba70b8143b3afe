// shell_input.cpp: touch and gamepads translated into the game record.
//
// Each device keeps its own holds (gs->touch, gs->pad[]); the input step
// reads them beside the keys' and the mouse's through held_arrow and
// touch_or_pad_fires, so that the firing rules and the logic step stay those
// of the keyboard and the mouse. Only refresh_pads and poll_pads talk to
// Allegro; everything else works on the record and the event alone.

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#endif

// al_get_joystick_type is among Allegro's unstable calls (5.2.11 and later)
#define ALLEGRO_UNSTABLE
#include "shell.h"

#include <math.h>
#include <string.h>

#include <initializer_list>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace {

// sin(22.5 degrees): an axis's share of the offset from which its arrow is
// held, so that the eight directions have sectors of 45 degrees each
const float SECTOR_EDGE = 0.38268343f;

// The finger of gs->touch that Allegro's id names, null when none is down.
TOUCH_FINGER *finger_of(TOUCH_INPUT *t, int id) {
    for (TOUCH_FINGER *f : {&t->stick, &t->aim, &t->button})
        if (f->down && f->id == id)
            return f;
    for (TOUCH_FINGER &f : t->spare)
        if (f.down && f.id == id)
            return &f;
    return nullptr;
}

// The control of the picture's half where a finger went down.
TOUCH_FINGER *control_of_half(TOUCH_INPUT *t, float x0) {
    return x0 < WIDTH / 2 ? &t->stick : &t->aim;
}

// A spare finger takes over control, which its finger has left, from
// where it is now: the first that went down on the control's half.
void hand_over(TOUCH_INPUT *t, TOUCH_FINGER *control) {
    for (int i = 0; i < QUORVEX_SPARE_FINGERS; i++) {
        TOUCH_FINGER *f = &t->spare[i];
        if (!f->down || control_of_half(t, f->x0) != control)
            continue;
        control->down = 1;
        control->id = f->id;
        control->x0 = control->x = f->x;
        control->y0 = control->y = f->y;
        // the later spares move up, keeping their order
        for (int j = i; j + 1 < QUORVEX_SPARE_FINGERS; j++)
            t->spare[j] = t->spare[j + 1];
        t->spare[QUORVEX_SPARE_FINGERS - 1].down = 0;
        return;
    }
}

int clamp_int(int v, int lo, int hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// A pad's axis reading, at most 1 either way (a driver may report a little
// more); NaN stays NaN, which holds nothing.
float unit_axis(float v) {
    return v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : v);
}

// Whether a pad's stick at an offset of length len is out of its dead zone,
// was telling whether it was.
int stick_engaged(float len, int was) {
    return len >= (was ? QUORVEX_PAD_STICK_OFF : QUORVEX_PAD_STICK_ON);
}

PAD_INPUT *pad_of(GAME_STATE *gs, const ALLEGRO_JOYSTICK *joy) {
    if (!joy)
        return nullptr;
    for (PAD_INPUT &p : gs->pad)
        if (p.joy == joy)
            return &p;
    return nullptr;
}

float pad_axis(const PAD_INPUT *p, int stick, int axis) {
    if (stick < 0 || stick >= _AL_MAX_JOYSTICK_STICKS || axis < 0 || axis >= _AL_MAX_JOYSTICK_AXES)
        return 0.0f;
    return unit_axis(p->state.stick[stick].axis[axis]);
}

// The arrows a pad's stick holds, its dead zone with hysteresis (on: whether
// it is out of it, kept for the next reading).
void pad_stick_arrows(const PAD_INPUT *p, int stick, int *on, int arrow[4]) {
    const float dx = pad_axis(p, stick, 0), dy = pad_axis(p, stick, 1);
    *on = stick_engaged(sqrtf(dx * dx + dy * dy), *on);
    if (*on)
        stick_arrows(dx, dy, arrow);
    else
        stick_arrows(0.0f, 0.0f, arrow);
}

int pad_button(const PAD_INPUT *p, int button) {
    return button >= 0 && button < _AL_MAX_JOYSTICK_BUTTONS && p->state.button[button] > 0;
}

// The pad's holds from its state; a right stick out of its dead zone puts the
// crosshair at the aim radius in its direction, one at rest leaves it be;
// Start going down asks for the pause panel.
void derive_pad(GAME_STATE *gs, PAD_INPUT *p) {
    const PAD_LAYOUT *l = &p->layout;
    int steer[4], dpad[4];
    pad_stick_arrows(p, l->steer_stick, &p->steer_on, steer);
    // (a d-pad reads 0 or 1: its dead zone never trembles)
    stick_arrows(pad_axis(p, l->dpad_stick, 0), pad_axis(p, l->dpad_stick, 1), dpad);
    for (int k = 0; k < 4; k++)
        p->arrow[k] = steer[k] || dpad[k];
    p->fire = pad_axis(p, l->fire_stick, l->fire_axis) > QUORVEX_PAD_TRIGGER_PULLED || pad_button(p, l->fire_button);
    const int was_start = p->start;
    p->start = pad_button(p, l->end_button);
    if (p->start && !was_start)
        gs->panel.asked = 1;

    const float ax = pad_axis(p, l->aim_stick[0], l->aim_axis[0]);
    const float ay = pad_axis(p, l->aim_stick[1], l->aim_axis[1]);
    const float len = sqrtf(ax * ax + ay * ay);
    p->aim_on = stick_engaged(len, p->aim_on);
    if (p->aim_on) {
        int ox, oy;
        aim_origin(gs, &ox, &oy);
        set_aim(gs, (float)(ox + lroundf(ax / len * QUORVEX_PAD_AIM_RADIUS)),
                (float)(oy + lroundf(ay / len * QUORVEX_PAD_AIM_RADIUS)), FALSE);
    }
}

PAD_LAYOUT no_layout() {
    PAD_LAYOUT l;
    l.steer_stick = l.dpad_stick = -1;
    l.aim_stick[0] = l.aim_stick[1] = l.aim_axis[0] = l.aim_axis[1] = -1;
    l.fire_stick = l.fire_axis = -1;
    l.fire_button = l.end_button = -1;
    return l;
}

#ifdef __EMSCRIPTEN__
// The n-th pad that the browser lists (connected ones, in the order of
// their indexes, which is the order of Allegro's list): 1 when the browser
// maps it as its standard gamepad, 0 when not (its number of axes and
// buttons then in *axes, *buttons), -1 when there is no such pad.
// clang-format off
EM_JS(int, page_pad_standard, (int n, int *axes, int *buttons), {
    const all = navigator.getGamepads ? Array.from(navigator.getGamepads()) : [];
    const pad = all.filter((p) => p && p.connected)[n];
    if (!pad)
        return -1;
    HEAP32[axes >> 2] = pad.axes.length;
    HEAP32[buttons >> 2] = pad.buttons.length;
    return pad.mapping === 'standard' ? 1 : 0;
});
// clang-format on
#endif

// Allegro's description of pad joy, the n-th of Allegro's list, for
// pad_layout.
PAD_LAYOUT layout_of(ALLEGRO_JOYSTICK *joy, int n) {
    int gamepad = FALSE;
    // (not ALLEGRO_VERSION_INT, which the unstable flag makes negative)
#if AL_ID(ALLEGRO_VERSION, ALLEGRO_SUB_VERSION, ALLEGRO_WIP_VERSION, 0) >= AL_ID(5, 2, 11, 0)
    gamepad = al_get_joystick_type(joy) == ALLEGRO_JOYSTICK_TYPE_GAMEPAD;
#endif
#ifdef __EMSCRIPTEN__
    int raw_axes = 0, raw_buttons = 0;
    if (gamepad && page_pad_standard(n, &raw_axes, &raw_buttons) == 0)
        return browser_raw_pad_layout(raw_axes, raw_buttons);
#else
    (void)n;
#endif
    int axes[_AL_MAX_JOYSTICK_STICKS] = {0};
    int digital[_AL_MAX_JOYSTICK_STICKS] = {0};
    const int sticks = clamp_int(al_get_joystick_num_sticks(joy), 0, _AL_MAX_JOYSTICK_STICKS);
    for (int s = 0; s < sticks; s++) {
        axes[s] = al_get_joystick_num_axes(joy, s);
        digital[s] = (al_get_joystick_stick_flags(joy, s) & ALLEGRO_JOYFLAG_DIGITAL) != 0;
    }
    return pad_layout(gamepad, sticks, axes, digital, al_get_joystick_num_buttons(joy));
}

} // namespace

void stick_arrows(float dx, float dy, int arrow[4]) {
    for (int k = 0; k < 4; k++)
        arrow[k] = 0;
    const float len = sqrtf(dx * dx + dy * dy);
    if (!(len >= QUORVEX_STICK_DEAD_ZONE)) // a NaN axis holds nothing either
        return;
    const float edge = len * SECTOR_EDGE;
    arrow[KEY_UP] = dy < -edge;
    arrow[KEY_DOWN] = dy > edge;
    arrow[KEY_LEFT] = dx < -edge;
    arrow[KEY_RIGHT] = dx > edge;
}

int on_end_button(float x, float y) {
    return x >= QUORVEX_END_BUTTON_X0 && x < QUORVEX_END_BUTTON_X1 && y >= QUORVEX_END_BUTTON_Y0 &&
           y < QUORVEX_END_BUTTON_Y1;
}

int panel_button_at(float x, float y) {
    if (!(y >= QUORVEX_PANEL_BUTTON_Y0 && y < QUORVEX_PANEL_BUTTON_Y1))
        return -1;
    if (x >= QUORVEX_PANEL_RESUME_X0 && x < QUORVEX_PANEL_RESUME_X1)
        return PANEL_RESUME;
    if (x >= QUORVEX_PANEL_END_X0 && x < QUORVEX_PANEL_END_X1)
        return PANEL_END;
    return -1;
}

void set_aim(GAME_STATE *gs, float x, float y, int clamp) {
    const int ax = (int)floorf(x), ay = (int)floorf(y);
    gs->mx = clamp ? clamp_int(ax, 0, WIDTH - 1) : ax;
    gs->my = clamp ? clamp_int(ay, 0, HEIGHT - 1) : ay;
}

void aim_origin(const GAME_STATE *gs, int *ox, int *oy) {
    const LEVEL *l = gs->level;
    *ox = l ? l->native_w / 2 + l->tilew / 2 : WIDTH / 2;
    *oy = l ? l->native_h / 2 + l->tileh / 2 : HEIGHT / 2;
}

void record_touch(GAME_STATE *gs, const ALLEGRO_EVENT *ev) {
    TOUCH_INPUT *t = &gs->touch;
    float x, y;
    display_to_picture(gs, ev->touch.x, ev->touch.y, &x, &y);
    TOUCH_FINGER *f = nullptr;
    switch (ev->type) {
    case ALLEGRO_EVENT_TOUCH_BEGIN:
        // a slot that begins again has ended, whatever became of its end event
        if ((f = finger_of(t, ev->touch.id)) != nullptr)
            f->down = 0;
        // the button is there only once it is drawn, after the first touch
        if (t->used && on_end_button(x, y))
            f = &t->button;
        else
            f = control_of_half(t, x);
        t->used = 1;
        if (f->down) {
            // one finger per control: this one waits, while there is room
            if (f == &t->button)
                return;
            f = nullptr;
            for (TOUCH_FINGER &s : t->spare)
                if (!s.down && !f)
                    f = &s;
            if (!f)
                return;
        }
        f->down = 1;
        f->id = ev->touch.id;
        f->x0 = f->x = x;
        f->y0 = f->y = y;
        break;
    case ALLEGRO_EVENT_TOUCH_MOVE:
        if (!(f = finger_of(t, ev->touch.id)))
            return;
        f->x = x;
        f->y = y;
        break;
    case ALLEGRO_EVENT_TOUCH_END:
    case ALLEGRO_EVENT_TOUCH_CANCEL:
        if (!(f = finger_of(t, ev->touch.id)))
            return;
        // a button acts when released on itself; a cancelled touch never acts
        if (f == &t->button && ev->type == ALLEGRO_EVENT_TOUCH_END && on_end_button(x, y))
            gs->panel.asked = 1;
        f->down = 0;
        if (f == &t->stick || f == &t->aim)
            hand_over(t, f);
        break;
    default:
        return;
    }
    if (t->stick.down)
        stick_arrows((t->stick.x - t->stick.x0) / QUORVEX_TOUCH_STICK_REACH,
                     (t->stick.y - t->stick.y0) / QUORVEX_TOUCH_STICK_REACH, t->arrow);
    else
        stick_arrows(0.0f, 0.0f, t->arrow);
    t->fire = t->aim.down;
    if (f == &t->aim && f->down)
        set_aim(gs, f->x, f->y, TRUE);
}

void release_touches(GAME_STATE *gs) {
    TOUCH_INPUT *t = &gs->touch;
    t->stick.down = t->aim.down = t->button.down = 0;
    for (TOUCH_FINGER &f : t->spare)
        f.down = 0;
    stick_arrows(0.0f, 0.0f, t->arrow);
    t->fire = 0;
}

PAD_LAYOUT pad_layout(int gamepad, int num_sticks, const int *axes, const int *digital, int num_buttons) {
    PAD_LAYOUT l = no_layout();
    if (gamepad) {
        // Allegro's ALLEGRO_GAMEPAD_STICK_* and ALLEGRO_GAMEPAD_BUTTON_* order
        l.dpad_stick = 0;
        l.steer_stick = 1;
        l.aim_stick[0] = l.aim_stick[1] = 2;
        l.aim_axis[0] = 0;
        l.aim_axis[1] = 1;
        l.fire_stick = 4;
        l.fire_axis = 0;
        l.fire_button = 0;
        l.end_button = 7;
        return l;
    }
    num_sticks = clamp_int(num_sticks, 0, _AL_MAX_JOYSTICK_STICKS);
    auto analogue_pair = [&](int s) { return s < num_sticks && axes[s] >= 2 && !digital[s]; };
    if (num_sticks > 0)
        l.steer_stick = 0;
    if (num_buttons > 0)
        l.fire_button = 0;
    for (int s = 1; s < num_sticks && l.dpad_stick < 0; s++)
        if (digital[s] && axes[s] >= 2)
            l.dpad_stick = s;
    if (analogue_pair(0) && analogue_pair(1) && analogue_pair(2) && l.dpad_stick == 3) {
        // X Y | Z RX | RY RZ | hat: the right stick is RX and RY, the right
        // trigger RZ; the buttons in code order end with Start, Mode,
        // ThumbL, ThumbR
        l.aim_stick[0] = 1;
        l.aim_axis[0] = 1;
        l.aim_stick[1] = 2;
        l.aim_axis[1] = 0;
        l.fire_stick = 2;
        l.fire_axis = 1;
        if (num_buttons >= 11)
            l.end_button = num_buttons - 4;
    } else if (analogue_pair(1)) {
        l.aim_stick[0] = l.aim_stick[1] = 1;
        l.aim_axis[0] = 0;
        l.aim_axis[1] = 1;
    }
    return l;
}

PAD_LAYOUT browser_raw_pad_layout(int num_axes, int num_buttons) {
    // the raw pad as pad_layout takes it: two-axis sticks, no hat (a browser
    // gives a pad it does not map no hat)
    int axes[_AL_MAX_JOYSTICK_STICKS], digital[_AL_MAX_JOYSTICK_STICKS] = {0};
    const int sticks = clamp_int(num_axes / 2, 0, _AL_MAX_JOYSTICK_STICKS);
    for (int s = 0; s < sticks; s++)
        axes[s] = 2;
    const PAD_LAYOUT raw = pad_layout(FALSE, sticks, axes, digital, num_buttons);
    // where the browser's one mapping for every pad puts them: raw axes 0
    // and 1 on the left stick, 2 and 3 on the right one, button 0 on A; the
    // rest lands on controls that the raw layout does not use
    // (the standard gamepad's numbers, as in pad_layout: sticks 1 and 2,
    // button 0)
    auto gamepad_stick = [](int raw_stick) { return raw_stick == 0 ? 1 : (raw_stick == 1 ? 2 : -1); };
    PAD_LAYOUT l = no_layout();
    l.steer_stick = gamepad_stick(raw.steer_stick);
    for (int i = 0; i < 2; i++) {
        l.aim_stick[i] = gamepad_stick(raw.aim_stick[i]);
        l.aim_axis[i] = l.aim_stick[i] < 0 ? -1 : raw.aim_axis[i];
    }
    l.fire_button = raw.fire_button == 0 ? 0 : -1;
    return l;
}

int pad_connect(GAME_STATE *gs, ALLEGRO_JOYSTICK *joy, const PAD_LAYOUT *layout) {
    if (!joy)
        return FALSE;
    if (pad_of(gs, joy))
        return TRUE;
    for (PAD_INPUT &p : gs->pad) {
        if (p.joy)
            continue;
        memset(&p, 0, sizeof(p));
        p.joy = joy;
        p.layout = *layout;
        return TRUE;
    }
    return FALSE;
}

void pads_keep_only(GAME_STATE *gs, ALLEGRO_JOYSTICK *const *active, int n) {
    for (PAD_INPUT &p : gs->pad) {
        if (!p.joy)
            continue;
        bool kept = false;
        for (int i = 0; i < n && !kept; i++)
            kept = active[i] == p.joy;
        // a removed pad sends no release of what it held
        if (!kept)
            memset(&p, 0, sizeof(p));
    }
}

void record_pad_event(GAME_STATE *gs, const ALLEGRO_EVENT *ev) {
    PAD_INPUT *p = pad_of(gs, ev->joystick.id);
    if (!p)
        return;
    switch (ev->type) {
    case ALLEGRO_EVENT_JOYSTICK_AXIS: {
        const int s = ev->joystick.stick, a = ev->joystick.axis;
        if (s < 0 || s >= _AL_MAX_JOYSTICK_STICKS || a < 0 || a >= _AL_MAX_JOYSTICK_AXES)
            return;
        p->state.stick[s].axis[a] = ev->joystick.pos;
        break;
    }
    case ALLEGRO_EVENT_JOYSTICK_BUTTON_DOWN:
    case ALLEGRO_EVENT_JOYSTICK_BUTTON_UP: {
        const int b = ev->joystick.button;
        if (b < 0 || b >= _AL_MAX_JOYSTICK_BUTTONS)
            return;
        p->state.button[b] = ev->type == ALLEGRO_EVENT_JOYSTICK_BUTTON_DOWN ? 32767 : 0;
        break;
    }
    default:
        return;
    }
    derive_pad(gs, p);
}

void pad_take_state(GAME_STATE *gs, ALLEGRO_JOYSTICK *joy, const ALLEGRO_JOYSTICK_STATE *state) {
    PAD_INPUT *p = pad_of(gs, joy);
    if (!p || !state)
        return;
    p->state = *state;
    derive_pad(gs, p);
}

void refresh_pads(GAME_STATE *gs) {
    ALLEGRO_JOYSTICK *active[QUORVEX_MAX_PADS] = {};
    int n = 0;
    if (al_is_joystick_installed()) {
        al_reconfigure_joysticks();
        const int count = al_get_num_joysticks();
        for (int i = 0; i < count && n < QUORVEX_MAX_PADS; i++) {
            ALLEGRO_JOYSTICK *joy = al_get_joystick(i);
            if (joy && al_get_joystick_active(joy))
                active[n++] = joy;
        }
    }
    pads_keep_only(gs, active, n);
    for (int i = 0; i < n; i++) {
        if (pad_of(gs, active[i]))
            continue;
        const PAD_LAYOUT layout = layout_of(active[i], i);
        (void)pad_connect(gs, active[i], &layout);
    }
    poll_pads(gs);
}

void poll_pads(GAME_STATE *gs) {
    if (!al_is_joystick_installed())
        return;
    // only handles Allegro lists now: a pad of the record that it no longer
    // knows is not asked
    const int count = al_get_num_joysticks();
    for (int i = 0; i < count; i++) {
        ALLEGRO_JOYSTICK *joy = al_get_joystick(i);
        if (!pad_of(gs, joy))
            continue;
        ALLEGRO_JOYSTICK_STATE state;
        memset(&state, 0, sizeof(state));
        al_get_joystick_state(joy, &state);
        pad_take_state(gs, joy, &state);
    }
}

bool install_pads(void) {
    if (!al_install_joystick())
        return false;
#ifdef _WIN32
    // pinned: FreeLibrary leaves them until the process ends
    for (const char *name : {"xinput1_4.dll", "xinput1_3.dll", "xinput9_1_0.dll", "dinput8.dll"}) {
        HMODULE module;
        (void)GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_PIN, name, &module);
    }
#endif
    return true;
}

int pad_panel_buttons(const PAD_INPUT *p) {
    if (!p->joy)
        return 0;
    return (pad_button(p, p->layout.fire_button) ? 1 : 0) | (pad_button(p, p->layout.end_button) ? 2 : 0);
}

int held_arrow(const GAME_STATE *gs, int key) {
    if (key < 0 || key >= APP_KEYS_COUNT)
        return 0;
    if (gs->key[key])
        return 1;
    if (key > KEY_RIGHT)
        return 0;
    if (gs->touch.arrow[key])
        return 1;
    for (const PAD_INPUT &p : gs->pad)
        if (p.joy && p.arrow[key])
            return 1;
    return 0;
}

int touch_or_pad_fires(const GAME_STATE *gs) {
    if (gs->touch.fire)
        return 1;
    for (const PAD_INPUT &p : gs->pad)
        if (p.joy && p.fire)
            return 1;
    return 0;
}

int end_requested(const GAME_STATE *gs) {
    return gs->key[KEY_ESC] || gs->panel.end;
}
