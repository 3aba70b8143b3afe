// Level drawing: the visible cells, the monsters and both particle systems.
//
// Two ways give the same pixels: one Allegro call per shape, or (the
// LEVEL_FAST_DRAW path) the same triangles gathered into vertex arrays and
// drawn with a few al_draw_indexed_prim calls. A batch is flushed before any shape
// that keeps its own call (a tile bitmap), so the drawing order holds.
#include "level.h"

#include <allegro5/allegro_primitives.h>

#include <cstdlib>
#include <cstring>

namespace {

// Vertices gathered before one al_draw_indexed_prim call (a few hundred
// shapes), and their triangles' indexes.
const int DRAW_BATCH_VERTICES = 4096;
const int DRAW_BATCH_INDEXES = 3 * DRAW_BATCH_VERTICES;

struct TRI_BATCH {
    ALLEGRO_VERTEX *vtx; // DRAW_BATCH_VERTICES slots; null: one call per shape
    int *idx;            // DRAW_BATCH_INDEXES slots
    int nv, ni;
};

void flush_batch(TRI_BATCH *b) {
    if (b->vtx && b->ni > 0)
        al_draw_indexed_prim(b->vtx, NULL, NULL, b->idx, b->ni, ALLEGRO_PRIM_TRIANGLE_LIST);
    b->nv = 0;
    b->ni = 0;
}

void set_vertex(ALLEGRO_VERTEX *vtx, float x, float y, float u, float v, ALLEGRO_COLOR color) {
    vtx->x = x;
    vtx->y = y;
    vtx->z = 0;
    vtx->u = u;
    vtx->v = v;
    vtx->color = color;
}

// Room for a shape of nv vertices and ni indexes; the index of its first vertex.
int reserve(TRI_BATCH *b, int nv, int ni) {
    if (b->nv + nv > DRAW_BATCH_VERTICES || b->ni + ni > DRAW_BATCH_INDEXES)
        flush_batch(b);
    const int first = b->nv;
    b->nv += nv;
    return first;
}

void add_triangle(TRI_BATCH *b, int i0, int i1, int i2) {
    b->idx[b->ni++] = i0;
    b->idx[b->ni++] = i1;
    b->idx[b->ni++] = i2;
}

// The triangles of al_draw_rectangle(x1, y1, x2, y2, color, thickness) for
// a positive thickness: its ten-vertex strip around the frame (not four
// edge quads, which would miss the corner pixels).
void outline(TRI_BATCH *b, float x1, float y1, float x2, float y2, ALLEGRO_COLOR color, float thickness) {
    if (!b->vtx) {
        al_draw_rectangle(x1, y1, x2, y2, color, thickness);
        return;
    }
    const float t = thickness / 2;
    const int f = reserve(b, 10, 24);
    ALLEGRO_VERTEX *v = b->vtx + f;
    set_vertex(&v[0], x1 - t, y1 - t, -t, -t, color);
    set_vertex(&v[1], x1 + t, y1 + t, t, t, color);
    set_vertex(&v[2], x2 + t, y1 - t, x2 - x1 + t, -t, color);
    set_vertex(&v[3], x2 - t, y1 + t, x2 - x1 - t, t, color);
    set_vertex(&v[4], x2 + t, y2 + t, x2 - x1 + t, y2 - y1 + t, color);
    set_vertex(&v[5], x2 - t, y2 - t, x2 - x1 - t, y2 - y1 - t, color);
    set_vertex(&v[6], x1 - t, y2 + t, -t, y2 - y1 + t, color);
    set_vertex(&v[7], x1 + t, y2 - t, t, y2 - y1 - t, color);
    set_vertex(&v[8], x1 - t, y1 - t, -t, -t, color);
    set_vertex(&v[9], x1 + t, y1 + t, t, t, color);
    for (int k = 0; k < 8; k++) // a strip's odd triangles are wound the other way round
        add_triangle(b, f + k + (k & 1), f + k + 1 - (k & 1), f + k + 2);
}

// The two triangles of al_draw_filled_rectangle's fan (x1,y1) (x1,y2)
// (x2,y2) (x2,y1).
void filled(TRI_BATCH *b, float x1, float y1, float x2, float y2, ALLEGRO_COLOR color) {
    if (!b->vtx) {
        al_draw_filled_rectangle(x1, y1, x2, y2, color);
        return;
    }
    const int f = reserve(b, 4, 6);
    ALLEGRO_VERTEX *v = b->vtx + f;
    set_vertex(&v[0], x1, y1, 0, 0, color);
    set_vertex(&v[1], x1, y2, 0, y2 - y1, color);
    set_vertex(&v[2], x2, y2, x2 - x1, y2 - y1, color);
    set_vertex(&v[3], x2, y1, x2 - x1, 0, color);
    add_triangle(b, f, f + 1, f + 2);
    add_triangle(b, f, f + 2, f + 3);
}

void draw_cell(const LEVEL *lvl, TRI_BATCH *b, int code, float x1, float y1, float x2, float y2) {
    switch (code) {
    case CELL_ROCK:
        outline(b, x1, y1, x2, y2, al_map_rgb(255, 255, 255), 2);
        break;
    case CELL_GREY_WALL:
        outline(b, x1, y1, x2, y2, al_map_rgb(155, 155, 155), 2);
        break;
    case CELL_RED_WALL:
        outline(b, x1, y1, x2, y2, al_map_rgb(155, 55, 55), 2);
        break;
    case CELL_EXIT:
    case CELL_PICKUP:
        if (lvl->tiles[3]) {
            flush_batch(b);
            const int bw = al_get_bitmap_width(lvl->tiles[3]);
            const int bh = al_get_bitmap_height(lvl->tiles[3]);
            al_draw_bitmap(lvl->tiles[3], x1 + lvl->tilew / 2 - bw / 2, y1 + lvl->tileh - bh, 0);
        } else {
            filled(b, x1, y1, x2, y2, al_map_rgb(255, 255, 255));
        }
        break;
    default:
        break;
    }
}

void draw_cells(const LEVEL *lvl, TRI_BATCH *b, int px, int py, int w, int h) {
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
            draw_cell(lvl, b, lvl->cells[cx][cy], (float)x1, (float)y1, (float)(x1 + tilew),
                      (float)(y1 + tileh));
        }
    }
}

// True when drawing coordinates are target pixels: the current transform
// is the identity and the projection the target's own (Allegro's default).
bool pixel_coordinates(ALLEGRO_BITMAP *target) {
    ALLEGRO_TRANSFORM id, ortho;
    al_identity_transform(&id);
    al_identity_transform(&ortho);
    al_orthographic_transform(&ortho, 0, 0, -1, al_get_bitmap_width(target), al_get_bitmap_height(target), 1);
    const ALLEGRO_TRANSFORM *t = al_get_current_transform();
    const ALLEGRO_TRANSFORM *p = al_get_current_projection_transform();
    return t && p && memcmp(t->m, id.m, sizeof(id.m)) == 0 && memcmp(p->m, ortho.m, sizeof(ortho.m)) == 0;
}

void draw_monsters(const LEVEL *lvl, TRI_BATCH *b, int px, int py, int w, int h) {
    if (!lvl->monster_list)
        return;
    const ALLEGRO_COLOR red = al_map_rgb(255, 0, 0);
    // Batches skip the outlines that lie wholly beyond the clipping
    // rectangle: their triangles cover no pixel the target keeps.
    ALLEGRO_BITMAP *target = al_get_target_bitmap();
    const bool cull = b->vtx && target && pixel_coordinates(target);
    float clip_x0 = 0, clip_y0 = 0, clip_x1 = 0, clip_y1 = 0;
    if (cull) {
        int cx, cy, cw, ch;
        al_get_clipping_rectangle(&cx, &cy, &cw, &ch);
        clip_x0 = (float)cx - 2;
        clip_y0 = (float)cy - 2;
        clip_x1 = (float)cx + cw + 2;
        clip_y1 = (float)cy + ch + 2;
    }
    for (LIST_NODE *node = lvl->monster_list->start; node; node = node->next) {
        const MONSTER *monster = (const MONSTER *)node->ptr;
        const double sz = monster->physics.sz;
        const double sx = monster->physics.position[0] + w / 2 - px - sz;
        const double sy = monster->physics.position[1] + h / 2 - py;
        // the arguments al_draw_rectangle receives
        const float x1 = (float)sx, y1 = (float)sy, x2 = (float)(sx + 2 * sz), y2 = (float)(sy - 2 * sz);
        if (cull) {
            // the strip's corners lie half the thickness beyond the frame
            const float lo_x = (x1 < x2 ? x1 : x2) - 1, hi_x = (x1 < x2 ? x2 : x1) + 1;
            const float lo_y = (y1 < y2 ? y1 : y2) - 1, hi_y = (y1 < y2 ? y2 : y1) + 1;
            if (hi_x < clip_x0 || lo_x > clip_x1 || hi_y < clip_y0 || lo_y > clip_y1)
                continue;
        }
        outline(b, x1, y1, x2, y2, red, 1);
    }
}

} // namespace

int draw_level(LEVEL *lvl, int px, int py, int w, int h) {
    __k_assert(lvl, return TRUE);
    const bool fast = (get_level_fast_paths() & LEVEL_FAST_DRAW) != 0;
    TRI_BATCH batch = {NULL, NULL, 0, 0};
    if (fast) {
        batch.vtx = (ALLEGRO_VERTEX *)malloc(sizeof(ALLEGRO_VERTEX) * DRAW_BATCH_VERTICES);
        batch.idx = (int *)malloc(sizeof(int) * DRAW_BATCH_INDEXES);
        if (!batch.vtx || !batch.idx) { // the same pixels, one call per shape
            free(batch.vtx);
            free(batch.idx);
            batch.vtx = NULL;
            batch.idx = NULL;
        }
    }
    draw_cells(lvl, &batch, px, py, w, h);
    flush_batch(&batch);
    draw_monsters(lvl, &batch, px, py, w, h);
    flush_batch(&batch);
    free(batch.vtx);
    free(batch.idx);
    const double left = (double)px - w / 2, top = (double)py - h / 2;
    int (*draw)(PARTICLE_SYSTEM *, double, double, int, int, double) =
        fast ? draw_particle_batched : draw_particle;
    if (lvl->particle_system_effects)
        draw(lvl->particle_system_effects, left, top, w, h, 50.0);
    if (lvl->particle_system_bullets)
        draw(lvl->particle_system_bullets, left, top, w, h, 50.0);
    return TRUE;
}
