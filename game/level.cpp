// Level model: the level file, cave generation, monsters and release.
#include "level.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A monster placement gives up after this many draws of (column, row)
// without meeting an empty cell. Generation always leaves empty cells in
// the monster columns, so this only guards against a broken random source.
const long LEVEL_MAX_PLACEMENT_DRAWS = 10000000L;

const char UTF8_BOM[] = "\xEF\xBB\xBF";

// What read_level_file reports instead of a count of header integers.
const int HEADER_NO_LINE = -1;    // the file is empty
const int HEADER_UNREADABLE = -2; // reading the first line failed
const int HEADER_NOT_UTF8 = -3;   // zero bytes in the first line: UTF-16 or UTF-32, not UTF-8 text

// Reads up to n decimal integers separated by white space, as "%d %d ..."
// would, stopping at the first item that is not an integer. Values beyond
// the int range saturate instead of being undefined. Returns how many were read.
int read_header_ints(const char *line, int *out, int n) {
    const char *p = line;
    int count = 0;
    while (count < n) {
        char *end = NULL;
        long long v = strtoll(p, &end, 10);
        if (end == p)
            break;
        out[count++] = k_saturate_int((double)v, 0);
        p = end;
    }
    return count;
}

bool level_sizes_valid(const LEVEL *level) {
    if (level->w < LEVEL_MIN_W || level->w > LEVEL_MAX_W)
        return false;
    if (level->h < LEVEL_MIN_H || level->h > LEVEL_MAX_H)
        return false;
    if ((long long)level->w * level->h > LEVEL_MAX_CELLS)
        return false;
    if (level->tilew < 1 || level->tilew > LEVEL_MAX_TILE)
        return false;
    if (level->tileh < 1 || level->tileh > LEVEL_MAX_TILE)
        return false;
    if ((long long)level->w * level->tilew > LEVEL_MAX_PIXELS ||
        (long long)level->h * level->tileh > LEVEL_MAX_PIXELS)
        return false;
    return true;
}

void destroy_tiles(LEVEL *level) {
    for (int i = 0; i < 4; i++) {
        if (level->tiles[i]) {
            al_destroy_bitmap(level->tiles[i]);
            level->tiles[i] = NULL;
        }
    }
}

void free_cells(LEVEL *level) {
    if (!level->cells)
        return;
    for (int x = 0; x < level->w; x++)
        FreeNoLog(level->cells[x]);
    FreeNoLog(level->cells);
}

// Everything but the record itself; safe on a partly built level.
void release_parts(LEVEL *level) {
    if (level->monster_list) {
        void *monster = NULL;
        while ((monster = list_shift_f(level->monster_list)))
            free(monster);
        list_destroy(&level->monster_list);
    }
    if (level->particle_system_bullets)
        free_particle_system(&level->particle_system_bullets);
    if (level->particle_system_effects)
        free_particle_system(&level->particle_system_effects);
    destroy_tiles(level);
    free_cells(level);
}

// lvl rather than level, here and in read_level_file and free_level: their
// allocation and null-check lines name the record lvl.
int alloc_cells(LEVEL *lvl) {
    Malloc(lvl->cells, int *, lvl->w);
    __k_assert(lvl->cells, return FALSE);
    for (int x = 0; x < lvl->w; x++) {
        int *column = NULL;
        Malloc(column, int, lvl->h);
        if (!column) {
            k_log(LOG_ERR, "could not allocate column %d of %d rows", x, lvl->h);
            free_cells(lvl);
            return FALSE;
        }
        for (int y = 0; y < lvl->h; y++)
            column[y] = CELL_ROCK;
        lvl->cells[x] = column;
    }
    return TRUE;
}

int carve_tunnels(LEVEL *level) {
    const int w = level->w, h = level->h;
    const int nb_crawlers = h / 5;
    int *crawler = NULL;
    Malloc(crawler, int, nb_crawlers);
    __k_assert(crawler, return FALSE);
    for (int i = 0; i < nb_crawlers; i++)
        crawler[i] = rand() % (h - 3) + 1;
    for (int x = 1; x < w; x++) {
        for (int i = 0; i < nb_crawlers; i++) {
            int r = crawler[i] + 2 - rand() % 5;
            if (r <= 1)
                r = 2;
            if (r >= h - 2)
                r = h - 3;
            crawler[i] = r;
            for (int cx = x - 2; cx <= x + 1; cx++) {
                if (cx <= 1 || cx >= w)
                    continue;
                for (int cy = r - 2; cy <= r + 1; cy++)
                    if (cy > 1 && cy < h - 2)
                        level->cells[cx][cy] = CELL_EMPTY;
            }
        }
    }
    Free(crawler);
    return TRUE;
}

// FALSE when a monster cannot be made or stored: a level without its
// monsters is no level.
int place_monsters(LEVEL *level, const char *file) {
    const int w = level->w, h = level->h;
    for (int i = 0; i < LEVEL_NB_MONSTERS; i++) {
        int x = 0, y = 0;
        long draws = 0;
        do {
            x = rand() % (w - LEVEL_FIRST_MONSTER_COLUMN) + LEVEL_FIRST_MONSTER_COLUMN;
            y = rand() % (h - 2) + 1;
            draws++;
        } while (level->cells[x][y] != CELL_EMPTY && draws < LEVEL_MAX_PLACEMENT_DRAWS);
        if (level->cells[x][y] != CELL_EMPTY) {
            k_log(LOG_ERR, "no empty cell found for monster %d, %d monsters placed", i, i);
            return TRUE;
        }
        PHYSICS physics = {};
        physics.position[0] = level->tilew * x + level->tilew / 2.0;
        physics.position[1] = level->tileh * y - level->tileh / 2.0;
        physics.can_jump = 1;
        MONSTER *monster = new_monster(LEVEL_MONSTER_LIFE, AGRESSIVE_MONSTER, physics);
        if (!monster || !list_push(level->monster_list, monster, NULL)) {
            k_log(LOG_ERR, "%s: could not make monster %d", file, i);
            free(monster);
            return FALSE;
        }
    }
    return TRUE;
}

// Whether the regular file path holds more than bytes bytes (a size that a
// long holds on every target, unlike stat's st_size on Windows): 1 when it
// does, 0 when not, -1 when it cannot be opened.
int file_longer_than(const char *path, long bytes) {
    FILE *in = k_fopen_regular(path, "rb", NULL);
    if (!in)
        return -1;
    const int longer = fseek(in, bytes, SEEK_SET) == 0 && fgetc(in) != EOF;
    fclose(in);
    return longer;
}

// Whether the tile picture file may be decoded, from the size its header
// gives: at most LEVEL_MAX_TILE_IMAGE pixels a side and at most the
// pixels_left that the level's tiles loaded before left of
// LEVEL_MAX_TILE_IMAGE_PIXELS, in a file of at most LEVEL_MAX_TILE_FILE
// bytes. false after a line naming the bound for a picture or a file too
// large; false without a line for a file that is no image of a format the
// image add-on reads (whose caller says it could not be loaded).
bool tile_image_allowed(const char *path, long long pixels_left) {
    int w = 0, h = 0;
    if (!k_image_file_size(path, &w, &h))
        return false;
    const int longer = file_longer_than(path, LEVEL_MAX_TILE_FILE);
    if (longer < 0)
        return false;
    if (longer) {
        k_log(LOG_ERR, "tile bmp %s refused: the file has more than %ld bytes, the most a tile file may have", path,
              LEVEL_MAX_TILE_FILE);
        return false;
    }
    if (w > LEVEL_MAX_TILE_IMAGE || h > LEVEL_MAX_TILE_IMAGE) {
        k_log(LOG_ERR, "tile bmp %s of %d x %d pixels refused: at most %d pixels a side", path, w, h,
              LEVEL_MAX_TILE_IMAGE);
        return false;
    }
    const long long pixels = (long long)w * h;
    if (pixels > pixels_left) {
        k_log(LOG_ERR, "tile bmp %s of %d x %d pixels refused: the four tiles may have %lld pixels in all, %lld are left",
              path, w, h, LEVEL_MAX_TILE_IMAGE_PIXELS, pixels_left);
        return false;
    }
    return true;
}

// Step 1 of load_level: opens the file, makes the record (*out) and reads
// the header into it and into header[], loading the four tile bitmaps.
// *header_count: the integers read from the header line, HEADER_NO_LINE,
// HEADER_UNREADABLE or HEADER_NOT_UTF8 (then no tile is loaded). FALSE when the file is missing or not a regular
// file, or an allocation fails; *out, when set, is then released by the
// caller.
int read_level_file(const char *file, LEVEL **out, int header[7], int *header_count) {
    // a FIFO or a device would block start-up: refused at once
    int not_regular = FALSE;
    FILE *in = k_fopen_regular(file, "r", &not_regular);
    if (!in) {
        if (not_regular)
            k_log(LOG_ERR, "%s is not a regular file", file);
        else
            k_log(LOG_ERR, "%s not found", file);
        return FALSE;
    }

    LEVEL *lvl = NULL;
    char *str = NULL;
    Malloc(lvl, LEVEL, 1);
    __k_assert(lvl, fclose(in); return FALSE);
    *out = lvl;
    Malloc(str, char, 1024);
    __k_assert(str, fclose(in); return FALSE);

    *header_count = HEADER_NO_LINE;
    if (fgets(str, 1024, in)) {
        // fgets stops at a line break, strlen at the first zero byte: more
        // bytes read than the text holds (a CR LF counts one more on Windows)
        // are zero bytes, which no UTF-8 text has and UTF-16 has in every
        // ASCII character; its tile paths would be read as nonsense
        const long read = ftell(in);
        if (read > (long)strlen(str) + 1) {
            *header_count = HEADER_NOT_UTF8;
            fclose(in);
            Free(str);
            return TRUE;
        }
        // editors on Windows start a UTF-8 text with a byte order mark
        const char *line =
            strncmp(str, UTF8_BOM, sizeof(UTF8_BOM) - 1) == 0 ? str + sizeof(UTF8_BOM) - 1 : str;
        *header_count = read_header_ints(line, header, 7);
    } else if (ferror(in)) {
        *header_count = HEADER_UNREADABLE;
    }
    lvl->w = header[0];
    lvl->h = header[1];
    lvl->tilew = header[5];
    lvl->tileh = header[6];

    long long pixels_left = LEVEL_MAX_TILE_IMAGE_PIXELS;
    for (int i = 0; i < 4; i++) {
        if (fscanf(in, "%1023s", str) != 1)
            str[0] = '\0';
        k_log(LOG_DEBUG, "loading tile bmp %s", str);
        if (!str[0]) {
            k_log(LOG_ERR, "%s: no path for tile bmp %d", file, i);
            continue;
        }
        if (tile_image_allowed(str, pixels_left))
            lvl->tiles[i] = k_load_bitmap(str);
        if (lvl->tiles[i])
            pixels_left -= (long long)al_get_bitmap_width(lvl->tiles[i]) * al_get_bitmap_height(lvl->tiles[i]);
        else
            k_log(LOG_ERR, "could not load tile bmp %s", str);
    }
    fclose(in);
    Free(str);
    return TRUE;
}

// Step 2: logs what was read and refuses a header that could not be read
// and sizes that cannot make a cave.
int check_level(const LEVEL *level, const char *file, const char *resfile, const int header[7],
                int header_count) {
    k_log(LOG_DEBUG, "Level parameters: %d %d %d %d %d %d %d", header[0], header[1], header[2], header[3],
          header[4], header[5], header[6]);
    k_log(LOG_DEBUG, "Loading ressources from config %s", _str(resfile));

    if (header_count <= 0) {
        k_log(LOG_ERR, "%s: level refused: %s", file,
              header_count == HEADER_UNREADABLE ? "its header line could not be read"
              : header_count == HEADER_NOT_UTF8
                  ? "it is not UTF-8 text (its first line holds zero bytes: UTF-16 or UTF-32, say); save it as UTF-8"
              : header_count == HEADER_NO_LINE
                  ? "the file is empty, it has no header line"
                  : "its first line does not start with the sizes \"w h m1 m2 m3 tilew tileh\"");
        return FALSE;
    }
    if (level->h < LEVEL_MIN_H && level->h > 0)
        k_log(LOG_ERR,
              "%s: the player starts in row %d, which generation opens only in a level of at least %d rows",
              file, LEVEL_START_ROW, LEVEL_MIN_H);
    if (!level_sizes_valid(level)) {
        k_log(LOG_ERR,
              "%s: level of %d x %d cells with tiles of %d x %d pixels refused (columns %d to %d, rows %d to "
              "%d, at most %d cells, tile sides 1 to %d, at most %d pixels a side)",
              file, level->w, level->h, level->tilew, level->tileh, LEVEL_MIN_W, LEVEL_MAX_W, LEVEL_MIN_H,
              LEVEL_MAX_H, LEVEL_MAX_CELLS, LEVEL_MAX_TILE, LEVEL_MAX_PIXELS);
        return FALSE;
    }
    return TRUE;
}

// Step 3: the particle systems, the grid, the cave and its monsters, drawing
// from rand() in the documented order. FALSE after a LOG_ERR line naming the
// file when an allocation fails; what was made stays in the level for the
// caller to release.
int generate_level(LEVEL *level, const char *file) {
    if (!init_particle_system(&level->particle_system_bullets, LEVEL_MAX_PARTICLES, 0, 0, 0,
                              LEVEL_MAX_SPRITES) ||
        !init_particle_system(&level->particle_system_effects, LEVEL_MAX_PARTICLES, 0, 0, 0,
                              LEVEL_MAX_SPRITES)) {
        k_log(LOG_ERR, "%s: could not create the particle systems", file);
        return FALSE;
    }

    if (!alloc_cells(level)) {
        k_log(LOG_ERR, "%s: could not allocate a grid of %d x %d cells", file, level->w, level->h);
        return FALSE;
    }
    for (int y = 1; y <= level->h - 2; y++)
        level->cells[1][y] = CELL_EMPTY;

    level->monster_list = new_generic_list(-1);
    if (!level->monster_list) {
        k_log(LOG_ERR, "%s: could not create the monster list", file);
        return FALSE;
    }
    level->startx = LEVEL_START_COLUMN * level->tilew;
    level->starty = LEVEL_START_ROW * level->tileh;

    if (!carve_tunnels(level)) {
        k_log(LOG_ERR, "%s: could not allocate the tunnel crawlers", file);
        return FALSE;
    }
    for (int y = 1; y <= level->h - 2; y++)
        level->cells[level->w - 2][y] = CELL_EXIT;

    return place_monsters(level, file);
}

} // namespace

LEVEL *load_level(const char *file, const char *resfile, int w, int h) {
    __k_assert(file, return NULL);
    LEVEL *lvl = NULL;
    int header[7] = {0, 0, 0, 0, 0, 0, 0};
    int header_count = 0;
    if (!read_level_file(file, &lvl, header, &header_count) ||
        !check_level(lvl, file, resfile, header, header_count) || !generate_level(lvl, file)) {
        // the one way out of a failed load: whatever was made goes
        if (lvl) {
            release_parts(lvl);
            Free(lvl);
        }
        return NULL;
    }
    lvl->native_w = w;
    lvl->native_h = h;
    k_log(LOG_INFO, "Level %s loaded", file);
    return lvl;
}

int free_level(LEVEL **lvl) {
    __k_assert(lvl, return FALSE);
    __k_assert(*lvl, return FALSE);
    release_parts(*lvl);
    Free(*lvl);
    return TRUE;
}

MONSTER *new_monster(int life, int type, PHYSICS physics) {
    MONSTER *monster = NULL;
    Malloc(monster, MONSTER, 1);
    __k_assert(monster, return NULL);
    monster->physics = physics;
    monster->attr.life = life;
    monster->attr.type = type;
    monster->attr.xp = 0;
    monster->attr.action = ACTION_MOVE;
    monster->physics.sz = LEVEL_MONSTER_SZ;
    return monster;
}
