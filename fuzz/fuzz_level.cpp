// load_level on level files, then a few logic steps and, on one input in
// DRAW_EVERY, a small frame of the level it made. The first input byte
// chooses the file: an even byte takes the rest of the input as the whole
// file (mostly sizes out of bounds, bad numbers, long lines), loaded, checked
// and played each time; an odd byte picks one of a set of small sizes from
// the next four bytes (the loader's least columns and rows and up to 7 more
// each way, tiles of 1, 3, 32 or 64 pixels each way), for which the fuzzer
// writes the header and a tile list. Tile bitmaps made at start (rock.png,
// exit.png, one.bmp, broken.png) are in the working directory.
// Generating a level costs far more than playing a few steps on it, and a
// size always gives the same cave (rand() is seeded before each load): each
// size is loaded and checked once, on its first input, and kept (or kept as
// refused); every input of that size then plays on the kept cave. The steps
// take a run of up to 16 of the generated monsters (chosen by the input)
// rather than all 800, which would cost some 8 ms a run; a raw file that
// loads plays the same way.
// Properties of a level that loads: sizes within the accepted bounds (cells
// and pixels); the border, the start corridor and the exit column as
// generated; only cells 0, 1 and -2; 800 monsters, each on a cell that was
// empty when it was placed, from column 20 on; the monster list's count
// equals its walk. Then the logic steps keep the particle caps and the lists'
// counts, the frame draws, and free_level releases everything.
#include "fuzz_common.h"

#include <allegro5/allegro.h>
#include <allegro5/allegro_image.h>
#include <allegro5/allegro_primitives.h>

#include "level.h"
#include "shell.h"

#include <array>
#include <cmath>
#include <map>
#include <vector>

namespace {

ALLEGRO_BITMAP *view = nullptr;

void make_tile(const char *name, int w, int h) {
    ALLEGRO_BITMAP *bmp = al_create_bitmap(w, h);
    FUZZ_CHECK(bmp != nullptr);
    al_set_target_bitmap(bmp);
    al_clear_to_color(al_map_rgb(200, 200, 40));
    FUZZ_CHECK(al_save_bitmap(name, bmp));
    al_destroy_bitmap(bmp);
}

int walk(const LIST *list) {
    int n = 0;
    for (const LIST_NODE *node = list->start; node; node = node->next)
        n++;
    return n;
}

void check_lists(const LEVEL *lvl) {
    FUZZ_CHECK(lvl->monster_list->nb_items == walk(lvl->monster_list));
    for (const PARTICLE_SYSTEM *ps : {lvl->particle_system_bullets, lvl->particle_system_effects}) {
        FUZZ_CHECK(ps && ps->list);
        FUZZ_CHECK(ps->list->nb_items == walk(ps->list));
        FUZZ_CHECK(ps->list->nb_items <= LEVEL_MAX_PARTICLES);
    }
}

void check_generated(const LEVEL *lvl) {
    FUZZ_CHECK(lvl->w >= LEVEL_MIN_W && lvl->w <= LEVEL_MAX_W);
    FUZZ_CHECK(lvl->h >= LEVEL_MIN_H && lvl->h <= LEVEL_MAX_H);
    FUZZ_CHECK((long long)lvl->w * lvl->h <= LEVEL_MAX_CELLS);
    FUZZ_CHECK(lvl->tilew >= 1 && lvl->tilew <= LEVEL_MAX_TILE);
    FUZZ_CHECK(lvl->tileh >= 1 && lvl->tileh <= LEVEL_MAX_TILE);
    FUZZ_CHECK((long long)lvl->w * lvl->tilew <= LEVEL_MAX_PIXELS);
    FUZZ_CHECK((long long)lvl->h * lvl->tileh <= LEVEL_MAX_PIXELS);
    const int w = lvl->w, h = lvl->h;
    for (int x = 0; x < w; x++) {
        for (int y = 0; y < h; y++) {
            const int c = lvl->cells[x][y];
            FUZZ_CHECK(c == CELL_EMPTY || c == CELL_ROCK || c == CELL_EXIT);
            if (x == 0 || y == 0 || y == h - 1)
                FUZZ_CHECK(c == CELL_ROCK);
            else if (x == 1)
                FUZZ_CHECK(c == CELL_EMPTY);
            else if (x == w - 2)
                FUZZ_CHECK(c == CELL_EXIT);
            else
                FUZZ_CHECK(c != CELL_EXIT);
        }
    }
    FUZZ_CHECK(lvl->monster_list->nb_items == LEVEL_NB_MONSTERS);
    for (const LIST_NODE *node = lvl->monster_list->start; node; node = node->next) {
        const MONSTER *m = (const MONSTER *)node->ptr;
        FUZZ_CHECK(m->attr.life == LEVEL_MONSTER_LIFE && m->physics.sz == LEVEL_MONSTER_SZ);
        // placed at the centre of column x, half a row above the chosen cell (x, y)
        const double fx = (m->physics.position[0] - lvl->tilew / 2.0) / lvl->tilew;
        const double fy = (m->physics.position[1] + lvl->tileh / 2.0) / lvl->tileh;
        const int x = (int)fx, y = (int)fy;
        FUZZ_CHECK(fx == x && fy == y);
        FUZZ_CHECK(x >= LEVEL_FIRST_MONSTER_COLUMN && x < w && y >= 1 && y < h - 1);
        FUZZ_CHECK(lvl->cells[x][y] == CELL_EMPTY);
    }
    check_lists(lvl);
}

// A frame costs more than all the steps before it (on tiles of a pixel or
// three the view holds the whole grid): one input in DRAW_EVERY draws. The
// choice is a hash of the whole input, so that it stays with the input (a
// finding replays as it ran) but not with its mutants: a byte of the input
// would be kept by most mutants of a corpus entry that draws, and those have
// more coverage than the rest.
const uint64_t DRAW_EVERY = 4;

bool draws_frame(const uint8_t *data, size_t size) {
    uint64_t h = 14695981039346656037ull; // FNV-1a
    for (size_t k = 0; k < size; k++)
        h = (h ^ data[k]) * 1099511628211ull;
    return h % DRAW_EVERY == 0;
}

// a few passes of the game's own steps on this level: keys, mouse and
// firing from the input, and the frame when draws
void play(LEVEL *lvl, kfuzz::Reader &in, bool draws) {
    GAME_STATE gs;
    init_game_state(&gs);
    gs.level = lvl;
    gs.delta_time = QUORVEX_DELTA_TIME;
    VECTOR3D_SET(gs.friction, 0.0, 15.0, 0.0);
    init_player(&gs.player, lvl);
    for (int step = 0; step < 4; step++) {
        const uint8_t keys = in.byte();
        for (int k = 0; k < APP_KEYS_COUNT; k++)
            gs.key[k] = (keys >> k) & 1;
        gs.key[KEY_ESC] = 0;
        gs.mouse_b1 = keys >> 7;
        gs.mx = in.byte() * 5;
        gs.my = in.byte() * 3;
        const int life = gs.player.attr.life;
        const int monsters = lvl->monster_list->nb_items;
        for (int k = 0; k < 1 + (keys & 0x30); k++)
            input_step(&gs);
        logic_step(&gs);
        FUZZ_CHECK(gs.player.attr.life <= life && lvl->monster_list->nb_items <= monsters);
        FUZZ_CHECK(gs.player.attr.level >= 1 && gs.player.attr.level <= LEVEL_MAX_PLAYER_LEVEL);
        FUZZ_CHECK(gs.DONE == GAME_RUNNING || gs.DONE == GAME_WON || gs.DONE == GAME_LOST);
        check_lists(lvl);
    }
    if (draws) {
        al_set_target_bitmap(view);
        FUZZ_CHECK(draw_level(lvl, (int)gs.player.physics.position[0], (int)gs.player.physics.position[1],
                              al_get_bitmap_width(view), al_get_bitmap_height(view)) == TRUE);
    }
}

// The generated monsters that the steps may take: the first of the list
// (placed in rand() order, so anywhere in the tunnels).
const size_t SNAPSHOT_MONSTERS = 128;

// Takes the generated monsters out of lvl's list: the first
// SNAPSHOT_MONSTERS are kept (copied), all are freed.
std::vector<MONSTER> take_monsters(LEVEL *lvl) {
    std::vector<MONSTER> kept;
    for (const LIST_NODE *node = lvl->monster_list->start; node && kept.size() < SNAPSHOT_MONSTERS;
         node = node->next)
        kept.push_back(*(const MONSTER *)node->ptr);
    FUZZ_CHECK(list_empty_with_f(lvl->monster_list, free) == TRUE);
    return kept;
}

// The steps on lvl with the run of up to 16 of the monsters that the input
// chooses, then lvl back as it was: no monster, no particle.
void play_some(LEVEL *lvl, const std::vector<MONSTER> &monsters, kfuzz::Reader &in, bool draws) {
    FUZZ_CHECK(lvl->monster_list->nb_items == 0);
    const size_t first = monsters.empty() ? 0 : in.u16() % monsters.size();
    const size_t count = 1 + in.byte() % 16;
    for (size_t k = first; k < monsters.size() && k < first + count; k++) {
        MONSTER *m = (MONSTER *)malloc(sizeof(MONSTER));
        FUZZ_CHECK(m != nullptr);
        *m = monsters[k];
        FUZZ_CHECK(list_push(lvl->monster_list, m, NULL) == TRUE);
    }
    play(lvl, in, draws);
    FUZZ_CHECK(list_empty_with_f(lvl->monster_list, free) == TRUE);
    FUZZ_CHECK(list_empty(lvl->particle_system_bullets->list) == TRUE);
    FUZZ_CHECK(list_empty(lvl->particle_system_effects->list) == TRUE);
}

// Loads path (rand() seeded first: one file, one cave) and checks what it
// made; null when the loader refused the file.
LEVEL *load_checked(const std::string &path) {
    srand(1);
    LEVEL *lvl = load_level(path.c_str(), "absent_ressources.txt", WIDTH, HEIGHT);
    if (lvl) {
        FUZZ_CHECK(lvl->native_w == WIDTH && lvl->native_h == HEIGHT);
        check_generated(lvl);
    }
    return lvl;
}

// A kept cave of one size: its grid, tiles and (empty) particle systems,
// and the monsters its generation made.
struct Cave {
    LEVEL *level;
    std::vector<MONSTER> monsters;
};

// The kept caves by size (columns, rows, tile width, tile height), released
// at exit so that the leak check sees only what a run lost.
struct Caves {
    std::map<std::array<int, 4>, Cave> by_size;
    ~Caves() {
        for (auto &kept : by_size)
            if (kept.second.level)
                FUZZ_CHECK(free_level(&kept.second.level) == TRUE);
    }
};

} // namespace

// AddressSanitizer keeps 256 MB of freed blocks away from reuse by default;
// every run here frees some thousand blocks (particles, monsters, a raw
// file's whole level), so each run would take fresh pages, fault them in and
// later give them back. With 16 MB a block stays poisoned for the next
// 16 MB of frees, more than a run on a built size frees. ASAN_OPTIONS set by
// the caller come after these and win.
extern "C" const char *__asan_default_options() {
    return "quarantine_size_mb=16";
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    FUZZ_CHECK(al_init() && al_init_image_addon() && al_init_primitives_addon());
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    // tile paths in level files are relative to the working directory
    FUZZ_CHECK(chdir(kfuzz::scratch_dir().c_str()) == 0);
    make_tile("rock.png", 32, 32);
    make_tile("exit.png", 16, 40);
    make_tile("one.bmp", 1, 1);
    kfuzz::write_scratch("broken.png", "\x89PNG\r\n\x1a\n not an image");
    view = al_create_bitmap(96, 64);
    FUZZ_CHECK(view != nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    kfuzz::Reader in(data, size);
    if (in.byte() & 1) {
        static const int TILES[] = {1, 3, 32, 64};
        const std::array<int, 4> key = {LEVEL_MIN_W + in.byte() % 8, LEVEL_MIN_H + in.byte() % 8,
                                        TILES[in.byte() % 4], TILES[in.byte() % 4]};
        static Caves caves;
        auto found = caves.by_size.find(key);
        if (found == caves.by_size.end()) {
            char file[256];
            const int m = key[0] - key[1];
            snprintf(file, sizeof(file), "%d %d %d %d %d %d %d\nrock.png rock.png one.bmp exit.png\n", key[0],
                     key[1], m, -m, m * 7, key[2], key[3]);
            LEVEL *lvl = load_checked(kfuzz::write_scratch("level.txt", file));
            found = caves.by_size.emplace(key, Cave{lvl, lvl ? take_monsters(lvl) : std::vector<MONSTER>()}).first;
        }
        if (found->second.level)
            play_some(found->second.level, found->second.monsters, in, draws_frame(data, size));
        return 0;
    }
    const std::string file = in.rest();
    LEVEL *lvl = load_checked(kfuzz::write_scratch("level.txt", file));
    if (!lvl)
        return 0;
    const std::vector<MONSTER> monsters = take_monsters(lvl);
    // the steps take their monsters, keys and mouse positions from the file's own bytes
    kfuzz::Reader steps((const uint8_t *)file.data(), file.size());
    play_some(lvl, monsters, steps, draws_frame(data, size));
    FUZZ_CHECK(free_level(&lvl) == TRUE && lvl == nullptr);
    return 0;
}
