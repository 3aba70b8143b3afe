// The batched drawing gives the pixels of one call per shape: twin scenes
// are drawn both ways onto two targets of the same kind and every pixel is
// compared, and so is every particle afterwards (drawing wraps their
// orientation). Two memory bitmaps always; two video bitmaps of an OpenGL
// display when one opens (under Xvfb: Mesa's software OpenGL). Software
// and OpenGL pixels are never compared with each other.
#include "game_test_fastpath_scene.h"
#include "gl_display.h"
#include "support.h"

#include <algorithm>
#include <random>
#include <vector>

namespace {

using fptest::FastPaths;

using ktest::same_pixels;

// Non-blank pixels: a comparison of two empty pictures proves nothing.
long lit_pixels(ALLEGRO_BITMAP *bmp) {
    const std::vector<unsigned char> p = ktest::bitmap_rgba(bmp);
    long lit = 0;
    for (size_t i = 0; i < p.size(); i += 4)
        lit += p[i] || p[i + 1] || p[i + 2];
    return lit;
}

// How a scene is looked at: the camera, and optionally a clipping rectangle
// or a transform on the target, which draw_level_fitted is told of (the
// batches skip off-target shapes only when they can tell where the target's
// pixels lie).
struct VIEW {
    int dx, dy; // camera offset from the player
    bool clip, transform;
};
const DRAW_FIT kTargetPixels = {1, 0, 0}, kShifted = {1, 40.5f, -20.25f};

const VIEW kViews[] = {
    {0, 0, false, false},     {-5000, 0, false, false}, // left of the grid
    {37, -900, false, false},                           // above it
    {37, -20, true, false},   {-333, 211, false, true},
};

class FastDraw : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ltest::start_game_allegro(ktest::KEEP_BITMAP_FLAGS); }
    void TearDown() override {
        fptest::free_scene(&plain);
        fptest::free_scene(&fast);
        for (ALLEGRO_BITMAP *b : bitmaps)
            al_destroy_bitmap(b);
        bitmaps.clear();
        if (font)
            al_destroy_font(font);
        if (display)
            al_destroy_display(display);
    }

    ALLEGRO_BITMAP *bitmap(int w, int h) {
        ALLEGRO_BITMAP *b = al_create_bitmap(w, h);
        EXPECT_NE(b, nullptr);
        bitmaps.push_back(b);
        return b;
    }

    void prepare(ALLEGRO_BITMAP *target, const VIEW &v) {
        al_set_target_bitmap(target);
        al_clear_to_color(al_map_rgba(0, 0, 0, 255));
        if (v.clip)
            al_set_clipping_rectangle(101, 53, 600, 410);
        if (v.transform) {
            ALLEGRO_TRANSFORM t;
            al_identity_transform(&t);
            al_translate_transform(&t, kShifted.x, kShifted.y);
            al_use_transform(&t);
        }
    }
    void unprepare() {
        ALLEGRO_TRANSFORM t;
        al_identity_transform(&t);
        al_use_transform(&t);
        al_reset_clipping_rectangle();
    }

    // draw_level of twin scenes, both ways, for every view.
    void compare_levels(unsigned seed) {
        SCOPED_TRACE("scene " + std::to_string(seed));
        fptest::make_scene(&plain, seed);
        fptest::make_scene(&fast, seed);
        ASSERT_FALSE(HasFatalFailure());
        ALLEGRO_BITMAP *a = bitmap(WIDTH, HEIGHT), *b = bitmap(WIDTH, HEIGHT);
        for (const VIEW &v : kViews) {
            SCOPED_TRACE("camera offset " + std::to_string(v.dx) + ", " + std::to_string(v.dy));
            const int px = (int)plain.player.physics.position[0] + v.dx;
            const int py = (int)plain.player.physics.position[1] + v.dy;
            const DRAW_FIT *fit = v.transform ? &kShifted : &kTargetPixels;
            {
                FastPaths way(0);
                prepare(a, v);
                EXPECT_TRUE(draw_level_fitted(plain.level, px, py, WIDTH, HEIGHT, fit));
                unprepare();
            }
            {
                FastPaths way(LEVEL_FAST_ALL);
                prepare(b, v);
                EXPECT_TRUE(draw_level_fitted(fast.level, px, py, WIDTH, HEIGHT, fit));
                unprepare();
            }
            EXPECT_TRUE(same_pixels(a, b));
            if (v.dx == 0) {
                EXPECT_GT(lit_pixels(a), 10000);
            }
        }
        EXPECT_TRUE(fptest::same_game(plain, fast));
        fptest::free_scene(&plain);
        fptest::free_scene(&fast);
    }

    // Whole frames of twin games (draw_whole_frame: the world, then the
    // HUD), both ways, onto targets of the buffer's own size (where the fast
    // frame goes straight). The camera follows the player to the corners of
    // the level in turn. With a display of the buffer's size, also onto its
    // back buffer.
    void compare_frames(unsigned seed) {
        SCOPED_TRACE("scene " + std::to_string(seed));
        fptest::make_scene(&plain, seed);
        fptest::make_scene(&fast, seed);
        ASSERT_FALSE(HasFatalFailure());
        if (!font) {
            ltest::InGameDir in_game;
            font = al_load_font(QUORVEX_FONT_FILE, QUORVEX_FONT_SIZE, 0);
        }
        ASSERT_NE(font, nullptr);
        plain.scrbuf = bitmap(WIDTH, HEIGHT);
        fast.scrbuf = bitmap(WIDTH, HEIGHT);
        plain.font = fast.font = font;
        const LEVEL *l = plain.level;
        const double right = (double)l->w * l->tilew, bottom = (double)l->h * l->tileh;
        // the scene's own spot, then the level's corners and edges
        const double spots[][2] = {{plain.player.physics.position[0], plain.player.physics.position[1]},
                                   {0, 0},
                                   {right, bottom},
                                   {right - 1, 0},
                                   {0, bottom / 2}};
        const int sizes[][2] = {{WIDTH, HEIGHT}};
        for (const auto &size : sizes) {
            SCOPED_TRACE("target " + std::to_string(size[0]) + " x " + std::to_string(size[1]));
            ALLEGRO_BITMAP *ta = bitmap(size[0], size[1]), *tb = bitmap(size[0], size[1]);
            for (const auto &spot : spots) {
                SCOPED_TRACE("camera at " + std::to_string(spot[0]) + ", " + std::to_string(spot[1]));
                for (GAME_STATE *gs : {&plain, &fast})
                    VECTOR3D_SET(gs->player.physics.position, spot[0], spot[1], 0);
                {
                    FastPaths way(0);
                    EXPECT_FALSE(frame_goes_straight(&plain, ta));
                    draw_whole_frame(&plain, ta);
                }
                {
                    FastPaths way(LEVEL_FAST_ALL);
                    EXPECT_EQ(frame_goes_straight(&fast, tb), size[0] == WIDTH && size[1] == HEIGHT);
                    draw_whole_frame(&fast, tb);
                }
                EXPECT_TRUE(same_pixels(ta, tb));
            }
        }
        if (display && al_get_display_width(display) == WIDTH && al_get_display_height(display) == HEIGHT) {
            SCOPED_TRACE("the display's back buffer");
            ALLEGRO_BITMAP *back = al_get_backbuffer(display);
            ALLEGRO_BITMAP *shot[2] = {nullptr, nullptr};
            for (int way = 0; way < 2; way++) {
                FastPaths paths(way ? LEVEL_FAST_ALL : 0);
                GAME_STATE *gs = way ? &fast : &plain;
                EXPECT_EQ(frame_goes_straight(gs, back), way == 1);
                draw_whole_frame(gs, back);
                shot[way] = al_clone_bitmap(back);
                ASSERT_NE(shot[way], nullptr);
                bitmaps.push_back(shot[way]);
            }
            EXPECT_TRUE(same_pixels(shot[0], shot[1]));
            EXPECT_GT(lit_pixels(shot[1]), 1000);
        }
        EXPECT_TRUE(fptest::same_game(plain, fast));
        plain.font = fast.font = nullptr;
        fptest::free_scene(&plain);
        fptest::free_scene(&fast);
    }

    // Levels of small cells, where the fast path paints the cells into one
    // image of the view: cells of w x h pixels in a cave of random runs down
    // each column, with the other walls, an unknown code and (filled, without
    // the tile bitmap) exits and pickups among them, and the exit column. The view holds some 25000 cells (a
    // full window of 1 x 1 pixel cells would hold a million: too slow for the reference); it is drawn both
    // ways from the cave's middle, its exit column, beyond its top left corner, clipped, and shifted by whole
    // pixels and clipped to the view's place as the fit does.
    void compare_small_cells(int tw, int th, bool tile_bitmap) {
        SCOPED_TRACE(testing::Message() << "cells of " << tw << " x " << th
                                        << (tile_bitmap ? ", the tile bitmap" : ", filled exits"));
        const int cols = 400, rows = 250, vw = 200 * tw, vh = 125 * th;
        ltest::TestLevel l(cols, rows, CELL_EMPTY, tw);
        l->tileh = th;
        std::mt19937 rng(tw * 31 + th);
        for (int x = 0; x < cols; x++)
            for (int y = 0; y < rows;) {
                const int run = 1 + (int)(rng() % 6),
                          code = rng() % 3 ? (int)(y % 2 ? CELL_ROCK : CELL_EMPTY) : -1;
                for (int k = 0; k < run && y < rows; k++, y++)
                    l->cells[x][y] = code;
                if (code == -1) { // one of the other codes, one cell long
                    const int others[] = {CELL_GREY_WALL, CELL_RED_WALL, 7,
                                          CELL_ROCK,      CELL_EXIT,     CELL_PICKUP};
                    // tile bitmaps only in the exit column, as the game has them (after
                    // the first one the cells go one by one)
                    l->cells[x][y - run] = others[rng() % (tile_bitmap ? 4 : 6)];
                    for (int k = 1; k < run; k++)
                        l->cells[x][y - run + k] = CELL_ROCK;
                }
            }
        for (int y = 0; y < rows; y++)
            l->cells[cols - 2][y] = CELL_EXIT;
        if (tile_bitmap) {
            ltest::InGameDir in_game;
            l->tiles[3] = al_load_bitmap("DATA/Levels/exit.png");
            ASSERT_NE(l->tiles[3], nullptr);
        }
        ALLEGRO_BITMAP *a = bitmap(vw, vh), *b = bitmap(vw, vh);
        const struct {
            int px, py;
            int clip[4]; // x, y, w, h; w 0: none
            DRAW_FIT fit;
        } views[] = {
            {cols * tw / 2, rows * th / 2, {0, 0, 0, 0}, {1, 0, 0}},
            {(cols - 2) * tw, rows * th / 3, {0, 0, 0, 0}, {1, 0, 0}},
            {vw / 3, vh / 4, {0, 0, 0, 0}, {1, 0, 0}},
            {cols * tw / 2 + 7, rows * th / 2 - 3, {11, 7, vw / 2, vh / 2}, {1, 0, 0}},
            {cols * tw / 2 - 5, rows * th / 2 + 9, {41, 3, vw - 60, vh - 30}, {1, 40, -20}},
        };
        for (const auto &v : views) {
            SCOPED_TRACE(testing::Message() << "camera " << v.px << ", " << v.py << " clip " << v.clip[2]
                                            << " shift " << v.fit.x);
            for (int way = 0; way < 2; way++) {
                FastPaths paths(way ? LEVEL_FAST_ALL : 0);
                al_set_target_bitmap(way ? b : a);
                al_clear_to_color(al_map_rgba(0, 0, 0, 255));
                ALLEGRO_TRANSFORM t;
                al_identity_transform(&t);
                al_translate_transform(&t, v.fit.x, v.fit.y);
                al_use_transform(&t);
                if (v.clip[2])
                    al_set_clipping_rectangle(v.clip[0], v.clip[1], v.clip[2], v.clip[3]);
                EXPECT_TRUE(draw_level_fitted(l.lvl, v.px, v.py, vw, vh, &v.fit));
                unprepare();
            }
            EXPECT_TRUE(same_pixels(a, b));
            EXPECT_GT(lit_pixels(a), vw * vh / 8);
        }
    }

    // Whole frames scaled through the fit onto targets of the full screens'
    // sizes, both ways, the camera at the scene's spot and moved by a pixel
    // at a time (so that the grid's lines fall on every phase of the
    // display's pixels); in the scene's cave, and in its rock alone, which
    // the fast way draws as bars.
    void compare_scaled_frames(unsigned seed, bool rock_only) {
        SCOPED_TRACE("scene " + std::to_string(seed) + (rock_only ? ", rock only" : ""));
        fptest::make_scene(&plain, seed);
        fptest::make_scene(&fast, seed);
        ASSERT_FALSE(HasFatalFailure());
        for (GAME_STATE *gs : {&plain, &fast}) // the cave's rock alone: the bars
            for (int x = 0; rock_only && x < gs->level->w; x++)
                for (int y = 0; y < gs->level->h; y++)
                    if (gs->level->cells[x][y] != CELL_EMPTY)
                        gs->level->cells[x][y] = CELL_ROCK;
        if (!font) {
            ltest::InGameDir in_game;
            font = al_load_font(QUORVEX_FONT_FILE, QUORVEX_FONT_SIZE, 0);
        }
        ASSERT_NE(font, nullptr);
        plain.font = fast.font = font;
        // scales 1.35, 1.8, 2.7, 1.25, 0.96, 0.8375 and 0.5
        const int sizes[][2] = {{1920, 1080}, {2560, 1440}, {3840, 2160}, {1600, 1000},
                                {1366, 768},  {1072, 670},  {640, 400}};
        const double x0 = plain.player.physics.position[0], y0 = plain.player.physics.position[1];
        for (const auto &size : sizes) {
            SCOPED_TRACE("target " + std::to_string(size[0]) + " x " + std::to_string(size[1]));
            ALLEGRO_BITMAP *ta = bitmap(size[0], size[1]), *tb = bitmap(size[0], size[1]);
            for (GAME_STATE *gs : {&plain, &fast})
                fit_picture(gs, size[0], size[1]);
            for (int step = 0; step < 16; step++) {
                SCOPED_TRACE("camera moved by " + std::to_string(step));
                for (GAME_STATE *gs : {&plain, &fast})
                    VECTOR3D_SET(gs->player.physics.position, x0 + step, y0 + 3 * step, 0);
                {
                    FastPaths way(0);
                    draw_fitted_frame(&plain, ta);
                }
                {
                    FastPaths way(LEVEL_FAST_ALL);
                    draw_fitted_frame(&fast, tb);
                }
                EXPECT_TRUE(same_pixels(ta, tb));
            }
            for (ALLEGRO_BITMAP *t : {ta, tb}) {
                al_destroy_bitmap(t);
                bitmaps.erase(std::find(bitmaps.begin(), bitmaps.end(), t));
            }
        }
        EXPECT_TRUE(fptest::same_game(plain, fast));
        plain.font = fast.font = nullptr;
        fptest::free_scene(&plain);
        fptest::free_scene(&fast);
    }

    GAME_STATE plain{}, fast{};
    std::vector<ALLEGRO_BITMAP *> bitmaps;
    ALLEGRO_FONT *font = nullptr;
    ALLEGRO_DISPLAY *display = nullptr;
};

// the scenes whose coordinates all stay finite (the others are for the
// logic tests: a non-finite vertex is no drawing input)
const unsigned kSeeds[] = {1, 3, 4, 5, 6, 8, 9, 11, 13, 14};

TEST_F(FastDraw, LevelPixelsAreTheSameOnMemoryBitmaps) {
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    for (unsigned seed : kSeeds) {
        ASSERT_FALSE(fptest::crowd_for(seed).odd_values);
        compare_levels(seed);
        if (HasFatalFailure())
            return;
    }
}

TEST_F(FastDraw, WholeFramesAreTheSameOnMemoryBitmaps) {
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    for (unsigned seed : {3u, 4u})
        compare_frames(seed);
}

TEST_F(FastDraw, LevelPixelsAndWholeFramesAreTheSameOnVideoBitmaps) {
    display = ktest::open_gl_display(WIDTH, HEIGHT);
    if (!display)
        GTEST_SKIP() << "no OpenGL display";
    al_set_new_bitmap_flags(ALLEGRO_VIDEO_BITMAP);
    for (unsigned seed : kSeeds) {
        compare_levels(seed);
        if (HasFatalFailure())
            return;
    }
    for (unsigned seed : {3u, 4u})
        compare_frames(seed);
}

TEST_F(FastDraw, SmallCellsAreTheSameOnMemoryAndVideoBitmaps) {
    const int tiles[][2] = {{1, 1}, {2, 1}, {1, 3}, {2, 2}, {3, 3}, {4, 2}, {5, 4}};
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    for (const auto &t : tiles)
        for (bool tile_bitmap : {true, false})
            compare_small_cells(t[0], t[1], tile_bitmap);
    display = ktest::open_gl_display(WIDTH, HEIGHT);
    if (!display)
        GTEST_SKIP() << "no OpenGL display";
    al_set_new_bitmap_flags(ALLEGRO_VIDEO_BITMAP);
    for (const auto &t : tiles)
        for (bool tile_bitmap : {true, false})
            compare_small_cells(t[0], t[1], tile_bitmap);
}

TEST_F(FastDraw, ScaledFramesAreTheSameOnMemoryAndVideoBitmaps) {
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    for (bool rock_only : {false, true})
        compare_scaled_frames(3, rock_only);
    display = ktest::open_gl_display(WIDTH, HEIGHT);
    if (!display)
        GTEST_SKIP() << "no OpenGL display";
    al_set_new_bitmap_flags(ALLEGRO_VIDEO_BITMAP);
    for (unsigned seed : {3u, 4u})
        for (bool rock_only : {false, true})
            compare_scaled_frames(seed, rock_only);
}

} // namespace
