/* k_3d.cpp: point kinematics and small vector math.
 *
 * The formulas keep their written order of operations: callers compare
 * positions across forward and reverse steps, so rounding must match.
 */
#include "korvane/k_3d.h"

#include <math.h>
#include <stdint.h>

#include <limits>

/* The axes of a VECTOR3D; any other index would step past the record's vectors. */
#define K_CHECK_AXIS(__IT)                                                                                   \
    do {                                                                                                     \
        const int k_axis_ = (__IT);                                                                          \
        if (k_axis_ < 0 || k_axis_ > 2) {                                                                    \
            k_log(LOG_ERR, "invalid axis %d, should be 0, 1 or 2", k_axis_);                                 \
            return FALSE;                                                                                    \
        }                                                                                                    \
    } while (0)

double distance(const double p1[3], const double p2[3]) {
    double dx = p1[0] - p2[0];
    double dy = p1[1] - p2[1];
    double dz = p1[2] - p2[2];
    return sqrt(dx * dx + dy * dy + dz * dz);
}

int update_physics_position_nb(PHYSICS *object, int it, double delta_t) {
    __k_assert(object, return FALSE);
    K_CHECK_AXIS(it);
    double s = delta_t / 1000000.0;
    object->speed[it] = object->speed[it] + object->acceleration[it] * delta_t / 1000000.0;
    object->position[it] = object->position[it] + object->speed[it] * delta_t / 1000000.0 +
                           s * (object->acceleration[it] * s) / 2.0;
    object->angular_speed[it] =
        object->angular_speed[it] + object->angular_acceleration[it] * delta_t / 1000000.0;
    return TRUE;
}

int update_physics_position_reverse_nb(PHYSICS *object, int it, double delta_t) {
    __k_assert(object, return FALSE);
    K_CHECK_AXIS(it);
    double s = delta_t / 1000000.0;
    object->position[it] = object->position[it] - (object->speed[it] * delta_t / 1000000.0 +
                                                   s * (object->acceleration[it] * s) / 2.0);
    object->speed[it] = object->speed[it] - object->acceleration[it] * delta_t / 1000000.0;
    object->angular_speed[it] =
        object->angular_speed[it] - object->angular_acceleration[it] * delta_t / 1000000.0;
    return TRUE;
}

/* delta_t truncated toward zero; converting a double outside the integer's
 * range (or NaN) is undefined, so those give the nearest end, or 0. */
static time_t truncated_step(double delta_t) {
    if (isnan(delta_t))
        return 0;
    /* the ends of time_t, 64 bits on Linux and Windows, 32 in WebAssembly;
     * its lowest value, a power of two, is exact as a double */
    const double below = (double)std::numeric_limits<time_t>::min();
    if (delta_t >= -below)
        return std::numeric_limits<time_t>::max();
    if (delta_t < below)
        return std::numeric_limits<time_t>::min();
    return (time_t)delta_t;
}

int update_physics_position(PHYSICS *object, double delta_t) {
    object->delta_t = truncated_step(delta_t);
    for (int it = 0; it < 3; it++)
        update_physics_position_nb(object, it, delta_t);
    return TRUE;
}

int update_physics_position_reverse(PHYSICS *object, double delta_t) {
    for (int it = 0; it < 3; it++) {
        object->speed[it] = -object->speed[it];
        object->acceleration[it] = -object->acceleration[it];
        object->angular_speed[it] = -object->angular_speed[it];
        update_physics_position_nb(object, it, delta_t);
        object->speed[it] = -object->speed[it];
        object->acceleration[it] = -object->acceleration[it];
        object->angular_speed[it] = -object->angular_speed[it];
    }
    return TRUE;
}

int same_sign(double a, double b) {
    return (a * b >= 0) ? TRUE : FALSE;
}

/* The written coordinate is rounded half a unit away from zero, as integer
 * grids expect. */
static double offset_quotient(double num, double offset, double denom) {
    return (num < 0 ? num - offset : num + offset) / denom;
}

namespace {

/* the line through p and q, as a x + b y + c = 0 */
struct LINE2D {
    double a, b, c;
};

LINE2D line_through(const double *p, const double *q) {
    return {q[1] - p[1], p[0] - q[0], q[0] * p[1] - p[0] * q[1]};
}

/* TRUE when s and t lie on the same side of line, neither on it */
int one_side(const LINE2D &line, const double *s, const double *t) {
    double rs = line.a * s[0] + line.b * s[1] + line.c;
    double rt = line.a * t[0] + line.b * t[1] + line.c;
    return rs != 0 && rt != 0 && same_sign(rs, rt);
}

} // namespace

int vector_intersect(const double *p1, const double *p2, const double *p3, const double *p4, VECTOR3D px) {
    const LINE2D first = line_through(p1, p2);
    if (one_side(first, p3, p4))
        return VECTOR3D_DONT_INTERSECT;
    const LINE2D second = line_through(p3, p4);
    if (one_side(second, p1, p2))
        return VECTOR3D_DONT_INTERSECT;
    const double a1 = first.a, b1 = first.b, c1 = first.c, a2 = second.a, b2 = second.b, c2 = second.c;

    double denom = a1 * b2 - a2 * b1;
    if (denom == 0)
        return VECTOR3D_COLLINEAR;
    double offset = fabs(denom) / 2.0;

    px[0] = offset_quotient(b1 * c2 - b2 * c1, offset, denom);
    px[1] = offset_quotient(a2 * c1 - a1 * c2, offset, denom);
    return VECTOR3D_DO_INTERSECT;
}
