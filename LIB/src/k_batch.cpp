/* k_batch.cpp: batched rectangles with the triangles of Allegro's own calls.
 *
 * The layouts below copy what Allegro 5.2.8's primitives add-on emits
 * (addons/primitives/high_primitives.c: al_draw_rectangle builds a
 * ten-vertex triangle strip around the frame, al_draw_filled_rectangle a
 * four-vertex fan). Another Allegro version may emit other triangles, and
 * then the batch would no longer give the pixels of the per-shape calls:
 * tests/gfx/gfx_test_batch.cpp draws both and fails on such an upgrade. */
#include "korvane/k_batch.h"

#include <allegro5/allegro_primitives.h>

#include <stdlib.h>

int k_batch_init(K_BATCH *batch) {
    __k_assert(batch, return FALSE);
    batch->nv = 0;
    batch->ni = 0;
    batch->rectangles = 0;
    batch->room = K_BATCH_FIRST_VERTICES;
    batch->vtx = (ALLEGRO_VERTEX *)malloc(sizeof(ALLEGRO_VERTEX) * K_BATCH_FIRST_VERTICES);
    batch->idx = (int *)malloc(sizeof(int) * 3 * K_BATCH_FIRST_VERTICES);
    if (batch->vtx && batch->idx)
        return TRUE;
    k_batch_free(batch);
    return FALSE;
}

void k_batch_flush(K_BATCH *batch) {
    if (!batch)
        return;
    if (batch->vtx && batch->ni > 0)
        al_draw_indexed_prim(batch->vtx, NULL, NULL, batch->idx, batch->ni, ALLEGRO_PRIM_TRIANGLE_LIST);
    batch->nv = 0;
    batch->ni = 0;
    batch->rectangles = 0;
}

void k_batch_free(K_BATCH *batch) {
    if (!batch)
        return;
    free(batch->vtx);
    free(batch->idx);
    batch->vtx = NULL;
    batch->idx = NULL;
    batch->nv = 0;
    batch->ni = 0;
    batch->rectangles = 0;
    batch->room = 0;
}

static void set_vertex(ALLEGRO_VERTEX *v, float x, float y, float u, float tv, ALLEGRO_COLOR color) {
    v->x = x;
    v->y = y;
    v->z = 0;
    v->u = u;
    v->v = tv;
    v->color = color;
}

/* Doubles the room of both arrays, as far as K_BATCH_VERTICES; FALSE when
 * full or out of memory (a grown vertex array is kept, it only goes unused). */
static int grow(K_BATCH *batch) {
    if (batch->room >= K_BATCH_VERTICES)
        return FALSE;
    const int room = 2 * batch->room < K_BATCH_VERTICES ? 2 * batch->room : K_BATCH_VERTICES;
    ALLEGRO_VERTEX *vtx = (ALLEGRO_VERTEX *)realloc(batch->vtx, sizeof(ALLEGRO_VERTEX) * room);
    if (!vtx)
        return FALSE;
    batch->vtx = vtx;
    int *idx = (int *)realloc(batch->idx, sizeof(int) * 3 * room);
    if (!idx)
        return FALSE;
    batch->idx = idx;
    batch->room = room;
    return TRUE;
}

/* The first of nv new vertices (growing, or else flushing first, when nv
 * vertices and ni indexes do not fit). */
static int reserve(K_BATCH *batch, int nv, int ni) {
    while (batch->nv + nv > batch->room || batch->ni + ni > 3 * batch->room)
        if (!grow(batch)) {
            k_batch_flush(batch);
            break;
        }
    const int first = batch->nv;
    batch->nv += nv;
    return first;
}

static void add_triangle(K_BATCH *batch, int i0, int i1, int i2) {
    batch->idx[batch->ni++] = i0;
    batch->idx[batch->ni++] = i1;
    batch->idx[batch->ni++] = i2;
}

void k_batch_rectangle(K_BATCH *batch, float x1, float y1, float x2, float y2, ALLEGRO_COLOR color,
                       float thickness) {
    if (!batch || !batch->vtx || !(thickness > 0)) {
        k_batch_flush(batch);
        al_draw_rectangle(x1, y1, x2, y2, color, thickness);
        return;
    }
    /* the strip runs around the frame, inner and outer corner in turn, and
     * closes on its first two vertices (four edge quads would miss the
     * corner pixels) */
    const float t = thickness / 2;
    const int f = reserve(batch, 10, 24);
    ALLEGRO_VERTEX *v = batch->vtx + f;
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
    for (int k = 0; k < 8; k++) /* a strip's odd triangles are wound the other way round */
        add_triangle(batch, f + k + (k & 1), f + k + 1 - (k & 1), f + k + 2);
}

void k_batch_filled_rectangle(K_BATCH *batch, float x1, float y1, float x2, float y2, ALLEGRO_COLOR color) {
    if (!batch || !batch->vtx) {
        al_draw_filled_rectangle(x1, y1, x2, y2, color);
        return;
    }
    if (batch->rectangles >= K_BATCH_RECTANGLES)
        k_batch_flush(batch);
    /* the fan (x1,y1) (x1,y2) (x2,y2) (x2,y1), split as (0 1 2) (0 2 3) */
    const int f = reserve(batch, 4, 6);
    batch->rectangles++;
    ALLEGRO_VERTEX *v = batch->vtx + f;
    set_vertex(&v[0], x1, y1, 0, 0, color);
    set_vertex(&v[1], x1, y2, 0, y2 - y1, color);
    set_vertex(&v[2], x2, y2, x2 - x1, y2 - y1, color);
    set_vertex(&v[3], x2, y1, x2 - x1, 0, color);
    add_triangle(batch, f, f + 1, f + 2);
    add_triangle(batch, f, f + 2, f + 3);
}
