// Tile queries, tile collision (push-out and bounce) and the swept physics step.
#include "game_test_level_fixture.h"
#include "support.h"

#include <cmath>
#include <limits>

namespace {

using ltest::at;
using ltest::TestLevel;

const double NO_FRICTION[3] = {0, 0, 0};

struct CellCase {
    double x, y;
    int mx, my;
    int code;   // expected result
    int cx, cy; // expected column and row (when inside)
};

TEST(LevelQuery, CellUnderPointTruncatesAndAnswersOutside) {
    TestLevel level(10, 5, CELL_EMPTY);
    level->cells[2][1] = CELL_RED_WALL;
    level->cells[0][0] = CELL_PICKUP;
    level->cells[9][4] = CELL_EXIT;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const CellCase cases[] = {
        {64.0, 32.0, 0, 0, CELL_RED_WALL, 2, 1}, // exactly on a border: the cell right of / below it
        {63.9, 32.0, 0, 0, CELL_EMPTY, 1, 1},
        {60.0, 30.0, 4, 2, CELL_RED_WALL, 2, 1}, // the offset counts
        {-5.0, -5.0, 0, 0, CELL_PICKUP, 0, 0},   // less than a tile outside: column / row 0
        {-32.0, 5.0, 0, 0, CELL_OUTSIDE, -7, -7},
        {5.0, -32.0, 0, 0, CELL_OUTSIDE, -7, -7},
        {319.9, 159.9, 0, 0, CELL_EXIT, 9, 4},
        {320.0, 5.0, 0, 0, CELL_OUTSIDE, -7, -7},
        {5.0, 160.0, 0, 0, CELL_OUTSIDE, -7, -7},
        {nan, 5.0, 0, 0, CELL_OUTSIDE, -7, -7},
        {5.0, inf, 0, 0, CELL_OUTSIDE, -7, -7},
        {-1e300, 5.0, 0, 0, CELL_OUTSIDE, -7, -7},
        {1e300, 5.0, 0, 0, CELL_OUTSIDE, -7, -7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " +" << c.mx << "," << c.my);
        PHYSICS p = at(c.x, c.y);
        int cx = -7, cy = -7;
        EXPECT_EQ(get_level_data(level.lvl, &p, c.mx, c.my, &cx, &cy), c.code);
        EXPECT_EQ(cx, c.cx);
        EXPECT_EQ(cy, c.cy);
        EXPECT_EQ(get_level_data(level.lvl, &p, c.mx, c.my, NULL, NULL), c.code);
    }
}

struct BounceCase {
    const char *what;
    int wall_x, wall_y; // the solid cell
    double x, y;        // object position, sz 3
    double vx, vy;      // speed before
    double fx, fy;      // friction
    double want_vx, want_vy;
    int can_jump_before, want_can_jump;
};

TEST(LevelCollision, WallContactBouncesTheSpeedReducedByFriction) {
    // cells are 32 pixels; the object probes 3 pixels around itself
    const BounceCase cases[] = {
        {"left wall", 1, 2, 65, 80, -37.8, 7.5, 0, 0, 37, 7.5, 0, 0},
        {"left wall with friction", 1, 2, 65, 80, -37.8, 0, 50, 0, 13, 0, 1, 1},
        {"right wall", 3, 2, 94, 80, 37.8, 0, 0, 0, -37, 0, 1, 1},
        {"floor, slow", 2, 3, 80, 94, 0, 200, 0, 500, 0, -300, 0, 1},
        {"floor, slower than friction", 2, 3, 80, 94, 0, 10, 0, 15, 0, -5, 0, 1},
        {"floor, fast", 2, 3, 80, 94, 0, 600, 0, 500, 0, -100, 0, 1},
        {"ceiling", 2, 1, 80, 65, 0, -200, 0, 15, 0, 185, 1, 1},
        {"ceiling keeps can_jump 0", 2, 1, 80, 65, 0, -200, 0, 15, 0, 185, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TestLevel level(6, 6, CELL_EMPTY);
        level->cells[c.wall_x][c.wall_y] = CELL_ROCK;
        PHYSICS p = at(c.x, c.y, 3);
        p.speed[0] = c.vx;
        p.speed[1] = c.vy;
        p.can_jump = c.can_jump_before;
        const double friction[3] = {c.fx, c.fy, 0};
        EXPECT_EQ(test_coord(level.lvl, &p, friction, 0, 0), 1);
        EXPECT_EQ(p.speed[0], c.want_vx);
        EXPECT_EQ(p.speed[1], c.want_vy);
        EXPECT_EQ(p.can_jump, c.want_can_jump);
    }
}

TEST(LevelCollision, ObjectIsPushedOutOfEveryWallItTouches) {
    TestLevel level(6, 6, CELL_EMPTY);
    // a pit: rock left of, right of and below cell (2, 2)
    level->cells[1][2] = CELL_ROCK;
    level->cells[3][2] = CELL_GREY_WALL;
    level->cells[2][3] = CELL_RED_WALL;
    // the left probe (60, 93) is 4 px into the left wall, the down probe (.., 98) 2 px into the floor
    PHYSICS p = at(65, 93, 5);
    p.speed[0] = -10;
    p.speed[1] = 50;
    EXPECT_EQ(test_coord(level.lvl, &p, NO_FRICTION, 0, 0), 1);
    // probe points now lie just outside: x - 5 == 64, y + 5 < 96
    EXPECT_EQ(p.position[0], 69);
    EXPECT_EQ(p.position[1], 90);
    EXPECT_EQ(p.speed[0], 10); // bounced once only, though pushed several pixels
    EXPECT_EQ(p.speed[1], -50);
    EXPECT_EQ(p.can_jump, 1);

    // nothing around: no contact, can_jump cleared, nothing moved
    PHYSICS q = at(16 * 4 + 16, 16, 3);
    q.can_jump = 1;
    EXPECT_EQ(test_coord(level.lvl, &q, NO_FRICTION, 0, 0), 0);
    EXPECT_EQ(q.can_jump, 0);
    EXPECT_EQ(q.position[0], 80);
    EXPECT_EQ(q.position[1], 16);
}

TEST(LevelCollision, ProbesOutsideTheGridMeetNothing) {
    TestLevel level(3, 3, CELL_ROCK);
    PHYSICS p = at(-100, 50, 3);
    p.speed[0] = 500;
    animate_physics(level.lvl, &p, NO_FRICTION, 100000); // 50 px, still outside
    EXPECT_DOUBLE_EQ(p.position[0], -50);
    EXPECT_EQ(p.speed[0], 500);
    PHYSICS q = at(200, 200, 3);
    EXPECT_EQ(test_coord(level.lvl, &q, NO_FRICTION, 0, 0), 0);
}

TEST(LevelPhysics, SweptMoveStopsAtAThinWallInsteadOfPassingThrough) {
    TestLevel level(10, 3, CELL_EMPTY);
    level->cells[4][1] = CELL_ROCK; // x 128..160
    PHYSICS p = at(100, 48, 1);
    p.speed[0] = 4000; // 100 px in one tick of 25 ms: the end point (200) is past the wall
    animate_physics(level.lvl, &p, NO_FRICTION, 25000);
    EXPECT_LT(p.position[0], 128);
    EXPECT_GT(p.position[0], 120);
    EXPECT_EQ(p.speed[0], -4000);

    // the same move with nothing on the way ends at the end point
    level->cells[4][1] = CELL_EMPTY;
    PHYSICS q = at(100, 48, 15);
    q.speed[0] = 4000;
    q.speed[1] = 0;
    animate_physics(level.lvl, &q, NO_FRICTION, 25000);
    EXPECT_DOUBLE_EQ(q.position[0], 200);
    EXPECT_EQ(q.speed[0], 4000);
}

TEST(LevelPhysics, SweepTestsItsStartingPointFirst) {
    // touching a wall at the start: pushed out, no further this tick
    TestLevel level(10, 3, CELL_EMPTY);
    level->cells[2][1] = CELL_ROCK; // x 64..96
    PHYSICS p = at(97, 48, 3);
    p.speed[0] = 4000;
    animate_physics(level.lvl, &p, NO_FRICTION, 25000);
    EXPECT_EQ(p.position[0], 99);
    EXPECT_EQ(p.speed[0], 4000);
}

TEST(LevelPhysics, ShortMoveTestsOnlyTheEndPointAndSizeZeroBecomesOne) {
    TestLevel level(10, 3, CELL_EMPTY);
    level->cells[3][1] = CELL_ROCK; // x 96..128
    PHYSICS p = at(80, 48, 15);
    p.speed[0] = 400; // 10 px: the right probe reaches 105, inside the rock
    animate_physics(level.lvl, &p, NO_FRICTION, 25000);
    EXPECT_EQ(p.position[0], 80); // pushed back until the probe leaves the rock at 95
    EXPECT_EQ(p.speed[0], -400);

    PHYSICS z = at(16, 48, 0);
    animate_physics(level.lvl, &z, NO_FRICTION, 25000);
    EXPECT_EQ(z.sz, 1);
    PHYSICS n = at(16, 48, -4);
    animate_physics(level.lvl, &n, NO_FRICTION, 25000);
    EXPECT_EQ(n.sz, 1);
}

TEST(LevelPhysics, NonFiniteOrHugeMovesEndWithoutSweeping) {
    TestLevel level(10, 3, CELL_EMPTY);
    for (double v :
         {std::numeric_limits<double>::infinity(), 1e30, std::numeric_limits<double>::quiet_NaN()}) {
        PHYSICS p = at(16, 48, 1);
        p.speed[0] = v;
        EXPECT_TRUE(animate_physics(level.lvl, &p, NO_FRICTION, 25000));
        // a bounce of such a speed is a defined whole number
        PHYSICS q = at(50, 63.5, 1);
        q.speed[1] = v;
        level->cells[1][2] = CELL_ROCK;
        EXPECT_EQ(test_coord(level.lvl, &q, NO_FRICTION, 0, 0), 1);
        EXPECT_TRUE(std::isfinite(q.speed[1]));
        EXPECT_EQ(q.position[1], 62.5);
        level->cells[1][2] = CELL_EMPTY;
    }
}

} // namespace
