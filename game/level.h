// level.h: the world of Quorvex.
//
// A LEVEL is a grid of integer cells (cells[x][y], column first), the
// monsters living in it, and two particle systems: the player's bullets and
// the visual effects (blood, thrust, contact sparks). load_level reads a tiny
// level file (grid size, tile size, four tile bitmaps) and generates the cave:
// solid rock, an open corridor down column 1, tunnels carved left to right by
// random crawlers, an exit column at w - 2, and LEVEL_NB_MONSTERS monsters in
// the tunnels. Generation draws from the C library's rand() in a fixed order,
// so one file gives the same cave for the same random sequence.
//
// Units: positions in level pixels (x right, y down, cell (0, 0)'s top-left
// corner at the origin), speeds pixels per second, time steps microseconds,
// particle lifetimes milliseconds (-1: unlimited).
//
// Ownership: the level owns its grid, tile bitmaps, monsters (the monster
// list has no item destructor; animate_level frees each monster as it dies)
// and both particle systems. The game keeps its level for the whole run;
// free_level releases one (tests, tools).
//
// Level file: a first line of at most 1023 characters holding seven integers
// "w h m1 m2 m3 tilew tileh" (m1..m3 are logged and ignored; reading stops at
// the first item that is not an integer, missing fields are 0), then four
// white-space separated bitmap paths for tiles[0] to tiles[3], relative to the
// working directory. A UTF-8 byte order mark before the header is skipped; a
// file whose first line holds zero bytes (UTF-16 or UTF-32) is refused as
// not UTF-8 text, before any tile is looked for.
// A file whose header line cannot be read or holds no integer, or whose
// sizes cannot make a playable cave (see LEVEL_MIN_W and the other bounds
// below), is refused with a log line.
//
// Cell codes: CELL_EMPTY, CELL_ROCK / CELL_GREY_WALL / CELL_RED_WALL (solid),
// CELL_EXIT (entering it wins), CELL_PICKUP (entering it clears it); any other
// value is neither solid nor drawn. A query outside the grid answers
// CELL_OUTSIDE, which is never stored.
#ifndef QUORVEX_LEVEL_H
#define QUORVEX_LEVEL_H

#include <allegro5/allegro.h>

#include <korvane/k_3d.h>
#include <korvane/k_anim.h>
#include <korvane/k_common.h>
#include <korvane/k_list.h>
#include <korvane/k_particles.h>

// monster actions
#define ACTION_MOVE 2
#define ACTION_ATTACK 4

// monster kinds; only AGRESSIVE_MONSTER is made, and none behaves differently
#define PASSIVE_MONSTER 0
#define AGRESSIVE_MONSTER 1
#define BIGBOSS_MONSTER 2

// cell codes
#define CELL_EMPTY 0
#define CELL_ROCK 1
#define CELL_GREY_WALL 2
#define CELL_RED_WALL 3
#define CELL_EXIT -2
#define CELL_PICKUP 11
#define CELL_OUTSIDE -1000

// generation and population
#define LEVEL_NB_MONSTERS 800
#define LEVEL_MONSTER_LIFE 100
#define LEVEL_MONSTER_SZ 15
#define LEVEL_FIRST_MONSTER_COLUMN 20
#define LEVEL_MAX_PARTICLES 5000
#define LEVEL_MAX_SPRITES 100

// The player starts at the top-left corner of this cell.
#define LEVEL_START_COLUMN 2
#define LEVEL_START_ROW 10

// Bounds of a level file that load_level accepts. Generation needs at least
// 21 columns (monsters start from column 20); the player's start row must be
// one that the tunnels can open (rows 2 to h - 3), hence 13 rows: with 10 or
// fewer the start lies outside the grid, with 11 or 12 in rock that is never
// carved. The upper bounds keep the grid allocation and every pixel product
// (tile size times cell index) within an int.
#define LEVEL_MIN_W 21
#define LEVEL_MIN_H (LEVEL_START_ROW + 3)
#define LEVEL_MAX_W 100000
#define LEVEL_MAX_H 100000
#define LEVEL_MAX_CELLS (16 * 1024 * 1024)
#define LEVEL_MAX_TILE 4096
// The collision step pushes an object out of rock one pixel at a time, and
// generation places monsters in rock (half a row above their cell): across a
// grid of more pixels a side, one logic step could cost millions of pushes.
#define LEVEL_MAX_PIXELS 65536
// A tile picture costs four bytes a pixel, twice while it is uploaded: a
// side beyond LEVEL_MAX_TILE_IMAGE is refused from the file's header before
// anything is decoded, and so is a tile that would take the four together
// beyond LEVEL_MAX_TILE_IMAGE_PIXELS (one picture of the largest side), so
// that the game stays under 300 MB on any level file.
#define LEVEL_MAX_TILE_IMAGE 4096
#define LEVEL_MAX_TILE_IMAGE_PIXELS (4096LL * 4096LL)
// The image readers hold some of a file in memory at once, whatever the
// picture's size: a PNG's ancillary chunk (a text of any length), a WebP
// file whole. A tile file of more bytes is refused before it is read: room
// for a picture of the largest side at four bytes a pixel, uncompressed,
// and its headers (68 MiB).
#define LEVEL_MAX_TILE_FILE (68L * 1024L * 1024L)

// experience: what a bullet kill brings the player in animate_level (the
// shell's half of the player's combat rules, contact damage and defeat, is
// in shell.h)
#define LEVEL_XP_PER_KILL 250
#define LEVEL_XP_PER_LEVEL 2000
#define LEVEL_MAX_PLAYER_LEVEL 10
#define LEVEL_BLOOD_PARTICLES 30

// Game attributes shared by the player and the monsters.
typedef struct ATTRIBUTES {
    int life;        // hit points; a monster at 0 or less is removed by animate_level
    int type;        // monster kind
    int action;      // monsters: ACTION_MOVE; the player: its firing state, FIRE_* of shell.h
    int move;        // the player: 1 when a direction key was held
    int xp;          // experience; LEVEL_XP_PER_KILL per bullet kill
    int xp_to_level; // experience above which the next level is reached
    int level;       // the player's level, at most LEVEL_MAX_PLAYER_LEVEL
    int direction;   // unused
    int xspeedmax;   // largest horizontal speed magnitude, pixels per second
    int yspeedmax;   // largest vertical speed magnitude
    int xspeedinc;   // horizontal speed added per input step
    int yspeedinc;   // vertical speed added per input step
} ATTRIBUTES;

// One monster, a heap record owned by the level's monster list.
typedef struct MONSTER {
    ANIM_DATA anim; // zero, unused
    PHYSICS physics;
    int action; // zero, unused
    ATTRIBUTES attr;
} MONSTER;

// The player; main owns the one record.
typedef struct PLAYER {
    PHYSICS physics;
    ANIM_DATA anim; // zero, unused
    ATTRIBUTES attr;
} PLAYER;

typedef struct LEVEL {
    int **cells;              // w columns of h ints: cells[x][y]
    int w;                    // columns
    int h;                    // rows
    int tilew;                // cell width, pixels
    int tileh;                // cell height, pixels
    int native_w;             // view width the level was loaded for; half of it is the chase range
    int native_h;             // view height
    int exitx;                // unused, 0
    int exity;                // unused, 0
    double startx;            // the player's start x, pixels
    double starty;            // the player's start y, pixels
    LIST *monster_list;       // living monsters (MONSTER pointers), no item destructor
    ALLEGRO_BITMAP *tiles[4]; // tile bitmaps in file order, any may be null; only tiles[3] is drawn
    PARTICLE_SYSTEM *particle_system_effects; // blood, thrust and contact sparks
    PARTICLE_SYSTEM *particle_system_bullets; // the player's bullets
} LEVEL;

// Reads the level file `file` and generates the level for a view of w by h
// pixels (stored as native_w / native_h). `resfile` is only logged. Result: a
// new level owned by the caller, or null after a LOG_ERR line when the file
// is missing or not a regular file (a FIFO or a device is refused at once),
// its header cannot be read, its sizes are out of bounds, or an allocation
// fails (the record, the line buffer, a particle system, the grid, the
// monster list or any one monster): a failed load keeps nothing. A tile
// bitmap that cannot be loaded is logged and leaves its slot null.
LEVEL *load_level(const char *file, const char *resfile, int w, int h);

// Releases a level made by load_level (grid, monsters, particle systems,
// bitmaps; call it while Allegro is still installed) and sets *lvl to null.
// TRUE; FALSE (logged) when *lvl is already null.
int free_level(LEVEL **lvl);

// New heap monster with the given life, kind and physics (sz forced to 15,
// action ACTION_MOVE, everything else 0), or null after the allocation
// failure line. The caller owns it (load_level hands it to the level).
MONSTER *new_monster(int life, int type, PHYSICS physics);

// Code of the cell under physics->position + (mx, my), or CELL_OUTSIDE when
// the point lies outside the grid. The cell's column and row are stored
// through x and y (either may be null) only for a point inside the grid.
// Coordinates truncate toward zero: a point less than a tile left of (above)
// the grid reads column (row) 0. Pointers are not tested.
int get_level_data(LEVEL *level, PHYSICS *physics, int mx, int my, int *x, int *y);

// Probes the tiles at distance sz left, right, below and above the object
// (offset by off_x, off_y), in that order, pushing it one pixel at a time out
// of solid cells and, at each probe's first contact, bouncing the speed
// component away from the wall, reduced by the friction's x or y. The down
// probe's contact sets can_jump to 1; no contact at all sets it to 0.
// Result: 1 when any probe met a solid cell, else 0. Pointers are not tested.
int test_coord(LEVEL *level, PHYSICS *physics, const double *fricton, int off_x, int off_y);

// Integrates physics over delta_t microseconds (update_physics_position),
// then sweeps the travelled segment in steps of sz (0 or less becomes 1),
// calling test_coord at each step and stopping at the first contact. A move
// shorter than sz tests once, at the end point. TRUE.
int animate_physics(LEVEL *level, PHYSICS *physics, const double *friction, double delta_t);

// The level's logic tick of delta_t microseconds: ages, moves and removes the
// effect particles; ages, moves and removes the bullets, each live bullet
// killing the monsters it is inside (player experience and levels, blood
// particles); removes dead monsters, moves the others (those that end in rock
// die) and turns those in range towards the player. TRUE; FALSE (logged) when
// level or its monster list is null.
int animate_level(LEVEL *level, PLAYER *player, double delta_t);

// Draws the cells around the camera point (px, py) into the current target
// for a view of w by h pixels, then every monster as a red square outline,
// then the effect particles and the bullets. Changes nothing. TRUE.
// Nothing is assumed of the target's transform: draw_level_fitted with a
// null fit.
int draw_level(LEVEL *lvl, int px, int py, int w, int h);

// Where a target's drawing coordinates land on its pixels: the point (u, v)
// at (scale * u + x, scale * v + y), x and y whole pixels. The shell's fit of
// the picture onto the display (shell.h) is one; {1, 0, 0} is the target's
// own pixels.
typedef struct DRAW_FIT {
    float scale, x, y;
} DRAW_FIT;

// The thickness in drawing coordinates for a line meant to be thickness
// thick: at least one target pixel under fit (a line scaled below one pixel
// falls between pixel centres and vanishes), else thickness itself. A null
// fit, or a scale of 1 or more, keeps thickness.
float fit_thickness(const DRAW_FIT *fit, float thickness);

// draw_level onto a target whose transform is fit, its clipping rectangle
// (target pixels) bounding what is kept: the same shapes, every outline at
// least one target pixel thick (fit_thickness), so that at scale 1 the
// pixels are draw_level's own. Knowing where the pixels lie lets the fast
// path draw the cells as bars or as one image and skip the monsters beyond
// the clipping; a null fit (not known) allows none of that. TRUE.
int draw_level_fitted(LEVEL *lvl, int px, int py, int w, int h, const DRAW_FIT *fit);

// Fast paths and their references.
//
// Three rules of the level have a fast version and a straightforward one:
// the swept move of animate_physics, the bullets' hit test in the bullet
// pass, and draw_level. The straightforward ones are the reference
// implementations, all in level_reference.cpp (declared in the module's own
// level_reference.h); the fast ones sit in level_physics.cpp,
// level_logic.cpp and level_draw.cpp and must give exactly what the
// references give (the same monsters, the particles in the same order, the
// same player, the same rand() draws, the same pixels). The identity tests
// (tests/game/game_test_fastpath_*.cpp) and the benchmark run both.
//
// The choice is set at one place, set_level_fast_paths (the game never
// calls it: everything fast), and read once at the entry of each of those
// three functions, which then hands the whole call to the reference when
// its flag is off. The shell's frame reads LEVEL_FAST_DRAW once more
// (frame_goes_straight in shell.h): the world drawn straight onto the
// window instead of through the off-screen buffer.
#define LEVEL_FAST_HITS 1  // bullets against monsters through a grid built once per step
#define LEVEL_FAST_SWEEP 2 // a swept move that can meet no solid cell skips its probes
#define LEVEL_FAST_DRAW 4 // cells as bars or one image, monsters and particles in batches, the frame straight
#define LEVEL_FAST_ALL (LEVEL_FAST_HITS | LEVEL_FAST_SWEEP | LEVEL_FAST_DRAW)

// Chooses the fast paths in use for the whole process (an OR of the
// LEVEL_FAST_* flags; the others run their reference) and returns the
// previous choice. LEVEL_FAST_ALL at start.
int set_level_fast_paths(int flags);
int get_level_fast_paths(void);

// The passes of animate_level, in its order, for measurements; animate_level
// is the three in a row. Pointers are not tested. Pass 1: ages, moves and
// removes the effect particles. TRUE.
int animate_effects(LEVEL *level, double delta_t);
// Pass 2: ages and removes the bullets, lets each live one kill the monsters
// it is inside, moves it. TRUE.
int animate_bullets(LEVEL *level, PLAYER *player, double delta_t);
// Pass 3: removes dead monsters, moves the others, kills those in rock and
// turns those in range towards the player. TRUE.
int animate_monsters(LEVEL *level, const PLAYER *player, double delta_t);
// The hit test of pass 2 alone, for measurements: every bullet, live or
// not, against the monsters, applying each hit as pass 2 does (kill,
// experience, blood); nothing is aged or moved. The number of hits.
int bullet_hits(LEVEL *level, PLAYER *player);

#endif // QUORVEX_LEVEL_H
