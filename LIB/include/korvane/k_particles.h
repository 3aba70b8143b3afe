/** @file
 * k_particles.h: bounded populations of short-lived particles, drawn with
 * Allegro around a view position.
 *
 * A PARTICLE_SYSTEM owns a LIST of PARTICLE records (oldest first), each
 * stored with free() as its node's destructor; the list's cap is the
 * system's maximum population. Every particle spawned is placed relative to
 * the system's source. The sprite slots are filled by the caller: the system
 * never loads, owns or destroys those bitmaps.
 *
 * Lifetimes are milliseconds (-1: immortal; 0 or below otherwise: dead),
 * positions pixels, speeds pixels per second, time steps microseconds.
 * Whoever ages the system (manage_particle, or a caller doing its own pass
 * with age_particle and list_foreach_safe) removes and frees the dead
 * particles.
 *
 * Drawing uses Allegro's current target bitmap and blender and changes
 * neither; the primitives add-on must be initialised by the caller. Only
 * NORMAL_PART (outline circle) and SINUS_PART (wobbled sprite or small
 * circle, then a square) have rules of their own; any mode with one of its
 * low three bits set draws a filled square, any other an outline circle.
 *
 * Orientation: orientation[2] is an angle where 256 units make a full turn;
 * draw_particle keeps it wrapped into [0, 256).
 *
 * No lock: a system belongs to one thread. A null system is refused with
 * the null-check line and FALSE by every operation.
 */
#ifndef KORVANE_K_PARTICLES_H
#define KORVANE_K_PARTICLES_H

#include <allegro5/allegro.h>

#include "k_3d.h"
#include "k_common.h"
#include "k_list.h"
#include "k_time.h"

/* Drawing modes (the file's introduction says how each is drawn) */
#define NORMAL_PART 0 /**< an outline circle */
#define SINUS_PART 1  /**< a wobbled sprite, or a small circle and a square without one */
#define TRANS_PART 2  /**< a filled square */
#define SNOW_PART 3   /**< a filled square */
#define FIRE_PART 4   /**< a filled square */
#define STAR_PART 5   /**< a filled square */
#define CIRCLE_PART 6 /**< a filled square */
#define PIXEL_PART 7  /**< a filled square */

/** One particle: how it is drawn, how long it lives, where it moves. */
typedef struct PARTICLE {
    int mode;            /**< drawing mode */
    int lifetime;        /**< remaining milliseconds, -1 immortal */
    int spr_id;          /**< sprite slot (SINUS_PART only), -1 for none */
    int size;            /**< half side of the square, radius of the circle */
    ALLEGRO_COLOR color; /**< colour of everything drawn for it */
    PHYSICS object;      /**< position[0..1] world pixels, orientation[2] sprite angle */
} PARTICLE;

/** A population of particles around a source, with its timer and sprites. */
typedef struct PARTICLE_SYSTEM {
    LIST *list;               /**< PARTICLE items, oldest first; cap = maximum population */
    VECTOR3D source;          /**< emitter origin added to every spawned position */
    K_TIME timer;             /**< elapsed time between manage_particle calls */
    ALLEGRO_BITMAP **sprites; /**< max_sprites slots, null when empty; not owned */
    int max_sprites;          /**< number of slots */
} PARTICLE_SYSTEM;

K_BEGIN_DECLS

/** Creates a system capped at max particles (0 or less: unlimited) with its
 * source at (x, y, z) and max_sprites empty sprite slots, starts its timer
 * and stores it in *psys. TRUE; FALSE (logged) when an allocation fails, with
 * nothing stored. Release with free_particle_system. */
int init_particle_system(PARTICLE_SYSTEM **psys, int max, double x, double y, double z, int max_sprites);
/** Spawns a particle at object.position + source (the caller's object is a
 * copy and stays as it was); speed, acceleration, orientation, angular speed
 * and angular acceleration come from object. TRUE; FALSE silently when the
 * system is full, FALSE (logged) when an allocation fails. */
int add_particle(PARTICLE_SYSTEM *psys, int spr, int mode, int lifetime, int size, ALLEGRO_COLOR color,
                 PHYSICS object);
/** add_particle at offset (off_x, off_y, 0) from source, with speed
 * (vx, vy, vz), acceleration (ax, ay, az) and no rotation. */
int add_particle_ex(PARTICLE_SYSTEM *psys, int spr, int mode, int off_x, int off_y, int lifetime, int size,
                    ALLEGRO_COLOR color, double vx, double vy, double vz, double ax, double ay, double az);
/** The ageing rule of every particle, here and in the game's level: a
 * mortal particle's lifetime becomes lifetime - delta_usec / 1000, truncated
 * toward zero and saturated to the int range, with an exact -1 (and a NaN)
 * giving 0, so that ageing never makes a particle immortal; -1 stays.
 * TRUE while the particle lives (lifetime above 0, or -1), FALSE once it
 * is dead. Pointers are not tested; nothing is removed. */
int age_particle(PARTICLE *p, double delta_usec);
/** Ages every particle by the time since the previous call (or since
 * creation) with age_particle, moves the living ones over that time and
 * removes and frees the dead ones. TRUE. */
int manage_particle(PARTICLE_SYSTEM *psys);
/** Draws the particles inside the w x h view whose top-left corner is at
 * world (xpos, ypos), grown by range on every side (bounds inclusive); the
 * others are skipped untouched. Wraps each drawn particle's orientation[2]
 * into [0, 256). TRUE. */
int draw_particle(PARTICLE_SYSTEM *psys, double xpos, double ypos, int w, int h, double range);
/** draw_particle with the same pixels and the same orientation wrap, for
 * large populations: the filled squares of consecutive particles go to the
 * target in a few al_draw_prim calls (exactly the triangles of one
 * al_draw_filled_rectangle each) instead of one call apiece; circles and
 * sprites keep their own calls, in order. TRUE. */
int draw_particle_batched(PARTICLE_SYSTEM *psys, double xpos, double ypos, int w, int h, double range);
/** Adds (vx, vy, vz) to the position of every particle, once. TRUE. */
int move_particles(PARTICLE_SYSTEM *psys, double vx, double vy, double vz);
/** Frees every particle, the list, the slot array (not the bitmaps) and the
 * system, and sets *psys to null. TRUE; FALSE (logged) when *psys is null. */
int free_particle_system(PARTICLE_SYSTEM **psys);

K_END_DECLS

#endif /* KORVANE_K_PARTICLES_H */
