// Level drawing: the visible cells, the monsters and both particle systems.
#include "level.h"

#include <allegro5/allegro_primitives.h>

namespace {

void draw_cell(const LEVEL *lvl, int code, float x1, float y1, float x2, float y2) {
    switch (code) {
    case CELL_ROCK:
        al_draw_rectangle(x1, y1, x2, y2, al_map_rgb(255, 255, 255), 2);
        break;
    case CELL_GREY_WALL:
        al_draw_rectangle(x1, y1, x2, y2, al_map_rgb(155, 155, 155), 2);
        break;
    case CELL_RED_WALL:
        al_draw_rectangle(x1, y1, x2, y2, al_map_rgb(155, 55, 55), 2);
        break;
    case CELL_EXIT:
    case CELL_PICKUP:
        if (lvl->tiles[3]) {
            const int bw = al_get_bitmap_width(lvl->tiles[3]);
            const int bh = al_get_bitmap_height(lvl->tiles[3]);
            al_draw_bitmap(lvl->tiles[3], x1 + lvl->tilew / 2 - bw / 2, y1 + lvl->tileh - bh, 0);
        } else {
            al_draw_filled_rectangle(x1, y1, x2, y2, al_map_rgb(255, 255, 255));
        }
        break;
    default:
        break;
    }
}

void draw_cells(const LEVEL *lvl, int px, int py, int w, int h) {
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
            draw_cell(lvl, lvl->cells[cx][cy], (float)x1, (float)y1, (float)(x1 + tilew),
                      (float)(y1 + tileh));
        }
    }
}

void draw_monsters(const LEVEL *lvl, int px, int py, int w, int h) {
    if (!lvl->monster_list)
        return;
    const ALLEGRO_COLOR red = al_map_rgb(255, 0, 0);
    for (LIST_NODE *node = lvl->monster_list->start; node; node = node->next) {
        const MONSTER *monster = (const MONSTER *)node->ptr;
        const double sz = monster->physics.sz;
        const double sx = monster->physics.position[0] + w / 2 - px - sz;
        const double sy = monster->physics.position[1] + h / 2 - py;
        al_draw_rectangle(sx, sy, sx + 2 * sz, sy - 2 * sz, red, 1);
    }
}

} // namespace

int draw_level(LEVEL *lvl, int px, int py, int w, int h) {
    __k_assert(lvl, return TRUE);
    draw_cells(lvl, px, py, w, h);
    draw_monsters(lvl, px, py, w, h);
    const double left = (double)px - w / 2, top = (double)py - h / 2;
    if (lvl->particle_system_effects)
        draw_particle(lvl->particle_system_effects, left, top, w, h, 50.0);
    if (lvl->particle_system_bullets)
        draw_particle(lvl->particle_system_bullets, left, top, w, h, 50.0);
    return TRUE;
}
