// The game shell's tests without a window: a GAME_STATE set up on the game's
// real level (Shell), and the helpers that read particles and pixels. Each
// step has its own file: game_test_shell.cpp (set-up, event recording, the
// input step, the loop pass), game_test_shell_logic.cpp (the logic step),
// game_test_shell_frame.cpp (the frame).
#ifndef QUORVEX_TESTS_SHELL_FIXTURE_H
#define QUORVEX_TESTS_SHELL_FIXTURE_H

#include "shell.h"

#include "game_test_level_fixture.h"

#include <allegro5/allegro.h>
#include <gtest/gtest.h>

#include <korvane/k_list.h>
#include <korvane/k_log.h>
#include <korvane/k_particles.h>

#include <cstdlib>
#include <ostream>
#include <vector>

namespace stest {

inline int count(const PARTICLE_SYSTEM *psys) {
    return psys->list->nb_items;
}

inline std::vector<PARTICLE *> particles(const PARTICLE_SYSTEM *psys) {
    std::vector<PARTICLE *> out;
    for (LIST_NODE *n = psys->list->start; n; n = n->next)
        out.push_back((PARTICLE *)n->ptr);
    return out;
}

struct RGBA {
    int r, g, b, a;
    bool operator==(const RGBA &o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

inline RGBA rgba(ALLEGRO_COLOR c) {
    unsigned char r, g, b, a;
    al_unmap_rgba(c, &r, &g, &b, &a);
    return {r, g, b, a};
}

inline RGBA pixel(ALLEGRO_BITMAP *bmp, int x, int y) {
    return rgba(al_get_pixel(bmp, x, y));
}

inline std::ostream &operator<<(std::ostream &os, const RGBA &c) {
    return os << "(" << c.r << "," << c.g << "," << c.b << "," << c.a << ")";
}


class Shell : public ::testing::Test {
  protected:
    GAME_STATE gs;

    static void SetUpTestSuite() { ltest::start_game_allegro(ktest::MEMORY_BITMAPS); }

    void SetUp() override {
        k_log_reset();
        init_game_state(&gs);
        ASSERT_TRUE(ltest::setup_game_in_game_dir(&gs));
    }

    void TearDown() override {
        if (gs.level)
            free_level(&gs.level);
        if (gs.scrbuf)
            al_destroy_bitmap(gs.scrbuf);
        if (gs.font)
            al_destroy_font(gs.font);
        k_log_reset();
    }

    // Open space everywhere and no monsters, so that only the test's own
    // cells and monsters act.
    void clear_world() {
        LEVEL *l = gs.level;
        for (int x = 0; x < l->w; x++)
            for (int y = 0; y < l->h; y++)
                l->cells[x][y] = CELL_EMPTY;
        while (MONSTER *m = list_shift(l->monster_list, MONSTER))
            free(m);
    }

    MONSTER *add_monster(double x, double y) {
        PHYSICS p = {};
        p.position[0] = x;
        p.position[1] = y;
        MONSTER *m = new_monster(100, AGRESSIVE_MONSTER, p);
        EXPECT_TRUE(list_push(gs.level->monster_list, m, NULL));
        return m;
    }

    void place_player(double x, double y) {
        gs.player.physics.position[0] = x;
        gs.player.physics.position[1] = y;
    }

    // A floor under the player: it sinks one pixel into the cell below,
    // is pushed back and rests (can_jump 1) at the end of the next step.
    void rest_on_floor() {
        gs.level->cells[5][11] = CELL_ROCK; // top edge at y 352
        place_player(5 * 32 + 16, 348);     // down probe at 351
        VECTOR3D_SET(ph().speed, 0, 40, 0);
    }

    PLAYER &player() { return gs.player; }
    PHYSICS &ph() { return gs.player.physics; }
    ATTRIBUTES &attr() { return gs.player.attr; }
};

} // namespace stest

#endif
