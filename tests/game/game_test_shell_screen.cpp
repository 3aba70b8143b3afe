// The game shell between the frame and the display, without a window: the
// pause on focus loss driven by synthesised events, the picture's fit and
// the window's size for a desktop, the full-screen key, and the scaled
// picture on memory bitmaps. The real window's side (a focus taken by
// another window, a small screen, full screen) is tests/shell/sh_game_screen.sh.
#include "game_test_shell_fixture.h"
#include "gl_display.h"
#include "support.h"

#include <allegro5/allegro_font.h>

#include <cstring>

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

// The picture of a scaled window is the 1280 x 800 window's frame, HUD
// included, pixel for pixel, whichever way the frame is drawn.
TEST_F(ShellPicture, PictureIsTheWholeFrameOfTheGamesWindow) {
    target = al_create_bitmap(WIDTH, HEIGHT);
    ASSERT_NE(target, nullptr);
    for (int ways : {0, LEVEL_FAST_ALL}) {
        SCOPED_TRACE(ways);
        const int was = set_level_fast_paths(ways);
        const int pulse = gs.green_it;
        draw_whole_frame(&gs, target);
        gs.green_it = pulse;
        draw_picture(&gs);
        set_level_fast_paths(was);
        EXPECT_TRUE(ktest::same_pixels(target, gs.scrbuf));
    }
}

// Scaled onto a back buffer of another shape: the whole picture, centred,
// black bars beside it, and what the picture holds where the fit puts it.
TEST_F(ShellPicture, ShownScaledAndLetterboxed) {
    draw_picture(&gs);
    const RGBA circle = pixel(gs.scrbuf, 640, 400);
    ASSERT_FALSE(circle == (RGBA{0, 0, 0, 255}));
    target = al_create_bitmap(1366, 768);
    ASSERT_NE(target, nullptr);
    fit_picture(&gs, 1366, 768);
    show_picture(&gs, target);
    const RGBA black = {0, 0, 0, 255};
    for (int y : {0, 383, 767}) {
        EXPECT_EQ(pixel(target, 0, y), black);
        EXPECT_EQ(pixel(target, 67, y), black);
        EXPECT_EQ(pixel(target, 1366 - 68, y), black);
        EXPECT_EQ(pixel(target, 1365, y), black);
    }
    // the circle's centre, the crosshair's, the life text's strip
    EXPECT_EQ(pixel(target, 68 + 614, 384), circle);
    float x, y;
    int red = 0, text = 0;
    for (int dy = -2; dy <= 2; dy++)
        for (int dx = -2; dx <= 2; dx++) {
            const RGBA c = pixel(target, 68 + (int)(900 * 0.96f) + dx, (int)(300 * 0.96f) + dy);
            red += c.r > 100 && c.g < 60 && c.b < 60;
        }
    EXPECT_GT(red, 0) << "the crosshair, scaled";
    for (int py = (int)(780 * 0.96f); py < 768; py++)
        for (int px = 68 + 19; px < 68 + 120; px++) {
            const RGBA c = pixel(target, px, py);
            text += c.r > 100 && c.g < 60 && c.b < 60;
        }
    EXPECT_GT(text, 20) << "the life text, scaled";
    display_to_picture(&gs, 68 + 614, 384, &x, &y);
    EXPECT_NEAR(x, 639.6, 0.1);
    EXPECT_NEAR(y, 400, 0.1);
}

} // namespace
