/** @file
 * k_3d.h: point kinematics and small vector math.
 *
 * VECTOR3D is three doubles (x, y, z). PHYSICS is one moving point: the
 * integration steps advance its speed from its acceleration and its
 * position from its speed over a step given in microseconds (a double).
 * Speeds are units per second, accelerations units per second squared.
 * The module allocates nothing and keeps no state; a record may be stepped
 * by any thread, but by one at a time.
 *
 * Only the two axis steps (the _nb functions) test their record and their
 * axis; the other functions expect valid pointers.
 *
 * distance() is a global function with C linkage. The C++ library's
 * std::distance lives in namespace std and does not clash with it, so no
 * k_-prefixed macro is used here: a macro would also rewrite std::distance.
 * C++ callers that bring namespace std into scope call ::distance.
 */
#ifndef KORVANE_K_3D_H
#define KORVANE_K_3D_H

#include <time.h>

#include "k_common.h"

/* Movement modes, for users of the module (nothing here reads them) */
#define MOVE_STOPPED 0 /**< not moving */
#define MOVE_INTER 1   /**< moved by interpolation between known positions */
#define MOVE_SIMU 2    /**< moved by the simulation (update_physics_position) */

/* Results of vector_intersect */
#define VECTOR3D_DONT_INTERSECT -2 /**< the segments do not meet */
#define VECTOR3D_COLLINEAR -1      /**< the segments lie on one line */
#define VECTOR3D_DO_INTERSECT 0    /**< the segments meet, at the point written */

/** index 0 is x, 1 is y, 2 is z */
typedef double VECTOR3D[3];

/** A moving point: position, speed and acceleration, orientation and its
 * angular speed and acceleration. */
typedef struct PHYSICS {
    time_t delta_t;                /**< microseconds (truncated) of the last update_physics_position */
    VECTOR3D position;             /**< units */
    VECTOR3D speed;                /**< units per second */
    VECTOR3D acceleration;         /**< units per second squared */
    VECTOR3D orientation;          /**< never changed by this module */
    VECTOR3D angular_speed;        /**< per second */
    VECTOR3D angular_acceleration; /**< per second squared */
    int can_jump;                  /**< floor-contact flag, kept by the tile collision */
    int sz;                        /**< collision half-size in units */
} PHYSICS;

/** three assignments: VECTOR[0] = X, VECTOR[1] = Y, VECTOR[2] = Z */
#define VECTOR3D_SET(__VECTOR, __X, __Y, __Z)                                                                \
    do {                                                                                                     \
        K_ONCE_VALUE(k_vector_, &(__VECTOR)[0]);                                                             \
        k_vector_[0] = (__X);                                                                                \
        k_vector_[1] = (__Y);                                                                                \
        k_vector_[2] = (__Z);                                                                                \
    } while (0)

/** copies the three components of src into dst */
#define copy_point(__SRC, __DST)                                                                             \
    do {                                                                                                     \
        K_ONCE_VALUE(k_point_src_, &(__SRC)[0]);                                                             \
        K_ONCE_VALUE(k_point_dst_, &(__DST)[0]);                                                             \
        k_point_dst_[0] = k_point_src_[0];                                                                   \
        k_point_dst_[1] = k_point_src_[1];                                                                   \
        k_point_dst_[2] = k_point_src_[2];                                                                   \
    } while (0)

K_BEGIN_DECLS

/** Euclidean distance between two three-component points. */
double distance(const double p1[3], const double p2[3]);

/** One axis (it: 0, 1 or 2) over delta_t microseconds: speed += a*s, then
 * position += speed*s + s*(a*s)/2 with the new speed, angular speed += alpha*s
 * (s = delta_t / 1e6). TRUE; FALSE (logged, nothing changed) for a null
 * object or an axis outside 0..2. */
int update_physics_position_nb(PHYSICS *object, int it, double delta_t);
/** Undoes one update_physics_position_nb of the same length. TRUE; FALSE
 * (logged, nothing changed) for a null object or an axis outside 0..2. */
int update_physics_position_reverse_nb(PHYSICS *object, int it, double delta_t);
/** Stores delta_t truncated toward zero in object->delta_t (NaN: 0; beyond
 * time_t's range, 64 bits or 32 in WebAssembly: its nearest end) and steps x, y, z with the full delta_t.
 * TRUE. */
int update_physics_position(PHYSICS *object, double delta_t);
/** Steps each axis with speed, acceleration and angular speed negated, then
 * negates them back: the position moves backwards while the speed grows as
 * in a forward step. Not the inverse of update_physics_position. TRUE. */
int update_physics_position_reverse(PHYSICS *object, double delta_t);

/** TRUE when a * b >= 0 (also when either is zero); FALSE when negative or NaN. */
int same_sign(double a, double b);
/** Segment p1-p2 against segment p3-p4 in the x-y plane (z ignored). On
 * VECTOR3D_DO_INTERSECT writes px[0] and px[1] (each moved half a unit away
 * from zero); VECTOR3D_COLLINEAR and VECTOR3D_DONT_INTERSECT leave px alone. */
int vector_intersect(const double *p1, const double *p2, const double *p3, const double *p4, VECTOR3D px);

K_END_DECLS

#endif /* KORVANE_K_3D_H */
