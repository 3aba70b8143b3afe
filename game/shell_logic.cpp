// shell_logic.cpp: the logic step with its combat effects and tile events.
//
// The random draws of every recipe are made one statement at a time, in a
// fixed order, so that a game replays the same sequence from the unseeded
// generator (argument evaluation order would leave it to the compiler).
#include "shell.h"

#include <math.h>
#include <stdlib.h>

#include <korvane/k_list.h>
#include <korvane/k_log.h>
#include <korvane/k_particles.h>

// half-size of the square, around the player, in which a monster touches it
#define CONTACT_RANGE 32
#define CONTACT_DAMAGE 3
#define CONTACT_BURST 20

namespace {

int r(int n) {
    return rand() % n;
}

// A particle template at (x, y, 0) with speed (vx, vy, vz) and every other
// field 0.
PHYSICS particle_template(double x, double y, double vx, double vy, double vz) {
    PHYSICS t = {};
    VECTOR3D_SET(t.position, x, y, 0.0);
    VECTOR3D_SET(t.speed, vx, vy, vz);
    return t;
}

void emit_thrust(GAME_STATE *gs) {
    const PHYSICS *ph = &gs->player.physics;
    for (int k = 0; k < ph->speed[0] / 100; k++) {
        const double vx = 100 - ph->speed[0] - r(200);
        const double vy = 100 - ph->speed[1] - r(200);
        const int alpha = 10 + r(245);
        const int blue = 55 + r(200);
        const int green = 55 + r(200);
        const int red = 55 + r(200);
        const int size = 1 + r(3);
        const int lifetime = 100 + r(500);
        add_particle(gs->level->particle_system_effects, -1, PIXEL_PART, lifetime, size,
                     al_map_rgba(red, green, blue, alpha),
                     particle_template(ph->position[0], ph->position[1], vx, vy, 0.0));
    }
}

void fire_volley(GAME_STATE *gs) {
    const LEVEL *level = gs->level;
    const PHYSICS *ph = &gs->player.physics;
    ATTRIBUTES *at = &gs->player.attr;

    at->action = FIRE_WAIT;
    int ox, oy;
    aim_origin(gs, &ox, &oy);
    double dx = gs->mx - ox;
    double dy = gs->my - oy;
    const double len = sqrt(dx * dx + dy * dy);
    if (len > 0) {
        dx /= len;
        dy /= len;
    } else {
        // cursor on the aiming point: no direction, the bullets keep the
        // player's own speed (plus their spread)
        dx = 0;
        dy = 0;
    }
    for (int i = 0; i < at->level; i++) {
        const int m = 500 + r(100);
        const int a = r((11 - at->level) * 10);
        const int g = 10 + r(200);
        const int size = 5 + r(at->level);
        add_particle(level->particle_system_bullets, -1, PIXEL_PART, 2000, size,
                     al_map_rgba(g, g, g, 255 - g),
                     particle_template(ph->position[0], ph->position[1], dx * m + (ph->speed[0] + a),
                                       dy * m + (ph->speed[1] + a), ph->speed[2]));
    }
}

void contact_burst(GAME_STATE *gs, int px, int py) {
    for (int i = 0; i < CONTACT_BURST; i++) {
        const int vx = 100 - r(200);
        const int vy = 100 - r(200);
        const int alpha = 100 + r(155);
        const int green = 55 + r(200);
        const int size = 1 + r(5);
        const int lifetime = 500 + r(500);
        add_particle(gs->level->particle_system_effects, -1, PIXEL_PART, lifetime, size,
                     al_map_rgba(0, green, 0, alpha), particle_template(px, py, vx, vy, 0.0));
    }
}

void monster_contact(GAME_STATE *gs) {
    const LEVEL *level = gs->level;
    PLAYER *player = &gs->player;
    // spelled so that a missing list is logged as "level -> monster_list"
    // clang-format off
    list_foreach(node, level -> monster_list) {
        // clang-format on
        MONSTER *monster = (MONSTER *)node->ptr;
        // positions truncated toward zero; compared as doubles, which is
        // exact for every int and defined for any position (NaN never
        // touches, a position beyond the int range cannot overflow)
        const double px = trunc(player->physics.position[0]);
        const double py = trunc(player->physics.position[1]);
        const double npx = trunc(monster->physics.position[0]);
        const double npy = trunc(monster->physics.position[1]);
        if (px - CONTACT_RANGE <= npx && npx <= px + CONTACT_RANGE && py - CONTACT_RANGE <= npy &&
            npy <= py + CONTACT_RANGE) {
            player->attr.life -= CONTACT_DAMAGE;
            // removed by the level's next step; it still counts until then
            monster->attr.life = 0;
            if (player->attr.life < 0) {
                player->attr.life = 0;
                gs->DONE = GAME_LOST;
            }
            // the burst starts from the truncated position as an int, saturated
            contact_burst(gs, k_saturate_int(px, 0), k_saturate_int(py, 0));
        }
    }
}

void tile_events(GAME_STATE *gs) {
    LEVEL *level = gs->level;
    // compared as doubles before any conversion: a position far outside the
    // grid (or a zero tile size) simply misses it
    const double cx = trunc(gs->player.physics.position[0] / level->tilew);
    const double cy = trunc(gs->player.physics.position[1] / level->tileh);
    if (!(cx >= 0 && cx < level->w && cy >= 0 && cy < level->h))
        return;
    int *cell = &level->cells[(int)cx][(int)cy];
    if (*cell == CELL_PICKUP)
        *cell = CELL_EMPTY;
    if (*cell == CELL_EXIT)
        gs->DONE = GAME_WON;
}

} // namespace

void move_player_step(GAME_STATE *gs) {
    PHYSICS *ph = &gs->player.physics;

    gs->shoot_rate_time += gs->delta_time;
    // a horizontal speed strictly between -1 and 1 stops
    if (trunc(ph->speed[0]) == 0)
        ph->speed[0] = 0;
    animate_physics(gs->level, ph, gs->friction, gs->delta_time);
}

void logic_step(GAME_STATE *gs) {
    move_player_step(gs);
    animate_level(gs->level, &gs->player, gs->delta_time);
    effects_step(gs);
}

void effects_step(GAME_STATE *gs) {
    const PHYSICS *ph = &gs->player.physics;
    const ATTRIBUTES *at = &gs->player.attr;

    const int active = at->move != 0 || ph->can_jump == 0 || at->action == FIRE_DUE;
    if (active) {
        emit_thrust(gs);
        if (at->action == FIRE_DUE)
            fire_volley(gs);
        monster_contact(gs);
    }
    tile_events(gs);
}
