// The game shell's logic step on the game's real level: the player's move,
// the level's step, thrust, volleys, monster contact and tile events.
#include "game_test_shell_fixture.h"
#include "support.h"

#include <cmath>

namespace {

using namespace stest;

// -------------------------------------------------------------- logic step

TEST_F(Shell, SnapStopsOnlyHorizontalSpeedsBelowOne) {
    clear_world();
    place_player(2000, 600);
    // The limit is exclusive: a magnitude of 0.9 becomes 0 in either direction, while exactly 1.0
    // is kept.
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
    // The monster stands 100 px to the right, too far away to touch the player, so the step leaves
    // it alive and only its speed changes.
    MONSTER *m = add_monster(2100, 600);
    // Starting from 100 instead of 0 tells adding from assigning: one step adds 25000 us to
    // whatever is there.
    gs.shoot_rate_time = 100;
    logic_step(&gs);
    EXPECT_EQ(gs.shoot_rate_time, 25100);
    EXPECT_DOUBLE_EQ(ph().position[0], 2010); // 400 px/s over 25 ms
    // the level's step turned the monster towards the player
    EXPECT_LT(m->physics.speed[0], 0);
}

TEST_F(Shell, ThrustCountFollowsRightwardSpeedOnly) {
    clear_world();
    // The count is the rightward speed divided by 100, rounded up: 250 gives 3, exactly 100 gives
    // 1 and 100.5 already gives 2. Standing still or flying left gives none.
    const struct {
        double vx;
        int expected;
    } table[] = {{250, 3}, {100, 1}, {100.5, 2}, {1000, 10}, {0, 0}, {-250, 0}};
    for (const auto &t : table) {
        // The list is shared by all rows, so particles of the previous row would be counted again.
        list_empty(gs.level->particle_system_effects->list);
        place_player(2000, 600);
        ph().speed[0] = t.vx;
        attr().move = 1;
        logic_step(&gs);
        EXPECT_EQ(count(gs.level->particle_system_effects), t.expected) << t.vx;
    }
}

// The random values are checked by replay: seed, run the step, seed again with the same value and
// repeat the draws. This holds only while the draws below come in the same order as the step's own
// and the list keeps its particles in order of creation. An extra draw anywhere in the step shifts
// every later value.
TEST_F(Shell, ThrustParticlesFollowTheirRecipe) {
    clear_world();
    place_player(2000, 600);
    VECTOR3D_SET(ph().speed, 250, -120, 0);
    attr().move = 1;
    srand(4242);
    logic_step(&gs);
    // Read after the step, because the particles start where the player has moved to and not at
    // (2000, 600).
    const double x = ph().position[0], y = ph().position[1];
    std::vector<PARTICLE *> ps = particles(gs.level->particle_system_effects);
    ASSERT_EQ(ps.size(), 3u);
    srand(4242);
    for (PARTICLE *p : ps) {
        // At speed 250 the base is 100 - 250 = -150, so the particle is always thrown backwards,
        // against the flight.
        const double vx = 100 - 250 - r(200);
        const double vy = 100 - (-120) - r(200);
        // Declarators are evaluated from left to right, so alpha is drawn first and red last.
        // Reordering them breaks the replay.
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
    // Only the direction of the cursor counts, not its distance. In the last row the offset (-30,
    // 40) has length 50, which gives the unit aim (-0.6, 0.8).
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
        // An action of 2 is a volley that is due; the step that fires it moves the value on to 3.
        EXPECT_EQ(attr().action, 3);
        std::vector<PARTICLE *> ps = particles(gs.level->particle_system_bullets);
        ASSERT_EQ((int)ps.size(), t.level);
        srand(77);
        for (PARTICLE *p : ps) {
            const int m = 500 + r(100);
            // The spread narrows as the level rises: its bound is 100 at level 1, 70 at level 4
            // and 10 at level 10. The bound for the size grows with the level instead.
            const int a = r((11 - t.level) * 10);
            const int g = 10 + r(200);
            const int size = 5 + r(t.level);
            EXPECT_EQ(p->lifetime, 2000);
            EXPECT_EQ(p->mode, PIXEL_PART);
            EXPECT_EQ(p->size, size);
            EXPECT_EQ(rgba(p->color), (RGBA{g, g, g, 255 - g}));
            // A bullet gets the unit aim times its own speed m, plus the player's speed, plus the
            // spread, which is the same a on both axes. Scaling the aim to unit length rounds,
            // hence the tolerance.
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
    // The cursor offset is (0, 0) here, so there is no direction to scale to unit length. Dividing
    // by that zero length would give NaN, which fails the checks below.
    gs.mx = 656;
    gs.my = 416;
    logic_step(&gs);
    std::vector<PARTICLE *> ps = particles(gs.level->particle_system_bullets);
    ASSERT_EQ(ps.size(), 1u);
    const double spread = ps[0]->object.speed[0] - (-40);
    EXPECT_GE(spread, 0);
    // One bullet means level 1, where the spread is drawn below (11 - 1) * 10 = 100.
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
        // Must be read between the two calls: input_step makes the volley due and logic_step, by
        // firing it, moves action on from 2.
        const int due = attr().action == 2;
        logic_step(&gs);
        if (due)
            fired_at.push_back(step);
    }
    // first at once, then every 13 or 14 steps (333330 us / 25000 us)
    ASSERT_EQ(fired_at.size(), 3u);
    EXPECT_EQ(fired_at[0], 1);
    // Thirteen steps make only 325000 us, so the second volley needs 14 steps, or 350000 us. The
    // surplus of 16670 us is kept: with 13 more steps it makes 341670 us, enough for the third
    // volley at step 28 instead of 29.
    EXPECT_EQ(fired_at[1], 15);
    EXPECT_EQ(fired_at[2], 28);
    // releasing before the step that would fire a due volley cancels it
    const int before = count(gs.level->particle_system_bullets);
    gs.key[KEY_CTRL] = 0;
    input_step(&gs);
    gs.key[KEY_CTRL] = 1;
    input_step(&gs);
    // A fresh press makes a volley due without waiting for the cadence. If none were due here, the
    // check that it gets cancelled would prove nothing.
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
        // Each tap adds one bullet, which also relies on no earlier bullet leaving the list in the
        // meantime.
        EXPECT_EQ(count(gs.level->particle_system_bullets), before + tap);
    }
}

TEST_F(Shell, MonsterContactWithinThirtyTwoPixels) {
    clear_world();
    // The range is a square, not a circle: (32, 32) touches although it is about 45 px away. Both
    // positions are truncated before they are compared, so a monster at 2032.9 counts as 2032,
    // exactly 32 from the player's 2000.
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
        // A monster that was hit is still in memory after the step, since its life is read below.
        // Each row therefore detaches and frees what the row before left, or an old monster could
        // touch the player again.
        while (MONSTER *m = list_shift(gs.level->monster_list, MONSTER))
            free(m);
        list_empty(gs.level->particle_system_effects->list);
        place_player(2000.7, 600.2); // truncated to (2000, 600)
        VECTOR3D_SET(ph().speed, 0, 0, 0);
        attr().life = 100;
        attr().move = 1;
        MONSTER *m = add_monster(2000 + t.dx, 600 + t.dy);
        logic_step(&gs);
        EXPECT_EQ(attr().life, t.touches ? 97 : 100);
        EXPECT_EQ(m->attr.life, t.touches ? 0 : 100);
        // The player's speed is zero, so no thrust particles mix with the 20 of the burst.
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
    // Both monsters are in range and each costs 3 life, so 100 falls to 94, and two bursts of 20
    // make the 40 particles below.
    EXPECT_EQ(attr().life, 94);
    std::vector<PARTICLE *> ps = particles(gs.level->particle_system_effects);
    ASSERT_EQ(ps.size(), 40u);
    srand(99);
    for (PARTICLE *p : ps) {
        const int vx = 100 - r(200), vy = 100 - r(200);
        const int alpha = 100 + r(155), green = 55 + r(200);
        const int size = 1 + r(5), lifetime = 500 + r(500);
        // The burst starts at the truncated player position, so 2000.7 gives 2000.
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
    // Each contact uses up its monster, so every step needs a new one. After 33 contacts 100 - 99
    // = 1 life is left; the 34th would lead to -2, which is stored as 0 but still loses.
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

    gs.DONE = GAME_RUNNING;
    // Here 3 - 3 is exactly 0, so the stored life is the same as after the loss above but the game
    // goes on.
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
    // Only a few pixels from the player, so distance cannot be what prevents the contact.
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
    // The monster of the first step is still alive and in the list, so it is the one touched now.
    logic_step(&gs);
    EXPECT_EQ(attr().life, 97);
    EXPECT_EQ(m->attr.life, 0);

    // drifting off the floor, not steering: active again
    gs.level->cells[5][11] = CELL_EMPTY;
    // With the floor cell gone the player hangs in the air, which alone makes it active although
    // move is 0.
    place_player(5 * 32 + 16, 348);
    VECTOR3D_SET(ph().speed, 150, 0, 0);
    attr().move = 0;
    add_monster(5 * 32 + 20, 345);
    list_empty(gs.level->particle_system_effects->list);
    logic_step(&gs);
    EXPECT_EQ(ph().can_jump, 0);
    EXPECT_EQ(attr().life, 94);
    // The speed of 150 gives 2 thrust particles and the single new contact gives 20.
    EXPECT_EQ(count(gs.level->particle_system_effects), 2 + 20);
}

TEST_F(Shell, TileEventsClearPickupsAndWinAtTheExit) {
    clear_world();
    LEVEL *l = gs.level;
    const int row = 10, y = row * l->tileh + 5;
    // The column is x / 32 cut towards zero: -10 gives column 0, while -40 gives -1 and meets
    // nothing. One pixel past the right edge gives column l->w, also outside. An unknown code such
    // as 1234 stays in its cell.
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
        // DONE keeps its value between steps, so the win of one row would otherwise show in the
        // next.
        gs.DONE = GAME_RUNNING;
        l->cells[t.column][row] = t.code;
        place_player(t.x, y);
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
    // A contact costs 3, so life would fall below zero and the step would lose on that alone; the
    // exit has to take precedence.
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
    // The list goes back to the level before the checks, so the level has its monsters again when
    // the test ends.
    gs.level->monster_list = saved;
    EXPECT_TRUE(log.contains("Error in list_foreach, level -> monster_list is NULL"));
    // The pickup is cleared although the contact scan had no list, which shows that tile events
    // still ran.
    EXPECT_EQ(gs.level->cells[3][10], CELL_EMPTY);
}

} // namespace
