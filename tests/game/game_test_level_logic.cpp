// The level's logic tick: particle ageing, bullet hits with experience,
// level-ups and blood, monster removal, death in rock, and the chase rule.
#include "game_test_level_fixture.h"
#include "support.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

using ltest::TestLevel;

const double TICK = 25000;

class LevelLogic : public ::testing::Test {
  protected:
    void SetUp() override {
        ktest::start_allegro(ktest::MEMORY_BITMAPS);
        player.physics.position[0] = 5000; // far right of every monster below unless moved
        player.physics.position[1] = 16;
        player.physics.sz = 3;
        player.attr.life = 100;
        player.attr.level = 1;
        player.attr.xp_to_level = 1000;
    }
    // 200 x 20 empty cells of 32 pixels: nothing solid anywhere
    TestLevel level{200, 20, CELL_EMPTY};
    PLAYER player = {};
};

TEST_F(LevelLogic, ParticlesAgeByTheTickAndDieInThePassThatFindsThem) {
    struct {
        int lifetime;
        int after_one; // -100: removed by the first call
        bool after_two;
    } cases[] = {{30, 5, false}, {24, -100, false}, {25, -100, false}, {26, 1, false},
                 {-1, -1, true}, {1000, 975, true}, {0, -100, false}};
    for (PARTICLE_SYSTEM *psys : {level->particle_system_effects, level->particle_system_bullets}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << "lifetime " << c.lifetime);
            PARTICLE *p = level.add_particle_to(psys, c.lifetime, 100, 100, 40, 0);
            ASSERT_TRUE(animate_level(level.lvl, &player, TICK));
            if (c.after_one == -100) {
                EXPECT_EQ(psys->list->nb_items, 0);
                continue;
            }
            ASSERT_EQ(psys->list->nb_items, 1);
            EXPECT_EQ(p->lifetime, c.after_one);
            EXPECT_DOUBLE_EQ(p->object.position[0], 101); // a live particle moves (40 px/s for 25 ms)
            ASSERT_TRUE(animate_level(level.lvl, &player, TICK));
            EXPECT_EQ(psys->list->nb_items, c.after_two ? 1 : 0);
            while (psys->list->nb_items)
                free(list_shift_f(psys->list));
        }
    }
}

TEST_F(LevelLogic, BulletKillsEveryMonsterItIsInsideAndRewardsEach) {
    // two overlapping monsters; the kill square runs from x to x + 30 and from y - 30 to y
    const double pos[2][2] = {{100, 100}, {110, 110}};
    level.add_monster(pos[0][0], pos[0][1]);
    level.add_monster(pos[1][0], pos[1][1]);
    MONSTER *miss = level.add_monster(120, 100); // its square starts at x 120: the bullet is not inside
    PARTICLE *bullet = level.add_particle_to(level->particle_system_bullets, 2000, 115, 95);
    ktest::LogCapture log;
    EXPECT_EQ(ltest::draws_made(
                  7, [&] { ASSERT_TRUE(animate_level(level.lvl, &player, TICK)); }, 1000),
              60 * 6)
        << "six draws per blood particle and no others";
    // the killed monsters are gone in the same call's monster pass
    ASSERT_EQ(level->monster_list->nb_items, 1);
    EXPECT_EQ(level->monster_list->start->ptr, miss);
    EXPECT_EQ(miss->attr.life, 100);
    EXPECT_EQ(player.attr.xp, 500);
    // the spent bullet has moved once more and goes in the next call
    ASSERT_EQ(level->particle_system_bullets->list->nb_items, 1);
    EXPECT_EQ(bullet->lifetime, 0);

    // 30 blood particles per kill, at the monster's position, not aged or moved
    // yet (their recipe: BloodParticlesFollowTheirRecipe)
    ASSERT_EQ(level->particle_system_effects->list->nb_items, 60);
    int i = 0;
    for (LIST_NODE *n = level->particle_system_effects->list->start; n; n = n->next, i++) {
        SCOPED_TRACE(testing::Message() << "blood particle " << i);
        const PARTICLE *p = (const PARTICLE *)n->ptr;
        EXPECT_EQ(p->object.position[0], pos[i / 30][0]);
        EXPECT_EQ(p->object.position[1], pos[i / 30][1]);
        EXPECT_EQ(p->object.position[2], 0);
    }
    ASSERT_TRUE(animate_level(level.lvl, &player, TICK));
    EXPECT_EQ(level->particle_system_bullets->list->nb_items, 0);
    EXPECT_EQ(level->monster_list->nb_items, 1);
    EXPECT_EQ(log.text(), "") << "removals write no line";
}

// Six draws per blood particle: speed x, speed y, alpha, red, size, lifetime.
// Over many kills each number meets both ends of its bounds and never leaves
// them; the first particle of a known seed pins the order of the draws.
TEST_F(LevelLogic, BloodParticlesFollowTheirRecipe) {
    // speed x, speed y, alpha, red, size, lifetime of the first particle:
    // what the C library's rand() gives after srand(7)
#ifdef _WIN32
    const int expected[] = {239, 278, 125, 95, 3, 116}; // the Windows C runtime
#else
    const int expected[] = {-177, 201, 239, 126, 3, 543}; // glibc
#endif
    std::vector<ltest::SPAN> spans = {{"speed x", -299, 300}, {"speed y", -299, 300}, {"alpha", 100, 254},
                                      {"red", 55, 254},       {"size", 1, 3},         {"lifetime", 100, 599}};
    srand(7);
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE(round);
        // 100 monsters stacked on one spot, one bullet inside them all
        while (MONSTER *m = list_shift(level->monster_list, MONSTER))
            free(m);
        ASSERT_TRUE(list_empty(level->particle_system_effects->list));
        ASSERT_TRUE(list_empty(level->particle_system_bullets->list));
        for (int k = 0; k < 100; k++)
            level.add_monster(100, 100);
        level.add_particle_to(level->particle_system_bullets, 2000, 115, 95);
        ASSERT_TRUE(animate_bullets(level.lvl, &player, TICK));
        ASSERT_EQ(level->particle_system_effects->list->nb_items, 100 * LEVEL_BLOOD_PARTICLES);
        int i = 0;
        for (LIST_NODE *n = level->particle_system_effects->list->start; n; n = n->next, i++) {
            const PARTICLE *p = (const PARTICLE *)n->ptr;
            EXPECT_EQ(p->mode, PIXEL_PART);
            EXPECT_EQ(p->spr_id, -1);
            EXPECT_EQ(p->object.speed[2], 0);
            EXPECT_EQ(p->object.acceleration[1], 0);
            unsigned char red, g, bl, al;
            al_unmap_rgba(p->color, &red, &g, &bl, &al);
            EXPECT_EQ(g, 0);
            EXPECT_EQ(bl, 0);
            const double made[] = {p->object.speed[0], p->object.speed[1], (double)al,
                                   (double)red,        (double)p->size,    (double)p->lifetime};
            for (size_t f = 0; f < spans.size(); f++) {
                spans[f].add(made[f]);
                if (round == 0 && i == 0) {
                    EXPECT_EQ(made[f], expected[f]) << spans[f].what << " of the first particle";
                }
            }
        }
    }
    ltest::expect_spans(spans);
}

TEST_F(LevelLogic, TwoBulletsInOneMonsterAndHitsOnAnUnremovedDeadMonsterAllCount) {
    level.add_monster(100, 100);
    level.add_particle_to(level->particle_system_bullets, 2000, 110, 90);
    level.add_particle_to(level->particle_system_bullets, 2000, 120, 80);
    ASSERT_TRUE(animate_level(level.lvl, &player, TICK));
    EXPECT_EQ(player.attr.xp, 500);
    EXPECT_EQ(level->particle_system_effects->list->nb_items, 60);

    // a monster already at 0 (not yet removed) is still hit during pass 2
    MONSTER *dead = level.add_monster(400, 400);
    dead->attr.life = 0;
    level.add_particle_to(level->particle_system_bullets, 2000, 410, 390);
    ASSERT_TRUE(animate_level(level.lvl, &player, TICK));
    EXPECT_EQ(player.attr.xp, 750);
    EXPECT_EQ(level->monster_list->nb_items, 0);
}

TEST_F(LevelLogic, KillsRaiseThePlayerLevelOnePerKillUpToTen) {
    struct {
        int xp, xp_to_level, level;
        int kills;
        int want_xp, want_to_level, want_level;
    } cases[] = {
        {0, 1000, 1, 4, 1000, 1000, 1}, // at exactly xp_to_level: no level yet
        {0, 1000, 1, 5, 1250, 3000, 2},           {0, 1000, 1, 13, 3250, 5000, 3},
        {100000, 1000, 1, 11, 102750, 19000, 10}, // one level per kill, never past 10
        {90000, 1000, 10, 1, 90250, 1000, 10},    {0, 1000, 9, 5, 1250, 3000, 10},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.kills << " kills from level " << c.level);
        player.attr.xp = c.xp;
        player.attr.xp_to_level = c.xp_to_level;
        player.attr.level = c.level;
        for (int k = 0; k < c.kills; k++) {
            level.add_monster(100, 100);
            level.add_particle_to(level->particle_system_bullets, 2000, 110, 90);
            ASSERT_TRUE(animate_level(level.lvl, &player, TICK));
            ASSERT_TRUE(animate_level(level.lvl, &player, TICK)); // clears the dead monster and bullet
            ASSERT_EQ(level->monster_list->nb_items, 0);
        }
        EXPECT_EQ(player.attr.xp, c.want_xp);
        EXPECT_EQ(player.attr.xp_to_level, c.want_to_level);
        EXPECT_EQ(player.attr.level, c.want_level);
    }
}

TEST_F(LevelLogic, MonstersInRangeTurnTowardsThePlayer) {
    player.physics.position[0] = 2000;
    player.physics.position[1] = 300;
    struct {
        double dx, dy;
        double vx, ay; // the monster's own speed x and acceleration y
        bool chases;
    } cases[] = {
        {639, 0, 7, -3, true},  {640, 0, 7, -3, false},   {640, 0, 0, 0, false},
        {639.9, 0, 0, 0, true}, {639, 4000, 7, -3, true}, {-5000, 100, 7, -3, true},
        {-3, -4, 7, -3, true},  {0, 0, 0, 0, false}, // on the player: no direction, keeps its own
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        MONSTER *m = level.add_monster(2000 + c.dx, 300 + c.dy);
        m->physics.speed[0] = c.vx;
        m->physics.acceleration[1] = c.ay;
        ASSERT_TRUE(animate_level(level.lvl, &player, TICK));
        // the move came first, with the old speed
        const double sx = m->physics.speed[0], sy = m->physics.speed[1];
        if (c.chases) {
            const double ex = m->physics.position[0] - 2000, ey = m->physics.position[1] - 300;
            const double d = std::sqrt(ex * ex + ey * ey);
            EXPECT_NEAR(std::hypot(sx, sy), 100, 1e-9);
            EXPECT_NEAR(sx, -100 * ex / d, 1e-9);
            EXPECT_NEAR(sy, -100 * ey / d, 1e-9);
            EXPECT_EQ(m->physics.acceleration[0], sx);
            EXPECT_EQ(m->physics.acceleration[1], sy);
            EXPECT_EQ(m->physics.acceleration[2], 0);
        } else {
            EXPECT_EQ(sx, c.vx);
            EXPECT_EQ(m->physics.acceleration[0], 0);
            EXPECT_EQ(m->physics.acceleration[1], c.ay);
        }
        free(list_shift_f(level->monster_list));
    }
}

TEST_F(LevelLogic, MonsterEndingInRockDiesAndGoesNextTick) {
    // tiles of 16 pixels: a monster (sz 15) centred on a lone cell probes only its neighbours
    TestLevel small(50, 20, CELL_EMPTY, 16);
    small->cells[10][5] = CELL_ROCK;      // x 160..176, y 80..96
    small->cells[20][5] = CELL_GREY_WALL; // solid, but not rock
    MONSTER *stuck = small.add_monster(168, 88);
    MONSTER *walled = small.add_monster(328, 88);
    ASSERT_TRUE(animate_level(small.lvl, &player, TICK));
    EXPECT_EQ(stuck->attr.life, 0);
    EXPECT_EQ(walled->attr.life, 100);
    EXPECT_EQ(small->monster_list->nb_items, 2);
    ASSERT_TRUE(animate_level(small.lvl, &player, TICK));
    ASSERT_EQ(small->monster_list->nb_items, 1);
    EXPECT_EQ(small->monster_list->start->ptr, walled);
}

TEST_F(LevelLogic, NullLevelOrMonsterListIsRefused) {
    ktest::LogCapture log;
    EXPECT_FALSE(animate_level(NULL, &player, TICK));
    LIST *list = level->monster_list;
    level->monster_list = NULL;
    EXPECT_FALSE(animate_level(level.lvl, &player, TICK));
    level->monster_list = list;
    auto msgs = log.messages();
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].rfind("level is NULL at line ", 0), 0u) << msgs[0];
    EXPECT_EQ(msgs[1].rfind("level -> monster_list is NULL at line ", 0), 0u) << msgs[1];
}

} // namespace
