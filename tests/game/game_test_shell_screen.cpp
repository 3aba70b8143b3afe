// The game shell between the frame and the display, without a window: the
// pause on focus loss driven by synthesised events, the picture's fit and
// the window's size for a desktop, the full-screen key, and the fitted
// frame on memory bitmaps. The real window's side (a focus taken by
// another window, a small screen, full screen) is tests/shell/sh_game_screen.sh.
#include "game_test_shell_fixture.h"
#include "gl_display.h"
#include "support.h"

#include <allegro5/allegro_font.h>

#include <cmath>
#include <cstring>

#ifdef QUORVEX_X11
#include <X11/Xlib.h>
#include <allegro5/allegro_x.h>
#endif

namespace {

using namespace stest;

ALLEGRO_EVENT event_of(int type) {
    ALLEGRO_EVENT ev = {};
    ev.type = type;
    return ev;
}

ALLEGRO_EVENT key_event(int type, int keycode, unsigned modifiers = 0, bool repeat = false) {
    ALLEGRO_EVENT ev = event_of(type);
    ev.keyboard.keycode = keycode;
    ev.keyboard.modifiers = modifiers;
    ev.keyboard.repeat = repeat;
    return ev;
}

// ------------------------------------------------------------------- pause

class ShellPause : public Shell {
  protected:
    void SetUp() override {
        Shell::SetUp();
        clear_world();
        place_player(2000, 600);
        gs.fps_timer = al_create_timer(QUORVEX_FRAME_PERIOD);
        gs.logic_timer = al_create_timer(QUORVEX_LOGIC_PERIOD);
        ASSERT_TRUE(gs.fps_timer && gs.logic_timer);
        al_start_timer(gs.fps_timer);
        al_start_timer(gs.logic_timer);
    }
    void TearDown() override {
        al_destroy_timer(gs.fps_timer);
        al_destroy_timer(gs.logic_timer);
        Shell::TearDown();
    }
    bool timers_run() {
        const bool fps = al_get_timer_started(gs.fps_timer), logic = al_get_timer_started(gs.logic_timer);
        EXPECT_EQ(fps, logic) << "the timers stop and start together";
        return fps && logic;
    }
    ALLEGRO_EVENT tick(ALLEGRO_TIMER *timer) {
        ALLEGRO_EVENT ev = event_of(ALLEGRO_EVENT_TIMER);
        ev.any.source = al_get_timer_event_source(timer);
        return ev;
    }
    void pause() {
        ALLEGRO_EVENT out = event_of(ALLEGRO_EVENT_DISPLAY_SWITCH_OUT);
        ASSERT_TRUE(loop_pass(&gs, &out));
        ASSERT_EQ(gs.paused, 1);
    }
};

// Away, nothing of the game runs: no tick counts (neither those queued
// before the timers stopped nor any other), no input step decays a speed,
// and only the pointer's position and releases are recorded.
TEST_F(ShellPause, FocusLossStopsTheTimersAndFreezesTheGame) {
    gs.key[KEY_RIGHT] = gs.key[KEY_CTRL] = 1;
    ALLEGRO_EVENT out = event_of(ALLEGRO_EVENT_DISPLAY_SWITCH_OUT);
    EXPECT_TRUE(loop_pass(&gs, &out));
    EXPECT_EQ(gs.paused, 1);
    EXPECT_FALSE(timers_run());
    EXPECT_EQ(gs.paused_frame, 0) << "asked for and drawn (no display here) by the pass that paused";
    EXPECT_EQ(gs.key[KEY_RIGHT] + gs.key[KEY_CTRL], 0) << "released as on any focus loss";

    VECTOR3D_SET(ph().speed, 300, -200, 0);
    const GAME_STATE before = gs;
    ALLEGRO_EVENT motion = event_of(ALLEGRO_EVENT_MOUSE_AXES);
    motion.mouse.x = 1000;
    motion.mouse.y = 200;
    ALLEGRO_EVENT held[] = {tick(gs.logic_timer),
                            tick(gs.fps_timer),
                            tick(gs.logic_timer),
                            event_of(ALLEGRO_EVENT_DISPLAY_SWITCH_IN),
                            event_of(ALLEGRO_EVENT_DISPLAY_SWITCH_OUT),
                            key_event(ALLEGRO_EVENT_KEY_UP, ALLEGRO_KEY_LEFT),
                            event_of(ALLEGRO_EVENT_MOUSE_BUTTON_UP),
                            event_of(ALLEGRO_EVENT_TOUCH_END),
                            motion};
    for (const ALLEGRO_EVENT &ev : held) {
        SCOPED_TRACE(ev.type);
        EXPECT_FALSE(pause_step(&gs, &ev));
        EXPECT_TRUE(loop_pass(&gs, &ev));
        EXPECT_EQ(gs.paused, 1);
        EXPECT_FALSE(timers_run());
    }
    EXPECT_EQ(gs.mx, 1000);
    EXPECT_EQ(gs.my, 200);
    GAME_STATE after = gs;
    after.mx = before.mx;
    after.my = before.my;
    EXPECT_EQ(memcmp(&before, &after, sizeof(gs)), 0) << "only the pointer moved";
    EXPECT_EQ(gs.do_logic + gs.do_draw, 0);
    EXPECT_EQ(gs.shoot_rate_time, before.shoot_rate_time);
}

TEST_F(ShellPause, ExposeAndResizeAskForThePausedPictureAgain) {
    // running, an expose is nobody's event: no input step, no picture
    gs.key[KEY_UP] = 1;
    const GAME_STATE running = gs;
    ALLEGRO_EVENT expose = event_of(ALLEGRO_EVENT_DISPLAY_EXPOSE);
    EXPECT_FALSE(pause_step(&gs, &expose));
    EXPECT_TRUE(loop_pass(&gs, &expose));
    EXPECT_EQ(memcmp(&running, &gs, sizeof(gs)), 0);
    gs.key[KEY_UP] = 0;
    pause();
    for (int type : {ALLEGRO_EVENT_DISPLAY_EXPOSE, ALLEGRO_EVENT_DISPLAY_RESIZE}) {
        SCOPED_TRACE(type);
        ALLEGRO_EVENT ev = event_of(type);
        EXPECT_FALSE(pause_step(&gs, &ev));
        EXPECT_EQ(gs.paused_frame, 1);
        gs.paused_frame = 0;
    }
    EXPECT_EQ(gs.resized, 1) << "the resize waits for the next picture's acknowledgement";
}

// The player is back with a click, a key, a tap or a pad button; the event
// counts as it would have, and the game runs on at once.
TEST_F(ShellPause, ThePlayersPressGoesOnAndCountsAsUsual) {
    ALLEGRO_EVENT click = event_of(ALLEGRO_EVENT_MOUSE_BUTTON_DOWN);
    click.mouse.button = 1;
    const struct {
        ALLEGRO_EVENT ev;
        int *held; // the entry the event sets, or null
    } table[] = {
        {click, &gs.mouse_b1},
        {key_event(ALLEGRO_EVENT_KEY_DOWN, ALLEGRO_KEY_UP), &gs.key[KEY_UP]},
        {key_event(ALLEGRO_EVENT_KEY_DOWN, ALLEGRO_KEY_A), nullptr}, // not a game key, still the player
        {event_of(ALLEGRO_EVENT_TOUCH_BEGIN), nullptr},
        {event_of(ALLEGRO_EVENT_JOYSTICK_BUTTON_DOWN), nullptr},
    };
    for (const auto &t : table) {
        SCOPED_TRACE(t.ev.type);
        pause();
        EXPECT_TRUE(loop_pass(&gs, &t.ev));
        EXPECT_EQ(gs.paused, 0);
        EXPECT_TRUE(timers_run());
        if (t.held) {
            EXPECT_EQ(*t.held, 1);
        }
        // the next tick is a logic step again
        const double shot = gs.shoot_rate_time;
        ALLEGRO_EVENT logic = tick(gs.logic_timer);
        gs.key[KEY_CTRL] = 1;
        EXPECT_TRUE(loop_pass(&gs, &logic));
        EXPECT_EQ(gs.shoot_rate_time, shot + QUORVEX_DELTA_TIME);
        gs.key[KEY_CTRL] = 0;
    }
}

TEST_F(ShellPause, EscapeOnReturnEndsTheGameAtOnce) {
    pause();
    ALLEGRO_EVENT esc = key_event(ALLEGRO_EVENT_KEY_DOWN, ALLEGRO_KEY_ESCAPE);
    EXPECT_FALSE(loop_pass(&gs, &esc));
    EXPECT_EQ(gs.paused, 0);
    EXPECT_EQ(gs.DONE, GAME_RUNNING);
}

#ifdef QUORVEX_X11
// The pause with a real window on the tests' X server, its focus set as a
// window manager would.
class ShellFocus : public ShellPause {
  protected:
    void SetUp() override {
        ShellPause::SetUp();
        display = ktest::open_gl_display(320, 200);
        if (!display)
            GTEST_SKIP() << "no display";
        dpy = XOpenDisplay(NULL);
        ASSERT_NE(dpy, nullptr);
        gs.display = display;
    }
    void TearDown() override {
        gs.display = nullptr;
        gs.paused_frame = 0;
        if (dpy)
            XCloseDisplay(dpy);
        if (display)
            al_destroy_display(display);
        ShellPause::TearDown();
    }
    void focus_on(Window w) {
        XSetInputFocus(dpy, w, RevertToNone, CurrentTime);
        XSync(dpy, False);
    }
    // as loop_pass takes an event: recorded unless the pause holds it
    void take(const ALLEGRO_EVENT &ev) {
        if (pause_step(&gs, &ev))
            record_event(&gs, &ev);
    }
    ALLEGRO_DISPLAY *display = nullptr;
    Display *dpy = nullptr;
};

// A focus loss that the window has recovered from when it is taken from the
// queue is the window's own change (Windows hides it while it goes full
// screen or back): no pause, and what is held stays held. One whose focus
// is elsewhere is a switch away (right after a toggle: the test below). A real window
// on the tests' X server, its focus set as a window manager would.
TEST_F(ShellFocus, AFocusLossIsTheWindowsOwnWhileItHasTheFocusBack) {
    gs.key[KEY_CTRL] = gs.mouse_b1 = 1;
    const ALLEGRO_EVENT out = event_of(ALLEGRO_EVENT_DISPLAY_SWITCH_OUT);

    focus_on((Window)al_get_x_window_id(display));
    EXPECT_TRUE(display_has_focus(display));
    take(out);
    EXPECT_EQ(gs.paused, 0);
    EXPECT_TRUE(timers_run());
    EXPECT_EQ(gs.key[KEY_CTRL] + gs.mouse_b1, 2) << "held through the window's own change";

    focus_on(DefaultRootWindow(dpy));
    EXPECT_FALSE(display_has_focus(display));
    take(out);
    EXPECT_EQ(gs.paused, 1);
    EXPECT_FALSE(timers_run());
    EXPECT_EQ(gs.key[KEY_CTRL] + gs.mouse_b1, 0) << "released by a switch away";

}

// Right after a full-screen toggle, a focus loss taken while the focus is
// still away (a loaded machine gives it back late) holds what is held until
// the focus is back; once the toggle has settled with the focus away, the
// next tick pauses and releases it: a switch away after all.
TEST_F(ShellFocus, AFocusLossRightAfterAToggleWaitsForTheFocusToComeBack) {
    const Window own = (Window)al_get_x_window_id(display), away = DefaultRootWindow(dpy);
    auto held = [&] { return gs.key[KEY_CTRL] + gs.mouse_b1; };
    gs.key[KEY_CTRL] = gs.mouse_b1 = 1;
    const ALLEGRO_EVENT out = event_of(ALLEGRO_EVENT_DISPLAY_SWITCH_OUT), in = event_of(ALLEGRO_EVENT_DISPLAY_SWITCH_IN);
    const ALLEGRO_EVENT logic = tick(gs.logic_timer);
    gs.toggle_settles_until = al_get_time() + 600; // a toggle just made

    // given back by a focus gain, or found back by a tick
    for (const ALLEGRO_EVENT *back : {&in, &logic}) {
        SCOPED_TRACE(back == &in ? "focus gain" : "tick");
        focus_on(away);
        take(out);
        EXPECT_EQ(gs.focus_loss_held, 1);
        take(logic);
        EXPECT_EQ(gs.paused, 0) << "the toggle has not settled";
        EXPECT_EQ(held(), 2);
        focus_on(own);
        take(*back);
        EXPECT_EQ(gs.focus_loss_held, 0);
        take(logic);
        EXPECT_EQ(gs.paused, 0);
        EXPECT_EQ(held(), 2) << "held through the window's own change";
    }

    // the focus stays away until the toggle has settled
    focus_on(away);
    take(out);
    gs.toggle_settles_until = al_get_time() - 1;
    take(logic);
    EXPECT_EQ(gs.paused, 1);
    EXPECT_EQ(gs.focus_loss_held, 0);
    EXPECT_FALSE(timers_run());
    EXPECT_EQ(held(), 0) << "released by the switch away";

    // a settled toggle: a focus loss with the focus away pauses at once
    ALLEGRO_EVENT key = key_event(ALLEGRO_EVENT_KEY_DOWN, ALLEGRO_KEY_SPACE);
    take(key);
    ASSERT_EQ(gs.paused, 0);
    take(out);
    EXPECT_EQ(gs.paused, 1);

}
#endif

// A record without timers (the tests above the loop, a failed start) pauses
// and goes on all the same.
TEST_F(Shell, PauseWithoutTimersTouchesNone) {
    ALLEGRO_EVENT out = event_of(ALLEGRO_EVENT_DISPLAY_SWITCH_OUT);
    EXPECT_TRUE(pause_step(&gs, &out));
    EXPECT_EQ(gs.paused, 1);
    ALLEGRO_EVENT key = key_event(ALLEGRO_EVENT_KEY_DOWN, ALLEGRO_KEY_SPACE);
    EXPECT_TRUE(pause_step(&gs, &key));
    EXPECT_EQ(gs.paused, 0);
}

// ------------------------------------------------------------ the panel

ALLEGRO_EVENT touch_event(int type, int id, float x, float y) {
    ALLEGRO_EVENT ev = event_of(type);
    ev.touch.id = id;
    ev.touch.x = x;
    ev.touch.y = y;
    return ev;
}

ALLEGRO_EVENT click_event(int type, int x, int y) {
    ALLEGRO_EVENT ev = event_of(type);
    ev.mouse.button = 1;
    ev.mouse.x = x;
    ev.mouse.y = y;
    return ev;
}

// A handle Allegro never made: the translators only compare it.
ALLEGRO_JOYSTICK *panel_pad() {
    static char pad;
    return reinterpret_cast<ALLEGRO_JOYSTICK *>(&pad);
}

ALLEGRO_EVENT pad_event(int type, int stick, int axis, float pos, int button = 0) {
    ALLEGRO_EVENT ev = event_of(type);
    ev.joystick.id = panel_pad();
    ev.joystick.stick = stick;
    ev.joystick.axis = axis;
    ev.joystick.pos = pos;
    ev.joystick.button = button;
    return ev;
}

// the middle of each of the panel's buttons, and the gap between them
const float RESUME_X = (QUORVEX_PANEL_RESUME_X0 + QUORVEX_PANEL_RESUME_X1) / 2.0f;
const float END_X = (QUORVEX_PANEL_END_X0 + QUORVEX_PANEL_END_X1) / 2.0f;
const float GAP_X = (QUORVEX_PANEL_RESUME_X1 + QUORVEX_PANEL_END_X0) / 2.0f;
const float BUTTON_Y = (QUORVEX_PANEL_BUTTON_Y0 + QUORVEX_PANEL_BUTTON_Y1) / 2.0f;

class ShellPanel : public ShellPause {
  protected:
    PAD_LAYOUT standard = pad_layout(TRUE, 0, nullptr, nullptr, 0);

    void SetUp() override {
        ShellPause::SetUp();
        ASSERT_TRUE(pad_connect(&gs, panel_pad(), &standard));
    }
    bool pass(const ALLEGRO_EVENT &ev) { return loop_pass(&gs, &ev); }
    // The end button tapped (after a first touch, which shows it).
    void open_by_touch() {
        const float bx = (QUORVEX_END_BUTTON_X0 + QUORVEX_END_BUTTON_X1) / 2.0f;
        const float by = (QUORVEX_END_BUTTON_Y0 + QUORVEX_END_BUTTON_Y1) / 2.0f;
        for (const ALLEGRO_EVENT &ev : {touch_event(ALLEGRO_EVENT_TOUCH_BEGIN, 0, 900, 400),
                                        touch_event(ALLEGRO_EVENT_TOUCH_END, 0, 900, 400),
                                        touch_event(ALLEGRO_EVENT_TOUCH_BEGIN, 0, bx, by),
                                        touch_event(ALLEGRO_EVENT_TOUCH_END, 0, bx, by)})
            ASSERT_TRUE(pass(ev));
    }
    void open_by_pad() { ASSERT_TRUE(pass(pad_event(ALLEGRO_EVENT_JOYSTICK_BUTTON_DOWN, 0, 0, 0, 7))); }
};

// The end button and Start pause the game under the panel; touch, the
// mouse, the keys and a pad work it, and only a deliberate press ends.
TEST_F(ShellPanel, TheEndButtonAndStartOpenAPanelThatEndsOnlyOnPurpose) {
    enum { OPEN, RESUMED, ENDED };
    const int BEGIN = ALLEGRO_EVENT_TOUCH_BEGIN, MOVE = ALLEGRO_EVENT_TOUCH_MOVE,
              END = ALLEGRO_EVENT_TOUCH_END, CANCEL = ALLEGRO_EVENT_TOUCH_CANCEL,
              KDOWN = ALLEGRO_EVENT_KEY_DOWN, KUP = ALLEGRO_EVENT_KEY_UP, AXIS = ALLEGRO_EVENT_JOYSTICK_AXIS,
              BDOWN = ALLEGRO_EVENT_JOYSTICK_BUTTON_DOWN, BUP = ALLEGRO_EVENT_JOYSTICK_BUTTON_UP;
    const int ex = (int)END_X, rx = (int)RESUME_X, y = (int)BUTTON_Y;
    const struct {
        const char *what;
        bool by_pad; // opened by Start, else by the end button
        std::vector<ALLEGRO_EVENT> events;
        int outcome;
        int focus; // while open
    } table[] = {
        {"a tap on Resume",
         false,
         {touch_event(BEGIN, 1, RESUME_X, BUTTON_Y), touch_event(END, 1, RESUME_X, BUTTON_Y)},
         RESUMED,
         0},
        {"a tap on End game",
         false,
         {touch_event(BEGIN, 1, END_X, BUTTON_Y), touch_event(END, 1, END_X, BUTTON_Y)},
         ENDED,
         0},
        {"a cancelled touch on End game",
         false,
         {touch_event(BEGIN, 1, END_X, BUTTON_Y), touch_event(CANCEL, 1, END_X, BUTTON_Y)},
         OPEN,
         PANEL_RESUME},
        {"a finger that went down beside it and slid onto End game",
         false,
         {touch_event(BEGIN, 1, GAP_X, BUTTON_Y), touch_event(MOVE, 1, END_X, BUTTON_Y),
          touch_event(END, 1, END_X, BUTTON_Y)},
         OPEN,
         PANEL_RESUME},
        {"down on End game, up on Resume",
         false,
         {touch_event(BEGIN, 1, END_X, BUTTON_Y), touch_event(MOVE, 1, RESUME_X, BUTTON_Y),
          touch_event(END, 1, RESUME_X, BUTTON_Y)},
         OPEN,
         PANEL_RESUME},
        {"a finger from before the panel lifted on End game",
         false,
         {touch_event(END, 5, END_X, BUTTON_Y)},
         OPEN,
         PANEL_RESUME},
        {"one finger at a time",
         false,
         {touch_event(BEGIN, 1, END_X, BUTTON_Y), touch_event(BEGIN, 2, RESUME_X, BUTTON_Y),
          touch_event(END, 2, RESUME_X, BUTTON_Y), touch_event(END, 1, END_X, BUTTON_Y)},
         ENDED,
         0},
        {"Enter presses Resume, which has the focus",
         false,
         {key_event(KDOWN, ALLEGRO_KEY_ENTER)},
         RESUMED,
         0},
        {"Right, then Enter",
         true,
         {key_event(KDOWN, ALLEGRO_KEY_RIGHT), key_event(KDOWN, ALLEGRO_KEY_ENTER)},
         ENDED,
         0},
        {"Down, then Space",
         false,
         {key_event(KDOWN, ALLEGRO_KEY_DOWN), key_event(KDOWN, ALLEGRO_KEY_SPACE)},
         ENDED,
         0},
        {"Right, Left, then Enter",
         false,
         {key_event(KDOWN, ALLEGRO_KEY_RIGHT), key_event(KDOWN, ALLEGRO_KEY_LEFT),
          key_event(KDOWN, ALLEGRO_KEY_PAD_ENTER)},
         RESUMED,
         0},
        {"Escape closes the panel only",
         false,
         {key_event(KDOWN, ALLEGRO_KEY_RIGHT), key_event(KDOWN, ALLEGRO_KEY_ESCAPE)},
         RESUMED,
         0},
        {"the focus on End game",
         false,
         {key_event(KDOWN, ALLEGRO_KEY_RIGHT), key_event(KUP, ALLEGRO_KEY_RIGHT)},
         OPEN,
         PANEL_END},
        {"ticks, the game's keys, a focus loss and another key do nothing",
         true,
         {tick(gs.logic_timer), key_event(KDOWN, ALLEGRO_KEY_LCTRL), tick(gs.fps_timer),
          event_of(ALLEGRO_EVENT_DISPLAY_SWITCH_OUT), key_event(KDOWN, ALLEGRO_KEY_A),
          event_of(ALLEGRO_EVENT_DISPLAY_SWITCH_IN)},
         OPEN,
         PANEL_RESUME},
        {"Start again", true, {pad_event(BUP, 0, 0, 0, 7), pad_event(BDOWN, 0, 0, 0, 7)}, RESUMED, 0},
        {"Start held, then A", true, {pad_event(BDOWN, 0, 0, 0, 0)}, RESUMED, 0},
        {"the d-pad right, then A", true, {pad_event(AXIS, 0, 0, 1), pad_event(BDOWN, 0, 0, 0, 0)}, ENDED, 0},
        {"the left stick right, then A",
         false,
         {pad_event(AXIS, 1, 0, 0.9f), pad_event(BDOWN, 0, 0, 0, 0)},
         ENDED,
         0},
        {"the left stick trembling short of its dead zone",
         false,
         {pad_event(AXIS, 1, 0, 0.3f)},
         OPEN,
         PANEL_RESUME},
        {"the d-pad right and back left",
         true,
         {pad_event(AXIS, 0, 0, 1), pad_event(AXIS, 0, 0, -1)},
         OPEN,
         PANEL_RESUME},
        {"B and the triggers press nothing",
         true,
         {pad_event(BDOWN, 0, 0, 0, 1), pad_event(AXIS, 4, 0, 1), pad_event(AXIS, 0, 0, 1)},
         OPEN,
         PANEL_END},
        {"a click on End game",
         false,
         {click_event(ALLEGRO_EVENT_MOUSE_BUTTON_DOWN, ex, y),
          click_event(ALLEGRO_EVENT_MOUSE_BUTTON_UP, ex, y)},
         ENDED,
         0},
        {"a click down on End game, up on Resume",
         false,
         {click_event(ALLEGRO_EVENT_MOUSE_BUTTON_DOWN, ex, y),
          click_event(ALLEGRO_EVENT_MOUSE_BUTTON_UP, rx, y)},
         OPEN,
         PANEL_RESUME},
    };
    for (const auto &t : table) {
        SCOPED_TRACE(t.what);
        memset(&gs.panel, 0, sizeof(gs.panel));
        memset(&gs.touch, 0, sizeof(gs.touch));
        memset(gs.pad, 0, sizeof(gs.pad));
        ASSERT_TRUE(pad_connect(&gs, panel_pad(), &standard));
        memset(gs.key, 0, sizeof(gs.key));
        gs.mouse_b1 = 0;
        if (t.by_pad)
            open_by_pad();
        else
            open_by_touch();
        ASSERT_TRUE(gs.panel.open);
        EXPECT_EQ(gs.paused, 1);
        EXPECT_FALSE(timers_run());
        const double shot = gs.shoot_rate_time;
        bool going = true;
        for (const ALLEGRO_EVENT &ev : t.events)
            going = pass(ev) && going;
        EXPECT_EQ(gs.shoot_rate_time, shot) << "no logic step ran";
        EXPECT_EQ(gs.key[KEY_CTRL] + gs.mouse_b1, 0) << "the presses were the panel's";
        EXPECT_EQ(gs.DONE, GAME_RUNNING);
        switch (t.outcome) {
        case OPEN:
            EXPECT_TRUE(going);
            EXPECT_TRUE(gs.panel.open);
            EXPECT_EQ(gs.paused, 1);
            EXPECT_FALSE(timers_run());
            EXPECT_EQ(gs.panel.focus, t.focus);
            break;
        case RESUMED:
            EXPECT_TRUE(going);
            EXPECT_FALSE(gs.panel.open);
            EXPECT_EQ(gs.paused, 0);
            EXPECT_TRUE(timers_run());
            break;
        case ENDED:
            EXPECT_FALSE(going) << "the loop ends as on Escape";
            break;
        }
        if (!timers_run()) {
            al_start_timer(gs.fps_timer);
            al_start_timer(gs.logic_timer);
        }
        gs.paused = 0;
    }
}

// Escape during play ends the game at once, touch or pad in use or not.
TEST_F(ShellPanel, EscapeDuringPlayStillEndsAtOnce) {
    open_by_touch();
    ASSERT_TRUE(pass(key_event(ALLEGRO_EVENT_KEY_DOWN, ALLEGRO_KEY_ENTER)));
    ASSERT_EQ(gs.paused, 0);
    EXPECT_FALSE(pass(key_event(ALLEGRO_EVENT_KEY_DOWN, ALLEGRO_KEY_ESCAPE)));
    EXPECT_FALSE(gs.panel.open);
}

// -------------------------------------------------------------- the fit

TEST_F(Shell, PictureFitsTheBackBufferWholeAndCentred) {
    const struct {
        int w, h;
        float scale, x, y;
    } table[] = {
        {1280, 800, 1.0f, 0, 0},      // the game's own window: untouched
        {1152, 720, 0.9f, 0, 0},      // a window made smaller for a 1366 x 768 desktop
        {1366, 768, 0.96f, 68, 0},    // that desktop's full screen: bars left and right
        {1920, 1080, 1.35f, 96, 0},   // a larger full screen
        {800, 600, 0.625f, 0, 50},    // 4:3, bars above and below
        {1280, 1024, 1.0f, 0, 112},   // the width at scale 1, the height with bars
        {0, -5, 1.0f / 1280, 0, 0},   // nonsense sizes count as 1 x 1
    };
    for (const auto &t : table) {
        SCOPED_TRACE(testing::Message() << t.w << "x" << t.h);
        fit_picture(&gs, t.w, t.h);
        EXPECT_FLOAT_EQ(gs.fit_scale, t.scale);
        EXPECT_EQ(gs.fit_x, t.x);
        EXPECT_EQ(gs.fit_y, t.y);
        EXPECT_EQ(picture_unscaled(&gs) != 0, t.w == WIDTH && t.h == HEIGHT);
        // the picture's corners and centre map back onto themselves
        for (float p : {0.0f, 0.5f, 1.0f}) {
            float px, py;
            display_to_picture(&gs, gs.fit_x + p * WIDTH * gs.fit_scale, gs.fit_y + p * HEIGHT * gs.fit_scale,
                               &px, &py);
            EXPECT_NEAR(px, p * WIDTH, 1e-3);
            EXPECT_NEAR(py, p * HEIGHT, 1e-3);
        }
    }
}

// The pointer's motion lands in picture pixels: in the letterbox it falls
// outside the picture and is kept so (the crosshair leaves with it).
TEST_F(Shell, MouseIsReadThroughTheFit) {
    fit_picture(&gs, 1366, 768);
    ALLEGRO_EVENT motion = event_of(ALLEGRO_EVENT_MOUSE_AXES);
    const struct {
        int x, y, mx, my;
    } table[] = {{68, 0, 0, 0}, {68 + 614, 384, 639, 400}, {1296, 767, 1279, 798}, {10, 100, -61, 104}};
    for (const auto &t : table) {
        motion.mouse.x = t.x;
        motion.mouse.y = t.y;
        record_event(&gs, &motion);
        EXPECT_EQ(gs.mx, t.mx) << t.x;
        EXPECT_EQ(gs.my, t.my) << t.y;
    }
}

// The fit is set when the display's size changes, not when a picture is
// drawn: made, resized, the pointer is read through the new size at once.
TEST_F(Shell, FitFollowsTheDisplaysSizeBeforeAnyPicture) {
    gs.display = ktest::open_gl_display(WIDTH / 2, HEIGHT / 2);
    if (!gs.display)
        GTEST_SKIP() << "no OpenGL display";
    fit_to_display(&gs);
    EXPECT_FLOAT_EQ(gs.fit_scale, 0.5f);
    ALLEGRO_EVENT resize = event_of(ALLEGRO_EVENT_DISPLAY_RESIZE);
    resize.display.width = 1366;
    resize.display.height = 768;
    record_event(&gs, &resize);
    EXPECT_EQ(gs.resized, 1) << "the back buffer takes the size with the next picture";
    ALLEGRO_EVENT motion = event_of(ALLEGRO_EVENT_MOUSE_AXES);
    motion.mouse.x = 68 + 614;
    motion.mouse.y = 384;
    record_event(&gs, &motion);
    EXPECT_EQ(gs.mx, 639);
    EXPECT_EQ(gs.my, 400);
    al_destroy_display(gs.display);
    gs.display = nullptr;
}

TEST(ShellWindowSize, LargestSixteenByTenThatFitsTheRoom) {
    const struct {
        int room_w, room_h, w, h;
    } table[] = {
        {1600, 1000, 1280, 800}, // room enough: the game's own size
        {1280, 800, 1280, 800},  // exactly enough
        {1350, 720, 1152, 720},  // a 1366 x 768 desktop less the frame: the height decides
        {1279, 900, 1264, 790},  // one pixel narrow: the width decides
        {1264, 672, 1072, 670},  // neither a multiple of 16 nor of 10
        {100, 50, 320, 200},     // never below 320 x 200
        {-20, 700, 320, 200},
    };
    for (const auto &t : table) {
        int w = 0, h = 0;
        window_size_for_room(t.room_w, t.room_h, &w, &h);
        EXPECT_EQ(w, t.w) << t.room_w << "x" << t.room_h;
        EXPECT_EQ(h, t.h) << t.room_w << "x" << t.room_h;
        EXPECT_EQ(w * 10, h * 16) << "16:10";
    }
}

TEST(ShellFullScreen, F11AndAltEnterToggleNothingElse) {
    const struct {
        ALLEGRO_EVENT ev;
        bool toggles;
    } table[] = {
        {key_event(ALLEGRO_EVENT_KEY_CHAR, ALLEGRO_KEY_F11), true},
        {key_event(ALLEGRO_EVENT_KEY_CHAR, ALLEGRO_KEY_F11, ALLEGRO_KEYMOD_SHIFT), true},
        {key_event(ALLEGRO_EVENT_KEY_CHAR, ALLEGRO_KEY_ENTER, ALLEGRO_KEYMOD_ALT), true},
        {key_event(ALLEGRO_EVENT_KEY_CHAR, ALLEGRO_KEY_PAD_ENTER, ALLEGRO_KEYMOD_ALT), true},
        {key_event(ALLEGRO_EVENT_KEY_CHAR, ALLEGRO_KEY_ENTER), false},
        {key_event(ALLEGRO_EVENT_KEY_CHAR, ALLEGRO_KEY_ENTER, ALLEGRO_KEYMOD_CTRL), false},
        {key_event(ALLEGRO_EVENT_KEY_CHAR, ALLEGRO_KEY_F11, 0, true), false}, // held: one toggle
        {key_event(ALLEGRO_EVENT_KEY_DOWN, ALLEGRO_KEY_F11), false},          // the character counts
        {key_event(ALLEGRO_EVENT_KEY_CHAR, ALLEGRO_KEY_F10), false},
    };
    for (const auto &t : table)
        EXPECT_EQ(is_full_screen_key(&t.ev) != 0, t.toggles)
            << t.ev.type << " " << t.ev.keyboard.keycode << " " << t.ev.keyboard.modifiers;
    GAME_STATE gs;
    init_game_state(&gs);
    EXPECT_FALSE(toggle_full_screen(&gs)) << "no display";
}

// ------------------------------------------------- the picture, scaled

class ShellPicture : public Shell {
  protected:
    ALLEGRO_BITMAP *target = nullptr;

    void SetUp() override {
        Shell::SetUp();
        clear_world();
        gs.level->cells[21][12] = CELL_ROCK; // a cell near the player, in view
        gs.scrbuf = al_create_bitmap(WIDTH, HEIGHT);
        gs.font = al_load_font((ltest::game_dir() + "/" QUORVEX_FONT_FILE).c_str(), QUORVEX_FONT_SIZE, 0);
        ASSERT_NE(gs.scrbuf, nullptr);
        ASSERT_NE(gs.font, nullptr);
        place_player(640, 400);
        gs.mx = 900;
        gs.my = 300;
        VECTOR3D_SET(ph().speed, 120, -80, 0);
    }
    void TearDown() override {
        if (target)
            al_destroy_bitmap(target);
        Shell::TearDown();
    }
};

// Through a fit of scale 1 the frame is the 1280 x 800 window's, pixel for
// pixel, whichever way the world is drawn: the transform and the clipping
// change nothing there.
TEST_F(ShellPicture, FitOfScaleOneIsTheWindowsOwnFrame) {
    target = al_create_bitmap(WIDTH, HEIGHT);
    ALLEGRO_BITMAP *fitted = al_create_bitmap(WIDTH, HEIGHT);
    ASSERT_TRUE(target && fitted);
    fit_picture(&gs, WIDTH, HEIGHT);
    for (int ways : {0, LEVEL_FAST_ALL}) {
        SCOPED_TRACE(ways);
        const int was = set_level_fast_paths(ways);
        const int pulse = gs.green_it;
        draw_whole_frame(&gs, target);
        gs.green_it = pulse;
        draw_fitted_frame(&gs, fitted);
        set_level_fast_paths(was);
        EXPECT_TRUE(ktest::same_pixels(target, fitted));
    }
    al_destroy_bitmap(fitted);
}

// Scaled onto a target of another shape: the whole picture, centred, black
// bars beside it (nothing of the cave spills into them), and the circle, the
// crosshair and the life text where the fit puts them.
TEST_F(ShellPicture, ShownScaledAndLetterboxed) {
    for (int x = 0; x < gs.level->w; x++)
        gs.level->cells[x][0] = gs.level->cells[x][gs.level->h - 1] = CELL_ROCK; // rock past the view's edges
    target = al_create_bitmap(1366, 768);
    ASSERT_NE(target, nullptr);
    fit_picture(&gs, 1366, 768);
    draw_fitted_frame(&gs, target);
    const RGBA black = {0, 0, 0, 255};
    for (int y = 0; y < 768; y += 7) {
        for (int x : {0, 40, 67, 1366 - 68, 1340, 1365})
            EXPECT_EQ(pixel(target, x, y), black) << x << "," << y;
    }
    const RGBA centre = pixel(target, 68 + 614, 384);
    EXPECT_EQ(centre.r, 99) << "the player's circle at the picture's centre";
    EXPECT_EQ(centre.b, 0);
    auto reds = [&](int x0, int y0, int w, int h) {
        int n = 0;
        for (int y = y0; y < y0 + h; y++)
            for (int x = x0; x < x0 + w; x++) {
                const RGBA c = pixel(target, x, y);
                n += c.r > 100 && c.g < 60 && c.b < 60;
            }
        return n;
    };
    // the crosshair at (900, 300) of the picture: 11 pixels across, scaled
    EXPECT_GE(reds(68 + 864 - 7, 288 - 7, 15, 15), 15) << "the crosshair, scaled";
    EXPECT_GT(reds(68 + 19, 748, 100, 20), 20) << "the life text, scaled";
    float x, y;
    display_to_picture(&gs, 68 + 864, 288, &x, &y);
    EXPECT_NEAR(x, 900, 0.5);
    EXPECT_NEAR(y, 300, 0.5);
}

// Scaled down, every outline stays at least one display pixel thick, both
// ways of drawing: each side of a monster's square and every line of the
// cave's grid shows. (A line one picture pixel thick at scale 0.475 falls
// between pixel centres: monsters showed as L or U shapes and the grid lost
// half its lines.)
TEST_F(ShellPicture, OutlinesStayWholeScaledDown) {
    LEVEL *l = gs.level;
    // the camera at (640, 400): level pixels are picture pixels here
    for (int x = 2; x < 8; x++)
        for (int y = 2; y < 6; y++)
            l->cells[x][y] = CELL_ROCK; // lines at x 64, 96, ..., 256 and y 64, ..., 192
    const double monsters[][2] = {{400, 150}, {500.3, 171.6}, {600.7, 120.4}, {1100.2, 650.8}};
    for (const auto &m : monsters)
        add_monster(m[0], m[1]);
    const struct { int w, h; } sizes[] = {{1072, 670}, {608, 380}, {320, 200}}; // scales 0.8375, 0.475, 0.25
    for (const auto &size : sizes) {
        target = al_create_bitmap(size.w, size.h);
        ASSERT_NE(target, nullptr);
        fit_picture(&gs, size.w, size.h);
        const float s = gs.fit_scale;
        auto at = [&](double x, double fit) { return (int)std::floor(fit + s * x); };
        auto white = [&](int x, int y) { return pixel(target, x, y).r > 200 && pixel(target, x, y).g > 200; };
        auto red = [&](int x, int y) {
            const RGBA c = pixel(target, x, y);
            return c.r > 200 && c.g < 60 && c.b < 60;
        };
        for (int ways : {0, LEVEL_FAST_ALL}) {
            SCOPED_TRACE(testing::Message() << size.w << "x" << size.h << " ways " << ways);
            const int was = set_level_fast_paths(ways);
            draw_fitted_frame(&gs, target);
            set_level_fast_paths(was);
            // the grid's lines crossed through the middle of its first row and column
            int runs = 0;
            for (int x = at(40, gs.fit_x), y = at(80, gs.fit_y); x <= at(280, gs.fit_x); x++)
                runs += white(x, y) && !white(x - 1, y);
            EXPECT_EQ(runs, 7) << "the grid's vertical lines";
            runs = 0;
            for (int y = at(40, gs.fit_y), x = at(80, gs.fit_x); y <= at(216, gs.fit_y); y++)
                runs += white(x, y) && !white(x, y - 1);
            EXPECT_EQ(runs, 5) << "the grid's horizontal lines";
            // each side of each monster, along the middle of its length:
            // red within a pixel of where the side falls
            for (const auto &m : monsters) {
                const double x1 = m[0] - 15, x2 = m[0] + 15, y1 = m[1] - 30, y2 = m[1];
                int sides = 0;
                for (double y : {y1, y2}) {
                    bool whole = true;
                    for (int x = at(x1 + 6, gs.fit_x); x <= at(x2 - 6, gs.fit_x); x++) {
                        const int yy = at(y, gs.fit_y);
                        whole = whole && (red(x, yy - 1) || red(x, yy) || red(x, yy + 1));
                    }
                    sides += whole;
                }
                for (double x : {x1, x2}) {
                    bool whole = true;
                    for (int y = at(y1 + 6, gs.fit_y); y <= at(y2 - 6, gs.fit_y); y++) {
                        const int xx = at(x, gs.fit_x);
                        whole = whole && (red(xx - 1, y) || red(xx, y) || red(xx + 1, y));
                    }
                    sides += whole;
                }
                EXPECT_EQ(sides, 4) << "the monster at " << m[0] << ", " << m[1];
            }
        }
        al_destroy_bitmap(target);
        target = nullptr;
    }
}

} // namespace
