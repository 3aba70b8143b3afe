// A long run of the game's logic without a window: games on the real level,
// driven through loop_pass by a reproducible stream of events (logic ticks,
// arrow and Ctrl keys pressed and released, mouse moves, mouse buttons, and
// events the game ignores), with the world drawn into a memory bitmap now and
// then. After every pass the rules that hold for a whole game are checked:
// each particle system holds at most 5000 particles, every list's count
// equals its walk, the monster list only shrinks, life never rises, the
// player's level stays within 1 to 10 and never falls, everything stays at a
// finite position, and DONE only goes once from 0 to 1 or 2 (which ends the
// game, as it ends the loop). The heap is measured at the start of every game
// and after every pass: a game may grow it only by its two full particle
// systems, and games one after another must not grow it at all.
//
// QUORVEX_SOAK_STEPS (default 12000) sets the number of logic steps; a long
// run by hand: QUORVEX_SOAK_STEPS=1000000 ./game_test_soak
#include "k_platform.h" // first: the Windows API for the heap walk

#include "shell.h"

#include "game_test_level_fixture.h"
#include "heap_in_use.h"
#include "support.h"

#include <gtest/gtest.h>

#include <korvane/k_list.h>
#include <korvane/k_particles.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>

#ifdef _WIN32
#include <malloc.h>
#endif

namespace {

// bytes handed out by the allocator and not yet released
long long heap_in_use() {
#if defined(_WIN32)
    // The C runtime keeps no running count: the blocks in use of its heap,
    // walked under the heap's lock so that no other thread changes it meanwhile.
    HANDLE heap = (HANDLE)_get_heap_handle();
    long long used = 0;
    EXPECT_TRUE(HeapLock(heap));
    PROCESS_HEAP_ENTRY entry = {};
    while (HeapWalk(heap, &entry))
        if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY)
            used += (long long)entry.cbData;
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_MORE_ITEMS);
    HeapUnlock(heap);
    return used;
#else
    return ktest::heap_in_use();
#endif
}

// what one full particle system may hold: its particles and their nodes,
// with room for the allocator's own bookkeeping per block
const long long FULL_SYSTEM_BYTES =
    (long long)LEVEL_MAX_PARTICLES * (long long)(sizeof(PARTICLE) + sizeof(LIST_NODE) + 2 * 32);

int walk(const LIST *list) {
    int n = 0;
    const LIST_NODE *last = nullptr;
    for (const LIST_NODE *node = list->start; node; last = node, node = node->next) {
        EXPECT_EQ(node->prev, last);
        n++;
    }
    EXPECT_EQ(last, list->end);
    return n;
}

bool finite(const VECTOR3D v) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

struct Totals {
    long long passes = 0, steps = 0, games = 0, won = 0, lost = 0, ended = 0, kills = 0;
    int most_effects = 0, most_bullets = 0, best_level = 1;
    long long heap_first_game = -1, heap_last_game = -1, heap_growth_max = 0;
};

class Soak : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ktest::start_allegro(ktest::MEMORY_BITMAPS); }

    void SetUp() override {
        logic_timer = al_create_timer(0.02);
        fps_timer = al_create_timer(1.0 / 30);
        scrbuf = al_create_bitmap(WIDTH, HEIGHT);
        ASSERT_TRUE(logic_timer && fps_timer && scrbuf);
    }
    void TearDown() override {
        al_destroy_bitmap(scrbuf);
        al_destroy_timer(fps_timer);
        al_destroy_timer(logic_timer);
    }

    ALLEGRO_EVENT logic_tick() const {
        ALLEGRO_EVENT ev = {};
        ev.type = ALLEGRO_EVENT_TIMER;
        ev.any.source = al_get_timer_event_source(logic_timer);
        return ev;
    }

    // One event of the stream: mostly logic ticks, then keys (the arrows,
    // with Right the most held, both Ctrl keys, Space, a key the game does not
    // follow), mouse moves (some onto the aiming point itself), the buttons,
    // and events that change nothing.
    ALLEGRO_EVENT next_event() {
        ALLEGRO_EVENT ev = {};
        const unsigned pick = rng() % 100;
        if (pick < 55)
            return logic_tick();
        if (pick < 80) {
            static const int keys[] = {
                ALLEGRO_KEY_RIGHT, ALLEGRO_KEY_RIGHT, ALLEGRO_KEY_RIGHT, ALLEGRO_KEY_LEFT,  ALLEGRO_KEY_UP,
                ALLEGRO_KEY_DOWN,  ALLEGRO_KEY_LCTRL, ALLEGRO_KEY_RCTRL, ALLEGRO_KEY_SPACE, ALLEGRO_KEY_A};
            ev.keyboard.keycode = keys[rng() % (sizeof(keys) / sizeof(keys[0]))];
            // Right is released less often than it is pressed; in a runner's
            // game it is hardly ever released
            const int key = ev.keyboard.keycode;
            const bool held =
                key == ALLEGRO_KEY_RIGHT || key == ALLEGRO_KEY_LCTRL || key == ALLEGRO_KEY_RCTRL;
            const unsigned down = !held ? 50 : runner ? 97 : key == ALLEGRO_KEY_RIGHT ? 70 : 50;
            ev.type = rng() % 100 < down ? ALLEGRO_EVENT_KEY_DOWN : ALLEGRO_EVENT_KEY_UP;
            return ev;
        }
        if (pick < 92) {
            ev.type = ALLEGRO_EVENT_MOUSE_AXES;
            if (rng() % 20 == 0) {
                // the aiming point: half a tile right of and below the centre
                ev.mouse.x = WIDTH / 2 + 16;
                ev.mouse.y = HEIGHT / 2 + 16;
            } else if (runner) {
                // a runner aims ahead of itself
                ev.mouse.x = (int)(WIDTH / 2 + 100 + rng() % (WIDTH / 2 - 100));
                ev.mouse.y = (int)(rng() % HEIGHT);
            } else {
                ev.mouse.x = (int)(rng() % WIDTH);
                ev.mouse.y = (int)(rng() % HEIGHT);
            }
            return ev;
        }
        if (pick < 98) {
            ev.type = rng() % 2 ? ALLEGRO_EVENT_MOUSE_BUTTON_DOWN : ALLEGRO_EVENT_MOUSE_BUTTON_UP;
            ev.mouse.button = 1 + rng() % 3;
            return ev;
        }
        static const unsigned ignored[] = {ALLEGRO_EVENT_DISPLAY_CLOSE, ALLEGRO_EVENT_KEY_CHAR,
                                           ALLEGRO_EVENT_MOUSE_ENTER_DISPLAY};
        ev.type = ignored[rng() % 3];
        return ev;
    }

    // Plays one game from set-up to its end (DONE set, or Escape after
    // max_steps logic steps); returns the number of logic steps run.
    long long play_one_game(long long max_steps, Totals &t) {
        GAME_STATE gs;
        init_game_state(&gs);
        gs.logic_timer = logic_timer;
        gs.fps_timer = fps_timer;
        gs.scrbuf = scrbuf;
        EXPECT_TRUE(setup_game(&gs));
        runner = t.games % 2 == 1;
        if (!gs.level)
            return 0;
        LEVEL *lvl = gs.level;
        const long long heap_at_start = heap_in_use();
        if (t.heap_first_game < 0)
            t.heap_first_game = heap_at_start;
        t.heap_last_game = heap_at_start;

        int monsters = lvl->monster_list->nb_items;
        const int monsters_at_start = monsters;
        int life = gs.player.attr.life, level = gs.player.attr.level;
        long long steps = 0;
        bool going = true;
        while (going) {
            const bool escape = steps >= max_steps;
            ALLEGRO_EVENT ev = next_event();
            if (escape) {
                ev = {};
                ev.type = ALLEGRO_EVENT_KEY_DOWN;
                ev.keyboard.keycode = ALLEGRO_KEY_ESCAPE;
            }
            const int done_before = gs.DONE;
            going = loop_pass(&gs, &ev);
            t.passes++;
            if (ev.type == ALLEGRO_EVENT_TIMER)
                steps++;

            // DONE: set at most once, from 0 to 1 or 2, and the loop ends with it
            EXPECT_EQ(done_before, GAME_RUNNING);
            EXPECT_TRUE(gs.DONE == GAME_RUNNING || gs.DONE == GAME_WON || gs.DONE == GAME_LOST) << gs.DONE;
            if (gs.DONE != GAME_RUNNING || escape)
                EXPECT_FALSE(going);
            else
                EXPECT_TRUE(going);

            const ATTRIBUTES &a = gs.player.attr;
            EXPECT_LE(a.life, life);
            EXPECT_GE(a.life, 0);
            EXPECT_GE(a.level, level);
            EXPECT_GE(a.level, 1);
            EXPECT_LE(a.level, LEVEL_MAX_PLAYER_LEVEL);
            life = a.life;
            level = a.level;
            EXPECT_TRUE(finite(gs.player.physics.position) && finite(gs.player.physics.speed));

            EXPECT_EQ(lvl->monster_list->nb_items, walk(lvl->monster_list));
            EXPECT_LE(lvl->monster_list->nb_items, monsters);
            monsters = lvl->monster_list->nb_items;
            for (const LIST_NODE *n = lvl->monster_list->start; n; n = n->next)
                EXPECT_TRUE(finite(((const MONSTER *)n->ptr)->physics.position));
            for (const PARTICLE_SYSTEM *ps : {lvl->particle_system_effects, lvl->particle_system_bullets}) {
                EXPECT_EQ(ps->list->nb_items, walk(ps->list));
                EXPECT_LE(ps->list->nb_items, LEVEL_MAX_PARTICLES);
                for (const LIST_NODE *n = ps->list->start; n; n = n->next)
                    EXPECT_TRUE(finite(((const PARTICLE *)n->ptr)->object.position));
            }
            t.most_effects = std::max(t.most_effects, lvl->particle_system_effects->list->nb_items);
            t.most_bullets = std::max(t.most_bullets, lvl->particle_system_bullets->list->nb_items);

            const long long growth = heap_in_use() - heap_at_start;
            t.heap_growth_max = std::max(t.heap_growth_max, growth);
            EXPECT_LE(growth, 2 * FULL_SYSTEM_BYTES);

            // now and then a frame into memory, as a drawing tick would make one
            if (ev.type == ALLEGRO_EVENT_TIMER && steps % 250 == 0)
                draw_world(&gs);

            if (::testing::Test::HasFailure())
                break; // one broken rule is enough to read; the rest would repeat it
        }
        t.steps += steps;
        t.games++;
        t.won += gs.DONE == GAME_WON;
        t.lost += gs.DONE == GAME_LOST;
        t.ended += gs.DONE == GAME_RUNNING;
        t.kills += monsters_at_start - monsters;
        t.best_level = std::max(t.best_level, level);
        EXPECT_TRUE(free_level(&gs.level));
        return steps;
    }

    // the game opens its level relative to the working directory
    ltest::InGameDir in_game;
    ALLEGRO_TIMER *logic_timer = nullptr, *fps_timer = nullptr;
    ALLEGRO_BITMAP *scrbuf = nullptr;
    std::mt19937 rng{20261221u};
    bool runner = false; // this game heads for the exit
};

TEST_F(Soak, GamesKeepTheirRulesOverThousandsOfSteps) {
    long long total = 12000;
    if (const char *env = getenv("QUORVEX_SOAK_STEPS"))
        total = std::max(1LL, atoll(env));
    // a game that neither wins nor loses ends with Escape after this many steps
    const long long per_game = 3000;

    Totals t;
    while (t.steps < total && !HasFailure()) {
        const long long played = play_one_game(std::min(per_game, total - t.steps), t);
        if (played == 0)
            break;
    }
    ASSERT_FALSE(HasFailure());
    EXPECT_GE(t.steps, total);
    // games one after another leave nothing behind
    EXPECT_LE(t.heap_last_game - t.heap_first_game, 64 * 1024);

    std::cout << "soak: " << t.steps << " logic steps, " << t.passes << " passes, " << t.games << " games ("
              << t.won << " won, " << t.lost << " lost, " << t.ended << " ended with Escape), " << t.kills
              << " monsters gone, best level " << t.best_level << "; most particles: " << t.most_effects
              << " effects, " << t.most_bullets << " bullets; heap at the start of the first game "
              << t.heap_first_game << " B, of the last " << t.heap_last_game
              << " B, largest growth in a game " << t.heap_growth_max << " B (bound " << 2 * FULL_SYSTEM_BYTES
              << " B)" << std::endl;
}

} // namespace
