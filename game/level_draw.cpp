// Level drawing, the LEVEL_FAST_DRAW way: the visible cells, the monsters and
// both particle systems with the pixels of draw_level_reference (one Allegro
// call per shape), their triangles gathered into batches (k_batch.h) and
// drawn with a few al_draw_indexed_prim calls. A batch is flushed before any
// shape that keeps its own call (a tile bitmap), so the drawing order holds.
#include "level_reference.h"

#include <allegro5/allegro_primitives.h>

#include <korvane/k_batch.h>

#include <cstring>
#include <vector>

namespace {

void draw_cell(const LEVEL *lvl, K_BATCH *b, int code, float x1, float y1, float x2, float y2) {
    switch (code) {
    case CELL_ROCK:
        k_batch_rectangle(b, x1, y1, x2, y2, al_map_rgb(255, 255, 255), 2);
        break;
    case CELL_GREY_WALL:
        k_batch_rectangle(b, x1, y1, x2, y2, al_map_rgb(155, 155, 155), 2);
        break;
    case CELL_RED_WALL:
        k_batch_rectangle(b, x1, y1, x2, y2, al_map_rgb(155, 55, 55), 2);
        break;
    case CELL_EXIT:
    case CELL_PICKUP:
        if (lvl->tiles[3]) {
            k_batch_flush(b);
            const int bw = al_get_bitmap_width(lvl->tiles[3]);
            const int bh = al_get_bitmap_height(lvl->tiles[3]);
            al_draw_bitmap(lvl->tiles[3], x1 + lvl->tilew / 2 - bw / 2, y1 + lvl->tileh - bh, 0);
        } else {
            k_batch_filled_rectangle(b, x1, y1, x2, y2, al_map_rgb(255, 255, 255));
        }
        break;
    default:
        break;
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

struct VIEW_CELL {
    int code;
    float x1, y1, x2, y2;
};

// The visible cells drawn as bars, when that gives their pixels: a view
// whose drawn cells are all rock, in target pixels. Rock outlines are
// opaque white frames two pixels thick around whole-pixel corners, so the
// order they are drawn in does not matter, a pixel covered twice is as one
// covered once, and no pixel centre lies on an edge: the frames' pixels are
// those of their union. That union is one two-pixel bar along every grid
// line, for every run of cells on either side of it, with the frames'
// corners: a few hundred rectangles instead of eight triangles per cell.
// False (nothing drawn) when the view holds cells of another kind or the
// coordinates are not target pixels.
bool draw_rock_bars(const LEVEL *lvl, K_BATCH *b, int px, int py, int w, int h) {
    ALLEGRO_BITMAP *target = al_get_target_bitmap();
    if (lvl->tilew <= 2 || lvl->tileh <= 2 || !target || !pixel_coordinates(target))
        return false;
    std::vector<VIEW_CELL> cells;
    bool others = false;
    walk_view_cells(lvl, px, py, w, h, [&](int code, float x1, float y1, float x2, float y2) {
        others = others || code == CELL_GREY_WALL || code == CELL_RED_WALL || code == CELL_EXIT ||
                 code == CELL_PICKUP;
        cells.push_back({code, x1, y1, x2, y2});
    });
    if (others)
        return false;
    if (cells.empty())
        return true;
    // the visible cells make a rectangle of columns, each walked top to bottom
    size_t rows = 1;
    while (rows < cells.size() && cells[rows].x1 == cells[0].x1)
        rows++;
    const size_t cols = cells.size() / rows;
    if (cols * rows != cells.size())
        return false;
    auto rock = [&](size_t c, size_t r) { return cells[c * rows + r].code == CELL_ROCK; };
    auto left = [&](size_t c) { return c < cols ? cells[c * rows].x1 : cells[(cols - 1) * rows].x2; };
    auto top = [&](size_t r) { return r < rows ? cells[r].y1 : cells[rows - 1].y2; };
    const ALLEGRO_COLOR white = al_map_rgb(255, 255, 255);
    for (size_t r = 0; r <= rows; r++) // the bars along row lines
        for (size_t c = 0; c < cols;) {
            auto on = [&](size_t k) { return (r < rows && rock(k, r)) || (r > 0 && rock(k, r - 1)); };
            if (!on(c)) {
                c++;
                continue;
            }
            const size_t first = c;
            while (c < cols && on(c))
                c++;
            k_batch_filled_rectangle(b, left(first) - 1, top(r) - 1, left(c) + 1, top(r) + 1, white);
        }
    for (size_t c = 0; c <= cols; c++) // the bars along column lines
        for (size_t r = 0; r < rows;) {
            auto on = [&](size_t k) { return (c < cols && rock(c, k)) || (c > 0 && rock(c - 1, k)); };
            if (!on(r)) {
                r++;
                continue;
            }
            const size_t first = r;
            while (r < rows && on(r))
                r++;
            k_batch_filled_rectangle(b, left(c) - 1, top(first) - 1, left(c) + 1, top(r) + 1, white);
        }
    return true;
}

void draw_monsters(const LEVEL *lvl, K_BATCH *b, int px, int py, int w, int h) {
    if (!lvl->monster_list)
        return;
    const ALLEGRO_COLOR red = al_map_rgb(255, 0, 0);
    // Batches skip the outlines that lie wholly beyond the clipping
    // rectangle: their triangles cover no pixel the target keeps.
    ALLEGRO_BITMAP *target = al_get_target_bitmap();
    const bool cull = target && pixel_coordinates(target);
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
        // the arguments the reference's al_draw_rectangle receives
        const MONSTER_OUTLINE o = monster_outline((const MONSTER *)node->ptr, px, py, w, h);
        const float x1 = o.x1, y1 = o.y1, x2 = o.x2, y2 = o.y2;
        if (cull) {
            // the strip's corners lie half the thickness beyond the frame
            const float lo_x = (x1 < x2 ? x1 : x2) - 1, hi_x = (x1 < x2 ? x2 : x1) + 1;
            const float lo_y = (y1 < y2 ? y1 : y2) - 1, hi_y = (y1 < y2 ? y2 : y1) + 1;
            if (hi_x < clip_x0 || lo_x > clip_x1 || hi_y < clip_y0 || lo_y > clip_y1)
                continue;
        }
        k_batch_rectangle(b, x1, y1, x2, y2, red, 1);
    }
}

} // namespace

int draw_level(LEVEL *lvl, int px, int py, int w, int h) {
    __k_assert(lvl, return TRUE);
    K_BATCH batch;
    if (!(get_level_fast_paths() & LEVEL_FAST_DRAW) || !k_batch_init(&batch))
        return draw_level_reference(lvl, px, py, w, h);
    if (!draw_rock_bars(lvl, &batch, px, py, w, h))
        walk_view_cells(lvl, px, py, w, h, [&](int code, float x1, float y1, float x2, float y2) {
            draw_cell(lvl, &batch, code, x1, y1, x2, y2);
        });
    k_batch_flush(&batch);
    draw_monsters(lvl, &batch, px, py, w, h);
    k_batch_flush(&batch);
    k_batch_free(&batch);
    draw_level_particles(lvl, px, py, w, h, draw_particle_batched);
    return TRUE;
}
