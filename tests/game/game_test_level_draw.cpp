// Level drawing into a memory bitmap: cell outlines and their screen mapping,
// exit tiles with and without a bitmap, monster outlines, particles and the
// drawing order.
#include "game_test_level_fixture.h"
#include "support.h"

namespace {

using ltest::TestLevel;

const int W = 1280, H = 800;

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream &operator<<(std::ostream &os, const Rgb &c) {
    return os << "(" << c.r << "," << c.g << "," << c.b << ")";
}
const Rgb BLACK{0, 0, 0}, WHITE{255, 255, 255}, RED{255, 0, 0}, BLUE{0, 0, 255};

class LevelDraw : public ::testing::Test {
  protected:
    void SetUp() override {
        ktest::start_allegro(ktest::MEMORY_BITMAPS);
        target = al_create_bitmap(W, H);
        ASSERT_NE(target, nullptr);
    }
    void TearDown() override { al_destroy_bitmap(target); }

    void draw(LEVEL *lvl, int px, int py) {
        al_set_target_bitmap(target);
        al_clear_to_color(al_map_rgb(0, 0, 0));
        EXPECT_TRUE(draw_level(lvl, px, py, W, H));
    }
    Rgb pixel(int x, int y) {
        unsigned char r, g, b;
        al_unmap_rgb(al_get_pixel(target, x, y), &r, &g, &b);
        return {r, g, b};
    }
    ALLEGRO_BITMAP *target = nullptr;
};

struct CellCase {
    int tile;
    int px, py;    // camera
    int cx, cy;    // the one rock cell
    int left, top; // where its top-left corner must land on screen
};

TEST_F(LevelDraw, RockCellIsAWhiteOutlineAtItsScreenPosition) {
    const CellCase cases[] = {
        {32, 640, 400, 0, 0, 0, 0},
        {32, 650, 400, 0, 0, -10, 0},
        {32, 600, 400, 0, 0, 40, 0}, // the camera left of the grid: column -1 is skipped
        {32, 640, 400, 38, 23, 38 * 32, 23 * 32},
        {32, 2000, 1000, 50, 30, 50 * 32 - 1360, 30 * 32 - 600},
        {32, 2015, 1007, 50, 30, 50 * 32 - 1375, 30 * 32 - 607},
        // 1280 / 48 is not whole: the last column considered (27) shows its left edge
        {48, 660, 400, 27, 1, 27 * 48 - 20, 48},
        {48, 640, 424, 3, 17, 3 * 48, 17 * 48 - 24}, // likewise the last row (17) its top edge
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "tile " << c.tile << ", camera " << c.px << "," << c.py);
        TestLevel level(100, 60, CELL_EMPTY, c.tile);
        level->cells[c.cx][c.cy] = CELL_ROCK;
        draw(level.lvl, c.px, c.py);
        auto expect_at = [&](int x, int y, const Rgb &want) {
            if (x >= 0 && x < W && y >= 0 && y < H) {
                EXPECT_EQ(pixel(x, y), want) << "at " << x << "," << y;
            }
        };
        // a 2-pixel outline over the cell's edges; its inside stays black
        const int l = c.left, t = c.top, r = c.left + c.tile, b = c.top + c.tile, mid = c.tile / 2;
        expect_at(l - 1, t + mid, WHITE);
        expect_at(l, t + mid, WHITE);
        expect_at(l + 1, t + mid, BLACK);
        expect_at(r - 1, t + mid, WHITE);
        expect_at(r, t + mid, WHITE);
        expect_at(r + 1, t + mid, BLACK);
        expect_at(l + mid, t, WHITE);
        expect_at(l + mid, b, WHITE);
        expect_at(l + mid, b - 2, BLACK);
        expect_at(l + mid, t + mid, BLACK);
    }
}

TEST_F(LevelDraw, EachCodeHasItsOwnLook) {
    TestLevel level(20, 10, CELL_EMPTY);
    level->cells[1][1] = CELL_GREY_WALL;
    level->cells[3][1] = CELL_RED_WALL;
    level->cells[5][1] = CELL_EXIT;
    level->cells[7][1] = CELL_PICKUP;
    level->cells[9][1] = 42;
    level->cells[11][1] = CELL_EMPTY;
    draw(level.lvl, 640, 400);
    EXPECT_EQ(pixel(32, 48), (Rgb{155, 155, 155}));
    EXPECT_EQ(pixel(3 * 32, 48), (Rgb{155, 55, 55}));
    // exit and pickup without tiles[3]: filled white cells
    EXPECT_EQ(pixel(5 * 32 + 16, 48), WHITE);
    EXPECT_EQ(pixel(7 * 32 + 16, 48), WHITE);
    for (int x = 9 * 32 - 1; x < 12 * 32 + 1; x++)
        ASSERT_EQ(pixel(x, 48), BLACK) << x;
}

TEST_F(LevelDraw, ExitBitmapIsCentredAndStandsOnTheCellBottom) {
    TestLevel level(20, 10, CELL_EMPTY);
    level->cells[4][3] = CELL_EXIT; // screen 128..160, 96..128
    level->tiles[3] = al_create_bitmap(16, 48);
    level->tiles[0] = al_create_bitmap(32, 32); // never drawn
    al_set_target_bitmap(level->tiles[3]);
    al_clear_to_color(al_map_rgb(0, 0, 255));
    al_set_target_bitmap(level->tiles[0]);
    al_clear_to_color(al_map_rgb(0, 255, 0));
    level->cells[6][3] = CELL_ROCK;
    draw(level.lvl, 640, 400);
    // 8 pixels in from the left edge, rising 16 pixels above the cell
    EXPECT_EQ(pixel(128 + 7, 110), BLACK);
    EXPECT_EQ(pixel(128 + 8, 110), BLUE);
    EXPECT_EQ(pixel(128 + 23, 110), BLUE);
    EXPECT_EQ(pixel(128 + 24, 110), BLACK);
    EXPECT_EQ(pixel(140, 96 - 16), BLUE);
    EXPECT_EQ(pixel(140, 96 - 17), BLACK);
    EXPECT_EQ(pixel(140, 127), BLUE);
    EXPECT_EQ(pixel(140, 128), BLACK);
    EXPECT_EQ(pixel(6 * 32 + 16, 3 * 32 + 16), BLACK) << "rock is an outline, tiles[0] is not drawn";
}

TEST_F(LevelDraw, MonstersAreRedSquaresOverTheCellsAndParticlesComeLast) {
    TestLevel level(60, 40, CELL_EMPTY);
    level.add_monster(100, 200);    // outlined from (85, 200) to (115, 170)
    level.add_monster(5000, 200);   // far off screen: drawn and clipped
    level->cells[2][5] = CELL_ROCK; // x 64..96, y 160..192: its right edge crosses the monster's top
    draw(level.lvl, 640, 400);
    auto red_near = [&](int x, int y) { return pixel(x - 1, y) == RED || pixel(x, y) == RED; };
    EXPECT_TRUE(red_near(85, 185));
    EXPECT_TRUE(red_near(115, 185));
    EXPECT_TRUE(red_near(100, 170) || pixel(100, 169) == RED);
    EXPECT_TRUE(red_near(100, 200) || pixel(100, 199) == RED);
    EXPECT_EQ(pixel(100, 185), BLACK);
    EXPECT_EQ(pixel(86 + 1, 185), BLACK);
    EXPECT_EQ(pixel(96, 172), WHITE) << "the cell's outline, clear of the monster's";
    EXPECT_TRUE(pixel(96, 170) == RED || pixel(96, 169) == RED) << "the monster is drawn over the cell";

    // effects, then bullets on top; the camera moves the particles too
    TestLevel with_particles(60, 40, CELL_EMPTY);
    with_particles.add_particle_to(with_particles->particle_system_bullets, 100, 300, 300)->color =
        al_map_rgb(0, 0, 255);
    with_particles.add_particle_to(with_particles->particle_system_effects, 100, 301, 300)->color =
        al_map_rgb(0, 255, 0);
    draw(with_particles.lvl, 650, 410);
    EXPECT_EQ(pixel(290, 290), BLUE);
    EXPECT_EQ(pixel(292, 290), (Rgb{0, 255, 0})); // only the effect particle reaches x 292
    EXPECT_EQ(pixel(280, 280), BLACK);
}

TEST_F(LevelDraw, EmptyLevelDrawsOnlyCells) {
    TestLevel level(60, 40, CELL_EMPTY);
    draw(level.lvl, 640, 400);
    for (int y = 0; y < H; y += 7)
        for (int x = 0; x < W; x += 7)
            ASSERT_EQ(pixel(x, y), BLACK) << x << "," << y;
}

} // namespace
