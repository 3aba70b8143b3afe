/* k_anim.cpp: sprite strip animation library. */
#include "korvane/k_anim.h"
#include "korvane/k_str.h"

#include <ctype.h>
#include <limits.h>

#include <allegro5/allegro.h>

ANIM_LIB *create_anim_library(const char *name, unsigned int size) {
    if (size < 1) {
        k_log(LOG_ERR, "Invalid size (<1) for anim lib creation");
        return NULL;
    }

    ANIM_LIB *lib = NULL;
    Malloc(lib, ANIM_LIB, 1);
    __k_assert(lib, return NULL);

    // kept spaced: the macro logs it as written, "( lib -> gfxs *)malloc( ..."
    // clang-format off
    Malloc(lib -> gfxs, ANIM_GFX *, size);
    // clang-format on
    if (!lib->gfxs) {
        k_log(LOG_ERR, "Unable to allocate a gfx_lib of size %d", (int)size);
        Free(lib);
        return NULL;
    }

    const char *src = name ? name : "generic-name";
    size_t len = strlen(src);
    // kept spaced: the macro logs it as written, "( lib -> name *)malloc( ..."
    // clang-format off
    Malloc(lib -> name, char, len + 1);
    // clang-format on
    if (!lib->name) {
        Free(lib->gfxs);
        Free(lib);
        return NULL;
    }
    memcpy(lib->name, src, len + 1);

    lib->nb_max_gfxs = size;
    return lib;
}

ALLEGRO_BITMAP *k_load_bitmap(const char *file) {
    /* Allegro's loaders would wait forever on a FIFO */
    if (!file_exist(file))
        return NULL;
    ALLEGRO_BITMAP *bmp = al_load_bitmap(file);
    if (bmp && (al_get_bitmap_width(bmp) < 1 || al_get_bitmap_height(bmp) < 1)) {
        al_destroy_bitmap(bmp);
        bmp = NULL;
    }
    return bmp;
}

/* Releases a graphic that never made it into a slot. */
static void discard_gfx(ANIM_GFX *gfx) {
    if (!gfx)
        return;
    if (gfx->bmp)
        al_destroy_bitmap(gfx->bmp);
    FreeNoLog(gfx->frames);
    free(gfx);
}

/* Reads the next decimal integer of the resource file as "%d" would
 * (blanks, a sign, digits; the first other character stays unread) and
 * converts it with str_to_int, which refuses a number beyond the int range
 * (logged), where the scanf family's result is undefined. TRUE with *value
 * set; FALSE, *value untouched, when there is no number or it does not fit
 * (more than 63 characters: not logged). */
static int read_resource_int(FILE *in, int *value) {
    char digits[64];
    size_t count = 0;
    int c = fgetc(in);
    while (c != EOF && isspace(c))
        c = fgetc(in);
    if (c == '+' || c == '-') {
        digits[count++] = (char)c;
        c = fgetc(in);
    }
    int too_long = FALSE;
    while (c != EOF && isdigit(c)) {
        if (count < sizeof(digits) - 1)
            digits[count++] = (char)c;
        else
            too_long = TRUE;
        c = fgetc(in);
    }
    if (c != EOF)
        ungetc(c, in);
    digits[count] = '\0';
    if (count == 0 || !isdigit((unsigned char)digits[count - 1]) || too_long)
        return FALSE;
    return str_to_int(digits, value, 10);
}

/* the next three integers of the resource file, as "%d %d %d" reads them */
static int read_resource_ints(FILE *in, int *a, int *b, int *c) {
    return read_resource_int(in, a) && read_resource_int(in, b) && read_resource_int(in, c);
}

int add_bmp_to_lib(ANIM_LIB *lib, unsigned int pos, const char *file, const char *resfile) {
    __k_assert(lib, return FALSE);
    __k_assert(file, return FALSE);
    __k_assert(resfile, return FALSE);
    // kept spaced: the macro logs it as written, "lib -> gfxs is NULL ..."
    // clang-format off
    __k_assert(lib -> gfxs, return FALSE);
    // clang-format on

    if (pos >= lib->nb_max_gfxs) {
        k_log(LOG_ERR, "invalid position %d, can only go from 0 to %d in anim lib %s", (int)pos,
              (int)lib->nb_max_gfxs, _str(lib->name));
        return FALSE;
    }
    if (lib->gfxs[pos]) {
        k_log(LOG_ERR, "there already is a gfx at pos %d in anim lib %s", (int)pos, _str(lib->name));
        return FALSE;
    }

    FILE *in = fopen(resfile, "r");
    if (!in) {
        k_log(LOG_ERR, "Unable to open %s !", resfile);
        return FALSE;
    }

    ANIM_GFX *gfx = NULL;
    auto refuse = [&]() {
        fclose(in);
        discard_gfx(gfx);
        return FALSE;
    };

    int check_id = 0;
    if (!read_resource_int(in, &check_id) || check_id != ANIM_RES_CHECK_ID) {
        k_log(LOG_ERR, "file %s: invalid check_id of %d, should be 211282", resfile, check_id);
        return refuse();
    }

    Malloc(gfx, ANIM_GFX, 1);
    if (!gfx)
        return refuse();

    int w = 0, h = 0, nb_frames = 0;
    if (!read_resource_ints(in, &w, &h, &nb_frames)) {
        k_log(LOG_ERR, "file %s: frame width, height and number of frames are missing or invalid", resfile);
        return refuse();
    }
    if (nb_frames < 1) {
        k_log(LOG_ERR, "file %s: invalid number of frames %d, should be at least 1", resfile, nb_frames);
        return refuse();
    }
    if (w < 1 || h < 1) {
        k_log(LOG_ERR, "file %s: invalid frame size %d x %d, should be at least 1 x 1", resfile, w, h);
        return refuse();
    }

    // The bitmap bounds the frame count: nothing is allocated for frames
    // that could never be drawn, and no frame region reaches past the strip.
    gfx->bmp = k_load_bitmap(file);
    if (!gfx->bmp) {
        k_log(LOG_ERR, "Unable to load bitmap %s for anim lib %s", file, _str(lib->name));
        return refuse();
    }
    int bmp_w = al_get_bitmap_width(gfx->bmp);
    int bmp_h = al_get_bitmap_height(gfx->bmp);
    if ((long long)nb_frames * w > bmp_w || h > bmp_h) {
        k_log(LOG_ERR, "file %s: %d frames of %d x %d pixels do not fit in bitmap %s of %d x %d pixels",
              resfile, nb_frames, w, h, file, bmp_w, bmp_h);
        return refuse();
    }

    // kept spaced: the macro logs it as written, "( gfx -> frames *)malloc( ..."
    // clang-format off
    Malloc(gfx -> frames, ANIM_FRAME, nb_frames);
    // clang-format on
    if (!gfx->frames)
        return refuse();

    for (int i = 0; i < nb_frames; i++) {
        int x = 0, y = 0, duration = 0;
        if (!read_resource_ints(in, &x, &y, &duration)) {
            k_log(LOG_ERR, "file %s: frame %d of %d is missing or invalid", resfile, i, nb_frames);
            return refuse();
        }
        if (duration < 0) {
            k_log(LOG_ERR, "file %s: frame %d has a negative duration of %d", resfile, i, duration);
            return refuse();
        }
        gfx->frames[i].x = x;
        gfx->frames[i].y = y;
        gfx->frames[i].duration = (unsigned int)duration;
    }
    fclose(in);

    gfx->type = 0;
    gfx->w = (unsigned int)w;
    gfx->h = (unsigned int)h;
    gfx->nb_frames = (unsigned int)nb_frames;
    lib->gfxs[pos] = gfx;
    return TRUE;
}

int delete_bmp_from_lib(ANIM_LIB *lib, unsigned int id) {
    __k_assert(lib, return FALSE);
    // kept spaced: the macro logs it as written, "lib -> gfxs is NULL ..."
    // clang-format off
    __k_assert(lib -> gfxs, return FALSE);
    // clang-format on
    __k_assert(id, return FALSE);
    return TRUE;
}

/* The graphic data plays, or null (logged) when data does not name a frame
 * of a loaded graphic. */
static ANIM_GFX *playable_gfx(const ANIM_DATA *data) {
    // kept spaced: the macro logs it as written, "data -> lib -> gfxs is NULL ..."
    // clang-format off
    __k_assert(data -> lib, return NULL);
    __k_assert(data -> lib -> gfxs, return NULL);
    // clang-format on
    const ANIM_LIB *lib = data->lib;
    if (data->id >= lib->nb_max_gfxs) {
        k_log(LOG_ERR, "invalid gfx id %d, can only go from 0 to %d in anim lib %s", (int)data->id,
              (int)lib->nb_max_gfxs - 1, _str(lib->name));
        return NULL;
    }
    ANIM_GFX *gfx = lib->gfxs[data->id];
    if (!gfx) {
        k_log(LOG_ERR, "no gfx at pos %d in anim lib %s", (int)data->id, _str(lib->name));
        return NULL;
    }
    if (data->frame >= gfx->nb_frames) {
        k_log(LOG_ERR, "invalid frame %d, gfx %d of anim lib %s has %d frames", (int)data->frame,
              (int)data->id, _str(lib->name), (int)gfx->nb_frames);
        return NULL;
    }
    return gfx;
}

int update_anim(ANIM_DATA *data, unsigned int delta_t) {
    __k_assert(data, return FALSE);
    const ANIM_GFX *gfx = playable_gfx(data);
    if (!gfx)
        return FALSE;

    // saturate rather than wrap, so a long frame cannot restart its count
    data->elapsed = (data->elapsed > UINT_MAX - delta_t) ? UINT_MAX : data->elapsed + delta_t;
    if (data->elapsed > gfx->frames[data->frame].duration) {
        data->elapsed = 0;
        data->frame++;
        if (data->frame >= gfx->nb_frames)
            data->frame = 0;
    }
    return TRUE;
}

int draw_anim(const ANIM_DATA *data, int x, int y) {
    __k_assert(data, return FALSE);
    const ANIM_GFX *gfx = playable_gfx(data);
    if (!gfx)
        return FALSE;

    const ANIM_FRAME *f = &gfx->frames[data->frame];
    al_draw_bitmap_region(gfx->bmp, (float)data->frame * (float)gfx->w, 0.0f, (float)gfx->w, (float)gfx->h,
                          (float)x - (float)f->x, (float)y - (float)f->y, 0);
    return TRUE;
}
