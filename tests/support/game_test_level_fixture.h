// The levels of the game's tests: the game's own level, loaded in the game's
// folder as the game loads it (so the tile bitmaps it names load too), and
// hand-built levels: a grid filled with one code, square tiles, an empty
// monster list and both particle systems, released with free_level. Also
// Allegro with the fonts, and the helpers that check a random recipe by what
// it makes (draws_made, SPAN).
#ifndef QUORVEX_TESTS_LEVEL_FIXTURE_H
#define QUORVEX_TESTS_LEVEL_FIXTURE_H

#include "allegro_start.h"
#include "game_level_parts.h"
#include "level.h"
#include "shell.h"

#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>
#include <allegro5/allegro_ttf.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace ltest {

// ktest::start_allegro with the font add-ons too, which the HUD needs.
inline void start_game_allegro(ktest::ALLEGRO_BITMAPS bitmaps) {
    ktest::start_allegro(bitmaps);
    static bool fonts = false;
    if (fonts)
        return;
    ASSERT_TRUE(al_init_font_addon());
    ASSERT_TRUE(al_init_ttf_addon());
    fonts = true;
}

// The game's folder: its files are named relative to it.
inline std::string game_dir() {
    return std::string(KORVANE_SOURCE_DIR) + "/game";
}

// The game's folder as the working directory while it lives. Its path is
// UTF-8, which Windows' narrow chdir does not take (a source folder named
// with an accent).
struct InGameDir {
    std::filesystem::path was;
    InGameDir() {
        std::error_code ec;
        was = std::filesystem::current_path(ec);
        EXPECT_FALSE(ec) << ec.message();
        std::filesystem::current_path(std::filesystem::u8path(game_dir()), ec);
        EXPECT_FALSE(ec) << game_dir() << ": " << ec.message();
    }
    ~InGameDir() {
        std::error_code ec;
        std::filesystem::current_path(was, ec);
        EXPECT_FALSE(ec) << ec.message();
    }
    InGameDir(const InGameDir &) = delete;
    InGameDir &operator=(const InGameDir &) = delete;
};

// setup_game in the game's folder: the game's level and player as a game
// starts with them. setup_game's result.
inline int setup_game_in_game_dir(GAME_STATE *gs) {
    InGameDir in_game;
    return setup_game(gs);
}

// Owns a hand-built level; cells[x][y] all hold `fill`.
struct TestLevel {
    LEVEL *lvl = nullptr;

    TestLevel(int w, int h, int fill, int tile = 32) {
        lvl = (LEVEL *)calloc(1, sizeof(LEVEL));
        lvl->w = w;
        lvl->h = h;
        lvl->tilew = tile;
        lvl->tileh = tile;
        lvl->native_w = 1280;
        lvl->native_h = 800;
        lvl->cells = (int **)calloc(w, sizeof(int *));
        for (int x = 0; x < w; x++) {
            lvl->cells[x] = (int *)calloc(h, sizeof(int));
            for (int y = 0; y < h; y++)
                lvl->cells[x][y] = fill;
        }
        lvl->monster_list = new_generic_list(-1);
        init_particle_system(&lvl->particle_system_effects, LEVEL_MAX_PARTICLES, 0, 0, 0, 10);
        init_particle_system(&lvl->particle_system_bullets, LEVEL_MAX_PARTICLES, 0, 0, 0, 10);
    }
    ~TestLevel() {
        if (lvl)
            free_level(&lvl);
    }
    TestLevel(const TestLevel &) = delete;
    TestLevel &operator=(const TestLevel &) = delete;

    LEVEL *operator->() const { return lvl; }

    // Sets cells (x0..x1, y0..y1) inclusive to code.
    void fill(int x0, int y0, int x1, int y1, int code) {
        for (int x = x0; x <= x1; x++)
            for (int y = y0; y <= y1; y++)
                lvl->cells[x][y] = code;
    }

    MONSTER *add_monster(double x, double y) { return ltest::add_monster(lvl, x, y); }

    // A particle with the given lifetime at (x, y) moving at (vx, vy); returns it.
    PARTICLE *add_particle_to(PARTICLE_SYSTEM *psys, int lifetime, double x, double y, double vx = 0,
                              double vy = 0) {
        PHYSICS p = {};
        p.position[0] = x;
        p.position[1] = y;
        p.speed[0] = vx;
        p.speed[1] = vy;
        EXPECT_TRUE(add_particle(psys, -1, PIXEL_PART, lifetime, 2, al_map_rgb(255, 255, 255), p));
        return (PARTICLE *)psys->list->end->ptr;
    }
};

// How many values of the C library's rand() call draws when the generator
// starts from seed: the number of values that come before the one drawn
// next, found by replaying the sequence up to limit values (limit + 1: more).
template <class CALL> int draws_made(unsigned seed, CALL call, int limit) {
    srand(seed);
    call();
    const int next = rand();
    srand(seed);
    for (int k = 0; k <= limit; k++)
        if (rand() == next)
            return k;
    return limit + 1;
}

// The bounds of one number a random recipe makes, inclusive, and the lowest
// and highest values seen: over enough particles every value stays within the
// bounds and both ends are met.
struct SPAN {
    const char *what;
    int lo, hi;
    int seen_lo = INT_MAX, seen_hi = INT_MIN;
    SPAN(const char *w, int l, int h) : what(w), lo(l), hi(h) {}
    void add(double v) {
        EXPECT_EQ(v, std::trunc(v)) << what << " is a whole number";
        seen_lo = std::min(seen_lo, (int)v);
        seen_hi = std::max(seen_hi, (int)v);
    }
};

inline void expect_spans(const std::vector<SPAN> &spans) {
    for (const SPAN &s : spans) {
        EXPECT_EQ(s.seen_lo, s.lo) << s.what;
        EXPECT_EQ(s.seen_hi, s.hi) << s.what;
    }
}

inline PHYSICS at(double x, double y, int sz = 15) {
    PHYSICS p = {};
    p.position[0] = x;
    p.position[1] = y;
    p.sz = sz;
    return p;
}

} // namespace ltest

#endif
