// k_batch against Allegro's own calls. The batch copies the triangles that
// Allegro's primitives add-on emits for al_draw_rectangle and
// al_draw_filled_rectangle (the layout of Allegro 5.2.8); if an Allegro
// upgrade emits triangles that cover other pixels (a frame made of four
// quads, say, whose corners a translucent colour shows twice), the pixels
// below differ and this test names the version that changed them. Rectangles of fractional corners,
// corners given in either order, several thicknesses and translucent
// colours (so that a pixel covered twice shows), on a memory bitmap, and on
// video bitmaps of an OpenGL display when one opens.
#include <korvane/k_batch.h>

#include <allegro5/allegro_primitives.h>

#include "allegro_start.h"
#include "gl_display.h"
#include "support.h"

#include <random>
#include <vector>

namespace {

const int kW = 160, kH = 120;

struct RECT {
    float x1, y1, x2, y2, thickness; // thickness 0: a filled rectangle
};

// Hand-picked corners (whole and half pixels, reversed corners, a frame
// thinner than its thickness, an empty one) and a random crowd.
std::vector<RECT> rectangles() {
    std::vector<RECT> r = {
        {10, 10, 50, 30, 2},
        {10.5f, 40.5f, 50.5f, 60.5f, 1},
        {70, 30, 60, 10, 2},
        {80.25f, 70.75f, 100.6f, 72.1f, 3},
        {5, 90, 5, 110, 2},
        {120, 10, 150, 40, 0},
        {150.5f, 60.5f, 120.25f, 50.75f, 0},
        {30, 80, 30, 80, 0},
        {-10, -5, 20, 8, 2.5f},
    };
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> x(-20, kW + 20), y(-20, kH + 20), t(0.5f, 4);
    for (int i = 0; i < 300; i++)
        r.push_back({x(rng), y(rng), x(rng), y(rng), i % 3 == 0 ? 0.0f : t(rng)});
    // small filled ones, where a pixel more or less shows
    std::uniform_real_distribution<float> side(-12, 12);
    for (int i = 0; i < 300; i++) {
        const float x1 = x(rng), y1 = y(rng);
        r.push_back({x1, y1, x1 + side(rng), y1 + side(rng), 0.0f});
    }
    return r;
}

ALLEGRO_COLOR colour_of(size_t i) {
    return al_map_rgba((unsigned char)(40 + 37 * i), (unsigned char)(200 - 23 * i),
                       (unsigned char)(90 + 11 * i), (unsigned char)(60 + 7 * (i % 20)));
}

class Batch : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ktest::start_allegro(ktest::KEEP_BITMAP_FLAGS); }
    void TearDown() override {
        for (ALLEGRO_BITMAP *b : bitmaps)
            al_destroy_bitmap(b);
        if (display)
            al_destroy_display(display);
    }
    ALLEGRO_BITMAP *target() {
        ALLEGRO_BITMAP *b = al_create_bitmap(kW, kH);
        EXPECT_NE(b, nullptr);
        bitmaps.push_back(b);
        al_set_target_bitmap(b);
        al_clear_to_color(al_map_rgba(30, 60, 90, 255));
        return b;
    }

    // Every rectangle by Allegro's call onto one target, by the batch (one
    // flush at the end) onto another.
    void compare() {
        const std::vector<RECT> rects = rectangles();
        ALLEGRO_BITMAP *a = target();
        for (size_t i = 0; i < rects.size(); i++) {
            const RECT &r = rects[i];
            if (r.thickness > 0)
                al_draw_rectangle(r.x1, r.y1, r.x2, r.y2, colour_of(i), r.thickness);
            else
                al_draw_filled_rectangle(r.x1, r.y1, r.x2, r.y2, colour_of(i));
        }
        ALLEGRO_BITMAP *b = target();
        K_BATCH batch;
        ASSERT_TRUE(k_batch_init(&batch));
        for (size_t i = 0; i < rects.size(); i++) {
            const RECT &r = rects[i];
            if (r.thickness > 0)
                k_batch_rectangle(&batch, r.x1, r.y1, r.x2, r.y2, colour_of(i), r.thickness);
            else
                k_batch_filled_rectangle(&batch, r.x1, r.y1, r.x2, r.y2, colour_of(i));
        }
        EXPECT_GT(batch.ni, 0);
        k_batch_flush(&batch);
        k_batch_free(&batch);
        EXPECT_TRUE(ktest::same_pixels(a, b))
            << "Allegro " << ALLEGRO_VERSION_STR << " (linked: " << (al_get_allegro_version() >> 24) << "."
            << ((al_get_allegro_version() >> 16) & 255) << "." << ((al_get_allegro_version() >> 8) & 255)
            << ") draws rectangles with other triangles than k_batch.cpp copies";
    }

    std::vector<ALLEGRO_BITMAP *> bitmaps;
    ALLEGRO_DISPLAY *display = nullptr;
};

TEST_F(Batch, TrianglesAreAllegrosOwnOnMemoryBitmaps) {
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    compare();
}

TEST_F(Batch, TrianglesAreAllegrosOwnOnVideoBitmaps) {
    display = ktest::open_gl_display(kW, kH);
    if (!display)
        GTEST_SKIP() << "no OpenGL display";
    al_set_new_bitmap_flags(ALLEGRO_VIDEO_BITMAP);
    compare();
}

// More shapes than one batch holds, a hairline (drawn by Allegro's call)
// between them, and a batch without buffers: the same pixels all three ways.
TEST_F(Batch, FullBatchesHairlinesAndMissingBuffersKeepTheOrder) {
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    auto draw = [](K_BATCH *batch) {
        for (int i = 0; i < 2500; i++) { // 25000 vertices: three flushes on the way
            const float x = (float)(i % 37) * 4.25f, y = (float)(i % 23) * 5.5f;
            k_batch_rectangle(batch, x, y, x + 9.5f, y + 7, colour_of((size_t)i), i == 1200 ? 0.0f : 2.0f);
        }
        k_batch_flush(batch);
    };
    ALLEGRO_BITMAP *a = target();
    draw(nullptr);
    ALLEGRO_BITMAP *b = target();
    K_BATCH batch;
    ASSERT_TRUE(k_batch_init(&batch));
    draw(&batch);
    EXPECT_EQ(batch.nv, 0);
    k_batch_free(&batch);
    EXPECT_TRUE(ktest::same_pixels(a, b));
    ALLEGRO_BITMAP *c = target();
    K_BATCH none = {nullptr, nullptr, 0, 0, 0, 0};
    draw(&none);
    EXPECT_TRUE(ktest::same_pixels(a, c));
}

} // namespace
