// The game shell without a window: set-up, event recording, the input step,
// the logic step on the game's real level, the frame drawn into memory
// bitmaps, and the outcome text. Random recipes are checked by replaying the
// C library's generator from a known seed in the documented draw order.
#include "shell.h"

#include "support.h"

#include <allegro5/allegro_font.h>
#include <allegro5/allegro_image.h>
#include <allegro5/allegro_primitives.h>
#include <allegro5/allegro_ttf.h>
#include <gtest/gtest.h>

#include <korvane/k_list.h>
#include <korvane/k_log.h>
#include <korvane/k_particles.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Root for both things the tests read from disk: the level set-up, which changes into this folder
// for a moment, and the font, which is loaded by its full path.
const std::string game_dir = std::string(KORVANE_SOURCE_DIR) + "/game";

// Takes the list's stored counter; it does not walk the nodes.
int count(const PARTICLE_SYSTEM *psys) {
    return psys->list->nb_items;
}

// Returns the particles in list order, start to end. The recipe tests replay their random draws in
// this same order, so they rely on new particles standing in the list in the order they were made.
// The pointers are borrowed: the list keeps ownership, and emptying it leaves them dangling.
std::vector<PARTICLE *> particles(const PARTICLE_SYSTEM *psys) {
    std::vector<PARTICLE *> out;
    for (LIST_NODE *n = psys->list->start; n; n = n->next)
        out.push_back((PARTICLE *)n->ptr);
    return out;
}

// Channels are held as int so that expected values can be written as plain arithmetic, such as 255
// - g, without narrowing inside the braces.
struct RGBA {
    int r, g, b, a;
    bool operator==(const RGBA &o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

RGBA rgba(ALLEGRO_COLOR c) {
    unsigned char r, g, b, a;
    al_unmap_rgba(c, &r, &g, &b, &a);
    return {r, g, b, a};
}

RGBA pixel(ALLEGRO_BITMAP *bmp, int x, int y) {
    return rgba(al_get_pixel(bmp, x, y));
}

// Lets GoogleTest print a readable colour when a comparison fails, where it would otherwise dump
// the bytes of the struct.
std::ostream &operator<<(std::ostream &os, const RGBA &c) {
    return os << "(" << c.r << "," << c.g << "," << c.b << "," << c.a << ")";
}

// the recipes' r(n)
int r(int n) {
    // Each call uses up exactly one number of the generator, so a replay must make as many calls,
    // in the same order, as the code it checks. n must be above 0.
    return rand() % n;
}

// GoogleTest builds a new fixture for each test, so every test starts from a newly set-up game.
// TearDown releases the level, buffer and font held in gs; timers are not among them, and a test
// that creates some destroys them itself.
class Shell : public ::testing::Test {
  protected:
    GAME_STATE gs;

    static void SetUpTestSuite() {
        // ShellFrame inherits this function, so it runs once for each of the two suites; the flag
        // keeps the second run from starting the library again.
        static bool started = false;
        if (started)
            return;
        ASSERT_TRUE(al_init());
        ASSERT_TRUE(al_init_image_addon());
        ASSERT_TRUE(al_init_primitives_addon());
        ASSERT_TRUE(al_init_font_addon());
        ASSERT_TRUE(al_init_ttf_addon());
        // There is no display to hold video bitmaps. The flag applies to bitmaps created after it,
        // so it has to be set before the first setup_game loads any.
        al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
        started = true;
    }

    void SetUp() override {
        // Reset here and again in TearDown, so that log state does not pass from one test to the
        // next.
        k_log_reset();
        init_game_state(&gs);
        // the level file names its bitmaps relative to the game's folder
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
        ASSERT_EQ(chdir(game_dir.c_str()), 0);
        // The result is kept and checked after the folder is restored; an assertion placed here
        // would leave the whole process in the game's folder when loading fails.
        const int loaded = setup_game(&gs);
        ASSERT_EQ(chdir(cwd), 0);
        ASSERT_TRUE(loaded);
    }

    void TearDown() override {
        // TearDown also runs when SetUp stopped at a failed assertion, and plain Shell tests
        // create neither buffer nor font, so each resource is released just when its pointer is
        // set.
        if (gs.level)
            free_level(&gs.level);
        if (gs.scrbuf)
            al_destroy_bitmap(gs.scrbuf);
        if (gs.font)
            al_destroy_font(gs.font);
        k_log_reset();
    }

    // Open space everywhere and no monsters, so that only the test's own
    // cells and monsters act.
    void clear_world() {
        LEVEL *l = gs.level;
        // Cells are indexed column first: cells[x][y].
        for (int x = 0; x < l->w; x++)
            for (int y = 0; y < l->h; y++)
                l->cells[x][y] = CELL_EMPTY;
        // list_shift hands over the monster it takes off the list, so it is freed here; the loop
        // ends when the emptied list yields NULL.
        while (MONSTER *m = list_shift(l->monster_list, MONSTER))
            free(m);
    }

    // Adds a monster with life 100, standing still at (x, y). The list owns it afterwards, so the
    // returned pointer is just for looking at it and must not be freed by the test.
    MONSTER *add_monster(double x, double y) {
        PHYSICS p = {};
        p.position[0] = x;
        p.position[1] = y;
        MONSTER *m = new_monster(100, AGRESSIVE_MONSTER, p);
        EXPECT_TRUE(list_push(gs.level->monster_list, m, NULL));
        return m;
    }

    // Sets the position alone: speed, can_jump and the move flag stay as an earlier step left
    // them, so tests that depend on them set them too.
    void place_player(double x, double y) {
        gs.player.physics.position[0] = x;
        gs.player.physics.position[1] = y;
    }

    // A floor under the player: it sinks one pixel into the cell below,
    // is pushed back and rests (can_jump 1) at the end of the next step.
    void rest_on_floor() {
        gs.level->cells[5][11] = CELL_ROCK; // top edge at y 352
        place_player(5 * 32 + 16, 348);     // down probe at 351
        // 40 px/s over the 25 ms step is 1 pixel: the down probe goes from 351 to 352, the first
        // row of the rock, which is what triggers the push back to 348.
        VECTOR3D_SET(ph().speed, 0, 40, 0);
    }

    PLAYER &player() { return gs.player; }
    PHYSICS &ph() { return gs.player.physics; }
    ATTRIBUTES &attr() { return gs.player.attr; }
};

// ------------------------------------------------------------------ set-up

TEST_F(Shell, SetupPlacesThePlayerAtTheLevelStartWithItsStartValues) {
    // In microseconds, the game time one logic step covers. Together with the vertical friction of
    // 15 it gives the decay per input step: 15 * 0.025 = 0.375.
    EXPECT_EQ(gs.delta_time, 25000);
    EXPECT_EQ(gs.friction[0], 0);
    EXPECT_EQ(gs.friction[1], 15);
    EXPECT_EQ(gs.friction[2], 0);
    EXPECT_EQ(gs.shoot_rate_time, 0);
    // The pulse counter starts one step of 15 below the 115 that the first drawn frame shows.
    EXPECT_EQ(gs.green_it, 100);
    EXPECT_EQ(gs.level->native_w, WIDTH);
    EXPECT_EQ(gs.level->native_h, HEIGHT);
    EXPECT_EQ(ph().position[0], gs.level->startx);
    EXPECT_EQ(ph().position[1], gs.level->starty);
    EXPECT_EQ(ph().position[2], 0);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(ph().speed[i], 0);
        EXPECT_EQ(ph().acceleration[i], 0);
        EXPECT_EQ(ph().orientation[i], 0);
    }
    EXPECT_EQ(ph().can_jump, 0);
    // The reach of the collision probes: with the player at y 348 the down probe lies at 351.
    EXPECT_EQ(ph().sz, 3);
    const ATTRIBUTES &a = attr();
    EXPECT_EQ(a.action, 0);
    EXPECT_EQ(a.move, 0);
    EXPECT_EQ(a.life, 100);
    EXPECT_EQ(a.xp, 0);
    EXPECT_EQ(a.level, 1);
    EXPECT_EQ(a.xp_to_level, 1000);
    // Limits and increments in pixels per second: a held key needs 1000 / 10 = 100 input steps to
    // reach the horizontal limit and 500 / 10 = 50 to reach the vertical one.
    EXPECT_EQ(a.xspeedmax, 1000);
    EXPECT_EQ(a.xspeedinc, 10);
    EXPECT_EQ(a.yspeedmax, 500);
    EXPECT_EQ(a.yspeedinc, 10);
    EXPECT_EQ(a.type, 0);
}

// ------------------------------------------------------- event recording

TEST_F(Shell, KeyTableMapsTheGameKeysAndIgnoresTheRest) {
    // An entry of -1 marks a key the game does not follow.
    const struct {
        int keycode, entry;
    } table[] = {
        {ALLEGRO_KEY_UP, KEY_UP},       {ALLEGRO_KEY_DOWN, KEY_DOWN},  {ALLEGRO_KEY_LEFT, KEY_LEFT},
        {ALLEGRO_KEY_RIGHT, KEY_RIGHT}, {ALLEGRO_KEY_ESCAPE, KEY_ESC}, {ALLEGRO_KEY_SPACE, KEY_SPACE},
        {ALLEGRO_KEY_LCTRL, KEY_CTRL},  {ALLEGRO_KEY_RCTRL, KEY_CTRL}, {ALLEGRO_KEY_A, -1},
        {ALLEGRO_KEY_ENTER, -1},        {ALLEGRO_KEY_LSHIFT, -1},
    };
    for (const auto &t : table) {
        SCOPED_TRACE(t.keycode);
        EXPECT_EQ(app_key_index(t.keycode), t.entry);
        ALLEGRO_EVENT ev = {};
        ev.type = ALLEGRO_EVENT_KEY_DOWN;
        ev.keyboard.keycode = t.keycode;
        int before[APP_KEYS_COUNT];
        // The snapshot shows that a press touches its own entry and no other. For an unmapped key
        // k == t.entry holds for no k, so the whole table has to stay as it was.
        memcpy(before, gs.key, sizeof(before));
        record_event(&gs, &ev);
        for (int k = 0; k < APP_KEYS_COUNT; k++)
            EXPECT_EQ(gs.key[k], k == t.entry ? 1 : before[k]) << k;
        ev.type = ALLEGRO_EVENT_KEY_UP;
        record_event(&gs, &ev);
        if (t.entry >= 0) {
            EXPECT_EQ(gs.key[t.entry], 0);
        }
    }
}

TEST_F(Shell, ReleasingEitherCtrlClearsTheSharedEntry) {
    ALLEGRO_EVENT ev = {};
    ev.type = ALLEGRO_EVENT_KEY_DOWN;
    ev.keyboard.keycode = ALLEGRO_KEY_LCTRL;
    record_event(&gs, &ev);
    ev.keyboard.keycode = ALLEGRO_KEY_RCTRL;
    record_event(&gs, &ev);
    ev.type = ALLEGRO_EVENT_KEY_UP;
    ev.keyboard.keycode = ALLEGRO_KEY_LCTRL;
    record_event(&gs, &ev);
    // The entry is a flag and not a count of held keys: with both Ctrl keys down, releasing the
    // left one clears it although the right one was not released.
    EXPECT_EQ(gs.key[KEY_CTRL], 0);
}

TEST_F(Shell, MouseAndTimerEventsSetTheirState) {
    // The timers are not started. Events are built by hand, and record_event tells the timers
    // apart by the event source, so their existence is enough.
    gs.fps_timer = al_create_timer(1.0 / 30);
    gs.logic_timer = al_create_timer(0.02);
    ALLEGRO_TIMER *other = al_create_timer(1.0);
    ASSERT_TRUE(gs.fps_timer && gs.logic_timer && other);

    ALLEGRO_EVENT ev = {};
    ev.type = ALLEGRO_EVENT_MOUSE_AXES;
    ev.mouse.x = 321;
    ev.mouse.y = -7; // outside the window: kept as it came
    record_event(&gs, &ev);
    EXPECT_EQ(gs.mx, 321);
    EXPECT_EQ(gs.my, -7);

    // Button 3 comes last to show that a button without a field of its own disturbs neither of the
    // two recorded ones.
    for (int button : {1, 2, 3}) {
        ev = {};
        ev.type = ALLEGRO_EVENT_MOUSE_BUTTON_DOWN;
        ev.mouse.button = button;
        record_event(&gs, &ev);
    }
    EXPECT_EQ(gs.mouse_b1, 1);
    EXPECT_EQ(gs.mouse_b2, 1);
    // The event still carries button 3, so both the type and the button are rewritten; button 2
    // gets no release and must stay down.
    ev.type = ALLEGRO_EVENT_MOUSE_BUTTON_UP;
    ev.mouse.button = 1;
    record_event(&gs, &ev);
    EXPECT_EQ(gs.mouse_b1, 0);
    EXPECT_EQ(gs.mouse_b2, 1);

    ev = {};
    ev.type = ALLEGRO_EVENT_TIMER;
    ev.any.source = al_get_timer_event_source(other);
    record_event(&gs, &ev);
    // A tick from a timer that is neither of the game's two must request nothing.
    EXPECT_EQ(gs.do_draw, 0);
    EXPECT_EQ(gs.do_logic, 0);
    ev.any.source = al_get_timer_event_source(gs.logic_timer);
    record_event(&gs, &ev);
    EXPECT_EQ(gs.do_draw, 0);
    EXPECT_EQ(gs.do_logic, 1);
    ev.any.source = al_get_timer_event_source(gs.fps_timer);
    record_event(&gs, &ev);
    // Recording raises a request flag and leaves it up; lowering it is the work of loop_pass.
    EXPECT_EQ(gs.do_draw, 1);

    al_destroy_timer(other);
    al_destroy_timer(gs.fps_timer);
    al_destroy_timer(gs.logic_timer);
}

TEST_F(Shell, CloseButtonAndOtherEventsChangeNothingAndTheGameGoesOn) {
    clear_world();
    for (int type : {ALLEGRO_EVENT_DISPLAY_CLOSE, ALLEGRO_EVENT_KEY_CHAR, ALLEGRO_EVENT_MOUSE_ENTER_DISPLAY,
                     ALLEGRO_EVENT_MOUSE_LEAVE_DISPLAY}) {
        SCOPED_TRACE(type);
        // A shallow copy: the comparison covers the fields of gs itself, while the cells and lists
        // behind its pointers are shared by both and not compared.
        GAME_STATE before = gs;
        ALLEGRO_EVENT ev = {};
        ev.type = type;
        ev.keyboard.keycode = ALLEGRO_KEY_ESCAPE; // a KEY_CHAR of Escape is not a key press
        record_event(&gs, &ev);
        EXPECT_EQ(memcmp(&before, &gs, sizeof(gs)), 0);
        // Called after the comparison because a pass also runs an input step, which may change the
        // state for reasons unrelated to the event.
        EXPECT_TRUE(loop_pass(&gs, &ev));
    }
}

// -------------------------------------------------------------- input step

TEST_F(Shell, ArrowKeysAccelerateUpToTheirClamp) {
    // Axis 0 is horizontal and 1 vertical, with y growing downwards, so Up has the negative limit.
    const struct {
        int key, axis;
        double limit;
    } table[] = {
        {KEY_UP, 1, -500},
        {KEY_DOWN, 1, 500},
        {KEY_LEFT, 0, -1000},
        {KEY_RIGHT, 0, 1000},
    };
    for (const auto &t : table) {
        SCOPED_TRACE(t.key);
        ph().speed[0] = ph().speed[1] = 0;
        // Set for every row, so that a vertical key visibly clears it and a horizontal key visibly
        // leaves it alone.
        ph().can_jump = 1;
        gs.key[t.key] = 1;
        // For Right this is 1000 / 10 = 100: after 99 steps the speed is 990, the 100th reaches
        // 1000, and ten more must not pass it. The exact 490 after 49 vertical steps also shows
        // that no decay acts while the key is held.
        const int steps = (int)std::fabs(t.limit) / 10;
        for (int i = 0; i < steps - 1; i++)
            input_step(&gs);
        EXPECT_EQ(ph().speed[t.axis], t.limit - (t.limit > 0 ? 10 : -10));
        input_step(&gs);
        EXPECT_EQ(ph().speed[t.axis], t.limit);
        for (int i = 0; i < 10; i++)
            input_step(&gs);
        EXPECT_EQ(ph().speed[t.axis], t.limit);
        EXPECT_EQ(ph().speed[1 - t.axis], 0);
        EXPECT_EQ(attr().move, 1);
        // vertical keys also leave the floor; horizontal ones do not
        EXPECT_EQ(ph().can_jump, t.axis == 1 ? 0 : 1);
        // Key entries last until cleared, so the key is released before the next row. The extra
        // input step shows that move is worked out anew each time and does not stick.
        gs.key[t.key] = 0;
        input_step(&gs);
        EXPECT_EQ(attr().move, 0);
    }
}

TEST_F(Shell, ReleasedKeysDecayVerticalSpeedToZeroAndKeepHorizontalSpeed) {
    for (double start : {-500.0, 500.0}) {
        SCOPED_TRACE(start);
        ph().speed[1] = start;
        int steps = 0;
        // The bound of 2000 ends the loop if the speed fails to reach zero.
        while (ph().speed[1] != 0 && steps < 2000) {
            input_step(&gs);
            steps++;
            // never overshoots past zero
            ASSERT_TRUE(start < 0 ? ph().speed[1] <= 0 : ph().speed[1] >= 0);
            if (steps == 1) {
                // 0.375 is exact in binary, so these sums carry no rounding and can be compared
                // for equality.
                EXPECT_EQ(ph().speed[1], start + (start < 0 ? 0.375 : -0.375));
            }
        }
        EXPECT_EQ(ph().speed[1], 0);
        // After 1333 steps 500 - 499.875 = 0.125 is left, less than one decrement; the last step
        // must stop at 0 and not swing to -0.25.
        EXPECT_EQ(steps, 1334); // 500 / 0.375 = 1333.3
    }
    for (double vx : {300.0, -300.0}) {
        ph().speed[0] = vx;
        for (int i = 0; i < 100; i++)
            input_step(&gs);
        // Horizontal friction is 0, so without a key the player keeps gliding at the same speed.
        EXPECT_EQ(ph().speed[0], vx);
    }
}

TEST_F(Shell, OppositeKeysApplyBothChangesInOrder) {
    gs.key[KEY_UP] = gs.key[KEY_DOWN] = 1;
    // This start tells the two orders apart: Down first would clamp at 500 and Up would then give
    // 490.
    ph().speed[1] = 495; // Up first: 485, then Down: 495
    input_step(&gs);
    EXPECT_EQ(ph().speed[1], 495);
    ph().speed[1] = -500; // Up clamps at -500, Down then gives -490
    input_step(&gs);
    EXPECT_EQ(ph().speed[1], -490);
    EXPECT_EQ(attr().move, 1);
}

TEST_F(Shell, TriggerIsCtrlOrTheLeftButtonWithoutTheRightOne) {
    // mouse_button is the button in effect: -1 for none, 1 for left, 2 for right, and right wins
    // when both are held. Ctrl fires whatever the mouse does.
    const struct {
        int ctrl, b1, b2, mouse_button, fires;
    } table[] = {
        {0, 0, 0, -1, 0}, {1, 0, 0, -1, 1}, {0, 1, 0, 1, 1},
        {0, 0, 1, 2, 0},  {0, 1, 1, 2, 0},  {1, 1, 1, 2, 1},
    };
    for (const auto &t : table) {
        SCOPED_TRACE(testing::Message() << t.ctrl << t.b1 << t.b2);
        attr().action = 0;
        // A marker value: an idle trigger must clear the gathered time, while a trigger pulled
        // from rest must leave it untouched.
        gs.shoot_rate_time = 12345;
        gs.key[KEY_CTRL] = t.ctrl;
        gs.mouse_b1 = t.b1;
        gs.mouse_b2 = t.b2;
        input_step(&gs);
        EXPECT_EQ(gs.mouse_button, t.mouse_button);
        EXPECT_EQ(attr().action, t.fires ? 2 : 0);
        EXPECT_EQ(gs.shoot_rate_time, t.fires ? 12345 : 0);
    }
}

TEST_F(Shell, FiredStateReArmsOnlyAfterMoreThanTheShotPeriod) {
    gs.key[KEY_CTRL] = 1;
    // Starts each row in state 3, volley fired, with the trigger held. The period is 333330
    // microseconds at level 1 and a tenth of that at level 10. Re-arming goes back to state 2 and
    // subtracts one period: 700000 - 333330 leaves 366670, although a second period would fit.
    const struct {
        int level;
        double gathered;
        int action;
        double left;
    } table[] = {
        {1, 333330, 3, 333330}, // exactly the period: not yet
        {1, 333331, 2, 1},      // the remainder carries over
        {1, 700000, 2, 366670}, // one period per step only
        {10, 33333, 3, 33333},  // level 10: period 33333
        {10, 40000, 2, 6667},
    };
    for (const auto &t : table) {
        SCOPED_TRACE(t.gathered);
        attr().level = t.level;
        attr().action = 3;
        gs.shoot_rate_time = t.gathered;
        input_step(&gs);
        EXPECT_EQ(attr().action, t.action);
        EXPECT_DOUBLE_EQ(gs.shoot_rate_time, t.left);
    }
}

// -------------------------------------------------------------- logic step

TEST_F(Shell, SnapStopsOnlyHorizontalSpeedsBelowOne) {
    clear_world();
    place_player(2000, 600);
    // The boundary is strict: a speed of exactly 1.0 survives. The vertical 0.5 stays unchanged
    // because its decay belongs to input_step, which is not called here.
    const struct { double vx, expected; } table[] = {{0.9, 0}, {-0.9, 0}, {1.0, 1.0}, {-1.0, -1.0}};
    for (const auto &t : table) {
        ph().speed[0] = t.vx;
        ph().speed[1] = 0.5; // no vertical snap
        logic_step(&gs);
        EXPECT_EQ(ph().speed[0], t.expected) << t.vx;
        EXPECT_EQ(ph().speed[1], 0.5);
    }
}

TEST_F(Shell, LogicStepMovesThePlayerAndRunsTheLevelStep) {
    clear_world();
    place_player(2000, 600);
    ph().speed[0] = 400;
    // 100 pixels away, outside contact range, so the monster reacts to the player without touching
    // it.
    MONSTER *m = add_monster(2100, 600);
    gs.shoot_rate_time = 100;
    logic_step(&gs);
    EXPECT_EQ(gs.shoot_rate_time, 25100);
    EXPECT_DOUBLE_EQ(ph().position[0], 2010); // 400 px/s over 25 ms
    // the level's step turned the monster towards the player
    EXPECT_LT(m->physics.speed[0], 0);
}

TEST_F(Shell, ThrustCountFollowsRightwardSpeedOnly) {
    clear_world();
    // The count is the speed divided by 100, rounded up: 250 gives 3, and 100.5 gives 2 where 100
    // gives 1. Standing still or moving left gives none.
    const struct {
        double vx;
        int expected;
    } table[] = {{250, 3}, {100, 1}, {100.5, 2}, {1000, 10}, {0, 0}, {-250, 0}};
    for (const auto &t : table) {
        // Particles outlive a single step, so those of the previous row would be added to this
        // one's count.
        list_empty(gs.level->particle_system_effects->list);
        place_player(2000, 600);
        ph().speed[0] = t.vx;
        attr().move = 1;
        logic_step(&gs);
        EXPECT_EQ(count(gs.level->particle_system_effects), t.expected) << t.vx;
    }
}

TEST_F(Shell, ThrustParticlesFollowTheirRecipe) {
    clear_world();
    place_player(2000, 600);
    VECTOR3D_SET(ph().speed, 250, -120, 0);
    attr().move = 1;
    // The same seed is set before the step and again before the replay. This works as long as the
    // step draws no other random number before the thrust, which is why the world holds no
    // monsters.
    srand(4242);
    logic_step(&gs);
    // Read after the step, because thrust starts where the player ends up and not where it stood
    // before moving.
    const double x = ph().position[0], y = ph().position[1];
    std::vector<PARTICLE *> ps = particles(gs.level->particle_system_effects);
    ASSERT_EQ(ps.size(), 3u);
    srand(4242);
    for (PARTICLE *p : ps) {
        // Thrust flies against the movement: with vx 250 the result lies between -349 and -150.
        const double vx = 100 - 250 - r(200);
        const double vy = 100 - (-120) - r(200);
        // Declarators are evaluated from left to right, so alpha is drawn first and red last.
        // Reordering them changes which number each channel gets.
        const int alpha = 10 + r(245), blue = 55 + r(200), green = 55 + r(200), red = 55 + r(200);
        const int size = 1 + r(3), lifetime = 100 + r(500);
        EXPECT_EQ(p->mode, PIXEL_PART);
        EXPECT_EQ(p->spr_id, -1);
        EXPECT_EQ(p->lifetime, lifetime);
        EXPECT_EQ(p->size, size);
        EXPECT_EQ(rgba(p->color), (RGBA{red, green, blue, alpha}));
        EXPECT_EQ(p->object.speed[0], vx);
        EXPECT_EQ(p->object.speed[1], vy);
        EXPECT_EQ(p->object.speed[2], 0);
        EXPECT_EQ(p->object.position[0], x);
        EXPECT_EQ(p->object.position[1], y);
        EXPECT_EQ(p->object.acceleration[0], 0);
    }
}

TEST_F(Shell, VolleyFiresLevelBulletsAlongTheAim) {
    clear_world();
    // The aim is the cursor's offset from (656, 416) scaled to length 1: (-30, 40) has length 50
    // and gives (-0.6, 0.8).
    const struct {
        int level, mx, my;
        double ux, uy; // unit aim
    } table[] = {
        // the aim starts at (640 + 16, 400 + 16)
        {1, 656 + 300, 416, 1, 0},
        {10, 656, 416 - 50, 0, -1},
        {4, 656 - 30, 416 + 40, -0.6, 0.8},
    };
    for (const auto &t : table) {
        SCOPED_TRACE(t.level);
        list_empty(gs.level->particle_system_bullets->list);
        place_player(2000, 600);
        VECTOR3D_SET(ph().speed, -30, 20, 0); // leftwards: no thrust draws
        attr().level = t.level;
        attr().action = 2;
        gs.mx = t.mx;
        gs.my = t.my;
        srand(77);
        logic_step(&gs);
        // State 2 means a volley is due; firing it moves the state to 3, where it waits to be
        // re-armed.
        EXPECT_EQ(attr().action, 3);
        std::vector<PARTICLE *> ps = particles(gs.level->particle_system_bullets);
        ASSERT_EQ((int)ps.size(), t.level);
        srand(77);
        for (PARTICLE *p : ps) {
            const int m = 500 + r(100);
            // The spread narrows with the level: below 100 at level 1, below 70 at level 4, below
            // 10 at level 10. Level 11 would make the range 0, a division by zero, so the formula
            // needs levels up to 10.
            const int a = r((11 - t.level) * 10);
            const int g = 10 + r(200);
            // At level 1 the range is 1, so the size is always 5, yet the call still uses up one
            // draw and must stay in the replay.
            const int size = 5 + r(t.level);
            EXPECT_EQ(p->lifetime, 2000);
            EXPECT_EQ(p->mode, PIXEL_PART);
            EXPECT_EQ(p->size, size);
            EXPECT_EQ(rgba(p->color), (RGBA{g, g, g, 255 - g}));
            // A bullet inherits the player's speed, and the one spread value is added to both
            // axes. The tolerance covers the rounding from scaling the aim to length 1.
            EXPECT_NEAR(p->object.speed[0], t.ux * m + (-30 + a), 1e-9);
            EXPECT_NEAR(p->object.speed[1], t.uy * m + (20 + a), 1e-9);
            EXPECT_EQ(p->object.speed[2], 0);
            EXPECT_EQ(p->object.position[0], ph().position[0]);
        }
    }
}

TEST_F(Shell, VolleyWithTheCursorOnTheAimingPointKeepsThePlayersSpeed) {
    clear_world();
    place_player(2000, 600);
    VECTOR3D_SET(ph().speed, -40, 10, 0);
    attr().action = 2;
    // The cursor lies exactly on the aiming point, so the aim has length 0 and no direction to
    // scale; the bullet gets just the player's speed and the spread.
    gs.mx = 656;
    gs.my = 416;
    logic_step(&gs);
    std::vector<PARTICLE *> ps = particles(gs.level->particle_system_bullets);
    ASSERT_EQ(ps.size(), 1u);
    const double spread = ps[0]->object.speed[0] - (-40);
    EXPECT_GE(spread, 0);
    EXPECT_LT(spread, 100);
    EXPECT_EQ(ps[0]->object.speed[1] - 10, spread); // the same spread on both axes
}

TEST_F(Shell, FiringCadenceWithAHeldTrigger) {
    clear_world();
    place_player(2000, 600);
    gs.key[KEY_CTRL] = 1;
    gs.mx = 656 + 100;
    gs.my = 416;
    std::vector<int> fired_at;
    for (int step = 1; step <= 30; step++) {
        input_step(&gs);
        // Read between the two steps: input_step sets state 2 and logic_step has already turned it
        // into 3 by the time it returns.
        const int due = attr().action == 2;
        logic_step(&gs);
        if (due)
            fired_at.push_back(step);
    }
    // first at once, then every 13 or 14 steps (333330 us / 25000 us)
    ASSERT_EQ(fired_at.size(), 3u);
    EXPECT_EQ(fired_at[0], 1);
    // Each logic step adds 25000. Before step 15 the sum is 14 * 25000 = 350000, the first above
    // 333330, and 16670 is carried over. Thirteen steps later 16670 + 325000 = 341670 passes the
    // period again, hence step 28; without the carry it would be 29.
    EXPECT_EQ(fired_at[1], 15);
    EXPECT_EQ(fired_at[2], 28);
    // releasing before the step that would fire a due volley cancels it
    const int before = count(gs.level->particle_system_bullets);
    // Releasing drops the fired state, so the next press makes a volley due at once without
    // waiting for the period.
    gs.key[KEY_CTRL] = 0;
    input_step(&gs);
    gs.key[KEY_CTRL] = 1;
    input_step(&gs);
    ASSERT_EQ(attr().action, 2);
    gs.key[KEY_CTRL] = 0;
    input_step(&gs);
    logic_step(&gs);
    EXPECT_EQ(count(gs.level->particle_system_bullets), before);
    // a tap fires at the next step, however soon after the last volley
    for (int tap = 1; tap <= 2; tap++) {
        gs.key[KEY_CTRL] = 1;
        input_step(&gs);
        logic_step(&gs);
        gs.key[KEY_CTRL] = 0;
        input_step(&gs);
        EXPECT_EQ(count(gs.level->particle_system_bullets), before + tap);
    }
}

TEST_F(Shell, MonsterContactWithinThirtyTwoPixels) {
    clear_world();
    // Offsets are measured from (2000, 600), the player's truncated position. The range is a
    // square, so the corner (32, 32) touches, and 32.9 counts as 32 because the monster's position
    // is truncated as well.
    const struct {
        double dx, dy;
        bool touches;
    } table[] = {
        {32, 32, true}, {-32, -32, true}, {0, 0, true}, {33, 0, false}, {0, -33, false}, {32.9, 0, true},
        // positions no int can hold never touch (and are not converted)
        {NAN, 0, false}, {0, 1e300, false}, {-INFINITY, 0, false},
    };
    for (const auto &t : table) {
        SCOPED_TRACE(testing::Message() << t.dx << "," << t.dy);
        while (MONSTER *m = list_shift(gs.level->monster_list, MONSTER))
            free(m);
        list_empty(gs.level->particle_system_effects->list);
        place_player(2000.7, 600.2); // truncated to (2000, 600)
        VECTOR3D_SET(ph().speed, 0, 0, 0);
        attr().life = 100;
        // Marks the player as steering, so that it counts as active even at speed 0. With that
        // speed there is no thrust either, and the effects counted below come from the contact
        // alone.
        attr().move = 1;
        MONSTER *m = add_monster(2000 + t.dx, 600 + t.dy);
        logic_step(&gs);
        // One contact costs the player 3 life and the monster all of its own.
        EXPECT_EQ(attr().life, t.touches ? 97 : 100);
        EXPECT_EQ(m->attr.life, t.touches ? 0 : 100);
        EXPECT_EQ(count(gs.level->particle_system_effects), t.touches ? 20 : 0);
        EXPECT_EQ(gs.DONE, GAME_RUNNING);
    }
}

TEST_F(Shell, ContactBurstFollowsItsRecipe) {
    clear_world();
    place_player(2000.7, 600.2);
    attr().move = 1;
    add_monster(2010, 590);
    add_monster(1990, 610);
    srand(99);
    logic_step(&gs);
    EXPECT_EQ(attr().life, 94);
    std::vector<PARTICLE *> ps = particles(gs.level->particle_system_effects);
    // Two contacts of 20 particles each. The bursts follow one another in both the list and the
    // generator, so a single replay covers both.
    ASSERT_EQ(ps.size(), 40u);
    srand(99);
    for (PARTICLE *p : ps) {
        const int vx = 100 - r(200), vy = 100 - r(200);
        const int alpha = 100 + r(155), green = 55 + r(200);
        const int size = 1 + r(5), lifetime = 500 + r(500);
        // The burst starts at the truncated position, unlike thrust, which keeps the player's
        // fractions.
        EXPECT_EQ(p->object.position[0], 2000);
        EXPECT_EQ(p->object.position[1], 600);
        EXPECT_EQ(p->object.speed[0], vx);
        EXPECT_EQ(p->object.speed[1], vy);
        EXPECT_EQ(rgba(p->color), (RGBA{0, green, 0, alpha}));
        EXPECT_EQ(p->size, size);
        EXPECT_EQ(p->lifetime, lifetime);
    }
}

TEST_F(Shell, LifeBelowZeroLosesAndExactlyZeroDoesNot) {
    clear_world();
    place_player(2000, 600);
    attr().move = 1;
    // Each pass adds one monster and costs 3 life: 33 contacts leave 100 - 99 = 1, which also
    // shows that monsters hit earlier do not hurt again. The 34th would give -2; life is stored as
    // 0 and the game is lost.
    for (int contact = 1; contact <= 34; contact++) {
        add_monster(2000, 600);
        logic_step(&gs);
        if (contact == 33) {
            EXPECT_EQ(attr().life, 1);
            EXPECT_EQ(gs.DONE, GAME_RUNNING);
        }
    }
    EXPECT_EQ(attr().life, 0);
    EXPECT_EQ(gs.DONE, GAME_LOST);

    // DONE stays as set, so it is put back by hand. This time 3 - 3 is exactly 0, which does not
    // lose.
    gs.DONE = GAME_RUNNING;
    attr().life = 3;
    add_monster(2000, 600);
    logic_step(&gs);
    EXPECT_EQ(attr().life, 0);
    EXPECT_EQ(gs.DONE, GAME_RUNNING);
}

TEST_F(Shell, RestingPlayerIsInactiveButStillMeetsTileEvents) {
    clear_world();
    rest_on_floor();
    gs.level->cells[5][10] = CELL_PICKUP; // the player's own cell
    // Placed at (180, 345) with the player at (176, 348), well within 32 pixels on both axes, so
    // the missing contact can only come from the player being inactive.
    MONSTER *m = add_monster(5 * 32 + 20, 345);
    logic_step(&gs);
    ASSERT_EQ(ph().can_jump, 1);
    EXPECT_EQ(ph().position[1], 348);
    EXPECT_EQ(attr().life, 100);
    EXPECT_EQ(m->attr.life, 100);
    EXPECT_EQ(count(gs.level->particle_system_effects), 0);
    EXPECT_EQ(gs.level->cells[5][10], CELL_EMPTY);

    // the same step with a steering key recorded does touch
    rest_on_floor();
    attr().move = 1;
    logic_step(&gs);
    EXPECT_EQ(attr().life, 97);
    EXPECT_EQ(m->attr.life, 0);

    // drifting off the floor, not steering: active again
    gs.level->cells[5][11] = CELL_EMPTY;
    place_player(5 * 32 + 16, 348);
    VECTOR3D_SET(ph().speed, 150, 0, 0);
    attr().move = 0;
    // A new monster is needed, as the first one lost its life in the contact above.
    add_monster(5 * 32 + 20, 345);
    list_empty(gs.level->particle_system_effects->list);
    logic_step(&gs);
    EXPECT_EQ(ph().can_jump, 0);
    EXPECT_EQ(attr().life, 94);
    // Speed 150 gives 2 thrust particles, rounded up from 1.5, and the contact adds its 20.
    EXPECT_EQ(count(gs.level->particle_system_effects), 2 + 20);
}

TEST_F(Shell, TileEventsClearPickupsAndWinAtTheExit) {
    clear_world();
    LEVEL *l = gs.level;
    const int row = 10, y = row * l->tileh + 5;
    // Covers both edges of the grid. Division truncates towards zero, so x -10 still falls in
    // column 0 while -40 gives column -1 and is ignored, as is the column just past the last. An
    // unknown code such as 1234 stays in place.
    const struct {
        double x;
        int column; // cell that holds the code, -1: none
        int code, after, done;
    } table[] = {
        {3 * 32 + 1, 3, CELL_PICKUP, CELL_EMPTY, GAME_RUNNING},
        {-10, 0, CELL_PICKUP, CELL_EMPTY, GAME_RUNNING}, // truncates towards column 0
        {(l->w - 2) * 32.0 + 31, l->w - 2, CELL_EXIT, CELL_EXIT, GAME_WON},
        {-40, 0, CELL_EXIT, CELL_EXIT, GAME_RUNNING}, // left of the grid
        {l->w * 32.0 + 1, l->w - 1, CELL_EXIT, CELL_EXIT, GAME_RUNNING},
        {5 * 32, 5, 1234, 1234, GAME_RUNNING},
    };
    for (const auto &t : table) {
        SCOPED_TRACE(t.x);
        gs.DONE = GAME_RUNNING;
        l->cells[t.column][row] = t.code;
        place_player(t.x, y);
        // With no speed the step leaves x where the row put it, so the cell tested is the intended
        // one.
        VECTOR3D_SET(ph().speed, 0, 0, 0);
        logic_step(&gs);
        EXPECT_EQ(l->cells[t.column][row], t.after);
        EXPECT_EQ(gs.DONE, t.done);
        l->cells[t.column][row] = CELL_EMPTY;
    }
}

TEST_F(Shell, ReachingTheExitWinsEvenWhenLifeRunsOutInTheSameStep) {
    clear_world();
    LEVEL *l = gs.level;
    const double x = (l->w - 2) * l->tilew + 10, y = 10 * l->tileh + 10;
    l->cells[l->w - 2][10] = CELL_EXIT;
    place_player(x, y);
    // 1 - 3 falls below zero, which on its own loses the game; the exit must override that result.
    attr().life = 1;
    attr().move = 1;
    add_monster(x, y);
    logic_step(&gs);
    EXPECT_EQ(attr().life, 0);
    EXPECT_EQ(gs.DONE, GAME_WON);
}

TEST_F(Shell, MissingMonsterListIsLoggedAndTheStepGoesOn) {
    clear_world();
    ktest::LogCapture log(LOG_ERR);
    LIST *saved = gs.level->monster_list;
    gs.level->monster_list = NULL;
    place_player(3 * 32 + 1, 10 * 32 + 5);
    gs.level->cells[3][10] = CELL_PICKUP;
    attr().move = 1;
    logic_step(&gs);
    // Put back before the checks and before TearDown, so that free_level again finds the list that
    // belongs to the level.
    gs.level->monster_list = saved;
    EXPECT_TRUE(log.contains("Error in list_foreach, level -> monster_list is NULL"));
    // The cleared pickup shows that tile events still ran after the error was logged.
    EXPECT_EQ(gs.level->cells[3][10], CELL_EMPTY);
}

// ------------------------------------------------------------- main loop

TEST_F(Shell, PassRunsOneLogicStepPerTickAndEscapeEndsWithoutOne) {
    clear_world();
    place_player(2000, 600);
    gs.logic_timer = al_create_timer(0.02);
    ASSERT_NE(gs.logic_timer, nullptr);
    gs.key[KEY_CTRL] = 1; // keeps shoot_rate_time counting logic steps

    ALLEGRO_EVENT tick = {};
    tick.type = ALLEGRO_EVENT_TIMER;
    tick.any.source = al_get_timer_event_source(gs.logic_timer);
    for (int i = 0; i < 3; i++)
        EXPECT_TRUE(loop_pass(&gs, &tick));
    // The sum stays below the period of 333330, so no re-arming subtracts from it and it counts
    // the steps directly.
    EXPECT_EQ(gs.shoot_rate_time, 3 * 25000);
    EXPECT_EQ(gs.do_logic, 0);

    ALLEGRO_EVENT motion = {};
    motion.type = ALLEGRO_EVENT_MOUSE_AXES;
    gs.key[KEY_UP] = 1;
    const double vy = ph().speed[1];
    EXPECT_TRUE(loop_pass(&gs, &motion)); // input step on any event, no logic step
    EXPECT_EQ(ph().speed[1], vy - 10);
    EXPECT_EQ(gs.shoot_rate_time, 3 * 25000);

    ALLEGRO_EVENT esc = {};
    esc.type = ALLEGRO_EVENT_KEY_DOWN;
    esc.keyboard.keycode = ALLEGRO_KEY_ESCAPE;
    EXPECT_FALSE(loop_pass(&gs, &esc));
    EXPECT_EQ(gs.shoot_rate_time, 3 * 25000);
    EXPECT_EQ(gs.DONE, GAME_RUNNING);

    // The Escape entry stays set after its pass; left in place, it would end the next pass by
    // itself and hide whether DONE does.
    gs.key[KEY_ESC] = 0;
    gs.DONE = GAME_WON;
    EXPECT_FALSE(loop_pass(&gs, &motion));
    al_destroy_timer(gs.logic_timer);
}

TEST(ShellOutcome, TextNamesTheOutcome) {
    const struct {
        int done;
        const char *text;
    } table[] = {
        {GAME_WON, "Quorvex YOU WIN !"},
        {GAME_LOST, "Quorvex YOU LOST !"},
        {GAME_RUNNING, "Quorvex YOU LOST !"}, // left with Escape
    };
    for (const auto &t : table) {
        K_STR *text = outcome_text(t.done);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(_kstr(text), t.text);
        // The length is that of the fixed buffer, not of the text, which is 17 characters for the
        // winning line.
        EXPECT_EQ(text->length, 100);
        // The caller owns the returned string and has to free it.
        free_kstr(&text);
    }
}

// ----------------------------------------------------------------- frame

class ShellFrame : public Shell {
  protected:
    // Stands in for the window: compose_frame copies the buffer gs.scrbuf into it and adds the
    // display elements.
    ALLEGRO_BITMAP *target = nullptr;

    void SetUp() override {
        Shell::SetUp();
        clear_world();
        gs.scrbuf = al_create_bitmap(WIDTH, HEIGHT);
        gs.font = al_load_font((game_dir + "/" QUORVEX_FONT_FILE).c_str(), QUORVEX_FONT_SIZE, 0);
        ASSERT_NE(gs.scrbuf, nullptr);
        ASSERT_NE(gs.font, nullptr);
        make_target(WIDTH, HEIGHT);
    }
    void TearDown() override {
        // Belongs to this class, so it is destroyed here; the buffer and the font sit in gs and
        // are left to the base class.
        if (target)
            al_destroy_bitmap(target);
        Shell::TearDown();
    }
    void make_target(int w, int h) {
        if (target)
            al_destroy_bitmap(target);
        target = al_create_bitmap(w, h);
        ASSERT_NE(target, nullptr);
    }
    // The world has to be drawn into the buffer before the buffer is composed into the target.
    // Each call also advances the pulse by one step, so the number of frames drawn matters to
    // colour checks.
    void frame() {
        draw_world(&gs);
        compose_frame(&gs, target);
    }
    bool lit(int x, int y) { return !(pixel(target, x, y) == RGBA{0, 0, 0, 255}); }
    // Rightmost column of the life text's red pixels in its strip, -1 when none.
    int life_text_right_edge() {
        int right = -1;
        for (int y = 780; y < al_get_bitmap_height(target) && y < 810; y++)
            for (int x = 0; x < 400; x++) {
                RGBA c = pixel(target, x, y);
                // Red without green or blue picks out the text and skips the white speed bar,
                // which reaches into the top of this strip. The threshold of 100 also admits
                // dimmer, smoothed edges.
                if (c.r > 100 && c.g == 0 && c.b == 0)
                    right = std::max(right, x);
            }
        return right;
    }
};

TEST_F(ShellFrame, PlayerCirclePulsesAtTheCentre) {
    const int green_its[] = {115, 130, 145, 160, 175, 190, 205, 220, 235, 250, 100, 115};
    // The radii fit 20 + green_it / 20 in whole numbers: 115 gives 25 and 250 gives 32. After 250
    // the counter returns to 100 instead of going on to 265.
    const int radii[] = {25, 26, 27, 28, 28, 29, 30, 31, 31, 32, 25, 25};
    for (int i = 0; i < 12; i++) {
        SCOPED_TRACE(i);
        frame();
        EXPECT_EQ(gs.green_it, green_its[i]);
        // life 100: red 99, green (100 - 99) * green_it
        EXPECT_EQ(pixel(target, 640, 400), (RGBA{99, green_its[i], 0, 255}));
        // Tested one pixel inside and one outside the radius, so the exact drawing of the edge
        // does not matter.
        EXPECT_TRUE(lit(640 + radii[i] - 1, 400));
        EXPECT_FALSE(lit(640 + radii[i] + 1, 400));
        EXPECT_FALSE(lit(640, 400 - radii[i] - 1));
    }
}

TEST_F(ShellFrame, CircleColourWrapsModulo256BelowFullLife) {
    attr().life = 50;
    frame(); // green_it 115
    // Colour channels keep the low byte: -49 * 115 = -5635 becomes 253.
    EXPECT_EQ(pixel(target, 640, 400), (RGBA{49, ((50 - 99) * 115) & 255, 0, 255}));
    attr().life = 0;
    frame(); // green_it 130
    // Red is 0 - 1 = -1, which wraps to 255; green is -99 * 130 = -12870, which wraps to 186.
    EXPECT_EQ(pixel(target, 640, 400), (RGBA{255, ((0 - 99) * 130) & 255, 0, 255}));
}

TEST_F(ShellFrame, HudShowsCrosshairSpeedBarsAndLife) {
    const RGBA red = {255, 0, 0, 255}, white = {255, 255, 255, 255};
    frame();
    // speed 0: no bars
    EXPECT_FALSE(lit(22, 399));
    EXPECT_FALSE(lit(22, 401));
    EXPECT_FALSE(lit(639, 777));
    EXPECT_FALSE(lit(641, 777));
    // Kept for comparison with the shorter text at life 0 further down.
    const int right_100 = life_text_right_edge();
    EXPECT_GT(right_100, 40);

    gs.mx = 300;
    gs.my = 200;
    VECTOR3D_SET(ph().speed, 300, -500, 0);
    attr().life = 0;
    frame();
    // one-pixel lines through the pixel up and left of the mouse point
    EXPECT_EQ(pixel(target, 299, 199), red);
    EXPECT_EQ(pixel(target, 295, 199), red);
    EXPECT_EQ(pixel(target, 304, 199), red);
    EXPECT_EQ(pixel(target, 299, 195), red);
    EXPECT_EQ(pixel(target, 299, 204), red);
    EXPECT_FALSE(lit(302, 202));
    EXPECT_FALSE(lit(299, 207));
    // vertical bar: x 20..25, from the middle height 500 px up (clipped at 0)
    EXPECT_EQ(pixel(target, 22, 390), white);
    EXPECT_EQ(pixel(target, 22, 5), white);
    EXPECT_FALSE(lit(22, 405));
    EXPECT_FALSE(lit(27, 390));
    // horizontal bar: y 775..780, from the middle width 300 px right
    EXPECT_EQ(pixel(target, 650, 777), white);
    // The bar ends at 640 + 300 = 940, so 935 is lit and 945 is not.
    EXPECT_EQ(pixel(target, 935, 777), white);
    EXPECT_FALSE(lit(945, 777));
    EXPECT_FALSE(lit(630, 777));
    EXPECT_FALSE(lit(650, 770));
    // "Life: 0 %" is narrower than "Life: 100 %", both from x = 20
    const int right_0 = life_text_right_edge();
    EXPECT_GT(right_0, 40);
    EXPECT_LT(right_0, right_100);
    for (int y = 780; y < 800; y++)
        for (int x = 0; x < 19; x++)
            ASSERT_FALSE(lit(x, y)) << x << "," << y;
}

TEST_F(ShellFrame, BufferIsCentredAndBarsFollowTheWindowSize) {
    make_target(1400, 900);
    // Signs opposite to those of the previous test, so that both bars grow the other way, down and
    // to the left.
    VECTOR3D_SET(ph().speed, -100, 100, 0);
    frame();
    // the buffer lands at (60, 50): the circle's centre with it
    EXPECT_EQ(pixel(target, 700, 450), (RGBA{99, 115, 0, 255}));
    EXPECT_FALSE(lit(700 - 33, 450));
    // vertical bar from h / 2 = 450 down 100 px; horizontal from w / 2 = 700 left 100 px at h - 25..h - 20
    EXPECT_TRUE(lit(22, 500));
    EXPECT_FALSE(lit(22, 445));
    EXPECT_TRUE(lit(650, 877));
    EXPECT_FALSE(lit(705, 877));
    // the life text stays at y 780
    EXPECT_GT(life_text_right_edge(), 40);
}

TEST_F(ShellFrame, WorldIsDrawnAroundThePlayer) {
    // a rock cell right of the player is outlined where the camera puts it
    LEVEL *l = gs.level;
    // The player's (320, 320) appears at the screen centre (640, 400), so the camera adds 320 to x
    // and 80 to y; the cell's rows 320 to 352 land at 400 to 432.
    place_player(10 * 32, 10 * 32);
    l->cells[12][10] = CELL_ROCK; // level x 384..416 -> screen 704..736
    frame();
    EXPECT_EQ(pixel(target, 704, 415), (RGBA{255, 255, 255, 255}));
    // The middle of the cell stays black: rock is drawn as an outline, not filled.
    EXPECT_FALSE(lit(720, 415));
}

} // namespace
