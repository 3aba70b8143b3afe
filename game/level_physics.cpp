// Tile queries, tile collision and the swept physics step of everything that moves.
#include "level_reference.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

// An offset and a size summed in wide integers, saturated to an int: in
// integers, as every step of every move takes four (k_saturate_int would
// give the same through a double).
int probe_offset(long long v) {
    return (int)std::clamp<long long>(v, INT_MIN, INT_MAX);
}

bool is_solid(int code) {
    return code == CELL_ROCK || code == CELL_GREY_WALL || code == CELL_RED_WALL;
}

// |v| truncated toward zero, at most 2^31 (the magnitude of INT_MIN), which
// NaN gives too: the negative half of the int range is the one that reaches
// that far.
long long trunc_magnitude(double v) {
    return -(long long)k_saturate_int(-std::fabs(v), INT_MIN);
}

// |(|v| - |f|)| with both truncated first, in wide integers so that no
// input overflows.
long long bounce_magnitude(double v, double f) {
    return std::llabs(trunc_magnitude(v) - trunc_magnitude(f));
}

// Cells a clear-sweep check reads at most; a longer move is swept step by step.
const long CLEAR_SWEEP_MAX_CELLS = 64;

// Whether no probe of a sweep whose first and last points are `first` and
// `last` can meet a solid cell. Each point of the sweep is old + delta * inc
// with inc from 0 to d, which moves monotonically from first to last; each
// probe lies within sz of such a point; and a cell index (an IEEE sum, a
// division by the tile size, a truncation) never decreases as the
// coordinate grows. So every probe reads a cell of the box between the
// cells of the box's corners, and a box without solid cells means that every
// probe of the sweep finds nothing. False whenever unsure.
bool sweep_is_clear(const LEVEL *level, const double *first, const double *last, int sz) {
    const double lo[2] = {(double)(-sz) + std::min(first[0], last[0]),
                          (double)(-sz) + std::min(first[1], last[1])};
    const double hi[2] = {(double)sz + std::max(first[0], last[0]), (double)sz + std::max(first[1], last[1])};
    const double tile[2] = {(double)level->tilew, (double)level->tileh};
    const long size[2] = {level->w, level->h};
    long c0[2], c1[2];
    for (int a = 0; a < 2; a++) {
        const double q0 = lo[a] / tile[a], q1 = hi[a] / tile[a];
        // far from the int range the query's own conversion takes over
        if (!(q0 > -1e9 && q1 < 1e9))
            return false;
        c0[a] = std::max((long)q0, 0L);
        c1[a] = std::min((long)q1, size[a] - 1);
        if (c0[a] > c1[a]) // the whole box is outside the grid
            return true;
    }
    if ((c1[0] - c0[0] + 1) * (c1[1] - c0[1] + 1) > CLEAR_SWEEP_MAX_CELLS)
        return false;
    for (long x = c0[0]; x <= c1[0]; x++)
        for (long y = c0[1]; y <= c1[1]; y++)
            if (is_solid(level->cells[x][y]))
                return false;
    return true;
}

} // namespace

int get_level_data(LEVEL *level, PHYSICS *physics, int mx, int my, int *x, int *y) {
    // NaN (as INT_MIN) and every value beyond the int range fall outside the grid
    const int cx = k_saturate_int((mx + physics->position[0]) / level->tilew, INT_MIN);
    const int cy = k_saturate_int((my + physics->position[1]) / level->tileh, INT_MIN);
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
        {probe_offset(off_x - sz), off_y, 0, +1}, // left: pushed right
        {probe_offset(off_x + sz), off_y, 0, -1}, // right: pushed left
        {off_x, probe_offset(off_y + sz), 1, -1}, // down: pushed up, a floor
        {off_x, probe_offset(off_y - sz), 1, +1}, // up: pushed down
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

// LEVEL_FAST_SWEEP: a move whose probes can meet no solid cell ends where
// the reference's steps would end, without them; any other move is the
// reference's.
int animate_physics(LEVEL *level, PHYSICS *physics, const double *friction, double delta_t) {
    if (!(get_level_fast_paths() & LEVEL_FAST_SWEEP))
        return animate_physics_reference(level, physics, friction, delta_t);
    VECTOR3D old_pos;
    copy_point(physics->position, old_pos);
    update_physics_position(physics, delta_t);
    const double d = distance(old_pos, physics->position);
    if (physics->sz <= 0)
        physics->sz = 1;
    if (d >= physics->sz && d <= LEVEL_MAX_SWEEP) {
        double first[3], last[3];
        for (int i = 0; i < 3; i++) {
            const double pos_delta = (physics->position[i] - old_pos[i]) / d;
            first[i] = old_pos[i] + pos_delta * 0.0;
            last[i] = old_pos[i] + pos_delta * d;
        }
        if (sweep_is_clear(level, first, last, physics->sz)) {
            // what the reference's steps end with when no probe meets a wall
            copy_point(last, physics->position);
            physics->can_jump = 0;
            return TRUE;
        }
    }
    sweep_from(level, physics, friction, old_pos);
    return TRUE;
}
