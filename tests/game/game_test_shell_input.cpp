// Touch and gamepads as tables of Allegro events in, game record out: the
// arrows, the aim and the trigger the input step sees, the end of the game,
// the pads' layouts, and the touch controls drawn into a memory bitmap only
// once a finger was used. Pads are handles Allegro never made (the
// translators only compare them); no joystick driver is installed, as on
// this machine, where no device can be made (no /dev/uinput), but for the
// test of the driver's system modules under wine.
#include "game_test_shell_fixture.h"
#include "support.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include <allegro5/allegro_font.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using namespace stest;

struct Arrows {
    int up, down, left, right;
    bool operator==(const Arrows &o) const {
        return up == o.up && down == o.down && left == o.left && right == o.right;
    }
};
std::ostream &operator<<(std::ostream &os, const Arrows &a) {
    return os << "U" << a.up << " D" << a.down << " L" << a.left << " R" << a.right;
}

const Arrows NONE = {0, 0, 0, 0};
const Arrows UP = {1, 0, 0, 0};
const Arrows DOWN = {0, 1, 0, 0};
const Arrows LEFT = {0, 0, 1, 0};
const Arrows RIGHT = {0, 0, 0, 1};
const Arrows UP_LEFT = {1, 0, 1, 0};
const Arrows DOWN_RIGHT = {0, 1, 0, 1};
const Arrows UP_RIGHT = {1, 0, 0, 1};

TEST(StickArrows, DeadZoneAndEightSectorsOf45Degrees) {
    const struct {
        float dx, dy;
        Arrows held;
    } table[] = {
        {0, 0, NONE},           {0.24f, 0, NONE},         {0, -0.2f, NONE},     {0.15f, 0.15f, NONE},
        {0.26f, 0, RIGHT},      {-1, 0, LEFT},            {0, -1, UP},          {0, 1, DOWN},
        {5, 0, RIGHT},          {0.7f, 0.7f, DOWN_RIGHT}, {-0.7f, -0.7f, UP_LEFT},
        {0.9f, 0.3f, RIGHT},    // 18 degrees below the horizontal: still one arrow
        {0.9f, 0.45f, DOWN_RIGHT}, // 27 degrees: the diagonal's sector
        {0.3f, -0.9f, UP},      {0.45f, -0.9f, UP_RIGHT}, {NAN, 0.5f, NONE},
    };
    for (const auto &t : table) {
        SCOPED_TRACE(testing::Message() << t.dx << ", " << t.dy);
        int a[4];
        stick_arrows(t.dx, t.dy, a);
        EXPECT_EQ((Arrows{a[KEY_UP], a[KEY_DOWN], a[KEY_LEFT], a[KEY_RIGHT]}), t.held);
    }
}

// ------------------------------------------------------------------ touch

struct Touch {
    int type, id;
    float x, y;
};
const int BEGIN = ALLEGRO_EVENT_TOUCH_BEGIN, MOVE = ALLEGRO_EVENT_TOUCH_MOVE, END = ALLEGRO_EVENT_TOUCH_END,
          CANCEL = ALLEGRO_EVENT_TOUCH_CANCEL;

class ShellInput : public Shell {
  protected:
    void SetUp() override {
        Shell::SetUp();
        clear_world();
    }
    // One pass of the loop for the event: FALSE once the game ends.
    bool pass(const ALLEGRO_EVENT &ev) { return loop_pass(&gs, &ev); }
    bool touch(int type, int id, float x, float y) {
        ALLEGRO_EVENT ev = {};
        ev.type = type;
        ev.touch.id = id;
        ev.touch.x = x;
        ev.touch.y = y;
        return pass(ev);
    }
    bool touches(const std::vector<Touch> &events) {
        bool going = true;
        for (const Touch &t : events)
            going = touch(t.type, t.id, t.x, t.y) && going;
        return going;
    }
    bool key(int type, int keycode) {
        ALLEGRO_EVENT ev = {};
        ev.type = type;
        ev.keyboard.keycode = keycode;
        return pass(ev);
    }
    Arrows held() {
        return {held_arrow(&gs, KEY_UP), held_arrow(&gs, KEY_DOWN), held_arrow(&gs, KEY_LEFT),
                held_arrow(&gs, KEY_RIGHT)};
    }
    bool fires() { return attr().action == FIRE_DUE; }
};

// The left half steers by the offset from where the finger went down, the
// right half aims where the finger is and fires while it is down.
TEST_F(ShellInput, FingersSteerAimAndFireAsTheArrowsAndTheMouseDo) {
    const struct {
        const char *what;
        std::vector<Touch> events;
        Arrows held;
        bool fires;
        int mx, my; // the crosshair; the mouse left it at (5, 5)
    } table[] = {
        {"a finger down on the left half holds nothing yet", {{BEGIN, 0, 300, 500}}, NONE, false, 5, 5},
        {"a drag to the right", {{BEGIN, 0, 300, 500}, {MOVE, 0, 360, 510}}, RIGHT, false, 5, 5},
        {"a drag inside the dead zone", {{BEGIN, 0, 300, 500}, {MOVE, 0, 320, 490}}, NONE, false, 5, 5},
        {"a diagonal holds two", {{BEGIN, 0, 300, 500}, {MOVE, 0, 240, 440}}, UP_LEFT, false, 5, 5},
        {"far past the ring still one direction", {{BEGIN, 0, 100, 400}, {MOVE, 0, 100, 790}}, DOWN, false, 5, 5},
        {"lifting releases", {{BEGIN, 0, 300, 500}, {MOVE, 0, 360, 500}, {END, 0, 360, 500}}, NONE, false, 5, 5},
        {"a finger on the right half aims and fires", {{BEGIN, 3, 1000, 300}}, NONE, true, 1000, 300},
        {"the crosshair follows it", {{BEGIN, 3, 1000, 300}, {MOVE, 3, 1100.7f, 200.2f}}, NONE, true, 1100, 200},
        {"lifting stops firing, the crosshair stays",
         {{BEGIN, 3, 1000, 300}, {MOVE, 3, 900, 250}, {END, 3, 900, 250}}, NONE, false, 900, 250},
        {"both fingers at once", {{BEGIN, 0, 300, 500}, {BEGIN, 1, 1000, 100}, {MOVE, 0, 300, 400}},
         UP, true, 1000, 100},
        {"the stick lifted, the aim holds on",
         {{BEGIN, 0, 300, 500}, {BEGIN, 1, 1000, 100}, {MOVE, 0, 380, 500}, {END, 0, 380, 500}}, NONE, true,
         1000, 100},
        {"the aim lifted, the stick holds on",
         {{BEGIN, 0, 300, 500}, {BEGIN, 1, 1000, 100}, {MOVE, 0, 380, 500}, {END, 1, 1000, 100}}, RIGHT,
         false, 1000, 100},
        {"a finger lifted outside the picture releases",
         {{BEGIN, 0, 100, 400}, {MOVE, 0, -80, 400}, {END, 0, -80, 400}}, NONE, false, 5, 5},
        {"an aim dragged outside the picture keeps the crosshair on its edge",
         {{BEGIN, 2, 1200, 700}, {MOVE, 2, 1400, 900}}, NONE, true, 1279, 799},
        {"a second finger on the stick's half is ignored, its lift too",
         {{BEGIN, 0, 300, 500}, {MOVE, 0, 360, 500}, {BEGIN, 4, 100, 100}, {MOVE, 4, 100, 300}, {END, 4, 100, 300}},
         RIGHT, false, 5, 5},
        {"a cancelled touch releases", {{BEGIN, 0, 300, 500}, {MOVE, 0, 300, 600}, {CANCEL, 0, 300, 600}}, NONE,
         false, 5, 5},
        {"a slot that begins again starts afresh",
         {{BEGIN, 0, 300, 500}, {MOVE, 0, 380, 500}, {BEGIN, 0, 200, 500}}, NONE, false, 5, 5},
        {"the stick lifted, a finger waiting on its half takes it over from where it is",
         {{BEGIN, 0, 300, 500}, {BEGIN, 4, 100, 100}, {MOVE, 4, 100, 300}, {END, 0, 300, 500},
          {MOVE, 4, 160, 300}},
         RIGHT, false, 5, 5},
        {"taken over, it holds nothing until it moves",
         {{BEGIN, 0, 300, 500}, {BEGIN, 4, 100, 100}, {MOVE, 4, 100, 300}, {END, 0, 300, 500}}, NONE, false,
         5, 5},
        {"the first that waits takes it; a waiting finger that lifted is gone",
         {{BEGIN, 0, 300, 500}, {BEGIN, 4, 100, 100}, {BEGIN, 5, 200, 200}, {BEGIN, 6, 250, 250},
          {END, 4, 100, 100}, {END, 0, 300, 500}, {MOVE, 5, 200, 100}, {MOVE, 6, 350, 250}},
         UP, false, 5, 5},
        {"the aim lifted, a finger waiting on its half aims and fires from where it is",
         {{BEGIN, 1, 1000, 100}, {BEGIN, 7, 900, 600}, {MOVE, 7, 950, 650}, {END, 1, 1000, 100}}, NONE, true,
         950, 650},
        {"a waiting finger takes only its own half's control",
         {{BEGIN, 1, 1000, 100}, {BEGIN, 0, 300, 500}, {BEGIN, 7, 900, 600}, {END, 0, 300, 500},
          {MOVE, 7, 800, 600}},
         NONE, true, 1000, 100},
    };
    for (const auto &t : table) {
        SCOPED_TRACE(t.what);
        free_level(&gs.level);
        init_game_state(&gs);
        ASSERT_TRUE(ltest::setup_game_in_game_dir(&gs));
        gs.mx = gs.my = 5;
        EXPECT_TRUE(touches(t.events));
        EXPECT_EQ(held(), t.held);
        EXPECT_EQ(fires(), t.fires);
        EXPECT_EQ(gs.mx, t.mx);
        EXPECT_EQ(gs.my, t.my);
        EXPECT_EQ(gs.key[KEY_RIGHT] + gs.key[KEY_UP] + gs.mouse_b1, 0) << "the keys' and the mouse's own state";
    }
}

TEST_F(ShellInput, TouchPointsAreReadThroughThePicturesFit) {
    gs.fit_scale = 0.5f;
    gs.fit_x = 100;
    gs.fit_y = 20;
    // display (420, 170) is picture (640, 300): the right half
    touch(BEGIN, 0, 420, 170);
    EXPECT_TRUE(fires());
    EXPECT_EQ(gs.mx, 640);
    EXPECT_EQ(gs.my, 300);
    // display (419, 170) is picture (638, 300): the left half, a stick that
    // a display offset of 40 moves by 80 picture pixels
    touch(BEGIN, 1, 419, 170);
    touch(MOVE, 1, 459, 170);
    EXPECT_EQ(held(), RIGHT);
}

// A drag holds the arrow as its key does: the speed grows by the same steps.
TEST_F(ShellInput, TheStickSteersTheShipAsTheKeysDoAndEachHoldIsItsOwn) {
    touch(BEGIN, 0, 300, 500);
    touch(MOVE, 0, 400, 500);
    EXPECT_EQ(ph().speed[0], 10);
    EXPECT_EQ(attr().move, 1);
    key(ALLEGRO_EVENT_KEY_DOWN, ALLEGRO_KEY_RIGHT);
    EXPECT_EQ(ph().speed[0], 20); // the move and the key down: one step each
    touch(END, 0, 400, 500);
    EXPECT_EQ(held(), RIGHT) << "the key still holds it";
    touch(BEGIN, 0, 300, 500);
    touch(MOVE, 0, 400, 500);
    key(ALLEGRO_EVENT_KEY_UP, ALLEGRO_KEY_RIGHT);
    EXPECT_EQ(held(), RIGHT) << "the finger still holds it";

    // the focus lost: every finger lifts with the keys
    ALLEGRO_EVENT out = {};
    out.type = ALLEGRO_EVENT_DISPLAY_SWITCH_OUT;
    touch(BEGIN, 1, 1000, 300);
    EXPECT_TRUE(pass(out));
    EXPECT_EQ(held(), NONE);
    EXPECT_FALSE(fires());
}

TEST_F(ShellInput, TheEndButtonOpensThePausePanelOnceTouchIsInUse) {
    const float bx = (QUORVEX_END_BUTTON_X0 + QUORVEX_END_BUTTON_X1) / 2.0f;
    const float by = (QUORVEX_END_BUTTON_Y0 + QUORVEX_END_BUTTON_Y1) / 2.0f;
    // the first touch finds no button there yet: it aims
    EXPECT_TRUE(touches({{BEGIN, 0, bx, by}, {END, 0, bx, by}}));
    EXPECT_EQ(gs.mx, (int)bx);
    // slid off before lifting, cancelled, or aiming and slid onto it: nothing
    EXPECT_TRUE(touches({{BEGIN, 0, bx, by}, {MOVE, 0, 900, 400}, {END, 0, 900, 400}}));
    EXPECT_TRUE(touches({{BEGIN, 0, bx, by}, {CANCEL, 0, bx, by}}));
    EXPECT_TRUE(touches({{BEGIN, 0, 1000, 300}, {MOVE, 0, bx, by}, {END, 0, bx, by}}));
    EXPECT_FALSE(fires()) << "a finger on the button does not fire";
    EXPECT_FALSE(gs.panel.open);
    EXPECT_EQ(gs.paused, 0);
    // the stick and the aim go on while the button is held
    EXPECT_TRUE(touches({{BEGIN, 1, 300, 500}, {BEGIN, 0, bx, by}, {MOVE, 1, 400, 500}}));
    EXPECT_EQ(held(), RIGHT);
    EXPECT_TRUE(touch(END, 0, bx + 10, by)) << "the game does not end at once";
    EXPECT_TRUE(gs.panel.open);
    EXPECT_EQ(gs.paused, 1);
    EXPECT_EQ(held(), NONE) << "the panel lets go of what the fingers held";
}

// -------------------------------------------------------------- gamepads

// Handles that Allegro never made: the translators only compare them.
ALLEGRO_JOYSTICK *fake_pad(int n) {
    static char pads[4];
    return reinterpret_cast<ALLEGRO_JOYSTICK *>(&pads[n]);
}

struct Pad {
    int type, stick, axis;
    float pos;
    int button;
};
const int AXIS = ALLEGRO_EVENT_JOYSTICK_AXIS, BDOWN = ALLEGRO_EVENT_JOYSTICK_BUTTON_DOWN,
          BUP = ALLEGRO_EVENT_JOYSTICK_BUTTON_UP;

class ShellPad : public ShellInput {
  protected:
    PAD_LAYOUT standard = pad_layout(TRUE, 0, nullptr, nullptr, 0);
    int ox = 0, oy = 0; // where the volleys start on the screen

    void SetUp() override {
        ShellInput::SetUp();
        ox = gs.level->native_w / 2 + gs.level->tilew / 2;
        oy = gs.level->native_h / 2 + gs.level->tileh / 2;
    }
    bool pad(ALLEGRO_JOYSTICK *joy, const Pad &p) {
        ALLEGRO_EVENT ev = {};
        ev.type = p.type;
        ev.joystick.id = joy;
        ev.joystick.stick = p.stick;
        ev.joystick.axis = p.axis;
        ev.joystick.pos = p.pos;
        ev.joystick.button = p.button;
        return pass(ev);
    }
    bool pads(ALLEGRO_JOYSTICK *joy, const std::vector<Pad> &events) {
        bool going = true;
        for (const Pad &p : events)
            going = pad(joy, p) && going;
        return going;
    }
};

// Allegro's standard gamepad: d-pad 0, left stick 1, right stick 2, the
// triggers 3 and 4; A is button 0, Start button 7.
TEST_F(ShellPad, SticksAndButtonsSteerAimFireAndEnd) {
    const struct {
        const char *what;
        std::vector<Pad> events;
        Arrows held;
        bool fires, going;
        int dx, dy; // the crosshair from the aiming point; the mouse left it at the point
    } table[] = {
        {"the left stick to the right", {{AXIS, 1, 0, 0.8f, 0}}, RIGHT, false, true, 0, 0},
        {"the left stick up and right", {{AXIS, 1, 0, 0.7f, 0}, {AXIS, 1, 1, -0.7f, 0}}, UP_RIGHT, false, true, 0, 0},
        {"inside the dead zone", {{AXIS, 1, 0, 0.2f, 0}, {AXIS, 1, 1, 0.1f, 0}}, NONE, false, true, 0, 0},
        {"back to rest", {{AXIS, 1, 0, 0.9f, 0}, {AXIS, 1, 0, 0.0f, 0}}, NONE, false, true, 0, 0},
        {"the d-pad", {{AXIS, 0, 0, -1, 0}, {AXIS, 0, 1, 1, 0}}, {0, 1, 1, 0}, false, true, 0, 0},
        {"the right stick aims at the radius", {{AXIS, 2, 0, 0.5f, 0}}, NONE, false, true, 200, 0},
        {"in its direction", {{AXIS, 2, 0, -0.6f, 0}, {AXIS, 2, 1, -0.8f, 0}}, NONE, false, true, -120, -160},
        {"at rest the crosshair stays", {{AXIS, 2, 1, 1, 0}, {AXIS, 2, 1, 0.1f, 0}}, NONE, false, true, 0, 200},
        {"the right trigger fires", {{AXIS, 4, 0, 0.9f, 0}}, NONE, true, true, 0, 0},
        {"half a pull does not", {{AXIS, 4, 0, 0.4f, 0}}, NONE, false, true, 0, 0},
        {"the left trigger does not", {{AXIS, 3, 0, 1, 0}}, NONE, false, true, 0, 0},
        {"the south button fires", {{BDOWN, 0, 0, 0, 0}}, NONE, true, true, 0, 0},
        {"until it is released", {{BDOWN, 0, 0, 0, 0}, {BUP, 0, 0, 0, 0}}, NONE, false, true, 0, 0},
        {"other buttons do nothing", {{BDOWN, 0, 0, 0, 1}, {BDOWN, 0, 0, 0, 6}}, NONE, false, true, 0, 0},
        {"Start opens the pause panel", {{BDOWN, 0, 0, 0, 7}}, NONE, false, true, 0, 0},
        {"sticks, axes and buttons out of range", {{AXIS, 99, 0, 1, 0}, {AXIS, 1, 7, 1, 0}, {AXIS, -1, 0, 1, 0},
          {BDOWN, 0, 0, 0, 32}, {BDOWN, 0, 0, 0, -1}}, NONE, false, true, 0, 0},
    };
    for (const auto &t : table) {
        SCOPED_TRACE(t.what);
        memset(gs.pad, 0, sizeof(gs.pad));
        memset(&gs.panel, 0, sizeof(gs.panel));
        gs.paused = 0;
        gs.key[KEY_ESC] = 0;
        attr().action = FIRE_OFF;
        gs.mx = ox;
        gs.my = oy;
        ASSERT_TRUE(pad_connect(&gs, fake_pad(0), &standard));
        EXPECT_EQ(pads(fake_pad(0), t.events), t.going);
        EXPECT_EQ(held(), t.held);
        EXPECT_EQ(fires(), t.fires);
        EXPECT_EQ(gs.mx - ox, t.dx);
        EXPECT_EQ(gs.my - oy, t.dy);
        EXPECT_EQ(gs.panel.open, t.events.back().button == 7 && t.events.back().type == BDOWN);
    }
}

// A stick resting a little off its centre, its reading trembling, holds
// nothing steadily; pushed, it holds until it is nearly back; a reading past
// 1 counts as 1, on each axis.
TEST_F(ShellPad, SticksHaveADeadZoneWithHysteresisAndReadAtMostOne) {
    ASSERT_TRUE(pad_connect(&gs, fake_pad(0), &standard));
    const struct {
        const char *what;
        std::vector<float> x; // the left stick's x, one reading after the other
        std::vector<int> right; // whether Right is held after each
    } table[] = {
        {"trembling at rest",
         {0.22f, 0.30f, 0.24f, 0.29f, 0.26f, 0.23f, 0.30f, 0.25f},
         {0, 0, 0, 0, 0, 0, 0, 0}},
        {"pushed, then nearly back", {0.8f, 0.31f, 0.5f, 0.29f, 0.33f, 0.36f}, {1, 1, 1, 0, 0, 1}},
        {"pushed, then trembling back at rest", {0.9f, 0.26f, 0.30f, 0.22f}, {1, 0, 0, 0}},
        {"a reading past 1", {1.0001f, 1.2f, 2.0f, 0.0f}, {1, 1, 1, 0}},
    };
    for (const auto &t : table) {
        SCOPED_TRACE(t.what);
        for (size_t i = 0; i < t.x.size(); i++) {
            pad(fake_pad(0), {AXIS, 1, 0, t.x[i], 0});
            EXPECT_EQ(held_arrow(&gs, KEY_RIGHT), t.right[i]) << "reading " << i << ": " << t.x[i];
        }
    }
    // the left stick at (3, 1.2): read as (1, 1), the diagonal, not 22 degrees
    pads(fake_pad(0), {{AXIS, 1, 0, 3.0f, 0}, {AXIS, 1, 1, 1.2f, 0}});
    EXPECT_EQ(held(), DOWN_RIGHT);
    // the right stick aims the same way: (2, 1) is the diagonal as well
    pads(fake_pad(0), {{AXIS, 2, 0, 2.0f, 0}, {AXIS, 2, 1, 1.0f, 0}});
    EXPECT_EQ(gs.mx - ox, 141);
    EXPECT_EQ(gs.my - oy, 141);
    // and a right stick trembling at rest leaves the crosshair where it is
    pads(fake_pad(0), {{AXIS, 2, 0, 0.0f, 0}, {AXIS, 2, 1, 0.0f, 0}});
    const int rx = gs.mx, ry = gs.my;
    for (float y : {0.26f, -0.29f, 0.3f, 0.22f}) {
        pad(fake_pad(0), {AXIS, 2, 1, y, 0});
        EXPECT_EQ(gs.mx, rx) << y;
        EXPECT_EQ(gs.my, ry) << y;
    }
}

TEST_F(ShellPad, PadsComeAndGoMidGameAndARemovedPadLeavesNothingHeld) {
    // events of a pad not taken up change nothing
    EXPECT_TRUE(pads(fake_pad(1), {{AXIS, 1, 0, 1, 0}, {BDOWN, 0, 0, 0, 0}}));
    EXPECT_EQ(held(), NONE);
    EXPECT_FALSE(fires());

    ASSERT_TRUE(pad_connect(&gs, fake_pad(0), &standard));
    ASSERT_TRUE(pad_connect(&gs, fake_pad(1), &standard));
    EXPECT_TRUE(pad_connect(&gs, fake_pad(1), &standard)) << "once only";
    pads(fake_pad(0), {{AXIS, 1, 0, 1, 0}, {BDOWN, 0, 0, 0, 0}});
    pads(fake_pad(1), {{AXIS, 1, 1, -1, 0}});
    EXPECT_EQ(held(), UP_RIGHT);
    EXPECT_TRUE(fires());

    // pad 0 pulled out while its stick and button are held
    ALLEGRO_JOYSTICK *still[] = {fake_pad(1)};
    pads_keep_only(&gs, still, 1);
    input_step(&gs);
    EXPECT_EQ(held(), UP);
    EXPECT_FALSE(fires());
    EXPECT_EQ(attr().action, FIRE_OFF);
    EXPECT_TRUE(pads(fake_pad(0), {{BDOWN, 0, 0, 0, 0}})) << "its late events change nothing";
    EXPECT_FALSE(fires());

    // a configuration event without a joystick driver: no pad is left
    ALLEGRO_EVENT config = {};
    config.type = ALLEGRO_EVENT_JOYSTICK_CONFIGURATION;
    EXPECT_TRUE(pass(config));
    EXPECT_EQ(held(), NONE);
    for (const PAD_INPUT &p : gs.pad)
        EXPECT_EQ(p.joy, nullptr);

    // as many as there are slots, and not one more
    for (int i = 0; i < QUORVEX_MAX_PADS; i++)
        EXPECT_TRUE(pad_connect(&gs, fake_pad(i), &standard));
    int extra;
    EXPECT_FALSE(pad_connect(&gs, reinterpret_cast<ALLEGRO_JOYSTICK *>(&extra), &standard));
    EXPECT_FALSE(pad_connect(&gs, nullptr, &standard));
}

// A whole state read back (the browser's backend sends no event for the
// first value of each axis) holds as the events would.
TEST_F(ShellPad, AStateReadHoldsAsItsEventsWould) {
    ASSERT_TRUE(pad_connect(&gs, fake_pad(0), &standard));
    ALLEGRO_JOYSTICK_STATE st = {};
    st.stick[1].axis[0] = -1;
    st.stick[2].axis[1] = 0.5f;
    st.button[0] = 32767;
    pad_take_state(&gs, fake_pad(0), &st);
    EXPECT_EQ(held(), LEFT);
    EXPECT_TRUE(touch_or_pad_fires(&gs));
    EXPECT_EQ(gs.my - oy, 200);
    st = {};
    pad_take_state(&gs, fake_pad(0), &st);
    EXPECT_EQ(held(), NONE);
    EXPECT_FALSE(touch_or_pad_fires(&gs));
    EXPECT_EQ(gs.my - oy, 200);
}

// The system modules that Allegro's Windows joystick driver loads stay
// loaded once it is uninstalled, as it is at the game's exit: wine's XInput
// thread may still be in its code then.
TEST(PadDriver, ItsSystemModulesOutliveItsUninstall) {
#ifndef _WIN32
    GTEST_SKIP() << "Windows' XInput and DirectInput modules";
#else
    ASSERT_TRUE(al_is_system_installed() || al_init());
    ASSERT_TRUE(install_pads());
    std::vector<const char *> loaded;
    for (const char *name : {"xinput1_4.dll", "xinput1_3.dll", "xinput9_1_0.dll", "dinput8.dll"})
        if (GetModuleHandleA(name))
            loaded.push_back(name);
    ASSERT_FALSE(loaded.empty()) << "the driver loaded neither XInput nor DirectInput";
    al_uninstall_joystick();
    for (const char *name : loaded)
        EXPECT_NE(GetModuleHandleA(name), nullptr) << name << " was unloaded with the driver";
#endif
}

TEST(PadLayout, TheStandardGamepadTheKernelsOrderAndOtherPads) {
    const int kernel_axes[] = {2, 2, 2, 2}, kernel_hat[] = {0, 0, 0, 1};
    const int two_sticks[] = {2, 2}, analogue[] = {0, 0};
    const int stick_and_hat[] = {2, 2}, hat1[] = {0, 1};
    const struct {
        const char *what;
        PAD_LAYOUT l;
        PAD_LAYOUT want; // steer dpad, aim sticks, aim axes, fire stick axis, fire end
    } table[] = {
        {"standard gamepad", pad_layout(TRUE, 0, nullptr, nullptr, 0), {1, 0, {2, 2}, {0, 1}, 4, 0, 0, 7}},
        {"kernel order, 11 buttons (Start 7)", pad_layout(FALSE, 4, kernel_axes, kernel_hat, 11),
         {0, 3, {1, 2}, {1, 0}, 2, 1, 0, 7}},
        {"kernel order, 13 buttons (the triggers' buttons before Start 9)",
         pad_layout(FALSE, 4, kernel_axes, kernel_hat, 13), {0, 3, {1, 2}, {1, 0}, 2, 1, 0, 9}},
        {"kernel order, few buttons: no end button", pad_layout(FALSE, 4, kernel_axes, kernel_hat, 4),
         {0, 3, {1, 2}, {1, 0}, 2, 1, 0, -1}},
        {"two sticks", pad_layout(FALSE, 2, two_sticks, analogue, 12), {0, -1, {1, 1}, {0, 1}, -1, -1, 0, -1}},
        {"a stick and a hat", pad_layout(FALSE, 2, stick_and_hat, hat1, 2),
         {0, 1, {-1, -1}, {-1, -1}, -1, -1, 0, -1}},
        {"nothing at all", pad_layout(FALSE, 0, nullptr, nullptr, 0), {-1, -1, {-1, -1}, {-1, -1}, -1, -1, -1, -1}},
        // the browser's pads without its standard mapping, which its SDL maps
        // as one all the same: their raw sticks 0 and 1 are its sticks 1
        // and 2, their button 0 its A; nothing else of the standard layout
        {"a browser's odd pad, two sticks", browser_raw_pad_layout(4, 17),
         {1, -1, {2, 2}, {0, 1}, -1, -1, 0, -1}},
        {"a browser's odd pad, three sticks", browser_raw_pad_layout(7, 10),
         {1, -1, {2, 2}, {0, 1}, -1, -1, 0, -1}},
        {"a browser's odd pad, one stick", browser_raw_pad_layout(2, 4),
         {1, -1, {-1, -1}, {-1, -1}, -1, -1, 0, -1}},
        {"a browser's odd pad without buttons or axes", browser_raw_pad_layout(0, 0),
         {-1, -1, {-1, -1}, {-1, -1}, -1, -1, -1, -1}},
    };
    for (const auto &t : table) {
        SCOPED_TRACE(t.what);
        EXPECT_EQ(t.l.steer_stick, t.want.steer_stick);
        EXPECT_EQ(t.l.dpad_stick, t.want.dpad_stick);
        for (int i = 0; i < 2; i++) {
            EXPECT_EQ(t.l.aim_stick[i], t.want.aim_stick[i]);
            EXPECT_EQ(t.l.aim_axis[i], t.want.aim_axis[i]);
        }
        EXPECT_EQ(t.l.fire_stick, t.want.fire_stick);
        EXPECT_EQ(t.l.fire_axis, t.want.fire_axis);
        EXPECT_EQ(t.l.fire_button, t.want.fire_button);
        EXPECT_EQ(t.l.end_button, t.want.end_button);
    }
}

// ------------------------------------------------------------ the picture

class TouchDrawing : public ShellInput {
  protected:
    ALLEGRO_BITMAP *target = nullptr;

    void SetUp() override {
        ShellInput::SetUp();
        gs.scrbuf = al_create_bitmap(WIDTH, HEIGHT);
        gs.font = al_load_font((ltest::game_dir() + "/" QUORVEX_FONT_FILE).c_str(), QUORVEX_FONT_SIZE, 0);
        target = al_create_bitmap(WIDTH, HEIGHT);
        ASSERT_TRUE(gs.scrbuf && gs.font && target);
    }
    void TearDown() override {
        if (target)
            al_destroy_bitmap(target);
        ShellInput::TearDown();
    }
    // The whole frame's pixels, drawn at the same pulse and speed bars each
    // time (a drag steers).
    std::vector<uint32_t> frame() {
        gs.green_it = 100;
        VECTOR3D_SET(ph().speed, 0, 0, 0);
        draw_whole_frame(&gs, target);
        std::vector<uint32_t> px(WIDTH * HEIGHT);
        ALLEGRO_LOCKED_REGION *r = al_lock_bitmap(target, ALLEGRO_PIXEL_FORMAT_ABGR_8888, ALLEGRO_LOCK_READONLY);
        EXPECT_NE(r, nullptr);
        if (!r)
            return px;
        for (int y = 0; y < HEIGHT; y++)
            memcpy(&px[y * WIDTH], (const char *)r->data + y * r->pitch, WIDTH * 4);
        al_unlock_bitmap(target);
        return px;
    }
    // The box around every pixel that differs: {x0, y0, x1, y1}, x0 -1 when none.
    static std::vector<int> changed(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b) {
        std::vector<int> box = {-1, -1, -1, -1};
        for (int y = 0; y < HEIGHT; y++)
            for (int x = 0; x < WIDTH; x++) {
                if (a[y * WIDTH + x] == b[y * WIDTH + x])
                    continue;
                if (box[0] < 0)
                    box = {x, y, x, y};
                box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
            }
        return box;
    }
    RGBA at(const std::vector<uint32_t> &px, int x, int y) {
        const uint32_t p = px[y * WIDTH + x]; // ABGR_8888: red in the low byte
        return {int(p & 255), int((p >> 8) & 255), int((p >> 16) & 255), int(p >> 24)};
    }
};

TEST_F(TouchDrawing, TheControlsAreDrawnTranslucentOnlyOnceTouchIsInUse) {
    const std::vector<uint32_t> plain = frame();

    // pads and the keys draw nothing of their own
    ASSERT_TRUE(pad_connect(&gs, fake_pad(0), &gs.pad[0].layout));
    key(ALLEGRO_EVENT_KEY_DOWN, ALLEGRO_KEY_LCTRL);
    key(ALLEGRO_EVENT_KEY_UP, ALLEGRO_KEY_LCTRL);
    attr().action = FIRE_OFF;
    EXPECT_EQ(changed(plain, frame())[0], -1);

    // a tap on the right half: from now on the end button shows, and only it
    touches({{BEGIN, 0, 900, 500}, {END, 0, 900, 500}});
    gs.mx = gs.my = 0;
    const std::vector<uint32_t> used = frame();
    EXPECT_EQ(changed(plain, used),
              (std::vector<int>{QUORVEX_END_BUTTON_X0, QUORVEX_END_BUTTON_Y0, QUORVEX_END_BUTTON_X1 - 1,
                                QUORVEX_END_BUTTON_Y1 - 1}));
    // translucent: a pale blue over the black behind it, not an opaque one,
    // and not the bullets' grey
    const int bx = QUORVEX_END_BUTTON_X0 + 4, by = QUORVEX_END_BUTTON_Y0 + 30;
    ASSERT_EQ(at(plain, bx, by), (RGBA{0, 0, 0, 255}));
    const RGBA tint = at(used, bx, by);
    EXPECT_GT(tint.b, tint.r);
    EXPECT_GT(tint.r, 0);
    EXPECT_LT(tint.b, 128);

    // the stick held at (300, 500), the finger far to the right: the ring
    // around where it went down, the knob stopped on the ring
    touches({{BEGIN, 1, 300, 500}, {MOVE, 1, 700, 500}});
    const std::vector<uint32_t> held = frame();
    const float reach = QUORVEX_TOUCH_STICK_REACH, knob = QUORVEX_TOUCH_KNOB_RADIUS;
    const std::vector<int> box = changed(used, held);
    EXPECT_GE(box[0], 300 - reach - 3);
    EXPECT_LE(box[2], 300 + reach + knob + 3);
    EXPECT_GE(box[1], 500 - reach - 3);
    EXPECT_LE(box[3], 500 + reach + 3);
    EXPECT_GT(at(held, 300, 500 - (int)reach).b, at(used, 300, 500 - (int)reach).b) << "the ring";
    EXPECT_GT(at(held, 300 + (int)reach + 20, 500).b, at(used, 300 + (int)reach + 20, 500).b) << "the knob";
    EXPECT_EQ(at(held, 300, 500), at(used, 300, 500)) << "inside the ring, away from the knob";

    // lifted: the ring goes, the button stays
    touch(END, 1, 700, 500);
    EXPECT_EQ(changed(used, frame())[0], -1);
}

// The box around the pixels that pass keep, drawn by draw onto the cleared
// target: {x0, y0, x1, y1}, x0 -1 when none.
template <typename Keep, typename Draw>
std::vector<int> box_of(ALLEGRO_BITMAP *target, Keep keep, Draw draw) {
    al_set_target_bitmap(target);
    al_clear_to_color(al_map_rgba(0, 0, 0, 255));
    draw();
    std::vector<int> box = {-1, -1, -1, -1};
    ALLEGRO_LOCKED_REGION *r = al_lock_bitmap(target, ALLEGRO_PIXEL_FORMAT_ABGR_8888, ALLEGRO_LOCK_READONLY);
    EXPECT_NE(r, nullptr);
    if (!r)
        return box;
    for (int y = 0; y < HEIGHT; y++)
        for (int x = 0; x < WIDTH; x++) {
            const uint32_t p = ((const uint32_t *)((const char *)r->data + y * r->pitch))[x];
            if (!keep(RGBA{int(p & 255), int((p >> 8) & 255), int((p >> 16) & 255), int(p >> 24)}))
                continue;
            if (box[0] < 0)
                box = {x, y, x, y};
            box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
        }
    al_unlock_bitmap(target);
    return box;
}

// On a phone in portrait the picture shows at about a quarter of its size:
// once touch is in use the life text grows to stay readable, up from the
// bottom left corner; without touch, or shown large enough, it stays as it is.
TEST_F(TouchDrawing, TheLifeTextGrowsOnASmallScreenOnceTouchIsInUse) {
    auto red = [](RGBA c) { return c.r > 128 && c.g < 60; };
    auto life_text = [&] { return box_of(target, red, [&] { draw_hud_text(&gs); }); };
    const std::vector<int> plain = life_text();
    ASSERT_GE(plain[0], 0);
    const int h = plain[3] - plain[1] + 1;
    const struct {
        bool touch;
        float shown; // the fit's scale, which the desktop shows the picture at
        float grown; // the text's height over its own; 1: the same pixels
    } table[] = {
        {false, 1.0f, 1}, {false, 0.28f, 1}, {true, 1.0f, 1}, {true, 0.7f, 1},
        {true, 0.28f, 12 / (0.28f * QUORVEX_FONT_SIZE)}, // a 360 x 800 phone: about 2.4 times
        {true, 0.1f, 3},                                  // at most three times
    };
    for (const auto &t : table) {
        SCOPED_TRACE(testing::Message() << t.touch << " " << t.shown);
        gs.touch.used = t.touch;
        gs.fit_scale = t.shown;
        const std::vector<int> box = life_text();
        if (t.grown == 1) {
            EXPECT_EQ(box, plain);
            continue;
        }
        EXPECT_NEAR(box[3] - box[1] + 1, h * t.grown, 2.5);
        EXPECT_NEAR(box[0], 20 + (plain[0] - 20) * t.grown, 2) << "the left edge kept";
        EXPECT_LE(box[3], HEIGHT - 1);
        EXPECT_GE(box[3], HEIGHT - 1 - 3 * (HEIGHT - 1 - plain[3]) - 2) << "as near the bottom, scaled";
    }
}

// The paused picture says "tap" once touch is in use; the pause panel
// lights the button that has the focus.
TEST_F(TouchDrawing, ThePausedPictureSaysTapAfterATouchAndThePanelShowsItsFocus) {
    auto white = [](RGBA c) { return c.r > 200 && c.g > 200 && c.b > 200; };
    // the words' width (the glyphs' ink, a few pixels inside the advance)
    int ink[2];
    for (bool touched : {false, true}) {
        SCOPED_TRACE(touched);
        gs.touch.used = touched;
        const std::vector<int> box = box_of(target, white, [&] { draw_paused_picture(&gs); });
        const char *text = touched ? QUORVEX_PAUSED_TOUCH_TEXT : QUORVEX_PAUSED_TEXT;
        ink[touched] = box[2] - box[0] + 1;
        EXPECT_NEAR(ink[touched], al_get_text_width(gs.font, text), 6) << text;
        EXPECT_NEAR((box[0] + box[2]) / 2.0, WIDTH / 2, 3);
    }
    const int narrower =
        al_get_text_width(gs.font, QUORVEX_PAUSED_TEXT) - al_get_text_width(gs.font, QUORVEX_PAUSED_TOUCH_TEXT);
    ASSERT_GT(narrower, 6);
    EXPECT_NEAR(ink[0] - ink[1], narrower, 2) << "\"tap\" in place of \"click\"";

    gs.panel.open = 1;
    const int rx = QUORVEX_PANEL_RESUME_X0 + 12, ex = QUORVEX_PANEL_END_X0 + 12;
    const int y = QUORVEX_PANEL_BUTTON_Y0 + 12;
    for (int focus : {PANEL_RESUME, PANEL_END}) {
        SCOPED_TRACE(focus);
        gs.panel.focus = focus;
        al_set_target_bitmap(target);
        draw_paused_picture(&gs);
        const RGBA resume = pixel(target, rx, y), end = pixel(target, ex, y);
        const RGBA lit = focus == PANEL_RESUME ? resume : end, other = focus == PANEL_RESUME ? end : resume;
        EXPECT_GT(lit.b, other.b + 30) << "the focus in the controls' pale blue";
        EXPECT_EQ(other.r, other.b) << "the other one grey";
        // each button has its text, in white
        for (int x0 : {QUORVEX_PANEL_RESUME_X0, QUORVEX_PANEL_END_X0}) {
            int whites = 0;
            for (int py = QUORVEX_PANEL_BUTTON_Y0 + 8; py < QUORVEX_PANEL_BUTTON_Y1 - 8; py++)
                for (int px = x0 + 8; px < x0 + 292; px++)
                    whites += white(pixel(target, px, py));
            EXPECT_GT(whites, 100) << x0;
        }
    }
}

} // namespace
