// The batched drawing gives the pixels of one call per shape: twin scenes
// are drawn both ways onto two targets of the same kind and every pixel is
// compared, and so is every particle afterwards (drawing wraps their
// orientation). Two memory bitmaps always; two video bitmaps of an OpenGL
// display when one opens (under Xvfb: Mesa's software OpenGL). Software
// and OpenGL pixels are never compared with each other.
#include "game_test_fastpath_scene.h"
#include "gl_display.h"
#include "support.h"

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
// or a transform on the target (the batches skip off-target shapes only
// when they can tell).
struct VIEW {
    int dx, dy; // camera offset from the player
    bool clip, transform;
};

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
            al_translate_transform(&t, 40.5f, -20.25f);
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
            {
                FastPaths way(0);
                prepare(a, v);
                EXPECT_TRUE(draw_level(plain.level, px, py, WIDTH, HEIGHT));
                unprepare();
            }
            {
                FastPaths way(LEVEL_FAST_ALL);
                prepare(b, v);
                EXPECT_TRUE(draw_level(fast.level, px, py, WIDTH, HEIGHT));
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
    // HUD), both ways, onto targets of each size: the buffer's own size
    // (where the fast frame goes straight), a larger odd size (the buffer
    // centred with a margin) and a smaller odd one (the buffer cropped). The
    // camera follows the player to the corners of the level in turn. With
    // a display of the buffer's size, also onto its back buffer.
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
        const int sizes[][2] = {{WIDTH, HEIGHT}, {WIDTH + 3, HEIGHT + 1}, {WIDTH - 279, HEIGHT - 43}};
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

} // namespace
