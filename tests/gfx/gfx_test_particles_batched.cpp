// draw_particle_batched against draw_particle: for reproducible random
// populations of every mode (squares across several batches, circles,
// sprites, culled particles, orientations to wrap), both draw the same
// pixels and leave the particles in the same state. Compared on two memory
// bitmaps, and on two video bitmaps of an OpenGL display when one opens.
#include <korvane/k_particles.h>

#include <allegro5/allegro_primitives.h>

#include "allegro_start.h"
#include "gl_display.h"
#include "support.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

const int kW = 320, kH = 200;

class BatchedParticles : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ktest::start_allegro(ktest::KEEP_BITMAP_FLAGS); }
    void TearDown() override {
        for (PARTICLE_SYSTEM *&p : systems)
            if (p)
                free_particle_system(&p);
        for (ALLEGRO_BITMAP *b : bitmaps)
            al_destroy_bitmap(b);
        if (display)
            al_destroy_display(display);
    }

    ALLEGRO_BITMAP *bitmap(int w, int h, ALLEGRO_COLOR fill) {
        ALLEGRO_BITMAP *b = al_create_bitmap(w, h);
        EXPECT_NE(b, nullptr);
        bitmaps.push_back(b);
        al_set_target_bitmap(b);
        al_clear_to_color(fill);
        return b;
    }

    // A population drawn from seed: mostly squares of the game's sizes and
    // colours, some of every other mode, a few outside the view and a few
    // orientations far outside one turn. The same seed gives the same
    // population, so two systems made from it are twins.
    PARTICLE_SYSTEM *population(unsigned seed, int count, ALLEGRO_BITMAP *sprite) {
        PARTICLE_SYSTEM *psys = nullptr;
        EXPECT_TRUE(init_particle_system(&psys, 0, 3.5, -2.25, 0, 4));
        systems.push_back(psys);
        psys->sprites[1] = sprite;
        std::mt19937 rng(seed);
        auto uni = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
        auto pick = [&](int n) { return (int)(rng() % (unsigned)n); };
        for (int i = 0; i < count; i++) {
            PHYSICS o = {};
            o.position[0] = uni(-120, kW + 120);
            o.position[1] = uni(-120, kH + 120);
            if (pick(4) == 0) { // whole-pixel positions meet the edges exactly
                o.position[0] = (double)(int)o.position[0];
                o.position[1] = (double)(int)o.position[1];
            }
            o.speed[0] = pick(5) == 0 ? 0 : uni(-300, 300);
            o.speed[1] = pick(5) == 0 ? 0 : uni(-300, 300);
            o.orientation[2] = pick(3) == 0 ? uni(-1000, 1000) : uni(0, 255);
            int mode = PIXEL_PART;
            const int m = pick(20);
            if (m == 0)
                mode = NORMAL_PART;
            else if (m == 1)
                mode = SINUS_PART;
            else if (m == 2)
                mode = 8; // low bits clear: an outline circle
            else if (m < 6)
                mode = 1 + pick(6);
            const int spr = pick(3) == 0 ? 1 : (pick(2) ? -1 : 3);
            const ALLEGRO_COLOR c = al_map_rgba(pick(256), pick(256), pick(256), pick(256));
            EXPECT_TRUE(add_particle(psys, spr, mode, 100, 1 + pick(14), c, o));
        }
        return psys;
    }

    // Draws twin populations both ways onto two targets made by make() and
    // compares every pixel and every particle afterwards.
    template <class MAKE> void compare(MAKE make) {
        ALLEGRO_BITMAP *sprite = bitmap(7, 5, al_map_rgba(40, 200, 90, 200));
        for (unsigned seed = 1; seed <= 12; seed++) {
            SCOPED_TRACE("seed " + std::to_string(seed));
            const int count = seed == 1 ? 0 : (seed < 4 ? 1 + (int)seed : 3000);
            PARTICLE_SYSTEM *plain = population(seed, count, sprite);
            PARTICLE_SYSTEM *fast = population(seed, count, sprite);
            ALLEGRO_BITMAP *a = make(), *b = make();
            const double xpos = seed * 1.75 - 10, ypos = -(double)seed;
            al_set_target_bitmap(a);
            EXPECT_TRUE(draw_particle(plain, xpos, ypos, kW, kH, 50.0));
            al_set_target_bitmap(b);
            EXPECT_TRUE(draw_particle_batched(fast, xpos, ypos, kW, kH, 50.0));
            EXPECT_TRUE(ktest::same_pixels(a, b));
            ASSERT_EQ(plain->list->nb_items, fast->list->nb_items);
            for (LIST_NODE *p = plain->list->start, *f = fast->list->start; p && f; p = p->next, f = f->next)
                ASSERT_EQ(memcmp(p->ptr, f->ptr, sizeof(PARTICLE)), 0);
        }
    }

    std::vector<PARTICLE_SYSTEM *> systems;
    std::vector<ALLEGRO_BITMAP *> bitmaps;
    ALLEGRO_DISPLAY *display = nullptr;
};

TEST_F(BatchedParticles, SamePixelsAsOneCallPerShapeOnMemoryBitmaps) {
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    // a grey, half-transparent background shows any difference in blending
    compare([&] { return bitmap(kW, kH, al_map_rgba(30, 60, 90, 128)); });
}

TEST_F(BatchedParticles, SamePixelsAsOneCallPerShapeOnVideoBitmaps) {
    display = ktest::open_gl_display(kW, kH);
    if (!display)
        GTEST_SKIP() << "no OpenGL display";
    al_set_new_bitmap_flags(ALLEGRO_VIDEO_BITMAP);
    compare([&] { return bitmap(kW, kH, al_map_rgba(30, 60, 90, 128)); });
}

TEST_F(BatchedParticles, NullSystemIsRefused) {
    ktest::LogCapture log;
    EXPECT_FALSE(draw_particle_batched(nullptr, 0, 0, kW, kH, 50.0));
    EXPECT_TRUE(log.contains("psys is NULL"));
}

} // namespace
