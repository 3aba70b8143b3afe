// The level's logic tick: particle and bullet ageing, bullet hits, monsters.
#include "level.h"

#include <climits>
#include <cmath>

namespace {

// Speed and acceleration of a chasing monster, pixels per second (squared).
const double CHASE_SPEED = 100.0;

// Ages a particle by delta_t microseconds (its lifetime is in milliseconds)
// and tells whether it still lives. A mortal particle never turns immortal.
bool age_particle(PARTICLE *particle, double delta_t) {
    if (particle->lifetime != -1) {
        const double left = particle->lifetime - delta_t / 1000;
        int lifetime;
        if (std::isnan(left))
            lifetime = 0;
        else if (left >= (double)INT_MAX)
            lifetime = INT_MAX;
        else if (left <= (double)INT_MIN)
            lifetime = INT_MIN;
        else
            lifetime = (int)left;
        if (lifetime == -1)
            lifetime = 0;
        particle->lifetime = lifetime;
    }
    return particle->lifetime > 0 || particle->lifetime == -1;
}

void spray_blood(LEVEL *level, const MONSTER *monster) {
    for (int i = 0; i < LEVEL_BLOOD_PARTICLES; i++) {
        PHYSICS object = {};
        object.position[0] = monster->physics.position[0];
        object.position[1] = monster->physics.position[1];
        // one statement per draw: the order of the rand() calls is part of the game
        object.speed[0] = 300 - rand() % 600;
        object.speed[1] = 300 - rand() % 600;
        const int alpha = 100 + rand() % 155;
        const int red = 55 + rand() % 200;
        const int size = 1 + rand() % 3;
        const int lifetime = 100 + rand() % 500;
        if (level->particle_system_effects)
            add_particle(level->particle_system_effects, -1, PIXEL_PART, lifetime, size,
                         al_map_rgba(red, 0, 0, alpha), object);
    }
}

void reward_kill(PLAYER *player) {
    ATTRIBUTES *attr = &player->attr;
    attr->xp += LEVEL_XP_PER_KILL;
    if (attr->xp > attr->xp_to_level && attr->level < LEVEL_MAX_PLAYER_LEVEL) {
        attr->level++;
        attr->xp_to_level += LEVEL_XP_PER_LEVEL;
    }
}

// The square a bullet must enter: side 2 * sz, bottom-left corner at the
// monster's position, all bounds strict.
bool bullet_inside(const PARTICLE *bullet, const MONSTER *monster) {
    const double bx = bullet->object.position[0], by = bullet->object.position[1];
    const double mx = monster->physics.position[0], my = monster->physics.position[1];
    const double side = 2.0 * monster->physics.sz;
    return mx < bx && bx < mx + side && my - side < by && by < my;
}

void age_effects(LEVEL *level, const double *friction, double delta_t) {
    if (!level->particle_system_effects || !level->particle_system_effects->list)
        return;
    LIST *list = level->particle_system_effects->list;
    LIST_NODE *node = list->start;
    while (node) {
        PARTICLE *particle = (PARTICLE *)node->ptr;
        if (age_particle(particle, delta_t)) {
            animate_physics(level, &particle->object, friction, delta_t);
            node = node->next;
            continue;
        }
        LIST_NODE *dead = node;
        node = node->next;
        void *ptr = remove_list_node_f(list, dead);
        Free(ptr);
    }
}

void age_bullets(LEVEL *level, PLAYER *player, const double *friction, double delta_t) {
    if (!level->particle_system_bullets || !level->particle_system_bullets->list)
        return;
    LIST *list = level->particle_system_bullets->list;
    LIST_NODE *node = list->start;
    while (node) {
        PARTICLE *bullet = (PARTICLE *)node->ptr;
        if (!age_particle(bullet, delta_t)) {
            LIST_NODE *dead = node;
            node = node->next;
            void *ptr = remove_list_node_f(list, dead);
            Free(ptr);
            continue;
        }
        for (LIST_NODE *mnode = level->monster_list->start; mnode; mnode = mnode->next) {
            MONSTER *monster = (MONSTER *)mnode->ptr;
            if (!bullet_inside(bullet, monster))
                continue;
            bullet->lifetime = 0;
            monster->attr.life = 0;
            reward_kill(player);
            spray_blood(level, monster);
        }
        animate_physics(level, &bullet->object, friction, delta_t);
        node = node->next;
    }
}

void move_monsters(LEVEL *level, const PLAYER *player, const double *friction, double delta_t) {
    LIST *list = level->monster_list;
    LIST_NODE *node = list->start;
    while (node) {
        MONSTER *monster = (MONSTER *)node->ptr;
        if (monster->attr.life <= 0) {
            LIST_NODE *dead = node;
            node = node->next;
            MONSTER *mtokill = (MONSTER *)remove_list_node_f(list, dead);
            Free(mtokill);
            continue;
        }
        monster->physics.can_jump = 0;
        animate_physics(level, &monster->physics, friction, delta_t);
        if (get_level_data(level, &monster->physics, 0, 0, NULL, NULL) == CELL_ROCK)
            monster->attr.life = 0;

        const double dx = monster->physics.position[0] - player->physics.position[0];
        const double dy = monster->physics.position[1] - player->physics.position[1];
        if (level->native_w / 2 > dx) {
            const double dist = std::sqrt(dx * dx + dy * dy);
            // a monster standing exactly on the player has no direction: it keeps its own
            if (dist > 0) {
                VECTOR3D_SET(monster->physics.speed, -CHASE_SPEED * dx / dist, -CHASE_SPEED * dy / dist, 0);
                VECTOR3D_SET(monster->physics.acceleration, -CHASE_SPEED * dx / dist,
                             -CHASE_SPEED * dy / dist, 0);
            }
        }
        node = node->next;
    }
}

} // namespace

int animate_level(LEVEL *level, PLAYER *player, double delta_t) {
    __k_assert(level, return FALSE);
    // clang-format off
    __k_assert(level -> monster_list, return FALSE);
    // clang-format on
    __k_assert(player, return FALSE);
    const double friction[3] = {0, 500, 0};
    age_effects(level, friction, delta_t);
    age_bullets(level, player, friction, delta_t);
    move_monsters(level, player, friction, delta_t);
    return TRUE;
}
