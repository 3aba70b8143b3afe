// Quorvex at the start of a game and at its worst load, timed both ways:
// "plain" runs the straightforward code (set_level_fast_paths(0)), "fast"
// the fast paths. Scenes come from the real level file and the real code.
//
//   start   the game as setup_game leaves it: 800 monsters, no particles
//   worst   800 monsters spread over the tunnels, 5000 bullets and 5000
//           effect particles alive in the view, the player at level 10
//           moving and firing (a volley is due), 20 kills per step
//   tiniest_start, tiniest_worst
//           the same on the level of the tiniest cells the level file
//           allows: 20000 x 800 cells of 1 x 1 pixel, about a million of
//           them in the window's view (the window's frames and the logic)
//
// and, for the frames, two floors that show how far each frame is from
// what it cannot avoid:
//   floor_fixed  the frame of an empty world (no cell, monster or particle
//                in view): clear, compose, HUD, text, flip
//   floor_fill   floor_fixed plus the pixel area of the worst load's bullets
//                and effects, covered by a handful of large squares drawn
//                the same way (translucent, the same blender)
// The FrameParts benchmarks time each part of a worst-load frame on its
// own (the drawing finished before and after it). The FrameScaled...
// benchmarks draw the same frames in windows of other sizes, where the whole
// frame is drawn scaled onto the back buffer through the fit's transform.
//
// Every logic benchmark restores its scene before each timed iteration (not
// timed), so each one times the same step. Each figure is also given as a
// share of its clock: a logic step of the 20 ms tick, a frame of the 1/30 s
// frame. The .../pairs frame benchmarks draw a plain and a fast frame in
// turn in every iteration, so that a changing load on the machine weighs on
// both alike. A summary of the plain/fast figures ends the run.
//
// Run from anywhere (it changes to the game's folder); the window benchmarks
// need an X display (xvfb-run) and are left out without one.
#include <benchmark/benchmark.h>

#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>
#include <allegro5/allegro_image.h>
#include <allegro5/allegro_opengl.h>
#include <allegro5/allegro_primitives.h>
#include <allegro5/allegro_ttf.h>

#include <sched.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <korvane/k_log.h>

#include "level.h"
#include "shell.h"

// the tests' own helpers (tests/support), so that the scenes and the window
// are made as the tests make theirs; gl_driver.h also gives the
// LeakSanitizer suppressions of the sanitized smoke run
#include "game_level_parts.h"
#include "gl_driver.h"
#include "heap_in_use.h"

namespace {

const double kLogicClock = 0.020;     // seconds per logic tick
const double kFrameClock = 1.0 / 30;  // seconds per drawing tick
const unsigned kStepSeed = 20240601u; // rand() of the timed steps
// Timed iterations of each logic benchmark: each needs its scene put back
// first, which costs more than most of what is timed, so the count is fixed
// rather than grown to a minimum time. --quorvex_iterations=N changes it.
int logic_iterations = 50;

using Clock = std::chrono::steady_clock;

// ------------------------------------------------------------------ scenes

// What a logic step changes, saved once and put back before each timed step.
struct SNAPSHOT {
    std::vector<MONSTER> monsters;
    std::vector<PARTICLE> effects, bullets;
    std::vector<std::vector<int>> cells;
    PLAYER player;
    double shoot_rate_time;
    int green_it;
};

struct SCENE {
    std::string name;
    GAME_STATE gs;
    SNAPSHOT snap;
};

std::vector<PARTICLE> save_particles(const PARTICLE_SYSTEM *psys) {
    std::vector<PARTICLE> out;
    for (LIST_NODE *n = psys->list->start; n; n = n->next)
        out.push_back(*(const PARTICLE *)n->ptr);
    return out;
}

void put_back_particles(PARTICLE_SYSTEM *psys, const std::vector<PARTICLE> &saved) {
    while (void *p = list_shift_f(psys->list))
        free(p);
    for (const PARTICLE &p : saved) {
        PARTICLE *copy = (PARTICLE *)malloc(sizeof(PARTICLE));
        *copy = p;
        list_push(psys->list, copy, free);
    }
}

void save(SCENE &s) {
    LEVEL *l = s.gs.level;
    s.snap.monsters.clear();
    for (LIST_NODE *n = l->monster_list->start; n; n = n->next)
        s.snap.monsters.push_back(*(const MONSTER *)n->ptr);
    s.snap.effects = save_particles(l->particle_system_effects);
    s.snap.bullets = save_particles(l->particle_system_bullets);
    s.snap.cells.assign(l->w, {});
    for (int x = 0; x < l->w; x++)
        s.snap.cells[x].assign(l->cells[x], l->cells[x] + l->h);
    s.snap.player = s.gs.player;
    s.snap.shoot_rate_time = s.gs.shoot_rate_time;
    s.snap.green_it = s.gs.green_it;
}

void restore(SCENE &s) {
    LEVEL *l = s.gs.level;
    while (void *m = list_shift_f(l->monster_list))
        free(m);
    for (const MONSTER &m : s.snap.monsters) {
        MONSTER *copy = (MONSTER *)malloc(sizeof(MONSTER));
        *copy = m;
        list_push(l->monster_list, copy, NULL);
    }
    put_back_particles(l->particle_system_effects, s.snap.effects);
    put_back_particles(l->particle_system_bullets, s.snap.bullets);
    for (int x = 0; x < l->w; x++)
        memcpy(l->cells[x], s.snap.cells[x].data(), sizeof(int) * l->h);
    s.gs.player = s.snap.player;
    s.gs.shoot_rate_time = s.snap.shoot_rate_time;
    s.gs.green_it = s.snap.green_it;
    s.gs.DONE = GAME_RUNNING;
    srand(kStepSeed);
}

bool open_cell(const LEVEL *l, double x, double y) {
    if (x < 0 || y < 0)
        return false;
    const int cx = (int)(x / l->tilew), cy = (int)(y / l->tileh);
    return cx < l->w && cy < l->h && l->cells[cx][cy] == CELL_EMPTY;
}

// The level file of the tiniest cells within the level's bounds
// (LEVEL_MAX_CELLS cells of 1 x 1 pixel), with the game's own tiles; made
// once, in the temporary folder, removed at exit.
std::string tiniest_level;

void remove_tiniest_level() {
    unlink(tiniest_level.c_str());
}

const char *tiniest_level_file() {
    if (!tiniest_level.empty())
        return tiniest_level.c_str();
    char tiles[1024] = "";
    FILE *game = fopen(QUORVEX_LEVEL_FILE, "r");
    const bool read = game && fgets(tiles, sizeof tiles, game) && fgets(tiles, sizeof tiles, game);
    if (game)
        fclose(game);
    const char *tmp = getenv("TMPDIR");
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorvex-bench-tiniest-XXXXXX";
    const int fd = read ? mkstemp(&name[0]) : -1;
    FILE *out = fd >= 0 ? fdopen(fd, "w") : nullptr;
    static_assert(20000LL * 800 <= LEVEL_MAX_CELLS, "the tiniest level is within the bounds");
    if (!out || fprintf(out, "20000 800 1 0 0 1 1\n%s", tiles) < 0 || fclose(out) != 0) {
        fprintf(stderr, "cannot write the tiniest level file %s\n", name.c_str());
        exit(1);
    }
    tiniest_level = name;
    atexit(remove_tiniest_level);
    return tiniest_level.c_str();
}

// The game as it starts, on the game's level or the level of level_file.
// The cave is generated as the game's: rand() starts from its unseeded
// state (that of srand(1)) before the level is generated.
void build_start(SCENE &s, const char *level_file = nullptr) {
    init_game_state(&s.gs);
    srand(1);
    if (!setup_game(&s.gs)) {
        fprintf(stderr, "cannot load %s from %s\n", QUORVEX_LEVEL_FILE, QUORVEX_GAME_DIR);
        exit(1);
    }
    if (level_file) {
        free_level(&s.gs.level);
        srand(1);
        s.gs.level = load_level(level_file, QUORVEX_RESSOURCE_FILE, WIDTH, HEIGHT);
        if (!s.gs.level) {
            fprintf(stderr, "cannot load %s\n", level_file);
            exit(1);
        }
        init_player(&s.gs.player, s.gs.level);
    }
    s.gs.mx = WIDTH / 2 + 300;
    s.gs.my = HEIGHT / 2 - 100;
}

bool inside_monster(const LEVEL *l, double x, double y, double margin) {
    for (LIST_NODE *n = l->monster_list->start; n; n = n->next) {
        const MONSTER *m = (const MONSTER *)n->ptr;
        const double mx = m->physics.position[0], my = m->physics.position[1], side = 2.0 * m->physics.sz;
        if (mx - margin < x && x < mx + side + margin && my - side - margin < y && y < my + margin)
            return true;
    }
    return false;
}

// Bullets inside a monster square in the worst scene: the kills of one
// step (each spends its bullet, so a sustained load hits few at a time).
const int kWorstHits = 20;

// The worst load, as a sustained state rather than the first step of a
// game: the monsters first settle for a few steps (those placed in rock are
// pushed out or die) and are topped up to 800 in open cells of the tunnels;
// the player stands in a tunnel half way across the cave, at level 10,
// moving right and firing (a volley due); the bullets fly out from it and
// the effect particles drift, all in open cells of the view, the bullets
// clear of the monsters but for kWorstHits of them.
void build_worst(SCENE &s, int nbullets, int neffects, const char *level_file = nullptr) {
    build_start(s, level_file);
    LEVEL *l = s.gs.level;
    PLAYER &p = s.gs.player;
    for (int i = 0; i < 3; i++)
        animate_level(l, &p, s.gs.delta_time);
    std::mt19937 rng(7);
    while (l->monster_list->nb_items < LEVEL_NB_MONSTERS) {
        const int cx =
            LEVEL_FIRST_MONSTER_COLUMN + (int)(rng() % (unsigned)(l->w - LEVEL_FIRST_MONSTER_COLUMN - 2));
        const int cy = 1 + (int)(rng() % (unsigned)(l->h - 2));
        if (l->cells[cx][cy] == CELL_EMPTY && l->cells[cx][cy - 1] == CELL_EMPTY &&
            l->cells[cx + 1][cy] == CELL_EMPTY) {
            // at the middle of the cell, on its floor
            MONSTER *m =
                ltest::add_monster(l, cx * l->tilew + l->tilew / 2.0, cy * l->tileh + l->tileh / 2.0);
            if (m)
                m->physics.can_jump = 1;
        }
    }

    // the open cell nearest the cave's middle with open cells around it
    int best = -1, bx = 0, by = 0;
    for (int x = 1; x < l->w - 1; x++)
        for (int y = 1; y < l->h - 1; y++) {
            bool open = true;
            for (int dx = -1; dx <= 1 && open; dx++)
                for (int dy = -1; dy <= 1 && open; dy++)
                    open = l->cells[x + dx][y + dy] == CELL_EMPTY;
            const int d = std::abs(x - l->w / 2) + std::abs(y - l->h / 2);
            if (open && (best < 0 || d < best)) {
                best = d;
                bx = x;
                by = y;
            }
        }
    VECTOR3D_SET(p.physics.position, bx * l->tilew + l->tilew / 2.0, by * l->tileh + l->tileh / 2.0, 0);
    VECTOR3D_SET(p.physics.speed, 300, 0, 0);
    p.physics.can_jump = 0;
    p.attr.level = LEVEL_MAX_PLAYER_LEVEL;
    p.attr.xp = 9 * LEVEL_XP_PER_LEVEL + 1000;
    p.attr.xp_to_level = 1000 + 9 * LEVEL_XP_PER_LEVEL;
    p.attr.move = 1;
    p.attr.action = FIRE_DUE;
    s.gs.key[KEY_RIGHT] = 1;
    s.gs.key[KEY_CTRL] = 1;

    const double px = p.physics.position[0], py = p.physics.position[1];
    auto open_point = [&](double *x, double *y) {
        do {
            *x = px - WIDTH / 2 + (double)(rng() % (WIDTH * 16)) / 16;
            *y = py - HEIGHT / 2 + (double)(rng() % (HEIGHT * 16)) / 16;
        } while (!open_cell(l, *x, *y));
    };
    // the monsters in the view, where the hits are
    std::vector<const MONSTER *> in_view;
    for (LIST_NODE *n = l->monster_list->start; n; n = n->next) {
        const MONSTER *m = (const MONSTER *)n->ptr;
        if (std::fabs(m->physics.position[0] - px) < WIDTH / 2 &&
            std::fabs(m->physics.position[1] - py) < HEIGHT / 2)
            in_view.push_back(m);
    }
    for (int i = 0; i < nbullets; i++) {
        PHYSICS o = {};
        if (i < kWorstHits && !in_view.empty()) {
            const MONSTER *m = in_view[(size_t)i * 7 % in_view.size()];
            VECTOR3D_SET(o.position, m->physics.position[0] + m->physics.sz,
                         m->physics.position[1] - m->physics.sz, 0);
        } else {
            do
                open_point(&o.position[0], &o.position[1]);
            while (inside_monster(l, o.position[0], o.position[1], 20));
        }
        double dx = o.position[0] - px, dy = o.position[1] - py;
        const double len = std::sqrt(dx * dx + dy * dy);
        if (len > 0) {
            dx /= len;
            dy /= len;
        }
        const double m = 500 + rng() % 100, a = rng() % 10;
        VECTOR3D_SET(o.speed, dx * m + a, dy * m + a, 0);
        const int g = 10 + rng() % 200;
        add_particle(l->particle_system_bullets, -1, PIXEL_PART, 1 + rng() % 2000, 5 + rng() % 10,
                     al_map_rgba(g, g, g, 255 - g), o);
    }
    for (int i = 0; i < neffects; i++) {
        PHYSICS o = {};
        open_point(&o.position[0], &o.position[1]);
        VECTOR3D_SET(o.speed, 300.0 - rng() % 600, 300.0 - rng() % 600, 0);
        const int alpha = 100 + rng() % 155, red = 55 + rng() % 200;
        add_particle(l->particle_system_effects, -1, PIXEL_PART, 100 + rng() % 500, 1 + rng() % 3,
                     al_map_rgba(red, 0, 0, alpha), o);
    }
    save(s);
}

// Scenes are built on first use and kept for the whole run.
std::map<std::string, std::unique_ptr<SCENE>> scenes;

SCENE &scene(const std::string &name, int nbullets = LEVEL_MAX_PARTICLES) {
    auto &slot = scenes[name];
    if (!slot) {
        slot.reset(new SCENE());
        slot->name = name;
        if (name == "start") {
            build_start(*slot);
            save(*slot);
        } else if (name == "tiniest_start") {
            build_start(*slot, tiniest_level_file());
            save(*slot);
        } else if (name == "tiniest_worst") {
            build_worst(*slot, nbullets, LEVEL_MAX_PARTICLES, tiniest_level_file());
        } else {
            build_worst(*slot, nbullets, LEVEL_MAX_PARTICLES);
        }
    }
    return *slot;
}

void scene_counters(benchmark::State &state, const SCENE &s) {
    state.counters["monsters"] = (double)s.snap.monsters.size();
    state.counters["bullets"] = (double)s.snap.bullets.size();
    state.counters["effects"] = (double)s.snap.effects.size();
}

int way_flags(bool fast) {
    return fast ? LEVEL_FAST_ALL : 0;
}

const char *way_name(bool fast) {
    return fast ? "fast" : "plain";
}

// ------------------------------------------------------------------ logic

int last_hits = -1; // hits of the last bullet_hits benchmark call

// Times one call of `part` on the restored scene per iteration.
template <class PART> void time_logic(benchmark::State &state, SCENE &s, bool fast, PART part) {
    const int was = set_level_fast_paths(way_flags(fast));
    double total = 0;
    for (auto _ : state) {
        restore(s);
        const Clock::time_point t0 = Clock::now();
        part(s.gs);
        const double t = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(t);
        total += t;
    }
    set_level_fast_paths(was);
    if (last_hits >= 0)
        state.counters["hits"] = last_hits;
    last_hits = -1;
    state.counters["pct_of_20ms"] =
        benchmark::Counter(100 * total / kLogicClock, benchmark::Counter::kAvgIterations);
    scene_counters(state, s);
}

// Registers the plain and the fast form of one benchmark, one after the other.
template <class BODY>
void register_pair(const std::string &name, benchmark::TimeUnit unit, bool fixed, BODY body) {
    for (bool fast : {false, true}) {
        benchmark::internal::Benchmark *b = benchmark::RegisterBenchmark(
            (name + "/" + way_name(fast)).c_str(), [=](benchmark::State &st) { body(st, fast); });
        b->UseManualTime()->Unit(unit);
        if (fixed)
            b->Iterations(logic_iterations);
    }
}

void register_logic() {
    for (const char *sc : {"start", "worst", "tiniest_worst"}) {
        const std::string name = sc;
        register_pair("LogicStep/" + name, benchmark::kMillisecond, true,
                      [=](benchmark::State &st, bool fast) {
                          time_logic(st, scene(name), fast, [](GAME_STATE &gs) { logic_step(&gs); });
                      });
    }
    struct PART {
        const char *name;
        void (*run)(GAME_STATE &);
    };
    const PART parts[] = {
        {"move_player", [](GAME_STATE &gs) { move_player_step(&gs); }},
        {"pass1_effects", [](GAME_STATE &gs) { animate_effects(gs.level, gs.delta_time); }},
        {"pass2_bullets", [](GAME_STATE &gs) { animate_bullets(gs.level, &gs.player, gs.delta_time); }},
        {"pass2_hit_test", [](GAME_STATE &gs) { last_hits = bullet_hits(gs.level, &gs.player); }},
        {"pass3_monsters", [](GAME_STATE &gs) { animate_monsters(gs.level, &gs.player, gs.delta_time); }},
        {"effects", [](GAME_STATE &gs) { effects_step(&gs); }},
    };
    for (const PART &part : parts) {
        void (*run)(GAME_STATE &) = part.run;
        register_pair(std::string("StepPart/worst/") + part.name, benchmark::kMicrosecond, true,
                      [=](benchmark::State &st, bool fast) { time_logic(st, scene("worst"), fast, run); });
    }
    for (int n : {500, 1000, 2000, 5000}) {
        const std::string name = n == LEVEL_MAX_PARTICLES ? "worst" : "bullets" + std::to_string(n);
        register_pair("LogicStepBullets/" + std::to_string(n), benchmark::kMillisecond, true,
                      [=](benchmark::State &st, bool fast) {
                          time_logic(st, scene(name, n), fast, [](GAME_STATE &gs) { logic_step(&gs); });
                      });
    }
}

// ------------------------------------------------------------------ frames

// The frame benchmarks keep their own scenes: their bitmaps are made for
// their target (memory bitmaps for the buffer, video bitmaps for the window).
struct FRAME_SCENES {
    SCENE start, worst, floor_fixed, floor_fill;
    ALLEGRO_BITMAP *window = nullptr; // the memory frame's stand-in for the back buffer
};
FRAME_SCENES memory_frames, window_frames;
ALLEGRO_DISPLAY *display = nullptr;
// Windows of other sizes, where the picture is scaled (draw_frame's other
// way): the window the game opens on a 1366 x 768 desktop, and full screens
// of 1920 x 1080, 2560 x 1440 and 3840 x 2160 (letterboxed, scaled up). The
// X server's screen must hold the largest (./build.sh bench gives it one).
const struct {
    int w, h;
    const char *kind;
} kScaledWindows[] = {{1152, 720, "FrameScaled1152x720"},
                      {1920, 1080, "FrameScaled1920x1080"},
                      {2560, 1440, "FrameScaled2560x1440"},
                      {3840, 2160, "FrameScaled3840x2160"}};
const size_t kScaledCount = sizeof(kScaledWindows) / sizeof(kScaledWindows[0]);
FRAME_SCENES scaled_frames[kScaledCount];
ALLEGRO_DISPLAY *scaled_displays[kScaledCount] = {};
void (*gl_finish)(void) = nullptr;

// Pixels of the worst view that the particles of psys cover (squares of
// side 2 * size; what lies beyond the view is not counted).
double particle_area(const PARTICLE_SYSTEM *psys, double left, double top) {
    double area = 0;
    for (LIST_NODE *n = psys->list->start; n; n = n->next) {
        const PARTICLE *p = (const PARTICLE *)n->ptr;
        const double x = p->object.position[0] - left, y = p->object.position[1] - top;
        const double x0 = std::max(0.0, x - p->size), x1 = std::min((double)WIDTH, x + p->size);
        const double y0 = std::max(0.0, y - p->size), y1 = std::min((double)HEIGHT, y + p->size);
        if (x1 > x0 && y1 > y0)
            area += (x1 - x0) * (y1 - y0);
    }
    return area;
}

double floor_fill_area = 0; // pixels the floor_fill squares cover

// The empty world of the floors: the start of the game without monsters,
// the player (and so the camera) far beyond the cave, so that no cell is
// in view. For floor_fill, squares of the worst load's particle area.
void build_floor(SCENE &s, const SCENE *worst) {
    build_start(s);
    LEVEL *l = s.gs.level;
    while (void *m = list_shift_f(l->monster_list))
        free(m);
    const double px = -10.0 * WIDTH, py = -10.0 * HEIGHT;
    VECTOR3D_SET(s.gs.player.physics.position, px, py, 0);
    if (worst) {
        const PLAYER &wp = worst->gs.player;
        const double left = (int)wp.physics.position[0] - WIDTH / 2,
                     top = (int)wp.physics.position[1] - HEIGHT / 2;
        const double area = particle_area(worst->gs.level->particle_system_bullets, left, top) +
                            particle_area(worst->gs.level->particle_system_effects, left, top);
        // eight squares side by side in two rows, each a sixteenth of the
        // window wider than a half: they overlap as the small ones do
        const int kSquares = 8;
        const int half = (int)std::lround(std::sqrt(area / kSquares) / 2);
        floor_fill_area = (double)kSquares * (2.0 * half) * (2.0 * half);
        for (int i = 0; i < kSquares; i++) {
            PHYSICS o = {};
            const double cx = px - WIDTH / 2 + (i % 4 + 0.5) * WIDTH / 4;
            const double cy = py - HEIGHT / 2 + (i / 4 + 0.5) * HEIGHT / 2;
            VECTOR3D_SET(o.position, cx, cy, 0);
            const int g = 10 + 25 * i;
            add_particle(l->particle_system_bullets, -1, PIXEL_PART, -1, half, al_map_rgba(g, g, g, 255 - g),
                         o);
        }
    }
    save(s);
}

void make_frame_scenes(FRAME_SCENES &f, ALLEGRO_DISPLAY *disp) {
    build_start(f.start);
    save(f.start);
    build_worst(f.worst, LEVEL_MAX_PARTICLES, LEVEL_MAX_PARTICLES);
    build_floor(f.floor_fixed, nullptr);
    build_floor(f.floor_fill, &f.worst);
    ALLEGRO_FONT *font = al_load_font(QUORVEX_FONT_FILE, QUORVEX_FONT_SIZE, 0);
    if (!font) {
        fprintf(stderr, "cannot load %s\n", QUORVEX_FONT_FILE);
        exit(1);
    }
    for (SCENE *s : {&f.start, &f.worst, &f.floor_fixed, &f.floor_fill}) {
        s->gs.display = disp;
        s->gs.font = font;
        fit_to_display(&s->gs);
    }
    f.start.gs.scrbuf = al_create_bitmap(WIDTH, HEIGHT);
    f.worst.gs.scrbuf = al_create_bitmap(WIDTH, HEIGHT);
    // the floors are measuring fixtures, not the game's: they borrow the
    // start's buffer, so that they add no memory of their own
    f.floor_fixed.gs.scrbuf = f.floor_fill.gs.scrbuf = f.start.gs.scrbuf;
    if (!disp)
        f.window = al_create_bitmap(WIDTH, HEIGHT);
}

// One whole frame of s, the straightforward or the fast way; its seconds.
double one_frame(SCENE &s, bool fast, ALLEGRO_BITMAP *window) {
    const int was = set_level_fast_paths(way_flags(fast));
    const Clock::time_point t0 = Clock::now();
    if (window) {
        draw_whole_frame(&s.gs, window);
    } else {
        draw_frame(&s.gs);
        if (gl_finish)
            gl_finish(); // the frame is on the screen, not just queued
    }
    const double t = std::chrono::duration<double>(Clock::now() - t0).count();
    set_level_fast_paths(was);
    return t;
}

// CPU seconds of the whole process (every thread, llvmpipe's too): on a
// machine shared with other work, less disturbed than the clock.
double process_cpu_seconds() {
    struct timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

void time_frame(benchmark::State &state, SCENE &s, bool fast, ALLEGRO_BITMAP *window) {
    double total = 0;
    const double cpu0 = process_cpu_seconds();
    for (auto _ : state) {
        const double t = one_frame(s, fast, window);
        state.SetIterationTime(t);
        total += t;
    }
    state.counters["cpu_ms"] =
        benchmark::Counter(1e3 * (process_cpu_seconds() - cpu0), benchmark::Counter::kAvgIterations);
    state.counters["pct_of_33ms"] =
        benchmark::Counter(100 * total / kFrameClock, benchmark::Counter::kAvgIterations);
    scene_counters(state, s);
}

// Both ways in turn within each iteration, so that a load that comes and
// goes on the machine weighs on both alike: the fairest speed-up. The
// iteration time is the pair's.
void time_frame_pair(benchmark::State &state, SCENE &s, ALLEGRO_BITMAP *window) {
    double plain = 0, fast = 0;
    bool fast_first = false;
    for (auto _ : state) {
        double tp, tf;
        if (fast_first) {
            tf = one_frame(s, true, window);
            tp = one_frame(s, false, window);
        } else {
            tp = one_frame(s, false, window);
            tf = one_frame(s, true, window);
        }
        fast_first = !fast_first;
        plain += tp;
        fast += tf;
        state.SetIterationTime(tp + tf);
    }
    state.counters["plain_ms"] = benchmark::Counter(1e3 * plain, benchmark::Counter::kAvgIterations);
    state.counters["fast_ms"] = benchmark::Counter(1e3 * fast, benchmark::Counter::kAvgIterations);
    state.counters["speedup"] = fast > 0 ? plain / fast : 0;
    scene_counters(state, s);
}

void register_frames(FRAME_SCENES &f, const char *kind) {
    const std::pair<SCENE *, const char *> frames[] = {{&f.start, "start"},
                                                       {&f.worst, "worst"},
                                                       {&f.floor_fixed, "floor_fixed"},
                                                       {&f.floor_fill, "floor_fill"}};
    for (const auto &frame : frames) {
        SCENE *s = frame.first;
        ALLEGRO_BITMAP *window = f.window;
        const std::string name = std::string(kind) + "/" + frame.second;
        register_pair(name, benchmark::kMillisecond, false,
                      [=](benchmark::State &st, bool fast) { time_frame(st, *s, fast, window); });
        if (s == &f.floor_fixed || s == &f.floor_fill)
            continue;
        benchmark::RegisterBenchmark((name + "/pairs").c_str(),
                                     [=](benchmark::State &st) { time_frame_pair(st, *s, window); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
}

// The window's frames on the tiniest cells: the logic's scenes (their
// tiles are memory bitmaps, but the exit column they show is far from the
// view) with the window's display, font and buffer.
void register_tiniest_frames(const FRAME_SCENES &f) {
    for (const char *name : {"tiniest_start", "tiniest_worst"}) {
        SCENE *s = &scene(name);
        s->gs.display = f.start.gs.display;
        s->gs.font = f.start.gs.font;
        s->gs.scrbuf = f.start.gs.scrbuf;
        fit_to_display(&s->gs);
        register_pair(std::string("FrameWindow/") + name, benchmark::kMillisecond, false,
                      [=](benchmark::State &st, bool fast) { time_frame(st, *s, fast, nullptr); });
    }
}

// ------------------------------------------------------------------ frame parts

// The parts of a worst-load frame in the window, each timed on its own: the
// drawing queued before it is finished first, and the part is finished
// before its clock stops. The parts follow draw_frame's way (straight or
// through the buffer) and are the frame's own pieces (shell.h), with what
// draw_level draws taken piece by piece.
struct FRAME_PART {
    const char *name;
    void (*run)(GAME_STATE &gs, bool fast, bool straight);
};

// The level with only some of its pieces, for drawing one part.
LEVEL part_of(const LEVEL *l, bool cells, bool monsters, PARTICLE_SYSTEM *effects, PARTICLE_SYSTEM *bullets) {
    LEVEL part = *l;
    part.cells = cells ? l->cells : nullptr;
    part.monster_list = monsters ? l->monster_list : nullptr;
    part.particle_system_effects = effects;
    part.particle_system_bullets = bullets;
    return part;
}

void draw_part(GAME_STATE &gs, LEVEL part) {
    const DRAW_FIT fit = picture_fit(&gs);
    draw_level_fitted(&part, (int)gs.player.physics.position[0], (int)gs.player.physics.position[1], WIDTH,
                      HEIGHT, &fit);
}

const FRAME_PART kFrameParts[] = {
    {"clear",
     [](GAME_STATE &gs, bool, bool straight) {
         al_set_target_bitmap(straight ? al_get_backbuffer(gs.display) : gs.scrbuf);
         al_clear_to_color(al_map_rgba(0, 0, 0, 255));
     }},
    {"cells",
     [](GAME_STATE &gs, bool, bool) { draw_part(gs, part_of(gs.level, true, false, nullptr, nullptr)); }},
    {"monsters",
     [](GAME_STATE &gs, bool, bool) { draw_part(gs, part_of(gs.level, false, true, nullptr, nullptr)); }},
    {"effects",
     [](GAME_STATE &gs, bool, bool) {
         draw_part(gs, part_of(gs.level, false, false, gs.level->particle_system_effects, nullptr));
     }},
    {"bullets",
     [](GAME_STATE &gs, bool, bool) {
         draw_part(gs, part_of(gs.level, false, false, nullptr, gs.level->particle_system_bullets));
     }},
    {"player", [](GAME_STATE &gs, bool, bool) { draw_player_mark(&gs); }},
    {"compose",
     [](GAME_STATE &gs, bool, bool straight) {
         if (straight)
             al_set_target_backbuffer(gs.display);
         else
             compose_buffer(&gs, al_get_backbuffer(gs.display));
     }},
    {"hud", [](GAME_STATE &gs, bool, bool) { draw_hud_marks(&gs); }},
    {"text", [](GAME_STATE &gs, bool, bool) { draw_hud_text(&gs); }},
    {"flip", [](GAME_STATE &, bool, bool) { al_flip_display(); }},
};

void time_frame_parts(benchmark::State &state, SCENE &s, bool fast) {
    const int was = set_level_fast_paths(way_flags(fast));
    const bool straight = frame_goes_straight(&s.gs, al_get_backbuffer(display)) != 0;
    const size_t n = sizeof(kFrameParts) / sizeof(kFrameParts[0]);
    std::vector<double> part_seconds(n, 0.0), part_cpu(n, 0.0);
    for (auto _ : state) {
        double frame = 0;
        for (size_t i = 0; i < n; i++) {
            gl_finish();
            const Clock::time_point t0 = Clock::now();
            const double cpu0 = process_cpu_seconds();
            kFrameParts[i].run(s.gs, fast, straight);
            gl_finish();
            const double t = std::chrono::duration<double>(Clock::now() - t0).count();
            part_cpu[i] += process_cpu_seconds() - cpu0;
            part_seconds[i] += t;
            frame += t;
        }
        state.SetIterationTime(frame);
    }
    set_level_fast_paths(was);
    for (size_t i = 0; i < n; i++) {
        state.counters[std::string("ms_") + kFrameParts[i].name] =
            benchmark::Counter(1e3 * part_seconds[i], benchmark::Counter::kAvgIterations);
        state.counters[std::string("cpu_") + kFrameParts[i].name] =
            benchmark::Counter(1e3 * part_cpu[i], benchmark::Counter::kAvgIterations);
    }
    state.counters["straight"] = straight;
}

void register_frame_parts(FRAME_SCENES &f) {
    SCENE *worst = &f.worst;
    register_pair("FrameParts/worst", benchmark::kMillisecond, false,
                  [=](benchmark::State &st, bool fast) { time_frame_parts(st, *worst, fast); });
}

// ------------------------------------------------------------------ memory

long long worst_scene_heap = 0; // bytes the worst scene's level and population hold

void memory_benchmark(benchmark::State &state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(scene("worst").gs.level);
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    state.counters["peak_rss_MiB"] = (double)ru.ru_maxrss / 1024;
    state.counters["heap_now_MiB"] = (double)ktest::heap_in_use() / (1024 * 1024);
    state.counters["worst_scene_heap_MiB"] = (double)worst_scene_heap / (1024 * 1024);
}

// ------------------------------------------------------------------ summary

// The console output, then a table of the plain/fast pairs.
// A benchmark's name without the suffixes the library adds.
std::string short_name(std::string name) {
    for (const char *suffix : {"/manual_time", "/iterations:"}) {
        const size_t at = name.find(suffix);
        if (at != std::string::npos)
            name.erase(at);
    }
    return name;
}

class SUMMARY : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        // with --benchmark_repetitions the medians stand for the runs
        for (const Run &r : runs) {
            if (r.error_occurred || r.iterations <= 0)
                continue;
            const std::string name = short_name(r.run_name.str());
            auto counter = [&](const char *c) {
                auto it = r.counters.find(c);
                return it == r.counters.end() ? 0.0 : it->second.value;
            };
            if (name.size() > 6 && name.compare(name.size() - 6, 6, "/pairs") == 0 &&
                (r.run_type == Run::RT_Iteration ? !medians[name] : r.aggregate_name == "median")) {
                pairs[name.substr(0, name.size() - 6)] = {counter("plain_ms"), counter("fast_ms"),
                                                          counter("speedup")};
                medians[name] = r.run_type == Run::RT_Aggregate;
                continue;
            }
            const bool take = r.run_type == Run::RT_Aggregate
                                  ? r.aggregate_name == "median"
                                  : r.run_type == Run::RT_Iteration && !medians[name];
            if (!take)
                continue;
            seconds[name] = r.real_accumulated_time / (double)r.iterations;
            medians[name] = r.run_type == Run::RT_Aggregate;
            if (name.rfind("FrameParts/", 0) == 0)
                for (const auto &c : r.counters) {
                    if (c.first.rfind("ms_", 0) == 0)
                        parts[c.first.substr(3)][name] = c.second.value;
                    if (c.first.rfind("cpu_", 0) == 0)
                        parts[c.first.substr(4)][name + "/cpu"] = c.second.value;
                }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::FILE *out = stdout;
        std::fprintf(out, "\n%-34s %12s %12s %9s\n", "plain against fast", "plain", "fast", "speed-up");
        for (const auto &e : seconds) {
            const std::string &name = e.first;
            if (name.size() < 6 || name.compare(name.size() - 6, 6, "/plain") != 0)
                continue;
            const std::string base = name.substr(0, name.size() - 6);
            auto fast = seconds.find(base + "/fast");
            if (fast == seconds.end())
                continue;
            const bool frame = base.rfind("Frame", 0) == 0;
            const double clock = frame ? kFrameClock : kLogicClock;
            std::fprintf(out, "%-34s %9.3f ms %9.3f ms %8.1fx   (%.1f%% -> %.1f%% of %s)\n", base.c_str(),
                         e.second * 1e3, fast->second * 1e3, e.second / fast->second, 100 * e.second / clock,
                         100 * fast->second / clock, frame ? "33 ms" : "20 ms");
        }
        if (!pairs.empty())
            std::fprintf(out, "\n%-34s %12s %12s %9s\n", "frames in turn (same iterations)", "plain", "fast",
                         "speed-up");
        for (const auto &e : pairs)
            std::fprintf(out, "%-34s %9.3f ms %9.3f ms %8.1fx   (%.1f%% -> %.1f%% of 33 ms)\n",
                         e.first.c_str(), e.second.plain_ms, e.second.fast_ms, e.second.speedup,
                         100 * e.second.plain_ms / 1e3 / kFrameClock,
                         100 * e.second.fast_ms / 1e3 / kFrameClock);
        print_floors(out);
        print_parts(out);
        std::fflush(out);
    }

    // Each frame as a multiple of its floor, the same way's: the start of
    // the game against the empty world, the worst load against the empty
    // world with its pixel area to fill.
    void print_floors(std::FILE *out) {
        bool header = false;
        std::vector<const char *> kinds = {"FrameMemory", "FrameWindow"};
        for (const auto &scaled : kScaledWindows)
            kinds.push_back(scaled.kind);
        for (const char *kind : kinds)
            for (const char *way : {"plain", "fast"}) {
                const std::string k = kind, w = way;
                auto at = [&](const char *frame) {
                    auto it = seconds.find(k + "/" + frame + "/" + w);
                    return it == seconds.end() ? 0.0 : it->second * 1e3;
                };
                const double start = at("start"), worst = at("worst"), fixed = at("floor_fixed"),
                             fill = at("floor_fill");
                if (!(fixed > 0 && fill > 0))
                    continue;
                if (!header)
                    std::fprintf(out, "\n%-20s %-6s %12s %12s %14s %14s\n", "frames and floors", "way",
                                 "floor_fixed", "floor_fill", "start/fixed", "worst/fill");
                header = true;
                std::fprintf(out, "%-20s %-6s %9.3f ms %9.3f ms %6.3f ms %4.1fx %6.3f ms %4.1fx\n", kind, way,
                             fixed, fill, start, start / fixed, worst, worst / fill);
            }
    }

    // Wall time and CPU time of the process (all threads) of each part.
    void print_parts(std::FILE *out) {
        if (parts.empty())
            return;
        std::fprintf(out, "\n%-24s %12s %12s %12s %12s\n", "worst frame, by part", "plain", "plain cpu",
                     "fast", "fast cpu");
        double sum[4] = {0, 0, 0, 0};
        for (const FRAME_PART &part : kFrameParts) {
            const std::map<std::string, double> &by = parts[part.name];
            double ms[4];
            const char *keys[4] = {"plain", "plain/cpu", "fast", "fast/cpu"};
            for (int k = 0; k < 4; k++) {
                auto it = by.find(std::string("FrameParts/worst/") + keys[k]);
                ms[k] = it == by.end() ? 0.0 : it->second;
                sum[k] += ms[k];
            }
            std::fprintf(out, "%-24s %9.3f ms %9.3f ms %9.3f ms %9.3f ms\n", part.name, ms[0], ms[1], ms[2],
                         ms[3]);
        }
        std::fprintf(out, "%-24s %9.3f ms %9.3f ms %9.3f ms %9.3f ms\n", "(sum)", sum[0], sum[1], sum[2],
                     sum[3]);
    }

  private:
    std::map<std::string, double> seconds;
    std::map<std::string, bool> medians;
    struct PAIR {
        double plain_ms, fast_ms, speedup; // with repetitions: the median of each
    };
    std::map<std::string, PAIR> pairs;
    std::map<std::string, std::map<std::string, double>> parts; // part -> benchmark -> ms
};

void start_allegro() {
    if (!al_init() || !al_init_image_addon() || !al_init_primitives_addon() || !al_init_font_addon() ||
        !al_init_ttf_addon()) {
        fprintf(stderr, "cannot start Allegro\n");
        exit(1);
    }
}

} // namespace

int main(int argc, char **argv) {
    // our own option first; the library refuses what it does not know
    for (int i = 1; i < argc; i++) {
        if (strncmp(argv[i], "--quorvex_iterations=", 21) == 0) {
            logic_iterations = std::max(1, atoi(argv[i] + 21));
            for (int j = i; j < argc; j++)
                argv[j] = argv[j + 1];
            argc--;
            i--;
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (chdir(QUORVEX_GAME_DIR) != 0) {
        perror(QUORVEX_GAME_DIR);
        return 1;
    }
    set_log_level(LOG_ERR);
    start_allegro();

    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    const int usable = sched_getaffinity(0, sizeof(cpus), &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
    benchmark::AddCustomContext("cores_online", std::to_string(sysconf(_SC_NPROCESSORS_ONLN)));
    benchmark::AddCustomContext("cores_usable", std::to_string(usable));
    const char *lp = getenv("LP_NUM_THREADS");
    benchmark::AddCustomContext("LP_NUM_THREADS", lp ? lp : "(unset)");

    // the logic scenes and the memory frames, on memory bitmaps
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    const long long heap_before = ktest::heap_in_use();
    scene("worst");
    worst_scene_heap = ktest::heap_in_use() - heap_before;
    scene("tiniest_start");
    scene("tiniest_worst");
    make_frame_scenes(memory_frames, nullptr);

    register_logic();
    register_frames(memory_frames, "FrameMemory");

    // the window, as the game opens it, when there is an X display
    if (getenv("DISPLAY"))
        display = ktest::open_gl_display(WIDTH, HEIGHT);
    if (display) {
        typedef const unsigned char *(*GET_STRING)(unsigned);
        GET_STRING get_string = (GET_STRING)al_get_opengl_proc_address("glGetString");
        const unsigned char *renderer = get_string ? get_string(0x1F01 /* GL_RENDERER */) : nullptr;
        benchmark::AddCustomContext("GL_RENDERER", renderer ? (const char *)renderer : "?");
        gl_finish = (void (*)(void))al_get_opengl_proc_address("glFinish");
        al_set_new_bitmap_flags(ALLEGRO_VIDEO_BITMAP);
        make_frame_scenes(window_frames, display);
        register_frames(window_frames, "FrameWindow");
        register_tiniest_frames(window_frames);
        register_frame_parts(window_frames);
        // each with a display of its own, whose bitmaps its scenes hold
        for (size_t i = 0; i < kScaledCount; i++) {
            scaled_displays[i] = ktest::open_gl_display(kScaledWindows[i].w, kScaledWindows[i].h);
            if (!scaled_displays[i])
                continue;
            make_frame_scenes(scaled_frames[i], scaled_displays[i]);
            register_frames(scaled_frames[i], kScaledWindows[i].kind);
        }
    } else {
        benchmark::AddCustomContext("FrameWindow", "left out: no X display");
    }
    benchmark::RegisterBenchmark("Memory/worst", memory_benchmark)->Iterations(1);

    SUMMARY summary;
    benchmark::RunSpecifiedBenchmarks(&summary);
    benchmark::Shutdown();

    for (auto &s : scenes) {
        free_level(&s.second->gs.level);
        s.second->gs.scrbuf = nullptr; // the window's (tiniest_*)
    }
    std::vector<FRAME_SCENES *> all_frames = {&memory_frames, &window_frames};
    for (FRAME_SCENES &f : scaled_frames)
        all_frames.push_back(&f);
    for (FRAME_SCENES *f : all_frames) {
        ALLEGRO_FONT *font = f->start.gs.font;
        f->floor_fixed.gs.scrbuf = f->floor_fill.gs.scrbuf = nullptr; // the start's
        for (SCENE *s : {&f->start, &f->worst, &f->floor_fixed, &f->floor_fill}) {
            if (s->gs.level)
                free_level(&s->gs.level);
            if (s->gs.scrbuf)
                al_destroy_bitmap(s->gs.scrbuf);
        }
        if (font)
            al_destroy_font(font);
        if (f->window)
            al_destroy_bitmap(f->window);
    }
    for (ALLEGRO_DISPLAY *d : scaled_displays)
        if (d)
            al_destroy_display(d);
    if (display)
        al_destroy_display(display);
    return 0;
}
