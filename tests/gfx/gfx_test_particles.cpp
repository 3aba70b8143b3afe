// Particle systems: creation, spawning with the source offset, ageing with
// its truncation rule, culling and orientation wrap, and what every mode
// draws, read back from software memory bitmaps.
#include <korvane/k_particles.h>

#include <allegro5/allegro_primitives.h>

#include "allegro_start.h"
#include "support.h"

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Opaque black is the canvas background, which at() reports as a dot.
const ALLEGRO_COLOR kBlack = {0, 0, 0, 1};

// Gives a test a fresh system and a 64 x 64 canvas that is already the target bitmap.
// draw_particle takes no target argument, so whatever is current when it runs receives the pixels.
class Particles : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ktest::start_allegro(ktest::MEMORY_BITMAPS); }
    void SetUp() override {
        // A cap of 0 means no limit. The source at the origin keeps spawn coordinates equal to
        // world positions, and four sprite slots make 0 to 3 the valid sprite indexes.
        ASSERT_TRUE(init_particle_system(&psys, 0, 0, 0, 0, 4));
        canvas = al_create_bitmap(64, 64);
        ASSERT_NE(canvas, nullptr);
        clear();
    }
    void TearDown() override {
        // A test that freed the system itself has left psys null, and a second free would log a
        // message and return false.
        if (psys)
            free_particle_system(&psys);
        if (canvas)
            al_destroy_bitmap(canvas);
        // Sprites must be destroyed here because free_particle_system leaves the bitmaps in its
        // slots alone.
        for (ALLEGRO_BITMAP *b : owned)
            al_destroy_bitmap(b);
    }
    void clear() {
        // Selects the canvas as well as blanking it, so a test may call this between two drawings
        // without setting the target again.
        al_set_target_bitmap(canvas);
        al_clear_to_color(kBlack);
    }
    // a bitmap of one colour, destroyed with the fixture
    ALLEGRO_BITMAP *solid(int w, int h, ALLEGRO_COLOR c) {
        ALLEGRO_BITMAP *b = al_create_bitmap(w, h);
        owned.push_back(b);
        // The previous target is put back, so making a sprite in the middle of a test does not
        // divert later drawing away from the canvas.
        ALLEGRO_BITMAP *was = al_get_target_bitmap();
        al_set_target_bitmap(b);
        al_clear_to_color(c);
        al_set_target_bitmap(was);
        return b;
    }
    // "r", "g", "b", "w" for pure colours, "." for black, "?" otherwise
    char at(int x, int y) {
        unsigned char r, g, b;
        al_unmap_rgb(al_get_pixel(canvas, x, y), &r, &g, &b);
        // The channels must match exactly. A blended or antialiased pixel such as (128, 0, 0)
        // falls through to the question mark and so fails a comparison instead of passing as red.
        // Alpha is not looked at.
        if (!r && !g && !b)
            return '.';
        if (r == 255 && g == 255 && b == 255)
            return 'w';
        if (r == 255 && !g && !b)
            return 'r';
        if (!r && g == 255 && !b)
            return 'g';
        if (!r && !g && b == 255)
            return 'b';
        return '?';
    }
    // Compares the red, green and blue bytes over the canvas size, ignoring alpha. Both bitmaps
    // are expected to be 64 x 64.
    bool same_pixels(ALLEGRO_BITMAP *a, ALLEGRO_BITMAP *b) {
        for (int y = 0; y < 64; y++)
            for (int x = 0; x < 64; x++) {
                unsigned char c1[3], c2[3];
                al_unmap_rgb(al_get_pixel(a, x, y), &c1[0], &c1[1], &c1[2]);
                al_unmap_rgb(al_get_pixel(b, x, y), &c2[0], &c2[1], &c2[2]);
                if (c1[0] != c2[0] || c1[1] != c2[1] || c1[2] != c2[2])
                    return false;
            }
        return true;
    }
    // New particles are appended, so the list's end is the latest one. The list must not be empty,
    // and the pointer stays the list's property: it dies when the particle is removed or the list
    // emptied.
    PARTICLE *last() { return static_cast<PARTICLE *>(psys->list->end->ptr); }
    // Adds an immortal particle (lifetime -1) with zero speed, acceleration and orientation, and
    // returns it so that the test can set those afterwards. EXPECT is used because gtest's ASSERT
    // macros need a function returning void.
    PARTICLE *spawn(double x, double y, int mode, int size, ALLEGRO_COLOR c, int spr = -1) {
        PHYSICS o{};
        VECTOR3D_SET(o.position, x, y, 0);
        EXPECT_TRUE(add_particle(psys, spr, mode, -1, size, c, o));
        return last();
    }
    // restarts the system's lap and moves its start back by usec
    void elapse(long long usec) {
        // Simulates waiting without sleeping. The microseconds become timer ticks: at 10,000,000
        // ticks a second, 1001 usec is 10010 ticks. Real time still runs on top, so the lap
        // measured later is at least usec.
        ASSERT_TRUE(start_HiTimer(&psys->timer));
        psys->timer.startTime -= psys->timer.freq * usec / 1000000;
    }

    PARTICLE_SYSTEM *psys = nullptr;
    ALLEGRO_BITMAP *canvas = nullptr;
    std::vector<ALLEGRO_BITMAP *> owned;
};

TEST_F(Particles, CreationSetsCapSourceAndEmptySlots) {
    // The columns are the two requested numbers and what becomes of them. A negative cap turns
    // into 0, which is no limit, and a negative slot count turns into 0 slots.
    const struct {
        int max, cap, slots, kept_slots;
    } cases[] = {{5000, 5000, 100, 100}, {0, 0, 1, 1}, {-1, 0, 0, 0}, {3, 3, -4, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.max);
        PARTICLE_SYSTEM *s = nullptr;
        ASSERT_TRUE(init_particle_system(&s, c.max, 1.5, -2, 3, c.slots));
        ASSERT_NE(s, nullptr);
        ASSERT_NE(s->list, nullptr);
        EXPECT_EQ(s->list->nb_max_items, c.cap);
        EXPECT_EQ(s->list->nb_items, 0);
        EXPECT_EQ(s->source[0], 1.5);
        EXPECT_EQ(s->source[1], -2);
        EXPECT_EQ(s->source[2], 3);
        EXPECT_EQ(s->timer.delta, 0);
        // elapse() multiplies by this frequency, so a zero would make its simulated time vanish.
        EXPECT_GT(s->timer.freq, 0);
        EXPECT_EQ(s->max_sprites, c.kept_slots);
        for (int i = 0; i < s->max_sprites; i++)
            EXPECT_EQ(s->sprites[i], nullptr);
        EXPECT_TRUE(free_particle_system(&s));
        EXPECT_EQ(s, nullptr);
    }
}

// Reaching the cap is an ordinary event: the 5001st particle gets a false result and no log line,
// unlike a null system, which is logged. The fixture's system, with cap 0, then goes past the same
// number.
TEST_F(Particles, AFullSystemRefusesSilentlyAnUncappedOneTakesAll) {
    PARTICLE_SYSTEM *capped = nullptr;
    ASSERT_TRUE(init_particle_system(&capped, 5000, 0, 0, 0, 0));
    PHYSICS o{};
    for (int i = 0; i < 5000; i++)
        ASSERT_TRUE(add_particle(capped, -1, PIXEL_PART, 10, 1, kBlack, o));
    {
        // The inner block limits the capture to the two refused calls, one for each way of adding.
        ktest::LogCapture log;
        EXPECT_FALSE(add_particle(capped, -1, PIXEL_PART, 10, 1, kBlack, o));
        EXPECT_FALSE(add_particle_ex(capped, -1, PIXEL_PART, 0, 0, 10, 1, kBlack, 0, 0, 0, 0, 0, 0));
        EXPECT_EQ(log.text(), "");
    }
    EXPECT_EQ(capped->list->nb_items, 5000);
    free_particle_system(&capped);

    for (int i = 0; i < 6000; i++)
        ASSERT_TRUE(add_particle(psys, -1, PIXEL_PART, 10, 1, kBlack, o));
    EXPECT_EQ(psys->list->nb_items, 6000);
}

// Only the position is shifted by the source: (1, 2, 0) with source (10, 20, 0) gives (11, 22, 0).
// The other five vectors arrive unchanged.
TEST_F(Particles, SpawnedParticlesAreOffsetBySourceAndCopyTheirMotion) {
    psys->source[0] = 10;
    psys->source[1] = 20;
    PHYSICS o{};
    VECTOR3D_SET(o.position, 1, 2, 0);
    VECTOR3D_SET(o.speed, 3, 4, 5);
    VECTOR3D_SET(o.acceleration, 6, 7, 8);
    VECTOR3D_SET(o.orientation, 9, 10, 11);
    VECTOR3D_SET(o.angular_speed, 12, 13, 14);
    VECTOR3D_SET(o.angular_acceleration, 15, 16, 17);
    // These three are set to nonzero values so that the zeros expected in the stored particle
    // prove they are not carried over.
    o.delta_t = 99;
    o.can_jump = 1;
    o.sz = 7;
    const ALLEGRO_COLOR red = al_map_rgb(255, 0, 0);
    ASSERT_TRUE(add_particle(psys, 2, SNOW_PART, 250, 4, red, o));
    EXPECT_EQ(o.position[0], 1); // the caller's record is a copy

    PARTICLE *p = last();
    EXPECT_EQ(p->spr_id, 2);
    EXPECT_EQ(p->mode, SNOW_PART);
    EXPECT_EQ(p->lifetime, 250);
    EXPECT_EQ(p->size, 4);
    EXPECT_EQ(p->color.r, red.r);
    // The rows follow the order of the pointers in got, and the failure message gives the row as
    // the vector number.
    const double expect[6][3] = {{11, 22, 0}, {3, 4, 5}, {6, 7, 8}, {9, 10, 11}, {12, 13, 14}, {15, 16, 17}};
    const double *got[6] = {p->object.position,    p->object.speed,         p->object.acceleration,
                            p->object.orientation, p->object.angular_speed, p->object.angular_acceleration};
    for (int v = 0; v < 6; v++)
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(got[v][i], expect[v][i]) << "vector " << v << " [" << i << "]";
    EXPECT_EQ(p->object.delta_t, 0);
    EXPECT_EQ(p->object.can_jump, 0);
    EXPECT_EQ(p->object.sz, 0);

    // The short form takes x and y, then speed and acceleration. Height starts at 0, the source
    // offset applies as before, and orientation and angular speed are zero.
    ASSERT_TRUE(add_particle_ex(psys, -1, PIXEL_PART, 1, 2, 50, 1, red, 3, 4, 5, 6, 7, 8));
    PARTICLE *q = last();
    EXPECT_NE(q, p);
    EXPECT_EQ(q->object.position[0], 11);
    EXPECT_EQ(q->object.position[1], 22);
    EXPECT_EQ(q->object.position[2], 0);
    EXPECT_EQ(q->object.speed[2], 5);
    EXPECT_EQ(q->object.acceleration[1], 7);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(q->object.orientation[i], 0);
        EXPECT_EQ(q->object.angular_speed[i], 0);
    }
}

TEST_F(Particles, AgeingTruncatesRemovesTheDeadAndNeverMakesImmortals) {
    // With 1.001 ms gone, 100 becomes 98.999 and is cut to 98, and 5000 becomes 4998. Lifetimes 2,
    // 1 and 0 end at 0 or below and are removed, while -1 stays as it is.
    const ALLEGRO_COLOR c = kBlack;
    // lifetime, spawn order kept for the survivors
    const int lifetimes[] = {-1, 100, 1, 0, 2, 5000};
    for (int l : lifetimes)
        ASSERT_TRUE(add_particle_ex(psys, -1, PIXEL_PART, 0, 0, l, 1, c, 1000, 0, 0, 0, 0, 0));

    // a bit more than 1 ms: every mortal particle loses 2 ms
    elapse(1001);
    // The two lifetimes stay at 98 and 4998 for any lap above 1000 and up to 2000 usec, which
    // absorbs the real time spent before the timer is read.
    ASSERT_TRUE(manage_particle(psys));
    std::vector<int> left;
    list_foreach(node, psys->list) {
        PARTICLE *p = static_cast<PARTICLE *>(node->ptr);
        left.push_back(p->lifetime);
        // delta_t is in microseconds, and the bounds are lower limits because real time adds to
        // the simulated lap. At 1000 px/s, 1001 usec is a move of 1.001 px, for the immortal
        // particle too.
        EXPECT_GE(p->object.delta_t, 1001);
        EXPECT_GE(p->object.position[0], 1.001); // moved at 1000 px/s
    }
    EXPECT_EQ(left, (std::vector<int>{-1, 98, 4998}));

    // 1 ms aged by 2 ms and a bit truncates to exactly -1: dead, not immortal
    ASSERT_TRUE(add_particle_ex(psys, -1, PIXEL_PART, 0, 0, 1, 1, c, 0, 0, 0, 0, 0, 0));
    elapse(2001);
    ASSERT_TRUE(manage_particle(psys));
    left.clear();
    list_foreach(node, psys->list) {
        left.push_back(static_cast<PARTICLE *>(node->ptr)->lifetime);
    }
    // Ageing starts from the already truncated values: 98 less 2.001 is 95.999, cut to 95, and
    // 4998 becomes 4995. The particle added just before is gone.
    EXPECT_EQ(left, (std::vector<int>{-1, 95, 4995}));
}

// The one ageing rule, which the game's level uses too: truncation toward
// zero, saturation at the int range, -1 and NaN to 0, immortals untouched.
TEST_F(Particles, AgeingRuleForEveryStep) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Lifetimes are in milliseconds and steps in microseconds, so 30 aged by 25000 leaves 5. A
    // negative step adds life: -7 aged by -3000 becomes -4, still dead. Results below -1, such as
    // -2, are kept as they are.
    const struct {
        int lifetime;
        double delta_usec;
        int aged;
        bool alive;
    } cases[] = {
        {30, 25000, 5, true},
        {24, 25000, 0, false}, // -1 is not immortal
        {25, 25000, 0, false},
        {26, 25000, 1, true},
        {1, 2000, 0, false},
        {1000, 1999.9, 998, true}, // 998.0001 truncates to 998
        {5, 5999, 0, false},
        {5, 6999, 0, false}, // -1.999 truncates to -1, then 0
        {5, 7000, -2, false},
        {0, 0, 0, false},
        {-1, 1e300, -1, true},
        {-1, nan, -1, true},
        {1000, nan, 0, false},
        {INT_MAX, -1e300, INT_MAX, true},
        {INT_MIN + 5, 1e300, INT_MIN, false},
        {5, -inf, INT_MAX, true},
        {5, inf, INT_MIN, false},
        {-7, -3000, -4, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.lifetime << " aged by " << c.delta_usec);
        PARTICLE p = {};
        p.lifetime = c.lifetime;
        // The return value is compared with TRUE and FALSE themselves, so another nonzero value
        // would fail.
        EXPECT_EQ(age_particle(&p, c.delta_usec), c.alive ? TRUE : FALSE);
        EXPECT_EQ(p.lifetime, c.aged);
    }
}

// In view coordinates the kept area runs from -50 to 114 across and from -50 to 98 down, borders
// included. Each border is tried exactly on the line and a hair beyond it.
TEST_F(Particles, CullingBordersAreInclusiveAndCulledParticlesStayUntouched) {
    const double range = 50, w = 64, h = 48;
    const double hair = 1e-9; // still seen once offset by the view position
    const double beyond_left = -range - hair, beyond_right = w + range + hair;
    const struct {
        double x, y;
        bool drawn;
    } cases[] = {
        {-range, 10, true},
        {w + range, 10, true},
        {10, -range, true},
        {10, h + range, true},
        {beyond_left, 10, false},
        {beyond_right, 10, false},
        {10, h + range + hair, false},
        {10, -range - hair, false},
    };
    const double xpos = 1000, ypos = -300;
    for (const auto &c : cases) {
        PARTICLE *p = spawn(xpos + c.x, ypos + c.y, PIXEL_PART, 1, kBlack);
        // The angle serves as a marker, since these black particles leave no trace on a black
        // canvas. Drawing wraps 300 to 44, while a culled particle still reads 300.
        p->object.orientation[2] = 300;
    }
    ASSERT_TRUE(draw_particle(psys, xpos, ypos, (int)w, (int)h, range));
    // Drawing keeps the particles in the list in spawn order, so a running index pairs them with
    // the table.
    int i = 0;
    list_foreach(node, psys->list) {
        PARTICLE *p = static_cast<PARTICLE *>(node->ptr);
        EXPECT_EQ(p->object.orientation[2], cases[i].drawn ? 44 : 300) << "case " << i;
        i++;
    }
}

TEST_F(Particles, OrientationIsWrappedIntoOneTurn) {
    const double inf = std::numeric_limits<double>::infinity();
    // A turn is 256 units: 300 becomes 44, -10 becomes 246, and 1000.25 less three turns is
    // 232.25. 1e20 is an exact multiple of 256, hence 0. Infinity has no remainder to take and is
    // expected back unchanged.
    const struct {
        double in, out;
    } cases[] = {{300, 44}, {-10, 246},        {255.5, 255.5}, {256, 0},   {0, 0},    {255, 255},
                 {-256, 0}, {1000.25, 232.25}, {1e20, 0},      {-1e20, 0}, {inf, inf}};
    ALLEGRO_BITMAP *sprite = solid(2, 2, al_map_rgb(255, 0, 0));
    psys->sprites[0] = sprite;
    for (const auto &c : cases) {
        // the sprite path takes the angle too
        PARTICLE *p = spawn(32, 32, SINUS_PART, 1, kBlack, 0);
        p->object.orientation[2] = c.in;
    }
    ASSERT_TRUE(draw_particle(psys, 0, 0, 64, 64, 0));
    int i = 0;
    list_foreach(node, psys->list) {
        PARTICLE *p = static_cast<PARTICLE *>(node->ptr);
        EXPECT_EQ(p->object.orientation[2], cases[i].out) << cases[i].in;
        i++;
    }
}

TEST_F(Particles, EachModeDrawsASquareOrAnOutlineCircle) {
    // a quarter pixel off a pixel corner, so that no tested pixel centre lies on
    // an edge; the view is offset to check the screen position
    const double xpos = 1000, ypos = 2000;
    // The numbers without a name are covered too: 8 and -8 draw the ring like NORMAL_PART, and 9
    // draws the square.
    const struct {
        int mode;
        bool square;
    } cases[] = {
        {NORMAL_PART, false}, {TRANS_PART, true}, {SNOW_PART, true}, {FIRE_PART, true}, {STAR_PART, true},
        {CIRCLE_PART, true},  {PIXEL_PART, true}, {8, false},        {9, true},         {-8, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        clear();
        spawn(xpos + 32.25, ypos + 32.25, c.mode, 6, al_map_rgb(255, 255, 255));
        ASSERT_TRUE(draw_particle(psys, xpos, ypos, 64, 64, 50));
        // list_empty removes the particles. Without it the previous mode's shape would be drawn
        // again over the next one.
        ASSERT_TRUE(list_empty(psys->list));
        // the square covers 26.25 to 38.25; the ring of radius 6 lies 5.5 to 6.5 away.
        // (32, 32) is the centre, (35, 35) inside the square and off the ring,
        // (38, 32) and (32, 38) on the ring past the square, (41, 32) outside both
        EXPECT_EQ(at(32, 32), c.square ? 'w' : '.');
        EXPECT_EQ(at(35, 35), c.square ? 'w' : '.');
        // The centre of pixel (32, 38) is 0.25 across and 6.25 down from the particle, about 6.26
        // away: on the ring, yet past the square's edge at 38.25.
        EXPECT_EQ(at(32, 38), c.square ? '.' : 'w');
        EXPECT_EQ(at(38, 32), c.square ? '.' : 'w');
        EXPECT_EQ(at(41, 32), '.');
    }
}

// Index 4 is the first one past the fixture's four slots, and slot 1 exists but holds no bitmap.
// Speed is zero, so the shapes stay where they were spawned.
TEST_F(Particles, SinusWithoutSpriteDrawsASmallCircleThenTheSquare) {
    // no sprite, an empty slot and indexes out of range all take the circle
    const struct { int spr, x, y; } cases[] = {{-1, 32, 32}, {1, 12, 12}, {4, 52, 12}, {1000, 12, 52}};
    for (const auto &c : cases)
        spawn(c.x + 0.25, c.y + 0.25, SINUS_PART, 1, al_map_rgb(0, 255, 0), c.spr);
    ASSERT_TRUE(draw_particle(psys, 0, 0, 64, 64, 0));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.spr);
        EXPECT_EQ(at(c.x, c.y), 'g');     // the square of half-side 1 (the ring is 1.5 to 2.5 away)
        // This pixel's centre is about 2.26 from the particle, within the ring, while the square
        // ends 1.25 short of it.
        EXPECT_EQ(at(c.x + 2, c.y), 'g'); // the ring of radius 2, past the square
        EXPECT_EQ(at(c.x, c.y - 2), 'g');
        EXPECT_EQ(at(c.x + 4, c.y), '.');
    }
}

TEST_F(Particles, SinusWobblesBothShapesBySpeed) {
    const ALLEGRO_COLOR green = al_map_rgb(0, 255, 0);
    // The expected place is x + vx sin(x / vx) and y + vy cos(y / vy), here about (23.63, 17.90)
    // instead of (30, 25).
    const double px = 30, py = 25, vx = 7, vy = 11;
    PARTICLE *p = spawn(px, py, SINUS_PART, 2, green);
    p->object.speed[0] = vx;
    p->object.speed[1] = vy;
    ASSERT_TRUE(draw_particle(psys, 0, 0, 64, 64, 0));

    // the same shapes drawn unmoved at the wobbled position
    ALLEGRO_BITMAP *wobbled = al_clone_bitmap(canvas);
    // The clone keeps the first picture before the canvas is cleared for the second, and the
    // fixture destroys it.
    owned.push_back(wobbled);
    ASSERT_TRUE(list_empty(psys->list));
    clear();
    // This particle has no speed, so it is drawn exactly where it is put and can stand as the
    // reference.
    spawn(px + vx * std::sin(px / vx), py + vy * std::cos(py / vy), SINUS_PART, 2, green);
    ASSERT_TRUE(draw_particle(psys, 0, 0, 64, 64, 0));
    EXPECT_TRUE(same_pixels(canvas, wobbled));

    // and not where it stands
    ASSERT_TRUE(list_empty(psys->list));
    clear();
    spawn(px, py, SINUS_PART, 2, green);
    ASSERT_TRUE(draw_particle(psys, 0, 0, 64, 64, 0));
    // Guards the match above: two blank canvases, or a wobble too small to show, would pass there
    // but fail here.
    EXPECT_FALSE(same_pixels(canvas, wobbled));
}

TEST_F(Particles, SinusSpriteIsRotatedAboutItsCentreAndDrawnUpLeft) {
    // a 4 x 2 bar: its centre lands on (x - 2, y - 1)
    psys->sprites[0] = solid(4, 2, al_map_rgb(255, 0, 0));
    // The bar's centre is at (30, 31) for a particle at (32, 32). Upright it covers the first two
    // sample points; turned by 64 of 256 units it becomes 2 wide and 4 high and covers the next
    // two.
    const struct {
        double orientation;
        const char *pixels; // at (28,30) (31,30) (29,29) (30,32) (32,32)
    } cases[] = {
        {0, "rr..."},   // unrotated: x 28..31, y 30..31
        {64, "..rr."},  // a quarter turn: x 29..30, y 29..32
        {320, "..rr."}, // wrapped to 64 first
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.orientation);
        clear();
        PARTICLE *p = spawn(32, 32, SINUS_PART, 0, al_map_rgb(0, 0, 255), 0);
        p->object.orientation[2] = c.orientation;
        ASSERT_TRUE(draw_particle(psys, 0, 0, 64, 64, 0));
        ASSERT_TRUE(list_empty(psys->list));
        std::string got = {at(28, 30), at(31, 30), at(29, 29), at(30, 32), at(32, 32)};
        EXPECT_EQ(got, c.pixels);
        EXPECT_EQ(at(34, 32), '.'); // no fallback circle
    }
}

// Both squares cover the same pixels, so the surviving colour shows that the list is drawn from
// its oldest particle to its newest.
TEST_F(Particles, NewerParticlesAreDrawnOverOlderOnes) {
    spawn(20.5, 20.5, PIXEL_PART, 3, al_map_rgb(255, 0, 0));
    spawn(20.5, 20.5, PIXEL_PART, 3, al_map_rgb(0, 0, 255));
    ASSERT_TRUE(draw_particle(psys, 0, 0, 64, 64, 0));
    EXPECT_EQ(at(20, 20), 'b');
}

TEST_F(Particles, MoveShiftsEveryParticleOnce) {
    // The speed is there to show that move_particles ignores it: the shift is a plain addition, 1
    // + 10 and 2 - 20, with no time involved.
    spawn(1, 2, PIXEL_PART, 1, kBlack)->object.speed[0] = 500;
    spawn(-3, 4, PIXEL_PART, 1, kBlack);
    ASSERT_TRUE(move_particles(psys, 10, -20, 0.5));
    const double expect[2][3] = {{11, -18, 0.5}, {7, -16, 0.5}};
    int i = 0;
    list_foreach(node, psys->list) {
        PARTICLE *p = static_cast<PARTICLE *>(node->ptr);
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(p->object.position[k], expect[i][k]);
        i++;
    }
    // Without this count, a list that had lost its particles would skip the loop and pass.
    EXPECT_EQ(i, 2);
}

TEST_F(Particles, TeardownFreesEverythingAndClearsThePointer) {
    ALLEGRO_BITMAP *sprite = solid(2, 2, kBlack);
    psys->sprites[1] = sprite;
    for (int i = 0; i < 50; i++)
        spawn(i, i, PIXEL_PART, 1, kBlack);
    ktest::LogCapture log;
    EXPECT_TRUE(free_particle_system(&psys));
    EXPECT_EQ(psys, nullptr);
    // Reading the width shows the bitmap outlived the system. It is still in owned, so the fixture
    // destroys it once.
    EXPECT_EQ(al_get_bitmap_width(sprite), 2); // not the system's to destroy

    EXPECT_FALSE(free_particle_system(&psys));
    auto m = log.messages();
    // Must stop the test on a wrong count, because the next line indexes the first message.
    ASSERT_EQ(m.size(), 1u);
    // rfind with position 0 can match at the start alone, which makes it a prefix test. The line
    // number after it is left out of the comparison.
    EXPECT_EQ(m[0].rfind("(*psys) is NULL at line ", 0), 0u) << m[0];
}

TEST_F(Particles, NullSystemIsRefusedByEveryOperation) {
    ktest::LogCapture log;
    PHYSICS o{};
    EXPECT_FALSE(add_particle(nullptr, -1, PIXEL_PART, 1, 1, kBlack, o));
    EXPECT_FALSE(add_particle_ex(nullptr, -1, PIXEL_PART, 0, 0, 1, 1, kBlack, 0, 0, 0, 0, 0, 0));
    EXPECT_FALSE(manage_particle(nullptr));
    EXPECT_FALSE(draw_particle(nullptr, 0, 0, 64, 64, 0));
    EXPECT_FALSE(move_particles(nullptr, 1, 1, 1));
    EXPECT_FALSE(free_particle_system(nullptr));
    EXPECT_FALSE(init_particle_system(nullptr, 1, 0, 0, 0, 0));
    auto m = log.messages();
    // One message for each of the seven calls above, so a call added there needs this number
    // raised.
    ASSERT_EQ(m.size(), 7u);
    // The name of the null argument can differ between operations, so just the common part of the
    // message is looked for.
    for (const std::string &line : m)
        EXPECT_NE(line.find(" is NULL at line "), std::string::npos) << line;
}

} // namespace
