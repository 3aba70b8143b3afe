/** @file
 * k_batch.h: many small Allegro shapes drawn with few calls, with the pixels
 * of one call per shape.
 *
 * A K_BATCH gathers the very triangles that al_draw_rectangle and
 * al_draw_filled_rectangle would hand to the rasteriser, into one vertex and
 * index array, and draws them with one al_draw_indexed_prim call when full or
 * flushed. Since the triangles, their order and their colours are those of
 * the per-shape calls, so are the pixels: the batch only saves the calls.
 * Whoever draws anything else in between (a bitmap, a circle, a text) calls
 * k_batch_flush first, so that the drawing order holds.
 *
 * Every shape function also takes a null batch, or one whose buffers could
 * not be allocated: it then makes the per-shape Allegro call itself. So one
 * walk over the shapes serves both ways, and a failed allocation only costs
 * speed.
 *
 * The batch owns its two arrays (k_batch_init, k_batch_free). They start
 * small and double when a shape does not fit, up to K_BATCH_VERTICES: a
 * small frame then costs a small allocation, not the full arrays (a few
 * hundred kilobytes, which allocators map and unmap on every frame). The
 * batch draws when the full arrays are full, so where it draws does not
 * depend on the growth; a growth that fails draws what is gathered and goes
 * on in the room it has. It draws on Allegro's current target with its
 * current blender and transform, and needs the primitives add-on. A batch
 * belongs to one thread.
 */
#ifndef KORVANE_K_BATCH_H
#define KORVANE_K_BATCH_H

#include <allegro5/allegro.h>
#include <allegro5/allegro_primitives.h>

#include "k_common.h"

/** Vertices gathered before a batch draws them (a few hundred shapes), and
 * room for their triangles' indexes (an outline has 10 vertices, 24 indexes). */
#define K_BATCH_VERTICES 8192
/** Index slots of a batch at most: three per vertex. */
#define K_BATCH_INDEXES (3 * K_BATCH_VERTICES)
/** Vertices k_batch_init makes room for (and three times as many indexes). */
#define K_BATCH_FIRST_VERTICES 256
/** Filled rectangles a batch holds at most before it draws them. Mesa's
 * software OpenGL (llvmpipe) fills a rectangle made of two triangles without
 * the triangles' edge tests, but only in a draw of fewer than about 120
 * vertices: so a batch of filled rectangles is drawn 24 at a time (96
 * vertices), which costs less than both larger batches and one call each. */
#define K_BATCH_RECTANGLES 24

/** Shapes gathered as triangles, drawn together by k_batch_flush. */
typedef struct K_BATCH {
    ALLEGRO_VERTEX *vtx; /**< room slots; null: one call per shape */
    int *idx;            /**< 3 * room slots */
    int nv;              /**< vertices gathered */
    int ni;              /**< indexes gathered */
    int rectangles;      /**< filled rectangles gathered */
    int room;            /**< vertex slots, K_BATCH_FIRST_VERTICES to K_BATCH_VERTICES */
} K_BATCH;

K_BEGIN_DECLS

/** Allocates the first arrays of *batch, empty. TRUE; FALSE when an allocation
 * fails, leaving a batch that draws one call per shape (not logged: a frame
 * that cannot batch is drawn all the same, and frames come 30 a second). */
int k_batch_init(K_BATCH *batch);
/** Draws what is gathered (nothing for a null or empty batch) and empties it. */
void k_batch_flush(K_BATCH *batch);
/** Frees the arrays (the caller flushes first) and leaves a batch that
 * draws one call per shape. A null batch is ignored. */
void k_batch_free(K_BATCH *batch);
/** The triangles of al_draw_rectangle(x1, y1, x2, y2, color, thickness).
 * A thickness of 0 or less (Allegro's hairline, drawn as lines) is drawn by
 * that call itself, after a flush. */
void k_batch_rectangle(K_BATCH *batch, float x1, float y1, float x2, float y2, ALLEGRO_COLOR color,
                       float thickness);
/** The triangles of al_draw_filled_rectangle(x1, y1, x2, y2, color). */
void k_batch_filled_rectangle(K_BATCH *batch, float x1, float y1, float x2, float y2, ALLEGRO_COLOR color);

K_END_DECLS

#endif /* KORVANE_K_BATCH_H */
