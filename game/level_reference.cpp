// The reference implementations of the level's fast paths: each rule
// written the straightforward way, as the game means it. The fast versions
// (level_physics.cpp, level_logic.cpp, level_draw.cpp) must give exactly
// what these give; the identity tests and the benchmark run both. The
// switch between the two lives here as well.
#include "level_reference.h"

#include <allegro5/allegro_primitives.h>

namespace {
// Every flag starts on, so the fast paths run until set_level_fast_paths turns them off.
int level_fast_paths = LEVEL_FAST_ALL;
}

// Bits outside LEVEL_FAST_ALL are dropped. The previous flags are returned so that a caller can
// put them back afterwards.
int set_level_fast_paths(int flags) {
    const int was = level_fast_paths;
    level_fast_paths = flags & LEVEL_FAST_ALL;
    return was;
}

int get_level_fast_paths(void) {
    return level_fast_paths;
}

int animate_physics_reference(LEVEL *level, PHYSICS *physics, const double *friction, double delta_t) {
    VECTOR3D old_pos;
    // The copy must come before the update, which overwrites the position the sweep starts from.
    copy_point(physics->position, old_pos);
    update_physics_position(physics, delta_t);
    sweep_from(level, physics, friction, old_pos);
    return TRUE;
}

void sweep_from(LEVEL *level, PHYSICS *physics, const double *friction, const double *old_pos) {
    VECTOR3D from;
    copy_point(old_pos, from);
    const double d = distance(from, physics->position);
    // The size is also the step length: at zero or below, inc would never reach d and the loop
    // would not end. The corrected size stays in the object.
    if (physics->sz <= 0)
        physics->sz = 1;
    const double steps = physics->sz;

    // A move shorter than one step, or one whose length is NaN or too large, goes to the else
    // branch and is probed at its end point only.
    if (d >= steps && d <= LEVEL_MAX_SWEEP) {
        double pos_delta[3];
        for (int i = 0; i < 3; i++)
            pos_delta[i] = (physics->position[i] - from[i]) / d;
        // Starting one step back makes the first probe fall on the old position. With sz 10 and d
        // 25, inc takes the values 0, 10, 20 and 25.
        double inc = -steps;
        while (d > inc) {
            inc += steps;
            if (inc > d)
                inc = d;
            for (int i = 0; i < 3; i++)
                physics->position[i] = from[i] + pos_delta[i] * inc;
            // test_coord has already pushed the object out and changed its speed, so the rest of
            // the move is dropped.
            if (test_coord(level, physics, friction, 0, 0))
                break;
        }
    } else {
        test_coord(level, physics, friction, 0, 0);
    }
}

int hit_monsters_reference(LEVEL *level, PLAYER *player, PARTICLE *bullet) {
    int hits = 0;
    // The walk goes on after a hit, so one bullet can hit several overlapping monsters and earn a
    // reward for each. List order matters because each hit draws from rand().
    for (LIST_NODE *mnode = level->monster_list->start; mnode; mnode = mnode->next) {
        MONSTER *monster = (MONSTER *)mnode->ptr;
        if (bullet_inside(bullet, monster)) {
            apply_hit(level, player, bullet, monster);
            hits++;
        }
    }
    return hits;
}

namespace {

void draw_cell(const LEVEL *lvl, float thickness, int code, float x1, float y1, float x2, float y2) {
    switch (code) {
    case CELL_ROCK:
        al_draw_rectangle(x1, y1, x2, y2, al_map_rgb(255, 255, 255), thickness);
        break;
    case CELL_GREY_WALL:
        al_draw_rectangle(x1, y1, x2, y2, al_map_rgb(155, 155, 155), thickness);
        break;
    case CELL_RED_WALL:
        al_draw_rectangle(x1, y1, x2, y2, al_map_rgb(155, 55, 55), thickness);
        break;
    case CELL_EXIT:
    case CELL_PICKUP:
        if (lvl->tiles[3]) {
            const int bw = al_get_bitmap_width(lvl->tiles[3]);
            const int bh = al_get_bitmap_height(lvl->tiles[3]);
            // Centred across the cell and resting on its bottom edge: in a 32 by 32 cell, a 20 by
            // 40 bitmap is drawn at x1 + 6, y1 - 8.
            al_draw_bitmap(lvl->tiles[3], x1 + lvl->tilew / 2 - bw / 2, y1 + lvl->tileh - bh, 0);
        } else {
            al_draw_filled_rectangle(x1, y1, x2, y2, al_map_rgb(255, 255, 255));
        }
        break;
    default:
        break;
    }
}

void draw_monsters(const LEVEL *lvl, float thickness, int px, int py, int w, int h) {
    if (!lvl->monster_list)
        return;
    for (LIST_NODE *node = lvl->monster_list->start; node; node = node->next) {
        const MONSTER_OUTLINE o = monster_outline((const MONSTER *)node->ptr, px, py, w, h);
        al_draw_rectangle(o.x1, o.y1, o.x2, o.y2, al_map_rgb(255, 0, 0), thickness);
    }
}

} // namespace

// Later shapes cover earlier ones: cells, then monsters, then particles.
int draw_level_reference(LEVEL *lvl, int px, int py, int w, int h, const DRAW_FIT *fit) {
    const float cell_line = fit_thickness(fit, LEVEL_CELL_LINE);
    walk_view_cells(lvl, px, py, w, h, [&](int code, float x1, float y1, float x2, float y2) {
        draw_cell(lvl, cell_line, code, x1, y1, x2, y2);
    });
    draw_monsters(lvl, fit_thickness(fit, LEVEL_MONSTER_LINE), px, py, w, h);
    draw_level_particles(lvl, px, py, w, h, draw_particle);
    return TRUE;
}

void draw_level_particles(LEVEL *lvl, int px, int py, int w, int h,
                          int (*draw)(PARTICLE_SYSTEM *, double, double, int, int, double)) {
    // Halves are integer divisions, as in walk_view_cells, so odd view sizes round alike: w 641
    // gives 320.
    const double left = (double)px - w / 2, top = (double)py - h / 2;
    if (lvl->particle_system_effects)
        draw(lvl->particle_system_effects, left, top, w, h, 50.0);
    if (lvl->particle_system_bullets)
        draw(lvl->particle_system_bullets, left, top, w, h, 50.0);
}
