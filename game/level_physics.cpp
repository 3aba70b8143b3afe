// Tile queries, tile collision and the swept physics step of everything that moves.
#include "level.h"

#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

// Beyond this length a move is not swept: no level is that many pixels
// across, and a sweep of a non-finite or astronomically long move would
// never end (inc += sz stops changing inc once inc is large enough).
const double LEVEL_MAX_SWEEP = 1e9;

// Truncation toward zero; a value outside the int range, or NaN, gives
// INT_MIN (which every caller treats as outside the grid or as a huge speed).
int trunc_to_int(double v) {
    if (!(v > (double)INT_MIN - 1.0 && v < (double)INT_MAX + 1.0))
        return INT_MIN;
    return (int)v;
}

int clamp_to_int(long long v) {
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return (int)v;
}

bool is_solid(int code) {
    return code == CELL_ROCK || code == CELL_GREY_WALL || code == CELL_RED_WALL;
}

// |(|v| - |f|)| with both truncated to ints first, in wide integers so that
// no input overflows.
long long bounce_magnitude(double v, double f) {
    long long iv = std::llabs((long long)trunc_to_int(v));
    long long jf = std::llabs((long long)trunc_to_int(f));
    return std::llabs(iv - jf);
}

} // namespace

int get_level_data(LEVEL *level, PHYSICS *physics, int mx, int my, int *x, int *y) {
    const int cx = trunc_to_int((mx + physics->position[0]) / level->tilew);
    const int cy = trunc_to_int((my + physics->position[1]) / level->tileh);
    if (cx < 0 || cx >= level->w || cy < 0 || cy >= level->h)
        return CELL_OUTSIDE;
    if (x)
        *x = cx;
    if (y)
        *y = cy;
    return level->cells[cx][cy];
}

int test_coord(LEVEL *level, PHYSICS *physics, const double *fricton, int off_x, int off_y) {
    const long long sz = physics->sz;
    struct PROBE {
        int dx, dy; // probe point, offset from the position
        int axis;   // the component pushed and bounced
        int dir;    // direction of the push and of the bounced speed
    };
    const PROBE probes[4] = {
        {clamp_to_int(off_x - sz), off_y, 0, +1}, // left: pushed right
        {clamp_to_int(off_x + sz), off_y, 0, -1}, // right: pushed left
        {off_x, clamp_to_int(off_y + sz), 1, -1}, // down: pushed up, a floor
        {off_x, clamp_to_int(off_y - sz), 1, +1}, // up: pushed down
    };

    int has_blocked = 0;
    for (int p = 0; p < 4; p++) {
        const PROBE &probe = probes[p];
        int contact = 0;
        while (is_solid(get_level_data(level, physics, probe.dx, probe.dy, NULL, NULL))) {
            physics->position[probe.axis] += probe.dir;
            if (!contact) {
                const long long m = bounce_magnitude(physics->speed[probe.axis], fricton[probe.axis]);
                physics->speed[probe.axis] = (double)(probe.dir * m);
                if (p == 2)
                    physics->can_jump = 1;
                contact = 1;
                has_blocked = 1;
            }
        }
    }
    if (!has_blocked)
        physics->can_jump = 0;
    return has_blocked;
}

int animate_physics(LEVEL *level, PHYSICS *physics, const double *friction, double delta_t) {
    VECTOR3D old_pos;
    copy_point(physics->position, old_pos);
    update_physics_position(physics, delta_t);
    const double d = distance(old_pos, physics->position);
    if (physics->sz <= 0)
        physics->sz = 1;
    const double steps = physics->sz;

    if (d >= steps && d <= LEVEL_MAX_SWEEP) {
        double pos_delta[3];
        for (int i = 0; i < 3; i++)
            pos_delta[i] = (physics->position[i] - old_pos[i]) / d;
        double inc = -steps;
        while (d > inc) {
            inc += steps;
            if (inc > d)
                inc = d;
            for (int i = 0; i < 3; i++)
                physics->position[i] = old_pos[i] + pos_delta[i] * inc;
            if (test_coord(level, physics, friction, 0, 0))
                break;
        }
    } else {
        test_coord(level, physics, friction, 0, 0);
    }
    return TRUE;
}
