// The game shell's frame drawn into memory bitmaps: the player's circle,
// the buffer copied onto the window, the HUD and the world around the player.
#include "game_test_shell_fixture.h"
#include "support.h"

#include <allegro5/allegro_font.h>

#include <algorithm>

namespace {

using namespace stest;

// ----------------------------------------------------------------- frame

class ShellFrame : public Shell {
  protected:
    ALLEGRO_BITMAP *target = nullptr;

    void SetUp() override {
        Shell::SetUp();
        clear_world();
        gs.scrbuf = al_create_bitmap(WIDTH, HEIGHT);
        gs.font = al_load_font((ltest::game_dir() + "/" QUORVEX_FONT_FILE).c_str(), QUORVEX_FONT_SIZE, 0);
        ASSERT_NE(gs.scrbuf, nullptr);
        ASSERT_NE(gs.font, nullptr);
        make_target(WIDTH, HEIGHT);
    }
    void TearDown() override {
        if (target)
            al_destroy_bitmap(target);
        Shell::TearDown();
    }
    void make_target(int w, int h) {
        if (target)
            al_destroy_bitmap(target);
        target = al_create_bitmap(w, h);
        ASSERT_NE(target, nullptr);
    }
    void frame() {
        draw_world(&gs);
        compose_frame(&gs, target);
    }
    bool lit(int x, int y) { return !(pixel(target, x, y) == RGBA{0, 0, 0, 255}); }
    // Rightmost column of the life text's red pixels in its strip, -1 when none.
    int life_text_right_edge() {
        int right = -1;
        for (int y = 780; y < al_get_bitmap_height(target) && y < 810; y++)
            for (int x = 0; x < 400; x++) {
                RGBA c = pixel(target, x, y);
                if (c.r > 100 && c.g == 0 && c.b == 0)
                    right = std::max(right, x);
            }
        return right;
    }
};

TEST_F(ShellFrame, PlayerCirclePulsesAtTheCentre) {
    const int green_its[] = {115, 130, 145, 160, 175, 190, 205, 220, 235, 250, 100, 115};
    const int radii[] = {25, 26, 27, 28, 28, 29, 30, 31, 31, 32, 25, 25};
    for (int i = 0; i < 12; i++) {
        SCOPED_TRACE(i);
        frame();
        EXPECT_EQ(gs.green_it, green_its[i]);
        // life 100: red 99, green (100 - 99) * green_it
        EXPECT_EQ(pixel(target, 640, 400), (RGBA{99, green_its[i], 0, 255}));
        EXPECT_TRUE(lit(640 + radii[i] - 1, 400));
        EXPECT_FALSE(lit(640 + radii[i] + 1, 400));
        EXPECT_FALSE(lit(640, 400 - radii[i] - 1));
    }
}

TEST_F(ShellFrame, CircleColourWrapsModulo256BelowFullLife) {
    attr().life = 50;
    frame(); // green_it 115
    EXPECT_EQ(pixel(target, 640, 400), (RGBA{49, ((50 - 99) * 115) & 255, 0, 255}));
    attr().life = 0;
    frame(); // green_it 130
    EXPECT_EQ(pixel(target, 640, 400), (RGBA{255, ((0 - 99) * 130) & 255, 0, 255}));
}

TEST_F(ShellFrame, HudShowsCrosshairSpeedBarsAndLife) {
    const RGBA red = {255, 0, 0, 255}, white = {255, 255, 255, 255};
    frame();
    // speed 0: no bars
    EXPECT_FALSE(lit(22, 399));
    EXPECT_FALSE(lit(22, 401));
    EXPECT_FALSE(lit(639, 777));
    EXPECT_FALSE(lit(641, 777));
    const int right_100 = life_text_right_edge();
    EXPECT_GT(right_100, 40);

    gs.mx = 300;
    gs.my = 200;
    VECTOR3D_SET(ph().speed, 300, -500, 0);
    attr().life = 0;
    frame();
    // one-pixel lines through the pixel up and left of the mouse point
    EXPECT_EQ(pixel(target, 299, 199), red);
    EXPECT_EQ(pixel(target, 295, 199), red);
    EXPECT_EQ(pixel(target, 304, 199), red);
    EXPECT_EQ(pixel(target, 299, 195), red);
    EXPECT_EQ(pixel(target, 299, 204), red);
    EXPECT_FALSE(lit(302, 202));
    EXPECT_FALSE(lit(299, 207));
    // vertical bar: x 20..25, from the middle height 500 px up (clipped at 0)
    EXPECT_EQ(pixel(target, 22, 390), white);
    EXPECT_EQ(pixel(target, 22, 5), white);
    EXPECT_FALSE(lit(22, 405));
    EXPECT_FALSE(lit(27, 390));
    // horizontal bar: y 775..780, from the middle width 300 px right
    EXPECT_EQ(pixel(target, 650, 777), white);
    EXPECT_EQ(pixel(target, 935, 777), white);
    EXPECT_FALSE(lit(945, 777));
    EXPECT_FALSE(lit(630, 777));
    EXPECT_FALSE(lit(650, 770));
    // "Life: 0 %" is narrower than "Life: 100 %", both from x = 20
    const int right_0 = life_text_right_edge();
    EXPECT_GT(right_0, 40);
    EXPECT_LT(right_0, right_100);
    for (int y = 780; y < 800; y++)
        for (int x = 0; x < 19; x++)
            ASSERT_FALSE(lit(x, y)) << x << "," << y;
}

TEST_F(ShellFrame, WorldIsDrawnAroundThePlayer) {
    // a rock cell right of the player is outlined where the camera puts it
    LEVEL *l = gs.level;
    place_player(10 * 32, 10 * 32);
    l->cells[12][10] = CELL_ROCK; // level x 384..416 -> screen 704..736
    frame();
    EXPECT_EQ(pixel(target, 704, 415), (RGBA{255, 255, 255, 255}));
    EXPECT_FALSE(lit(720, 415));
}

} // namespace
