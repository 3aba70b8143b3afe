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
    const struct {
        double vx;
        int expected;
    } table[] = {{250, 3}, {100, 1}, {100.5, 2}, {1000, 10}, {0, 0}, {-250, 0}};
    for (const auto &t : table) {
        list_empty(gs.level->particle_system_effects->list);
        place_player(2000, 600);
        ph().speed[0] = t.vx;
        attr().move = 1;
        logic_step(&gs);
        EXPECT_EQ(count(gs.level->particle_system_effects), t.expected) << t.vx;
    }
}

// Eight draws per particle: speed x, speed y, alpha, blue, green, red, size,
// lifetime. Over many particles each number meets both ends of its bounds and
// never leaves them; the first particle of a known seed pins the draws' order.
TEST_F(Shell, ThrustParticlesFollowTheirRecipe) {
    clear_world();
    int vx = 250, vy = -120;
    auto thrust = [&] {
        list_empty(gs.level->particle_system_effects->list);
        place_player(2000, 600);
        VECTOR3D_SET(ph().speed, vx, vy, 0);
        attr().move = 1;
        logic_step(&gs);
    };
    EXPECT_EQ(ltest::draws_made(4242, thrust, 100), 3 * 8) << "eight draws per particle and no others";
    srand(4242);
    thrust();
    std::vector<PARTICLE *> ps = particles(gs.level->particle_system_effects);
    ASSERT_EQ(ps.size(), 3u);
    // speed x, speed y, red, green, blue, alpha, size, lifetime: what the C
    // library's rand() gives after srand(4242)
#ifdef _WIN32
    const int first[] = {-241, 49, 96, 254, 148, 104, 2, 189}; // the Windows C runtime
#else
    const int first[] = {-215, 77, 65, 239, 146, 78, 2, 569}; // glibc
#endif
    EXPECT_EQ(ps[0]->object.speed[0], first[0]);
    EXPECT_EQ(ps[0]->object.speed[1], first[1]);
    EXPECT_EQ(rgba(ps[0]->color), (RGBA{first[2], first[3], first[4], first[5]}));
    EXPECT_EQ(ps[0]->size, first[6]);
    EXPECT_EQ(ps[0]->lifetime, first[7]);

    vx = 1000; // ten particles a step
    std::vector<ltest::SPAN> spans = {{"speed x", -99 - vx, 100 - vx},
                                      {"speed y", -99 - vy, 100 - vy},
                                      {"alpha", 10, 254},
                                      {"blue", 55, 254},
                                      {"green", 55, 254},
                                      {"red", 55, 254},
                                      {"size", 1, 3},
                                      {"lifetime", 100, 599}};
    for (int step = 0; step < 300; step++) {
        thrust();
        ps = particles(gs.level->particle_system_effects);
        ASSERT_EQ(ps.size(), 10u);
        for (PARTICLE *p : ps) {
            EXPECT_EQ(p->mode, PIXEL_PART);
            EXPECT_EQ(p->spr_id, -1);
            EXPECT_EQ(p->object.speed[2], 0);
            EXPECT_EQ(p->object.position[0], ph().position[0]);
            EXPECT_EQ(p->object.position[1], ph().position[1]);
            EXPECT_EQ(p->object.acceleration[0], 0);
            const RGBA c = rgba(p->color);
            const double made[] = {p->object.speed[0], p->object.speed[1], (double)c.a,
                                   (double)c.b,        (double)c.g,        (double)c.r,
                                   (double)p->size,    (double)p->lifetime};
            for (size_t i = 0; i < spans.size(); i++)
                spans[i].add(made[i]);
        }
    }
    ltest::expect_spans(spans);
}

// Four draws per bullet: its speed m along the aim, a spread a added to both
// axes, a grey g and a size. Each bullet's speed is m times the unit aim plus
// the player's speed plus a on both axes; over many volleys m, a, g and the
// size meet both ends of their bounds (a and the size depend on the level).
TEST_F(Shell, VolleyFiresLevelBulletsAlongTheAim) {
    clear_world();
    const struct {
        int level, mx, my;
        double ux, uy; // unit aim
    } table[] = {
        // the aim starts at (640 + 16, 400 + 16)
        {1, 656 + 300, 416, 1, 0},
        {10, 656, 416 - 50, 0, -1},
        {4, 656 - 30, 416 + 40, -0.6, 0.8},
    };
    const double sx = -30, sy = 20; // leftwards: no thrust draws
    for (const auto &t : table) {
        SCOPED_TRACE(t.level);
        auto volley = [&] {
            list_empty(gs.level->particle_system_bullets->list);
            place_player(2000, 600);
            VECTOR3D_SET(ph().speed, sx, sy, 0);
            attr().level = t.level;
            attr().action = FIRE_DUE;
            gs.mx = t.mx;
            gs.my = t.my;
            logic_step(&gs);
        };
        EXPECT_EQ(ltest::draws_made(77, volley, 100), 4 * t.level) << "four draws per bullet and no others";
        std::vector<ltest::SPAN> spans = {
            {"m", 500, 599}, {"a", 0, (11 - t.level) * 10 - 1}, {"g", 10, 209}, {"size", 5, 5 + t.level - 1}};
        srand(77);
        for (int shot = 0; shot < 1000 / t.level; shot++) {
            volley();
            EXPECT_EQ(attr().action, FIRE_WAIT);
            std::vector<PARTICLE *> ps = particles(gs.level->particle_system_bullets);
            ASSERT_EQ((int)ps.size(), t.level);
            for (PARTICLE *p : ps) {
                // s - player's speed = u * m + a on each axis
                const double ex = p->object.speed[0] - sx, ey = p->object.speed[1] - sy;
                const double m = t.ux != t.uy ? (ex - ey) / (t.ux - t.uy) : 0;
                const double a = ex - t.ux * m;
                EXPECT_NEAR(ey, t.uy * m + a, 1e-9);
                const RGBA c = rgba(p->color);
                EXPECT_EQ(c, (RGBA{c.r, c.r, c.r, 255 - c.r}));
                EXPECT_EQ(p->lifetime, 2000);
                EXPECT_EQ(p->mode, PIXEL_PART);
                EXPECT_EQ(p->object.speed[2], 0);
                EXPECT_EQ(p->object.position[0], ph().position[0]);
                EXPECT_EQ(p->object.position[1], ph().position[1]);
                const double made[] = {std::round(m), std::round(a), (double)c.r, (double)p->size};
                EXPECT_NEAR(m, made[0], 1e-9);
                EXPECT_NEAR(a, made[1], 1e-9);
                for (size_t i = 0; i < spans.size(); i++)
                    spans[i].add(made[i]);
            }
        }
        ltest::expect_spans(spans);
    }
    // what the C library's rand() gives after srand(77) to the first bullet
    // of a level 4 volley: speed x, speed y, grey, size
#ifdef _WIN32
    const int expected[] = {-338, 538, 133, 5}; // the Windows C runtime
#else
    const int expected[] = {-334, 458, 119, 7};               // glibc
#endif
    srand(77);
    attr().level = 4;
    attr().action = FIRE_DUE;
    list_empty(gs.level->particle_system_bullets->list);
    place_player(2000, 600);
    VECTOR3D_SET(ph().speed, sx, sy, 0);
    gs.mx = 656 - 30;
    gs.my = 416 + 40;
    logic_step(&gs);
    const PARTICLE *first = particles(gs.level->particle_system_bullets)[0];
    EXPECT_NEAR(first->object.speed[0], expected[0], 1e-9);
    EXPECT_NEAR(first->object.speed[1], expected[1], 1e-9);
    EXPECT_EQ(rgba(first->color), (RGBA{expected[2], expected[2], expected[2], 255 - expected[2]}));
    EXPECT_EQ(first->size, expected[3]);
}

TEST_F(Shell, VolleyWithTheCursorOnTheAimingPointKeepsThePlayersSpeed) {
    clear_world();
    place_player(2000, 600);
    VECTOR3D_SET(ph().speed, -40, 10, 0);
    attr().action = FIRE_DUE;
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
        const int due = attr().action == FIRE_DUE;
        logic_step(&gs);
        if (due)
            fired_at.push_back(step);
    }
    // first at once, then every 13 or 14 steps (333330 us / 25000 us)
    ASSERT_EQ(fired_at.size(), 3u);
    EXPECT_EQ(fired_at[0], 1);
    EXPECT_EQ(fired_at[1], 15);
    EXPECT_EQ(fired_at[2], 28);
    // releasing before the step that would fire a due volley cancels it
    const int before = count(gs.level->particle_system_bullets);
    gs.key[KEY_CTRL] = 0;
    input_step(&gs);
    gs.key[KEY_CTRL] = 1;
    input_step(&gs);
    ASSERT_EQ(attr().action, FIRE_DUE);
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
    const struct {
        double dx, dy;
        bool touches;
    } table[] = {
        {32, 32, true},
        {-32, -32, true},
        {0, 0, true},
        {33, 0, false},
        {0, -33, false},
        {32.9, 0, true},
        // positions no int can hold never touch (and are not converted)
        {NAN, 0, false},
        {0, 1e300, false},
        {-INFINITY, 0, false},
    };
    for (const auto &t : table) {
        SCOPED_TRACE(testing::Message() << t.dx << "," << t.dy);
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
        EXPECT_EQ(count(gs.level->particle_system_effects), t.touches ? 20 : 0);
        EXPECT_EQ(gs.DONE, GAME_RUNNING);
    }
}

// Six draws per particle: speed x, speed y, alpha, green, size, lifetime,
// from the player's truncated position. Over many contacts each number meets
// both ends of its bounds; the first particle of a known seed pins the order.
TEST_F(Shell, ContactBurstFollowsItsRecipe) {
    clear_world();
    auto two_contacts = [&] {
        while (MONSTER *m = list_shift(gs.level->monster_list, MONSTER))
            free(m);
        list_empty(gs.level->particle_system_effects->list);
        place_player(2000.7, 600.2);
        VECTOR3D_SET(ph().speed, 0, 0, 0);
        attr().life = 100;
        attr().move = 1;
        add_monster(2010, 590);
        add_monster(1990, 610);
        logic_step(&gs);
    };
    EXPECT_EQ(ltest::draws_made(99, two_contacts, 300), 40 * 6) << "six draws per particle and no others";
    srand(99);
    two_contacts();
    EXPECT_EQ(attr().life, 94);
    std::vector<PARTICLE *> ps = particles(gs.level->particle_system_effects);
    ASSERT_EQ(ps.size(), 40u);
    // speed x, speed y, green, alpha, size, lifetime: what the C library's
    // rand() gives after srand(99)
#ifdef _WIN32
    const int first[] = {-61, 65, 64, 114, 1, 827}; // the Windows C runtime
#else
    const int first[] = {-72, -24, 68, 174, 5, 800};          // glibc
#endif
    EXPECT_EQ(ps[0]->object.speed[0], first[0]);
    EXPECT_EQ(ps[0]->object.speed[1], first[1]);
    EXPECT_EQ(rgba(ps[0]->color), (RGBA{0, first[2], 0, first[3]}));
    EXPECT_EQ(ps[0]->size, first[4]);
    EXPECT_EQ(ps[0]->lifetime, first[5]);

    std::vector<ltest::SPAN> spans = {{"speed x", -99, 100}, {"speed y", -99, 100}, {"alpha", 100, 254},
                                      {"green", 55, 254},    {"size", 1, 5},        {"lifetime", 500, 999}};
    for (int step = 0; step < 100; step++) {
        two_contacts();
        ps = particles(gs.level->particle_system_effects);
        ASSERT_EQ(ps.size(), 40u);
        for (PARTICLE *p : ps) {
            EXPECT_EQ(p->object.position[0], 2000);
            EXPECT_EQ(p->object.position[1], 600);
            const RGBA c = rgba(p->color);
            EXPECT_EQ(c.r, 0);
            EXPECT_EQ(c.b, 0);
            const double made[] = {p->object.speed[0], p->object.speed[1], (double)c.a,
                                   (double)c.g,        (double)p->size,    (double)p->lifetime};
            for (size_t i = 0; i < spans.size(); i++)
                spans[i].add(made[i]);
        }
    }
    ltest::expect_spans(spans);
}

TEST_F(Shell, LifeBelowZeroLosesAndExactlyZeroDoesNot) {
    clear_world();
    place_player(2000, 600);
    attr().move = 1;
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
    add_monster(5 * 32 + 20, 345);
    list_empty(gs.level->particle_system_effects->list);
    logic_step(&gs);
    EXPECT_EQ(ph().can_jump, 0);
    EXPECT_EQ(attr().life, 94);
    EXPECT_EQ(count(gs.level->particle_system_effects), 2 + 20);
}

TEST_F(Shell, TileEventsClearPickupsAndWinAtTheExit) {
    clear_world();
    LEVEL *l = gs.level;
    const int row = 10, y = row * l->tileh + 5;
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
    gs.level->monster_list = saved;
    EXPECT_TRUE(log.contains("Error in list_foreach, level -> monster_list is NULL"));
    EXPECT_EQ(gs.level->cells[3][10], CELL_EMPTY);
}

} // namespace
