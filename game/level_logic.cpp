// The level's logic tick: particle and bullet ageing, bullet hits, monsters.
#include "level_reference.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Speed and acceleration of a chasing monster, pixels per second (squared).
const double CHASE_SPEED = 100.0;

void spray_blood(LEVEL *level, const MONSTER *monster) {
    for (int i = 0; i < LEVEL_BLOOD_PARTICLES; i++) {
        PHYSICS object = {};
        object.position[0] = monster->physics.position[0];
        object.position[1] = monster->physics.position[1];
        // one statement per draw: the order of the rand() calls is part of the game
        object.speed[0] = 300 - rand() % 600;
        object.speed[1] = 300 - rand() % 600;
        const int alpha = 100 + rand() % 155;
        const int red = 55 + rand() % 200;
        const int size = 1 + rand() % 3;
        const int lifetime = 100 + rand() % 500;
        if (level->particle_system_effects)
            add_particle(level->particle_system_effects, -1, PIXEL_PART, lifetime, size,
                         al_map_rgba(red, 0, 0, alpha), object);
    }
}

void reward_kill(PLAYER *player) {
    ATTRIBUTES *attr = &player->attr;
    attr->xp += LEVEL_XP_PER_KILL;
    if (attr->xp > attr->xp_to_level && attr->level < LEVEL_MAX_PLAYER_LEVEL) {
        attr->level++;
        attr->xp_to_level += LEVEL_XP_PER_LEVEL;
    }
}

void age_effects(LEVEL *level, const double *friction, double delta_t) {
    if (!level->particle_system_effects || !level->particle_system_effects->list)
        return;
    LIST *list = level->particle_system_effects->list;
    list_foreach_safe(node, next, list) {
        PARTICLE *particle = (PARTICLE *)node->ptr;
        if (age_particle(particle, delta_t)) {
            animate_physics(level, &particle->object, friction, delta_t);
            continue;
        }
        void *ptr = remove_list_node_f(list, node);
        Free(ptr);
    }
}

// Cells of the grid a bullet pass builds, at most; a wider spread of
// monsters gets larger cells.
const long HIT_GRID_MAX_CELLS = 1L << 16;
// Smallest cell side, pixels: a monster square of the game (30) spans at
// most two cells a side.
const double HIT_GRID_MIN_CELL = 32.0;

// The monsters by the grid cells their hit squares overlap, built once per
// bullet pass. Nothing moves a monster during that pass, and a monster whose
// square holds a point is listed in the point's cell; each cell lists its
// monsters in list order. So a bullet tested against its cell only meets
// the monsters it is inside in the order the list gives them.
//
// Cell indexes come from (v - origin) / cell, which never decreases as v
// grows (IEEE subtraction and division round monotonically): a point
// strictly inside a square lands between the cells of the square's edges.
struct HIT_GRID {
    double x0, y0, cell;
    long ncx, ncy;
    long *start;     // ncx * ncy + 1 offsets into items
    MONSTER **items; // each cell's monsters, in list order
};

struct HIT_SQUARE {
    MONSTER *monster;
    long cx0, cx1, cy0, cy1; // cells covered
};

void free_hit_grid(HIT_GRID *g) {
    free(g->start);
    free(g->items);
    g->start = NULL;
    g->items = NULL;
}

// FALSE when the grid cannot be made (allocation, coordinates beyond what a
// grid spans): the caller then walks the whole list.
bool build_hit_grid(const LIST *monsters, HIT_GRID *g) {
    memset(g, 0, sizeof(*g));
    const int n = monsters->nb_items;
    HIT_SQUARE *sq = n > 0 ? (HIT_SQUARE *)malloc(sizeof(HIT_SQUARE) * (size_t)n) : NULL;
    if (n > 0 && !sq)
        return false;
    // the squares that can hold a point: a positive side and finite edges
    int nsq = 0;
    double x0 = HUGE_VAL, x1 = -HUGE_VAL, y0 = HUGE_VAL, y1 = -HUGE_VAL, side_max = 0;
    for (LIST_NODE *node = monsters->start; node && nsq < n; node = node->next) {
        MONSTER *m = (MONSTER *)node->ptr;
        const double mx = m->physics.position[0], my = m->physics.position[1];
        const double side = 2.0 * m->physics.sz;
        if (!(side > 0) || !std::isfinite(mx) || !std::isfinite(my) || !std::isfinite(mx + side) ||
            !std::isfinite(my - side))
            continue;
        x0 = std::min(x0, mx);
        x1 = std::max(x1, mx + side);
        y0 = std::min(y0, my - side);
        y1 = std::max(y1, my);
        side_max = std::max(side_max, side);
        sq[nsq++].monster = m;
    }
    if (nsq == 0) { // no square can hold a bullet: an empty grid
        free(sq);
        return true;
    }
    const double span_x = x1 - x0, span_y = y1 - y0;
    if (!std::isfinite(span_x) || !std::isfinite(span_y)) {
        free(sq);
        return false;
    }
    double cell = std::max(HIT_GRID_MIN_CELL, side_max);
    while ((span_x / cell + 1) * (span_y / cell + 1) > (double)HIT_GRID_MAX_CELLS)
        cell *= 2;
    g->x0 = x0;
    g->y0 = y0;
    g->cell = cell;
    g->ncx = (long)(span_x / cell) + 1;
    g->ncy = (long)(span_y / cell) + 1;
    const long ncells = g->ncx * g->ncy;

    long total = 0;
    for (int i = 0; i < nsq; i++) {
        HIT_SQUARE &q = sq[i];
        const double mx = q.monster->physics.position[0], my = q.monster->physics.position[1];
        const double side = 2.0 * q.monster->physics.sz;
        q.cx0 = std::min((long)((mx - x0) / cell), g->ncx - 1);
        q.cx1 = std::min((long)((mx + side - x0) / cell), g->ncx - 1);
        q.cy0 = std::min((long)((my - side - y0) / cell), g->ncy - 1);
        q.cy1 = std::min((long)((my - y0) / cell), g->ncy - 1);
        total += (q.cx1 - q.cx0 + 1) * (q.cy1 - q.cy0 + 1);
    }
    g->start = (long *)calloc((size_t)ncells + 1, sizeof(long));
    g->items = (MONSTER **)malloc(sizeof(MONSTER *) * (size_t)total);
    if (!g->start || !g->items) {
        free_hit_grid(g);
        free(sq);
        return false;
    }
    // counting sort by cell; filling in list order keeps each cell in list order
    for (int i = 0; i < nsq; i++)
        for (long cy = sq[i].cy0; cy <= sq[i].cy1; cy++)
            for (long cx = sq[i].cx0; cx <= sq[i].cx1; cx++)
                g->start[cy * g->ncx + cx + 1]++;
    for (long c = 0; c < ncells; c++)
        g->start[c + 1] += g->start[c];
    long *fill = (long *)malloc(sizeof(long) * (size_t)ncells);
    if (!fill) {
        free_hit_grid(g);
        free(sq);
        return false;
    }
    memcpy(fill, g->start, sizeof(long) * (size_t)ncells);
    for (int i = 0; i < nsq; i++)
        for (long cy = sq[i].cy0; cy <= sq[i].cy1; cy++)
            for (long cx = sq[i].cx0; cx <= sq[i].cx1; cx++)
                g->items[fill[cy * g->ncx + cx]++] = sq[i].monster;
    free(fill);
    free(sq);
    return true;
}

// hit_monsters_reference through the grid: the same hits in the same order.
int hit_monsters_grid(LEVEL *level, PLAYER *player, PARTICLE *bullet, const HIT_GRID *g) {
    if (!g->start)
        return 0;
    const double qx = (bullet->object.position[0] - g->x0) / g->cell;
    const double qy = (bullet->object.position[1] - g->y0) / g->cell;
    if (!(qx >= 0 && qx < (double)g->ncx && qy >= 0 && qy < (double)g->ncy))
        return 0;
    const long c = (long)qy * g->ncx + (long)qx;
    int hits = 0;
    for (long k = g->start[c]; k < g->start[c + 1]; k++) {
        MONSTER *monster = g->items[k];
        if (bullet_inside(bullet, monster)) {
            apply_hit(level, player, bullet, monster);
            hits++;
        }
    }
    return hits;
}

// The hit test of one bullet pass: the grid when LEVEL_FAST_HITS is on and
// the grid could be built (made at the first bullet that asks), else the
// reference's walk of the whole list.
struct HIT_TEST {
    bool fast, tried, built;
    HIT_GRID grid;
};

int test_bullet(HIT_TEST *t, LEVEL *level, PLAYER *player, PARTICLE *bullet) {
    if (t->fast && !t->tried) {
        t->tried = true;
        t->built = build_hit_grid(level->monster_list, &t->grid);
    }
    if (t->built)
        return hit_monsters_grid(level, player, bullet, &t->grid);
    return hit_monsters_reference(level, player, bullet);
}

void end_hit_test(HIT_TEST *t) {
    if (t->built)
        free_hit_grid(&t->grid);
}

void age_bullets(LEVEL *level, PLAYER *player, const double *friction, double delta_t) {
    if (!level->particle_system_bullets || !level->particle_system_bullets->list)
        return;
    HIT_TEST test = {};
    test.fast = (get_level_fast_paths() & LEVEL_FAST_HITS) != 0;
    LIST *list = level->particle_system_bullets->list;
    list_foreach_safe(node, next, list) {
        PARTICLE *bullet = (PARTICLE *)node->ptr;
        if (!age_particle(bullet, delta_t)) {
            void *ptr = remove_list_node_f(list, node);
            Free(ptr);
            continue;
        }
        test_bullet(&test, level, player, bullet);
        animate_physics(level, &bullet->object, friction, delta_t);
    }
    end_hit_test(&test);
}

void move_monsters(LEVEL *level, const PLAYER *player, const double *friction, double delta_t) {
    LIST *list = level->monster_list;
    list_foreach_safe(node, next, list) {
        MONSTER *monster = (MONSTER *)node->ptr;
        if (monster->attr.life <= 0) {
            MONSTER *mtokill = (MONSTER *)remove_list_node_f(list, node);
            Free(mtokill);
            continue;
        }
        monster->physics.can_jump = 0;
        animate_physics(level, &monster->physics, friction, delta_t);
        if (get_level_data(level, &monster->physics, 0, 0, NULL, NULL) == CELL_ROCK)
            monster->attr.life = 0;

        const double dx = monster->physics.position[0] - player->physics.position[0];
        const double dy = monster->physics.position[1] - player->physics.position[1];
        if (level->native_w / 2 > dx) {
            const double dist = std::sqrt(dx * dx + dy * dy);
            // a monster standing exactly on the player has no direction: it keeps its own
            if (dist > 0) {
                VECTOR3D_SET(monster->physics.speed, -CHASE_SPEED * dx / dist, -CHASE_SPEED * dy / dist, 0);
                VECTOR3D_SET(monster->physics.acceleration, -CHASE_SPEED * dx / dist,
                             -CHASE_SPEED * dy / dist, 0);
            }
        }
    }
}

// One friction for everything the level moves.
const double LEVEL_FRICTION[3] = {0, 500, 0};

} // namespace

bool bullet_inside(const PARTICLE *bullet, const MONSTER *monster) {
    const double bx = bullet->object.position[0], by = bullet->object.position[1];
    const double mx = monster->physics.position[0], my = monster->physics.position[1];
    const double side = 2.0 * monster->physics.sz;
    return mx < bx && bx < mx + side && my - side < by && by < my;
}

void apply_hit(LEVEL *level, PLAYER *player, PARTICLE *bullet, MONSTER *monster) {
    bullet->lifetime = 0;
    monster->attr.life = 0;
    reward_kill(player);
    spray_blood(level, monster);
}

int animate_level(LEVEL *level, PLAYER *player, double delta_t) {
    __k_assert(level, return FALSE);
    // kept spaced: the macro logs it as written, "level -> monster_list is NULL ..."
    // clang-format off
    __k_assert(level -> monster_list, return FALSE);
    // clang-format on
    __k_assert(player, return FALSE);
    age_effects(level, LEVEL_FRICTION, delta_t);
    age_bullets(level, player, LEVEL_FRICTION, delta_t);
    move_monsters(level, player, LEVEL_FRICTION, delta_t);
    return TRUE;
}

int animate_effects(LEVEL *level, double delta_t) {
    age_effects(level, LEVEL_FRICTION, delta_t);
    return TRUE;
}

int animate_bullets(LEVEL *level, PLAYER *player, double delta_t) {
    age_bullets(level, player, LEVEL_FRICTION, delta_t);
    return TRUE;
}

int animate_monsters(LEVEL *level, const PLAYER *player, double delta_t) {
    move_monsters(level, player, LEVEL_FRICTION, delta_t);
    return TRUE;
}

int bullet_hits(LEVEL *level, PLAYER *player) {
    if (!level->particle_system_bullets || !level->particle_system_bullets->list)
        return 0;
    HIT_TEST test = {};
    test.fast = (get_level_fast_paths() & LEVEL_FAST_HITS) != 0;
    int hits = 0;
    for (LIST_NODE *node = level->particle_system_bullets->list->start; node; node = node->next)
        hits += test_bullet(&test, level, player, (PARTICLE *)node->ptr);
    end_hit_test(&test);
    return hits;
}
