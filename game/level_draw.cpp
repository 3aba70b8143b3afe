// Level drawing, the LEVEL_FAST_DRAW way: the visible cells, the monsters and
// both particle systems with the pixels of draw_level_reference (one Allegro
// call per shape), their triangles gathered into batches (k_batch.h) and
// drawn with a few al_draw_indexed_prim calls. A batch is flushed before any
// shape that keeps its own call (a tile bitmap), so the drawing order holds.
#include "level_reference.h"

#include <allegro5/allegro_primitives.h>

#include <korvane/k_batch.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

void draw_cell(const LEVEL *lvl, K_BATCH *b, float thickness, int code, float x1, float y1, float x2,
               float y2) {
    switch (code) {
    case CELL_ROCK:
        k_batch_rectangle(b, x1, y1, x2, y2, al_map_rgb(255, 255, 255), thickness);
        break;
    case CELL_GREY_WALL:
        k_batch_rectangle(b, x1, y1, x2, y2, al_map_rgb(155, 155, 155), thickness);
        break;
    case CELL_RED_WALL:
        k_batch_rectangle(b, x1, y1, x2, y2, al_map_rgb(155, 55, 55), thickness);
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

// True when drawing coordinates are target pixels but for a whole-pixel
// shift: no pixel centre lies on a whole coordinate.
bool whole_pixels(const DRAW_FIT *fit) {
    return fit && fit->scale == 1.0f && fit->x == floorf(fit->x) && fit->y == floorf(fit->y);
}

struct VIEW_CELL {
    int code;
    float x1, y1, x2, y2;
};

// The visible cells drawn as bars, when that gives their pixels: a view
// whose drawn cells are all rock, their outlines two pixels thick, at whole
// pixel shifts. Rock outlines are opaque white frames around whole-pixel
// corners, so the order they are drawn in does not matter and a pixel
// covered twice is as one covered once: the frames' pixels are those of
// their union. That union is one two-pixel bar along every grid line, for
// every run of cells on either side of it, with the frames' corners: a few
// hundred rectangles instead of eight triangles per cell. At scale 1 no
// pixel centre lies on an edge. Scaled up, a centre may fall on a bar's
// edge, but then it falls on the same side of the union in the frames, and
// the rasterisers take or leave such a centre by the edge's side alone (the
// top-left rule); the identity tests move the camera through the grid's
// phases at several scales. Scaled down they do not always: Allegro's own
// rasteriser built by mingw-w64 gave one pixel of another frame at scales
// 0.96 and 0.8375. False (nothing drawn) when the view holds cells of
// another kind, or the scale is below 1, or the fit is not known.
bool draw_rock_bars(const LEVEL *lvl, K_BATCH *b, int px, int py, int w, int h, const DRAW_FIT *fit) {
    if (lvl->tilew <= 2 || lvl->tileh <= 2 || !fit || fit->scale < 1 || fit->x != floorf(fit->x) ||
        fit->y != floorf(fit->y))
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

// The cells as one image of the view, where many are in view. At target
// pixels (but for a whole-pixel shift) an outline two pixels thick around
// whole-pixel corners covers exactly the pixels of its frame grown by one
// all round less those of its frame shrunk by one (nothing, for a cell at
// most two pixels across or high), and a filled cell those of its frame:
// no pixel centre lies on an edge, and both rasterisers agree. So the cells
// are painted on the CPU into an image of the view in the reference's order,
// a later one over an earlier one, a run of equal solid ones down a column
// at once, and the image is drawn once: the cost follows the view's pixels
// rather than its cells (a level of 1 x 1 pixel cells puts a million in
// view, eight triangles each). The image is transparent where no cell is,
// so the target shows through as under the reference. Cells from the first
// one drawn as the tile bitmap (an exit or a pickup with tiles[3]) on are
// drawn one by one after the image, in their order. False (nothing drawn)
// when the view holds few cells, or the coordinates are not target pixels,
// or the clipping lets the target keep pixels beyond the view.
const long long kImageCells = 16384;

// The image, kept from frame to frame (the game draws from one thread), of
// the kind of the last target: a memory bitmap, or a video bitmap of
// `display`. Allegro turns a display's bitmaps into memory bitmaps when it
// goes, so the pointer stays good; it is released with Allegro's others.
struct CELL_IMAGE {
    ALLEGRO_BITMAP *bitmap = nullptr;
    ALLEGRO_DISPLAY *display = nullptr;
};
CELL_IMAGE cell_image;

// The image for a view of w x h drawn onto target, made anew when the last
// one does not fit; null when it cannot be made.
ALLEGRO_BITMAP *cell_image_for(ALLEGRO_BITMAP *target, int w, int h) {
    const bool memory = (al_get_bitmap_flags(target) & ALLEGRO_MEMORY_BITMAP) != 0;
    ALLEGRO_DISPLAY *display = memory ? nullptr : al_get_current_display();
    ALLEGRO_BITMAP *&image = cell_image.bitmap;
    if (image && (al_get_bitmap_width(image) != w || al_get_bitmap_height(image) != h ||
                  ((al_get_bitmap_flags(image) & ALLEGRO_MEMORY_BITMAP) != 0) != memory ||
                  cell_image.display != display)) {
        al_destroy_bitmap(image);
        image = nullptr;
    }
    if (!image) {
        const int flags = al_get_new_bitmap_flags(), format = al_get_new_bitmap_format();
        al_set_new_bitmap_flags(memory ? ALLEGRO_MEMORY_BITMAP
                                       : ALLEGRO_VIDEO_BITMAP | ALLEGRO_NO_PRESERVE_TEXTURE);
        al_set_new_bitmap_format(ALLEGRO_PIXEL_FORMAT_ABGR_8888_LE);
        image = al_create_bitmap(w, h);
        al_set_new_bitmap_flags(flags);
        al_set_new_bitmap_format(format);
        cell_image.display = display;
    }
    return image;
}

// A colour as the image's pixels hold it (ABGR_8888_LE: R, G, B, A bytes).
uint32_t image_pixel(unsigned char r, unsigned char g, unsigned char b) {
    return (uint32_t)r | (uint32_t)g << 8 | (uint32_t)b << 16 | 0xFF000000u;
}

bool draw_cell_image(const LEVEL *lvl, K_BATCH *b, int px, int py, int w, int h, const DRAW_FIT *fit) {
    ALLEGRO_BITMAP *target = al_get_target_bitmap();
    if (!whole_pixels(fit) || !target || w <= 0 || h <= 0 || lvl->tilew <= 0 || lvl->tileh <= 0)
        return false;
    const long long in_view = ((long long)w / lvl->tilew + 2) * ((long long)h / lvl->tileh + 2);
    if (in_view < kImageCells)
        return false;
    int cx, cy, cw, ch;
    al_get_clipping_rectangle(&cx, &cy, &cw, &ch);
    if (cx < fit->x || cy < fit->y || cx + cw > fit->x + w || cy + ch > fit->y + h)
        return false;
    ALLEGRO_BITMAP *image = cell_image_for(target, w, h);
    ALLEGRO_LOCKED_REGION *region =
        image ? al_lock_bitmap(image, ALLEGRO_PIXEL_FORMAT_ABGR_8888_LE, ALLEGRO_LOCK_WRITEONLY) : nullptr;
    if (!region)
        return false;
    al_set_target_bitmap(target); // making the image may have changed it
    unsigned char *const base = (unsigned char *)region->data;
    const int pitch = region->pitch; // below 0 for a video bitmap: its rows bottom up
    for (int y = 0; y < h; y++)
        memset(base + (ptrdiff_t)y * pitch, 0, (size_t)w * 4);
    // pixels [x0, x1) x [y0, y1) of the view in colour c
    auto fill = [&](long long x0, long long y0, long long x1, long long y1, uint32_t c) {
        x0 = std::max(x0, 0LL), y0 = std::max(y0, 0LL), x1 = std::min(x1, (long long)w),
        y1 = std::min(y1, (long long)h);
        if (x0 >= x1)
            return;
        for (long long y = y0; y < y1; y++) {
            uint32_t *row = (uint32_t *)(base + (ptrdiff_t)y * pitch);
            std::fill(row + x0, row + x1, c);
        }
    };
    const bool solid = lvl->tilew <= 2 || lvl->tileh <= 2; // an outline without a hole
    // the outline of the cell at (x1, y1)..(x2, y2) in colour c
    auto outline = [&](long long x1, long long y1, long long x2, long long y2, uint32_t c) {
        if (solid) {
            fill(x1 - 1, y1 - 1, x2 + 1, y2 + 1, c);
            return;
        }
        fill(x1 - 1, y1 - 1, x2 + 1, y1 + 1, c);
        fill(x1 - 1, y2 - 1, x2 + 1, y2 + 1, c);
        fill(x1 - 1, y1 + 1, x1 + 1, y2 - 1, c);
        fill(x2 - 1, y1 + 1, x2 + 1, y2 - 1, c);
    };
    const uint32_t white = image_pixel(255, 255, 255), grey = image_pixel(155, 155, 155),
                   red = image_pixel(155, 55, 55);
    // a run of equal solid outlines down a column: its code and extent
    int run_code = CELL_EMPTY;
    long long run_x1 = 0, run_y1 = 0, run_x2 = 0, run_y2 = 0;
    auto paint_run = [&]() {
        const uint32_t c = run_code == CELL_ROCK ? white : run_code == CELL_GREY_WALL ? grey : red;
        if (run_code != CELL_EMPTY)
            outline(run_x1, run_y1, run_x2, run_y2, c);
        run_code = CELL_EMPTY;
    };
    std::vector<VIEW_CELL> rest; // from the first tile bitmap on
    walk_view_cells(lvl, px, py, w, h, [&](int code, float fx1, float fy1, float fx2, float fy2) {
        const bool bitmap = (code == CELL_EXIT || code == CELL_PICKUP) && lvl->tiles[3];
        if (bitmap || !rest.empty()) {
            rest.push_back({code, fx1, fy1, fx2, fy2});
            return;
        }
        const long long x1 = (long long)fx1, y1 = (long long)fy1, x2 = (long long)fx2, y2 = (long long)fy2;
        const bool wall = code == CELL_ROCK || code == CELL_GREY_WALL || code == CELL_RED_WALL;
        if (solid && wall && code == run_code && x1 == run_x1 && y1 == run_y2) {
            run_y2 = y2;
            return;
        }
        paint_run();
        if (wall && solid) {
            run_code = code;
            run_x1 = x1, run_y1 = y1, run_x2 = x2, run_y2 = y2;
        } else if (wall) {
            outline(x1, y1, x2, y2, code == CELL_ROCK ? white : code == CELL_GREY_WALL ? grey : red);
        } else if (code == CELL_EXIT || code == CELL_PICKUP) {
            fill(x1, y1, x2, y2, white);
        }
    });
    paint_run();
    al_unlock_bitmap(image);
    al_draw_bitmap(image, 0, 0, 0);
    const float cell_line = fit_thickness(fit, LEVEL_CELL_LINE);
    for (const VIEW_CELL &c : rest)
        draw_cell(lvl, b, cell_line, c.code, c.x1, c.y1, c.x2, c.y2);
    return true;
}

void draw_monsters(const LEVEL *lvl, K_BATCH *b, int px, int py, int w, int h, const DRAW_FIT *fit) {
    if (!lvl->monster_list)
        return;
    const ALLEGRO_COLOR red = al_map_rgb(255, 0, 0);
    const float thickness = fit_thickness(fit, LEVEL_MONSTER_LINE);
    // Batches skip the outlines that lie wholly beyond the clipping
    // rectangle (two target pixels to spare): their triangles cover no
    // pixel the target keeps.
    const bool cull = fit && fit->scale > 0;
    float clip_x0 = 0, clip_y0 = 0, clip_x1 = 0, clip_y1 = 0;
    if (cull) {
        int cx, cy, cw, ch;
        al_get_clipping_rectangle(&cx, &cy, &cw, &ch);
        clip_x0 = ((float)cx - 2 - fit->x) / fit->scale;
        clip_y0 = ((float)cy - 2 - fit->y) / fit->scale;
        clip_x1 = ((float)cx + cw + 2 - fit->x) / fit->scale;
        clip_y1 = ((float)cy + ch + 2 - fit->y) / fit->scale;
    }
    for (LIST_NODE *node = lvl->monster_list->start; node; node = node->next) {
        // the arguments the reference's al_draw_rectangle receives
        const MONSTER_OUTLINE o = monster_outline((const MONSTER *)node->ptr, px, py, w, h);
        const float x1 = o.x1, y1 = o.y1, x2 = o.x2, y2 = o.y2;
        if (cull) {
            // the strip's corners lie half the thickness beyond the frame
            const float lo_x = (x1 < x2 ? x1 : x2) - thickness, hi_x = (x1 < x2 ? x2 : x1) + thickness;
            const float lo_y = (y1 < y2 ? y1 : y2) - thickness, hi_y = (y1 < y2 ? y2 : y1) + thickness;
            if (hi_x < clip_x0 || lo_x > clip_x1 || hi_y < clip_y0 || lo_y > clip_y1)
                continue;
        }
        k_batch_rectangle(b, x1, y1, x2, y2, red, thickness);
    }
}

} // namespace

float fit_thickness(const DRAW_FIT *fit, float thickness) {
    if (!fit || fit->scale <= 0 || thickness * fit->scale >= 1.0f)
        return thickness;
    return 1.0f / fit->scale;
}

int draw_level(LEVEL *lvl, int px, int py, int w, int h) {
    return draw_level_fitted(lvl, px, py, w, h, NULL);
}

int draw_level_fitted(LEVEL *lvl, int px, int py, int w, int h, const DRAW_FIT *fit) {
    __k_assert(lvl, return TRUE);
    K_BATCH batch;
    if (!(get_level_fast_paths() & LEVEL_FAST_DRAW) || !k_batch_init(&batch))
        return draw_level_reference(lvl, px, py, w, h, fit);
    if (!draw_cell_image(lvl, &batch, px, py, w, h, fit) && !draw_rock_bars(lvl, &batch, px, py, w, h, fit)) {
        const float cell_line = fit_thickness(fit, LEVEL_CELL_LINE);
        walk_view_cells(lvl, px, py, w, h, [&](int code, float x1, float y1, float x2, float y2) {
            draw_cell(lvl, &batch, cell_line, code, x1, y1, x2, y2);
        });
    }
    k_batch_flush(&batch);
    draw_monsters(lvl, &batch, px, py, w, h, fit);
    k_batch_flush(&batch);
    k_batch_free(&batch);
    draw_level_particles(lvl, px, py, w, h, draw_particle_batched);
    return TRUE;
}
