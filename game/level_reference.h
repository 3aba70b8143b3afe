// level_reference.h: inside the level module only (not for the game's other
// parts): the reference implementations of the level's fast paths
// (level_reference.cpp), and the rules a fast path shares with its reference.
// level.h tells the shape: where the switch between the two is set and read.
#ifndef QUORVEX_LEVEL_REFERENCE_H
#define QUORVEX_LEVEL_REFERENCE_H

#include "level.h"

// Beyond this length a move is not swept: no level is that many pixels
// across, and a sweep of a non-finite or astronomically long move would
// never end (inc += sz stops changing inc once inc is large enough).
const double LEVEL_MAX_SWEEP = 1e9;

// The square a bullet must enter: side 2 * sz, bottom-left corner at the
// monster's position, all bounds strict.
bool bullet_inside(const PARTICLE *bullet, const MONSTER *monster);

// A bullet inside a monster: both are spent, the player is rewarded, the
// monster bleeds.
void apply_hit(LEVEL *level, PLAYER *player, PARTICLE *bullet, MONSTER *monster);

// A monster's red outline in view pixels, for the w by h view around (px,
// py): the corners the drawing receives, (x1, y1) the bottom-left of its
// square of side 2 * sz and (x2, y2) the top-right.
struct MONSTER_OUTLINE {
    float x1, y1, x2, y2;
};
inline MONSTER_OUTLINE monster_outline(const MONSTER *monster, int px, int py, int w, int h) {
    const double sz = monster->physics.sz;
    const double sx = monster->physics.position[0] + w / 2 - px - sz;
    const double sy = monster->physics.position[1] + h / 2 - py;
    return {(float)sx, (float)sy, (float)(sx + 2 * sz), (float)(sy - 2 * sz)};
}

// The outlines' thickness in view pixels at scale 1: cells, monsters.
const float LEVEL_CELL_LINE = 2, LEVEL_MONSTER_LINE = 1;

// Calls cell(code, x1, y1, x2, y2) for every grid cell in the w by h view
// around (px, py), column by column from the left, top to bottom in each,
// with the cell's corners in view pixels.
template <class CELL> void walk_view_cells(const LEVEL *lvl, int px, int py, int w, int h, CELL cell) {
    if (!lvl->cells || lvl->tilew <= 0 || lvl->tileh <= 0)
        return;
    const long long tilew = lvl->tilew, tileh = lvl->tileh;
    // wide integers: a camera near the int limits must not overflow
    const long long left = (long long)px - w / 2, top = (long long)py - h / 2;
    const long long startx = left / tilew, starty = top / tileh;
    const long long endx = w / tilew + 1, endy = h / tileh + 1;
    const long long mx = left - tilew * startx, my = top - tileh * starty;
    for (long long x = 0; x <= endx; x++) {
        const long long cx = x + startx;
        if (cx < 0 || cx >= lvl->w)
            continue;
        for (long long y = 0; y <= endy; y++) {
            const long long cy = y + starty;
            if (cy < 0 || cy >= lvl->h)
                continue;
            const long long x1 = tilew * x - mx, y1 = tileh * y - my;
            cell(lvl->cells[cx][cy], (float)x1, (float)y1, (float)(x1 + tilew), (float)(y1 + tileh));
        }
    }
}

// LEVEL_FAST_SWEEP's reference: animate_physics probing every step of the
// swept segment. TRUE.
int animate_physics_reference(LEVEL *level, PHYSICS *physics, const double *friction, double delta_t);
// Its sweep alone, for an object already moved from old_pos: every sz along
// the segment, the probes of test_coord, stopping at the first contact.
void sweep_from(LEVEL *level, PHYSICS *physics, const double *friction, const double *old_pos);

// LEVEL_FAST_HITS's reference: one bullet against every monster, in list
// order (dead ones too); each monster it is inside is hit. The hit count.
int hit_monsters_reference(LEVEL *level, PLAYER *player, PARTICLE *bullet);

// LEVEL_FAST_DRAW's reference: draw_level_fitted with one Allegro call per
// shape, the outlines thickened for fit (fit_thickness; null: as they are).
// TRUE.
int draw_level_reference(LEVEL *lvl, int px, int py, int w, int h, const DRAW_FIT *fit);

// The effect particles, then the bullets, of the w by h view around (px,
// py), each system drawn by draw (draw_particle or draw_particle_batched).
void draw_level_particles(LEVEL *lvl, int px, int py, int w, int h,
                          int (*draw)(PARTICLE_SYSTEM *, double, double, int, int, double));

#endif
