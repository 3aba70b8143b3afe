/* k_particles.cpp: particle systems: spawning, ageing, moving and drawing. */
#include "korvane/k_particles.h"

#include "korvane/k_batch.h"

#include <allegro5/allegro_primitives.h>

#include <math.h>
#include <stdlib.h>

int init_particle_system(PARTICLE_SYSTEM **psys, int max, double x, double y, double z, int max_sprites) {
    __k_assert(psys, return FALSE);
    /* built aside and stored only when complete, so a failure stores nothing */
    PARTICLE_SYSTEM *sys = (PARTICLE_SYSTEM *)k_calloc_array(1, sizeof(PARTICLE_SYSTEM));
    if (!sys) {
        K_ALLOC_FAILURE_LINE((*psys), PARTICLE_SYSTEM, 1);
        return FALSE;
    }
    start_HiTimer(&sys->timer);
    sys->list = new_generic_list(max);
    VECTOR3D_SET(sys->source, x, y, z);
    sys->max_sprites = max_sprites > 0 ? max_sprites : 0;
    if (sys->max_sprites > 0)
        Malloc(sys->sprites, ALLEGRO_BITMAP *, sys->max_sprites);
    /* a half-made system would fail later on every spawn or sprite look-up */
    if (!sys->list || (sys->max_sprites > 0 && !sys->sprites)) {
        if (sys->list)
            list_destroy(&sys->list);
        FreeNoLog(sys->sprites);
        FreeNoLog(sys);
        return FALSE;
    }
    *psys = sys;
    return TRUE;
}

int add_particle(PARTICLE_SYSTEM *psys, int spr, int mode, int lifetime, int size, ALLEGRO_COLOR color,
                 PHYSICS object) {
    __k_assert(psys, return FALSE);
    __k_assert(psys->list, return FALSE);
    LIST *list = psys->list;
    if (list->nb_max_items > 0 && list->nb_items >= list->nb_max_items)
        return FALSE;

    for (int i = 0; i < 3; i++)
        object.position[i] += psys->source[i];

    PARTICLE *new_p = NULL;
    Malloc(new_p, PARTICLE, 1);
    __k_assert(new_p, return FALSE);

    new_p->spr_id = spr;
    new_p->mode = mode;
    new_p->lifetime = lifetime;
    new_p->color = color;
    new_p->size = size;
    copy_point(object.position, new_p->object.position);
    copy_point(object.speed, new_p->object.speed);
    copy_point(object.acceleration, new_p->object.acceleration);
    copy_point(object.angular_speed, new_p->object.angular_speed);
    copy_point(object.angular_acceleration, new_p->object.angular_acceleration);
    copy_point(object.orientation, new_p->object.orientation);

    if (!list_push(list, new_p, free)) {
        /* the list did not take it, so nobody else would free it */
        free(new_p);
        return FALSE;
    }
    return TRUE;
}

int add_particle_ex(PARTICLE_SYSTEM *psys, int spr, int mode, int off_x, int off_y, int lifetime, int size,
                    ALLEGRO_COLOR color, double vx, double vy, double vz, double ax, double ay, double az) {
    PHYSICS object;
    memset(&object, 0, sizeof(object));
    VECTOR3D_SET(object.position, (double)off_x, (double)off_y, 0.0);
    VECTOR3D_SET(object.speed, vx, vy, vz);
    VECTOR3D_SET(object.acceleration, ax, ay, az);
    return add_particle(psys, spr, mode, lifetime, size, color, object);
}

int age_particle(PARTICLE *p, double delta_usec) {
    if (p->lifetime != -1) {
        /* a NaN step leaves no time: the particle dies, like one whose time ran out */
        const int aged = k_saturate_int((double)p->lifetime - delta_usec / 1000.0, 0);
        p->lifetime = aged == -1 ? 0 : aged;
    }
    return p->lifetime > 0 || p->lifetime == -1;
}

int manage_particle(PARTICLE_SYSTEM *psys) {
    __k_assert(psys, return FALSE);
    __k_assert(psys->list, return FALSE);
    double delta = (double)get_usec(&psys->timer);

    list_foreach_safe(node, next, psys->list) {
        PARTICLE *p = (PARTICLE *)node->ptr;
        if (age_particle(p, delta)) {
            update_physics_position(&p->object, delta);
            continue;
        }
        free(remove_list_node(psys->list, node, PARTICLE));
    }
    return TRUE;
}

/* Brings an angle of 256 units per turn back into [0, 256). Far-off values
 * are reduced with fmod first: subtracting 256 from them changes nothing
 * once 256 is below their precision, and the loop would not end. */
static double wrap_orientation(double o) {
    if (!isfinite(o))
        return o;
    if (o > 65536.0 || o < -65536.0)
        o = fmod(o, 256.0);
    while (o > 255)
        o -= 256;
    while (o < 0)
        o += 256;
    return o;
}

static void draw_sprite(ALLEGRO_BITMAP *bmp, double x, double y, double orientation) {
    int hw = al_get_bitmap_width(bmp) / 2;
    int hh = al_get_bitmap_height(bmp) / 2;
    /* 256 units make a turn; the value goes through 16.16 fixed point */
    double angle = 0.0;
    if (isfinite(orientation))
        angle = al_fixtof(al_ftofix(orientation)) * (2.0 * ALLEGRO_PI / 256.0);
    al_draw_rotated_bitmap(bmp, (float)hw, (float)hh, (float)(x - hw), (float)(y - hh), (float)angle, 0);
}

/* The one walk of both drawing entry points: culling, orientation wrap and
 * each mode's shapes. With a batch, squares are gathered into it and a shape
 * drawn by its own call first flushes the squares gathered before it, so the
 * drawing order (and so every pixel) is that of one call per shape. */
static void draw_particles_walk(PARTICLE_SYSTEM *psys, double xpos, double ypos, int w, int h, double range,
                                K_BATCH *batch) {
    double right = (double)w + range;
    double bottom = (double)h + range;

    for (LIST_NODE *node = psys->list->start; node; node = node->next) {
        PARTICLE *p = (PARTICLE *)node->ptr;
        double x = p->object.position[0] - xpos;
        double y = p->object.position[1] - ypos;
        if (!(x >= -range && x <= right && y >= -range && y <= bottom))
            continue;

        p->object.orientation[2] = wrap_orientation(p->object.orientation[2]);

        if (p->mode == SINUS_PART) {
            double vx = p->object.speed[0];
            double vy = p->object.speed[1];
            if (vx != 0)
                x += vx * sin(p->object.position[0] / vx);
            if (vy != 0)
                y += vy * cos(p->object.position[1] / vy);
            ALLEGRO_BITMAP *bmp = NULL;
            if (p->spr_id >= 0 && p->spr_id < psys->max_sprites && psys->sprites)
                bmp = psys->sprites[p->spr_id];
            k_batch_flush(batch);
            if (bmp)
                draw_sprite(bmp, x, y, p->object.orientation[2]);
            else
                al_draw_circle((float)x, (float)y, 2.0f, p->color, 1.0f);
        }

        if (p->mode & PIXEL_PART) {
            const float x1 = (float)(x - p->size), y1 = (float)(y - p->size);
            const float x2 = (float)(x + p->size), y2 = (float)(y + p->size);
            k_batch_filled_rectangle(batch, x1, y1, x2, y2, p->color);
        } else {
            k_batch_flush(batch);
            al_draw_circle((float)x, (float)y, (float)p->size, p->color, 1.0f);
        }
    }
    k_batch_flush(batch);
}

int draw_particle(PARTICLE_SYSTEM *psys, double xpos, double ypos, int w, int h, double range) {
    __k_assert(psys, return FALSE);
    __k_assert(psys->list, return FALSE);
    draw_particles_walk(psys, xpos, ypos, w, h, range, NULL);
    return TRUE;
}

int draw_particle_batched(PARTICLE_SYSTEM *psys, double xpos, double ypos, int w, int h, double range) {
    __k_assert(psys, return FALSE);
    __k_assert(psys->list, return FALSE);
    K_BATCH batch;
    k_batch_init(&batch); /* without its buffers, the same pixels one call per shape */
    draw_particles_walk(psys, xpos, ypos, w, h, range, &batch);
    k_batch_free(&batch);
    return TRUE;
}

int move_particles(PARTICLE_SYSTEM *psys, double vx, double vy, double vz) {
    __k_assert(psys, return FALSE);
    __k_assert(psys->list, return FALSE);
    for (LIST_NODE *node = psys->list->start; node; node = node->next) {
        PARTICLE *p = (PARTICLE *)node->ptr;
        p->object.position[0] += vx;
        p->object.position[1] += vy;
        p->object.position[2] += vz;
    }
    return TRUE;
}

int free_particle_system(PARTICLE_SYSTEM **psys) {
    __k_assert(psys, return FALSE);
    __k_assert((*psys), return FALSE);
    PARTICLE_SYSTEM *sys = *psys;
    if (sys->list) {
        while (sys->list->start) {
            PARTICLE *p = remove_list_node(sys->list, sys->list->start, PARTICLE);
            free(p);
        }
        list_destroy(&sys->list);
    }
    FreeNoLog(sys->sprites);
    Free((*psys));
    return TRUE;
}
