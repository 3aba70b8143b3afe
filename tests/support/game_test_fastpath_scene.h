// Random but reproducible scenes for the fast-path tests: the real level
// (loaded from the game's folder, so its tile bitmaps load too) with a crowd
// drawn from a seed. Two scenes made from the same seed are twins, one for
// the straightforward code and one for the fast paths; the helpers compare
// them field by field.
//
// The crowd is built to meet the fast paths' edges: monsters stacked on the
// same spot, of several sizes (none, 1, the game's 15, more than a grid
// cell), dead ones, some in rock; bullets inside several squares at once and
// exactly on square edges; particles along walls, outside the grid, very
// fast, and a few with non-finite coordinates; pickup, exit and wall cells.
#ifndef QUORVEX_TESTS_FASTPATH_SCENE_H
#define QUORVEX_TESTS_FASTPATH_SCENE_H

#include "game_test_level_fixture.h"
#include "level.h"
#include "shell.h"

#include <allegro5/allegro.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace fptest {

// Puts the process-wide fast-path choice back when it goes out of scope.
struct FastPaths {
    int was;
    explicit FastPaths(int flags) : was(set_level_fast_paths(flags)) {}
    ~FastPaths() { set_level_fast_paths(was); }
};

// What kind of crowd a seed gets.
struct CROWD {
    int bullets, effects, extra_monsters;
    bool odd_values; // non-finite and far-off coordinates, odd monster sizes
};

inline CROWD crowd_for(unsigned seed) {
    static const CROWD table[] = {
        {0, 0, 0, false},        // the level as loaded
        {300, 300, 60, false},   // a fight around one spot
        {2000, 1500, 200, true}, // everything odd at once
        {5000, 5000, 0, false},  // both systems full: blood is refused
        {800, 200, 400, false},  // a crowd of stacked monsters
    };
    return table[seed % (sizeof(table) / sizeof(table[0]))];
}

// The game's level as setup_game makes it, cave drawn from rand() seeded
// with seed, plus the crowd of that seed around a spot in the tunnels. The
// bitmaps are made with the current new-bitmap flags.
inline void make_scene(GAME_STATE *gs, unsigned seed) {
    init_game_state(gs);
    srand(seed);
    ASSERT_TRUE(ltest::setup_game_in_game_dir(gs));
    LEVEL *l = gs->level;
    PLAYER *p = &gs->player;
    std::mt19937 rng(seed * 2654435761u + 1);
    auto uni = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    auto pick = [&](int n) { return (int)(rng() % (unsigned)n); };
    const CROWD crowd = crowd_for(seed);
    const double tw = l->tilew, th = l->tileh;

    // a few walls of the other kinds, pickups and exits in the tunnels
    for (int i = 0; i < 60; i++) {
        const int x = 1 + pick(l->w - 2), y = 1 + pick(l->h - 2);
        const int codes[] = {CELL_GREY_WALL, CELL_RED_WALL, CELL_PICKUP, CELL_EXIT, 7};
        l->cells[x][y] = codes[pick(5)];
    }

    // the spot: an open cell; the player stands near it
    int fx = 0, fy = 0;
    do {
        fx = 20 + pick(l->w - 22);
        fy = 1 + pick(l->h - 2);
    } while (l->cells[fx][fy] != CELL_EMPTY);
    const double sx = fx * tw + tw / 2, sy = fy * th + th / 2;
    VECTOR3D_SET(p->physics.position, sx + uni(-100, 100), sy + uni(-60, 60), 0);
    VECTOR3D_SET(p->physics.speed, uni(-400, 400), uni(-300, 300), 0);
    p->physics.can_jump = pick(2);
    p->attr.level = 1 + pick(LEVEL_MAX_PLAYER_LEVEL);
    p->attr.xp = pick(4) * 250;
    p->attr.xp_to_level = 1000 + (p->attr.level - 1) * LEVEL_XP_PER_LEVEL;
    p->attr.move = pick(2);
    p->attr.action = pick(2) ? FIRE_DUE : FIRE_WAIT;
    gs->mx = pick(WIDTH);
    gs->my = pick(HEIGHT);
    gs->key[KEY_CTRL] = 1;

    // monsters near the spot, stacked in small groups, of mixed kinds
    for (int i = 0; i < crowd.extra_monsters; i++) {
        PHYSICS ph = {};
        const int group = pick(4) == 0 ? 1 : 1 + pick(5);
        VECTOR3D_SET(ph.position, sx + uni(-700, 700), sy + uni(-420, 420), 0);
        if (pick(3) == 0) { // whole pixels, so that bullets can sit on the edges
            ph.position[0] = std::floor(ph.position[0]);
            ph.position[1] = std::floor(ph.position[1]);
        }
        VECTOR3D_SET(ph.speed, uni(-100, 100), uni(-100, 100), 0);
        for (int g = 0; g < group; g++) {
            MONSTER *m = new_monster(LEVEL_MONSTER_LIFE, AGRESSIVE_MONSTER, ph);
            ASSERT_NE(m, nullptr);
            if (crowd.odd_values) {
                const int sizes[] = {LEVEL_MONSTER_SZ, 1, 0, -3, 20, 40, 130};
                m->physics.sz = sizes[pick(7)];
            }
            if (pick(8) == 0)
                m->attr.life = 0; // dead but not yet removed
            ASSERT_TRUE(list_push(l->monster_list, m, NULL));
        }
    }
    if (crowd.odd_values) {
        const double far_off[][2] = {{std::numeric_limits<double>::quiet_NaN(), sy},
                                     {sx, std::numeric_limits<double>::infinity()},
                                     {1e300, 1e300},
                                     {-1e300, sy},
                                     {sx + 2e7, sy}};
        for (const auto &at : far_off) {
            PHYSICS ph = {};
            VECTOR3D_SET(ph.position, at[0], at[1], 0);
            MONSTER *m = new_monster(LEVEL_MONSTER_LIFE, AGRESSIVE_MONSTER, ph);
            ASSERT_TRUE(list_push(l->monster_list, m, NULL));
        }
    }

    // the monsters near the spot, which the bullets aim at
    std::vector<const MONSTER *> near;
    for (LIST_NODE *n = l->monster_list->start; n; n = n->next) {
        const MONSTER *m = (const MONSTER *)n->ptr;
        if (std::fabs(m->physics.position[0] - sx) < 800 && std::fabs(m->physics.position[1] - sy) < 500)
            near.push_back(m);
    }

    for (int i = 0; i < crowd.bullets; i++) {
        PHYSICS o = {};
        const int how = pick(10);
        if (how < 3 && !near.empty()) { // inside or on the edge of a monster's square
            const MONSTER *m = near[pick((int)near.size())];
            const double side = 2.0 * m->physics.sz;
            double bx = m->physics.position[0] + uni(0, side), by = m->physics.position[1] - uni(0, side);
            if (how == 0)
                bx = m->physics.position[0] + (pick(2) ? 0 : side);
            if (how == 1)
                by = m->physics.position[1] - (pick(2) ? 0 : side);
            VECTOR3D_SET(o.position, bx, by, 0);
        } else {
            VECTOR3D_SET(o.position, sx + uni(-700, 700), sy + uni(-420, 420), 0);
        }
        const double speed = pick(20) == 0 ? 20000 : 500 + pick(100);
        const double angle = uni(0, 6.283185307179586);
        VECTOR3D_SET(o.speed, speed * std::cos(angle), speed * std::sin(angle), 0);
        const int g = 10 + pick(200);
        add_particle(l->particle_system_bullets, -1, PIXEL_PART, pick(30) == 0 ? -1 : 1 + pick(2000),
                     5 + pick(10), al_map_rgba(g, g, g, 255 - g), o);
    }
    for (int i = 0; i < crowd.effects; i++) {
        PHYSICS o = {};
        const int how = pick(12);
        if (how == 0) // beyond the grid's edges
            VECTOR3D_SET(o.position, pick(2) ? -uni(1, 200) : l->w * tw + uni(0, 200),
                         uni(-100, l->h * th + 100), 0);
        else
            VECTOR3D_SET(o.position, sx + uni(-700, 700), sy + uni(-420, 420), 0);
        VECTOR3D_SET(o.speed, uni(-300, 300), uni(-300, 300), 0);
        if (how == 1)
            VECTOR3D_SET(o.acceleration, uni(-5000, 5000), uni(-5000, 5000), 0);
        int mode = PIXEL_PART;
        if (crowd.odd_values && how == 2) {
            o.position[pick(2)] = std::numeric_limits<double>::quiet_NaN();
        } else if (how == 3) {
            const int modes[] = {NORMAL_PART, SINUS_PART, TRANS_PART, CIRCLE_PART};
            mode = modes[pick(4)];
            o.orientation[2] = uni(-600, 600);
        }
        const int alpha = 100 + pick(155), red = 55 + pick(200);
        add_particle(l->particle_system_effects, -1, mode, 100 + pick(500), 1 + pick(3),
                     al_map_rgba(red, pick(2) * 200, 0, alpha), o);
    }
}

inline void free_scene(GAME_STATE *gs) {
    if (gs->level)
        free_level(&gs->level);
}

// ------------------------------------------------------------------ comparing

// Byte equality, so that -0.0 differs from 0.0 and a NaN equals itself.
template <class T> bool same(const T &a, const T &b) {
    return memcmp(&a, &b, sizeof(T)) == 0;
}

inline ::testing::AssertionResult same_particles(const PARTICLE_SYSTEM *a, const PARTICLE_SYSTEM *b) {
    if (a->list->nb_items != b->list->nb_items)
        return ::testing::AssertionFailure()
               << a->list->nb_items << " particles against " << b->list->nb_items;
    int i = 0;
    for (LIST_NODE *na = a->list->start, *nb = b->list->start; na && nb; na = na->next, nb = nb->next, i++) {
        const PARTICLE *pa = (const PARTICLE *)na->ptr, *pb = (const PARTICLE *)nb->ptr;
        if (pa->mode != pb->mode || pa->lifetime != pb->lifetime || pa->spr_id != pb->spr_id ||
            pa->size != pb->size || !same(pa->color, pb->color) || !same(pa->object, pb->object))
            return ::testing::AssertionFailure()
                   << "particle " << i << " differs: at (" << pa->object.position[0] << ", "
                   << pa->object.position[1] << ") against (" << pb->object.position[0] << ", "
                   << pb->object.position[1] << "), lifetime " << pa->lifetime << " against " << pb->lifetime;
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult same_monsters(const LIST *a, const LIST *b) {
    if (a->nb_items != b->nb_items)
        return ::testing::AssertionFailure() << a->nb_items << " monsters against " << b->nb_items;
    int i = 0;
    for (LIST_NODE *na = a->start, *nb = b->start; na && nb; na = na->next, nb = nb->next, i++) {
        const MONSTER *ma = (const MONSTER *)na->ptr, *mb = (const MONSTER *)nb->ptr;
        if (!same(ma->anim, mb->anim) || !same(ma->physics, mb->physics) || ma->action != mb->action ||
            !same(ma->attr, mb->attr))
            return ::testing::AssertionFailure()
                   << "monster " << i << " differs: life " << ma->attr.life << " against " << mb->attr.life;
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult same_player(const PLAYER &a, const PLAYER &b) {
    if (!same(a.physics, b.physics) || !same(a.anim, b.anim) || !same(a.attr, b.attr))
        return ::testing::AssertionFailure()
               << "player differs: xp " << a.attr.xp << " against " << b.attr.xp << ", level " << a.attr.level
               << " against " << b.attr.level << ", x " << a.physics.position[0] << " against "
               << b.physics.position[0];
    return ::testing::AssertionSuccess();
}

// The whole state of two games: level, population, player, outcome.
inline ::testing::AssertionResult same_game(const GAME_STATE &a, const GAME_STATE &b) {
    const LEVEL *la = a.level, *lb = b.level;
    for (int x = 0; x < la->w; x++)
        if (memcmp(la->cells[x], lb->cells[x], sizeof(int) * la->h) != 0)
            return ::testing::AssertionFailure() << "cells of column " << x << " differ";
    ::testing::AssertionResult r = same_monsters(la->monster_list, lb->monster_list);
    if (!r)
        return r;
    if (!(r = same_particles(la->particle_system_effects, lb->particle_system_effects)))
        return ::testing::AssertionFailure() << "effects: " << r.message();
    if (!(r = same_particles(la->particle_system_bullets, lb->particle_system_bullets)))
        return ::testing::AssertionFailure() << "bullets: " << r.message();
    if (!(r = same_player(a.player, b.player)))
        return r;
    if (a.DONE != b.DONE || !same(a.shoot_rate_time, b.shoot_rate_time))
        return ::testing::AssertionFailure() << "outcome or shot timer differs";
    return ::testing::AssertionSuccess();
}

} // namespace fptest

#endif
