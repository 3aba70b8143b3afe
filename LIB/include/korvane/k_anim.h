/** @file
 * k_anim.h: frame animations cut from sprite strips.
 *
 * An ANIM_LIB is a fixed table of slots; each filled slot holds one
 * ANIM_GFX: a strip bitmap with its frames side by side in one row (frame i
 * is the region left i * w, top 0, w by h pixels) and, per frame, an anchor
 * point and a duration read from a small text resource file:
 *     211282  w h nb_frames  then per frame: anchor_x anchor_y duration
 * (whitespace-separated decimal integers, line breaks free, anything after
 * the last frame ignored).
 *
 * An animated object carries an ANIM_DATA naming its library (lib) and slot
 * (id) and remembering its frame and the time spent in it (elapsed);
 * update_anim advances it, draw_anim draws its current frame so that the
 * frame's anchor lands on the given point.
 *
 * Ownership: the library owns its slot table, its name and every graphic in
 * it; a graphic owns its frames and its bitmap. A slot is filled once and
 * the module releases nothing: a library lives for the rest of the program.
 *
 * Allegro must be started with its image add-on before add_bmp_to_lib; the
 * bitmap is loaded with the current new-bitmap flags. Refusals return FALSE
 * or null, change nothing and log why (LOG_ERR, or the LOG_DEBUG null-check
 * line). Single-threaded.
 */
#ifndef KORVANE_K_ANIM_H
#define KORVANE_K_ANIM_H

#include <allegro5/allegro.h>

#include "k_common.h"
#include "k_image.h" /* k_image_file_size, for the callers that load images */

/** first integer of every animation resource file */
#define ANIM_RES_CHECK_ID 211282

/** One frame of a graphic. */
typedef struct ANIM_FRAME {
    int x;                 /**< the frame is drawn this many pixels left of the drawing position */
    int y;                 /**< and this many pixels above it */
    unsigned int duration; /**< time the frame shows, in update_anim's time unit */
} ANIM_FRAME;

/** One strip bitmap and its frames. Invariant of a graphic in a library:
 * nb_frames >= 1, w and h >= 1, and every frame lies inside bmp. */
typedef struct ANIM_GFX {
    ANIM_FRAME *frames;     /**< nb_frames entries, owned */
    ALLEGRO_BITMAP *bmp;    /**< the strip, owned */
    unsigned int type;      /**< unused, 0 */
    unsigned int w;         /**< width of one frame in pixels */
    unsigned int h;         /**< height of one frame and of the strip's used rows */
    unsigned int nb_frames; /**< number of frames */
} ANIM_GFX;

/** A table of graphics. */
typedef struct ANIM_LIB {
    ANIM_GFX **gfxs;          /**< nb_max_gfxs slots, null while empty */
    unsigned int nb_max_gfxs; /**< valid slots are 0 to nb_max_gfxs - 1 */
    char *name;               /**< private copy, used in messages */
} ANIM_LIB;

/** One object's animation state. The owner sets lib and id and zeroes frame
 * and elapsed; then only update_anim changes it. x, y and list_id belong to
 * the owner and are not read here. */
typedef struct ANIM_DATA {
    unsigned int id; /**< slot of the graphic in lib */
    unsigned int x;  /**< the object's position: x */
    unsigned int y;  /**< and y */
    unsigned int frame;   /**< current frame */
    unsigned int list_id; /**< the owner's */
    unsigned int elapsed; /**< time spent in the current frame */
    ANIM_LIB *lib;        /**< the library holding the graphic */
} ANIM_DATA;

K_BEGIN_DECLS

/** New library of size empty slots named after a copy of name ("generic-name"
 * when name is null), or null for a size of 0 or an allocation failure. */
ANIM_LIB *create_anim_library(const char *name, unsigned int size);

/** Loads the strip bitmap file and its resource file resfile into slot pos.
 * TRUE when the slot now holds the graphic. FALSE, the slot left empty and
 * nothing kept, for: a null lib, file or resfile; pos out of range; a
 * filled slot; a resource file that cannot be opened, does not start with
 * 211282, has a frame size or count below 1, ends before its last frame or
 * gives a negative duration; a bitmap that cannot be loaded or is too small
 * for nb_frames frames of w by h pixels; an allocation failure. */
int add_bmp_to_lib(ANIM_LIB *lib, unsigned int pos, const char *file, const char *resfile);

/** al_load_bitmap(file) for every image that a caller loads (the graphics
 * here, the game's tiles), so that a file that is not an image fails alike
 * with every build of Allegro: a bitmap without pixels counts as a failed
 * load and is destroyed (Allegro's Windows image loader gives a 0 x 0
 * bitmap for a file it cannot decode, the other loaders null). The new
 * bitmap, owned by the caller; null for a null file, one that is not a
 * regular file (refused at once: a FIFO or a device would block the loader),
 * a file that cannot be loaded or one without pixels. Logs nothing: the
 * caller names the file. */
ALLEGRO_BITMAP *k_load_bitmap(const char *file);

/** Checks its arguments only and releases nothing: FALSE for a null lib, a
 * lib without slots or an id of 0, else TRUE. */
int delete_bmp_from_lib(ANIM_LIB *lib, unsigned int id);

/** Adds delta_t to data->elapsed (saturating); once elapsed exceeds the
 * current frame's duration it restarts at 0 and the next frame (wrapping to
 * 0 after the last) becomes current: at most one frame per call. TRUE;
 * FALSE, data untouched, for a null data or a data whose lib, slot or frame
 * does not name a frame of a loaded graphic. */
int update_anim(ANIM_DATA *data, unsigned int delta_t);

/** Draws data's current frame to Allegro's target bitmap with its anchor on
 * (x, y). TRUE; FALSE, nothing drawn, for the data update_anim refuses. */
int draw_anim(const ANIM_DATA *data, int x, int y);

K_END_DECLS

#endif /* KORVANE_K_ANIM_H */
