// Sprite strip animation: loading graphics from a strip bitmap and its
// resource file, refusals, frame advance and drawing checked on pixels.
#include <gtest/gtest.h>

#include <allegro5/allegro.h>
#include <allegro5/allegro_image.h>

#include <korvane/k_anim.h>

#include <string>
#include <vector>

#include "allegro_start.h"
#include "anim_release.h"
#include "empty_bitmap.h"
#include "support.h"

namespace {

// Tests the sprite strip functions of k_anim and the reading of picture sizes from file headers,
// by what they return, log and draw. The animation tests share a fixture that paints a strip of
// plain coloured frames, saves it as a PNG and creates an empty library. A test then writes a
// small resource file, loads strip and resource into a slot, and looks at the stored fields, at
// the advance of an ANIM_DATA or at pixels of a memory bitmap. Refusals are compared with the
// captured log, so the wording of the messages is part of what is tested. The size tests need no
// library: they read files saved by Allegro or headers built byte by byte.
struct Rgb {
    unsigned char r, g, b;
    bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};

// Lets a failed comparison print the colour. The casts to int matter because an unsigned char
// would be streamed as a character, not as a number.
std::ostream &operator<<(std::ostream &os, const Rgb &c) {
    return os << "rgb(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << ")";
}

const Rgb kBlack{0, 0, 0};
// Each frame has a colour of its own, so a frame cut from the wrong part of the strip shows at
// once. The components are only 0 or 255, which lets pixels be compared exactly after the round
// trip through the PNG. save_strip indexes this table by frame number, so a strip can have at most
// four frames.
const Rgb kFrameColours[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};

// Turns Allegro's colour back into bytes, so that it can be compared with == against the table
// above.
Rgb pixel(ALLEGRO_BITMAP *bmp, int x, int y) {
    Rgb c{};
    al_unmap_rgb(al_get_pixel(bmp, x, y), &c.r, &c.g, &c.b);
    return c;
}

// Saves a strip of nb frames of w x h pixels, frame i filled with
// kFrameColours[i], as a PNG at path.
void save_strip(const std::string &path, int w, int h, int nb) {
    ALLEGRO_BITMAP *bmp = al_create_bitmap(w * nb, h);
    ASSERT_NE(bmp, nullptr);
    // The current target is remembered because painting the strip replaces it. It is put back
    // before the bitmap is saved and destroyed, so the caller's target is kept and never refers to
    // the destroyed strip.
    ALLEGRO_BITMAP *old = al_get_target_bitmap();
    al_set_target_bitmap(bmp);
    for (int i = 0; i < nb; i++) {
        const Rgb &c = kFrameColours[i];
        ALLEGRO_COLOR col = al_map_rgb(c.r, c.g, c.b);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                al_put_pixel(i * w + x, y, col);
    }
    al_set_target_bitmap(old);
    ASSERT_TRUE(al_save_bitmap(path.c_str(), bmp));
    al_destroy_bitmap(bmp);
}

using ktest::release_anim_lib;

// GoogleTest builds a new fixture object for each test, so the folder, the strip file and the
// library are never shared and tests can run in any order. Graphics that a test loads into lib_
// are left there for TearDown to release; libraries a test creates itself must be released by that
// test.
class AnimTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ktest::start_allegro(ktest::MEMORY_BITMAPS); }

    void SetUp() override {
        // a strip of three 8 x 6 frames: red, green, blue
        strip_ = dir_.file("strip.png");
        // The saved bitmap is 3 x 8 = 24 pixels wide and 6 high. Those numbers come back in the
        // expected "do not fit" messages, so changing the strip means changing them too.
        save_strip(strip_, 8, 6, 3);
        // Both arguments appear in expected log lines: the name as "anim lib sprites", the size in
        // the range given for a bad position or id. Valid slots are 0 to 3.
        lib_ = create_anim_library("sprites", 4);
        ASSERT_NE(lib_, nullptr);
    }
    void TearDown() override { release_anim_lib(lib_); }

    // Loads the three-frame strip into slot pos with the given frames.
    void load_strip(unsigned int pos, const std::string &frames) {
        // The text is the check value 211282, then frame width, height and count, then one group
        // of anchor x, anchor y and duration per frame. Callers pass only the groups, and must
        // pass three of them because the count is fixed here. The slot number in the file name
        // keeps the files of different slots apart.
        std::string res = dir_.write("strip" + std::to_string(pos) + ".txt", "211282\n8 6 3\n" + frames);
        ASSERT_EQ(add_bmp_to_lib(lib_, pos, strip_.c_str(), res.c_str()), TRUE);
    }

    ktest::TempDir dir_;
    std::string strip_;
    ANIM_LIB *lib_ = nullptr;
};

TEST_F(AnimTest, CreateLibrary) {
    ktest::LogCapture log(LOG_DEBUG);
    std::string name = "monsters";
    ANIM_LIB *named = create_anim_library(name.c_str(), 2);
    ASSERT_NE(named, nullptr);
    EXPECT_STREQ(named->name, "monsters");
    // Equal text at a different address: the library must not depend on the caller's string
    // staying alive.
    EXPECT_NE(named->name, name.c_str()) << "the name must be a private copy";
    EXPECT_EQ(named->nb_max_gfxs, 2u);

    ANIM_LIB *generic = create_anim_library(nullptr, 4);
    ASSERT_NE(generic, nullptr);
    EXPECT_STREQ(generic->name, "generic-name");
    ASSERT_EQ(generic->nb_max_gfxs, 4u);
    for (unsigned int i = 0; i < 4; i++)
        EXPECT_EQ(generic->gfxs[i], nullptr) << i;
    // Checked before the refused call below, so the one expected message can only come from the
    // size of 0.
    EXPECT_TRUE(log.messages().empty());

    EXPECT_EQ(create_anim_library("none", 0), nullptr);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"Invalid size (<1) for anim lib creation"});
    release_anim_lib(named);
    release_anim_lib(generic);
}

TEST_F(AnimTest, LoadsGraphicFromStripAndResourceFile) {
    ktest::LogCapture log(LOG_DEBUG);
    // all groups on one line, and the last slot of the table
    std::string wide = dir_.file("wide.png");
    save_strip(wide, 32, 48, 2);
    std::string res = dir_.write("wide.txt", "211282 32 48 2 0 0 100 16 40 50");
    // Slot 3 is the last one of a library of four, so this also checks the upper end of the
    // accepted range.
    ASSERT_EQ(add_bmp_to_lib(lib_, 3, wide.c_str(), res.c_str()), TRUE);
    const ANIM_GFX *g = lib_->gfxs[3];
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->w, 32u);
    EXPECT_EQ(g->h, 48u);
    EXPECT_EQ(g->nb_frames, 2u);
    EXPECT_EQ(g->type, 0u);
    ASSERT_NE(g->bmp, nullptr);
    // The graphic holds the whole strip, 2 x 32 = 64 pixels wide, not a bitmap per frame.
    EXPECT_EQ(al_get_bitmap_width(g->bmp), 64);
    EXPECT_EQ(g->frames[0].x, 0);
    EXPECT_EQ(g->frames[0].y, 0);
    EXPECT_EQ(g->frames[0].duration, 100u);
    EXPECT_EQ(g->frames[1].x, 16);
    EXPECT_EQ(g->frames[1].y, 40);
    EXPECT_EQ(g->frames[1].duration, 50u);

    // groups spread over lines at will, negative anchors, trailing text ignored
    res = dir_.write("spread.txt", "211282\n8\n6 3 -2 -3\n10\n1 2 20 3 4\n30\n# trailing notes\n");
    // Line breaks count as any other space, so the numbers read as 8 6 3 and then the groups (-2,
    // -3, 10), (1, 2, 20) and (3, 4, 30). Reading stops after the third group, which is why the
    // notes behind it do no harm.
    ASSERT_EQ(add_bmp_to_lib(lib_, 0, strip_.c_str(), res.c_str()), TRUE);
    g = lib_->gfxs[0];
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->nb_frames, 3u);
    EXPECT_EQ(g->frames[0].x, -2);
    EXPECT_EQ(g->frames[0].y, -3);
    EXPECT_EQ(g->frames[2].x, 3);
    EXPECT_EQ(g->frames[2].y, 4);
    EXPECT_EQ(g->frames[2].duration, 30u);
    EXPECT_TRUE(log.messages().empty());
}

// Every broken input is refused with its own line, the slot stays empty and
// (through the leak checker) nothing loaded on the way is kept.
TEST_F(AnimTest, RefusesBrokenResourcesAndBitmaps) {
    // One broken input and the exact line it must log. The paths are known only at run time, hence
    // the placeholders in the message.
    struct Case {
        const char *what;
        const char *content; // null: no resource file at all
        bool bitmap;         // false: the bitmap path does not exist
        std::string message; // "%r" stands for the resource path, "%b" for the bitmap path
    };
    // Frames are numbered from 0 in the messages: with 0 0 1 0 0 after the header, the second
    // group lacks its duration and is reported as frame 1 of 3. In the fit cases 3 x 9 = 27
    // exceeds the 24 pixels of the strip, and a height of 7 exceeds 6. The huge count stands for
    // 2000000000 x 8 = 16000000000 pixels, more than a 32-bit int holds, so a product that wrapped
    // could wrongly seem to fit.
    const Case cases[] = {
        {"wrong check value", "211283 8 6 3 0 0 1 0 0 1 0 0 1", true,
         "file %r: invalid check_id of 211283, should be 211282"},
        {"empty file", "", true, "file %r: invalid check_id of 0, should be 211282"},
        {"text instead of a check value", "anim 8 6 3", true,
         "file %r: invalid check_id of 0, should be 211282"},
        {"no resource file", nullptr, true, "Unable to open %r !"},
        {"no bitmap", "211282 8 6 3 0 0 1 0 0 1 0 0 1", false,
         "Unable to load bitmap %b for anim lib sprites"},
        {"header cut short", "211282 8 6", true,
         "file %r: frame width, height and number of frames are missing or invalid"},
        {"zero frames", "211282 8 6 0", true, "file %r: invalid number of frames 0, should be at least 1"},
        {"negative frame count", "211282 8 6 -3", true,
         "file %r: invalid number of frames -3, should be at least 1"},
        {"zero width", "211282 0 6 3 0 0 1 0 0 1 0 0 1", true,
         "file %r: invalid frame size 0 x 6, should be at least 1 x 1"},
        {"negative height", "211282 8 -6 3 0 0 1 0 0 1 0 0 1", true,
         "file %r: invalid frame size 8 x -6, should be at least 1 x 1"},
        {"huge frame count", "211282 8 6 2000000000 0 0 1", true,
         "file %r: 2000000000 frames of 8 x 6 pixels do not fit in bitmap %b of 24 x 6 pixels"},
        {"frames wider than the strip", "211282 9 6 3 0 0 1 0 0 1 0 0 1", true,
         "file %r: 3 frames of 9 x 6 pixels do not fit in bitmap %b of 24 x 6 pixels"},
        {"frames taller than the strip", "211282 8 7 3 0 0 1 0 0 1 0 0 1", true,
         "file %r: 3 frames of 8 x 7 pixels do not fit in bitmap %b of 24 x 6 pixels"},
        {"file ends before the last frame", "211282 8 6 3 0 0 1 0 0 1", true,
         "file %r: frame 2 of 3 is missing or invalid"},
        {"file ends inside a frame", "211282 8 6 3 0 0 1 0 0", true,
         "file %r: frame 1 of 3 is missing or invalid"},
        {"text inside the frames", "211282 8 6 3 0 0 1 x 0 1 0 0 1", true,
         "file %r: frame 1 of 3 is missing or invalid"},
        {"negative duration", "211282 8 6 3 0 0 1 0 0 -1 0 0 1", true,
         "file %r: frame 1 has a negative duration of -1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string res = c.content ? dir_.write("res.txt", c.content) : dir_.file("absent.txt");
        std::string bmp = c.bitmap ? strip_ : dir_.file("absent.png");
        std::string expected = c.message;
        // Puts the real paths into the expected text. Only the first occurrence of each
        // placeholder is replaced, which suffices because no message names the same path twice;
        // the 2 is the length of a placeholder.
        for (auto [key, value] : {std::pair<std::string, std::string>{"%r", res}, {"%b", bmp}}) {
            size_t at = expected.find(key);
            if (at != std::string::npos)
                expected.replace(at, 2, value);
        }
        // Created anew for each case, so the comparison below sees the lines of this call alone
        // and also fails on an extra one.
        ktest::LogCapture log(LOG_DEBUG);
        EXPECT_EQ(add_bmp_to_lib(lib_, 1, bmp.c_str(), res.c_str()), FALSE);
        EXPECT_EQ(lib_->gfxs[1], nullptr);
        EXPECT_EQ(log.messages(), std::vector<std::string>{expected});
    }
    // the slot is still usable after all of that
    load_strip(1, "0 0 1 0 0 1 0 0 1");
}

// A number beyond the int range is refused where it stands, with the
// conversion's own line first. (fscanf's "%d" is undefined there; the C
// library truncated 4295178578 to 211282, which passed as the check value.)
TEST_F(AnimTest, RefusesNumbersBeyondTheIntRange) {
    struct Case {
        const char *content, *conversion, *message;
    };
    // The first two values are chosen to look valid once cut to 32 bits: 4295178578 is 4294967296
    // + 211282, and 4294967302 is 4294967296 + 6, the true frame height. The third is one below
    // the smallest int. A check value that cannot be converted is reported as 0, the same as for
    // an empty file.
    const Case cases[] = {
        {"4295178578 8 6 3 0 0 1 0 0 1 0 0 1", "OVERFLOW reached when converting 4295178578 to int",
         "invalid check_id of 0, should be 211282"},
        {"211282 8 4294967302 3 0 0 1 0 0 1 0 0 1", "OVERFLOW reached when converting 4294967302 to int",
         "frame width, height and number of frames are missing or invalid"},
        {"211282 8 6 3 0 0 1 -2147483649 0 1 0 0 1", "UNDERFLOW reached when converting -2147483649 to int",
         "frame 1 of 3 is missing or invalid"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.content);
        std::string res = dir_.write("res.txt", c.content);
        ktest::LogCapture log(LOG_DEBUG);
        EXPECT_EQ(add_bmp_to_lib(lib_, 1, strip_.c_str(), res.c_str()), FALSE);
        EXPECT_EQ(lib_->gfxs[1], nullptr);
        // The order matters: first the line of the failed conversion, then the line naming the
        // file and the field where reading stopped.
        EXPECT_EQ(log.messages(), (std::vector<std::string>{c.conversion, "file " + res + ": " + c.message}));
    }
    load_strip(1, "0 0 1 0 0 1 0 0 1");
}

// A strip that is not an image is refused like a missing one, whether the
// image loader gives null or a bitmap without pixels (Windows; ".empty"
// stands in for that loader here).
TEST_F(AnimTest, NonImageStripIsRefusedLikeAMissingOne) {
    // Has to come before the loop, since the ".empty" case relies on this loader to get a bitmap
    // without pixels.
    ASSERT_TRUE(ktest::register_empty_bitmap_loader());
    const std::string res = dir_.write("res.txt", "211282 8 6 3 0 0 1 0 0 1 0 0 1");
    // In turn a path with no file, a text file named like a PNG, and a file for the loader
    // registered above. The resource file is valid throughout, so the bitmap alone can cause the
    // refusal.
    for (const std::string &bmp : {dir_.file("absent.png"), dir_.write("notes.png", "not an image\n"),
                                   dir_.write("blank.empty", "")}) {
        SCOPED_TRACE(bmp);
        ktest::LogCapture log(LOG_DEBUG);
        EXPECT_EQ(add_bmp_to_lib(lib_, 1, bmp.c_str(), res.c_str()), FALSE);
        EXPECT_EQ(lib_->gfxs[1], nullptr);
        EXPECT_EQ(log.messages(),
                  std::vector<std::string>{"Unable to load bitmap " + bmp + " for anim lib sprites"});
    }
}

TEST_F(AnimTest, RefusesBadArgumentsAndSlots) {
    std::string res = dir_.write("ok.txt", "211282 8 6 3 0 0 1 0 0 1 0 0 1");
    const char *bmp = strip_.c_str();
    {
        // The inner block ends this capture before the loop below starts its own.
        ktest::LogCapture log(LOG_DEBUG);
        EXPECT_EQ(add_bmp_to_lib(nullptr, 0, bmp, res.c_str()), FALSE);
        EXPECT_EQ(add_bmp_to_lib(lib_, 0, nullptr, res.c_str()), FALSE);
        EXPECT_EQ(add_bmp_to_lib(lib_, 0, bmp, nullptr), FALSE);
        std::vector<std::string> m = log.messages();
        ASSERT_EQ(m.size(), 3u);
        // rfind with position 0 matches only at the start of the string. The messages go on with a
        // source line number, which changes with edits to the library, so only the fixed beginning
        // is compared.
        EXPECT_EQ(m[0].rfind("lib is NULL at line ", 0), 0u) << m[0];
        EXPECT_EQ(m[1].rfind("file is NULL at line ", 0), 0u) << m[1];
        EXPECT_EQ(m[2].rfind("resfile is NULL at line ", 0), 0u) << m[2];
    }
    // 4 is the first position past the table, and 0xFFFFFFFF is the largest unsigned value. The
    // message shows the position as a signed int, so the last case is expected to read "invalid
    // position -1".
    for (unsigned int pos : {4u, 1000u, 0xFFFFFFFFu}) {
        ktest::LogCapture log(LOG_DEBUG);
        EXPECT_EQ(add_bmp_to_lib(lib_, pos, bmp, res.c_str()), FALSE);
        EXPECT_EQ(log.messages(), std::vector<std::string>{"invalid position " + std::to_string(int(pos)) +
                                                           ", can only go from 0 to 4 in anim lib sprites"});
    }
    for (unsigned int i = 0; i < 4; i++)
        EXPECT_EQ(lib_->gfxs[i], nullptr) << i;

    ASSERT_EQ(add_bmp_to_lib(lib_, 2, bmp, res.c_str()), TRUE);
    ANIM_GFX *first = lib_->gfxs[2];
    ktest::LogCapture log(LOG_DEBUG);
    // The arguments are the same valid ones that have just succeeded, so only the occupied slot
    // can be the reason for the refusal. The pointer comparison after it shows that the first
    // graphic was not replaced.
    EXPECT_EQ(add_bmp_to_lib(lib_, 2, bmp, res.c_str()), FALSE);
    EXPECT_EQ(lib_->gfxs[2], first);
    EXPECT_EQ(log.messages(),
              std::vector<std::string>{"there already is a gfx at pos 2 in anim lib sprites"});
}

TEST_F(AnimTest, DeleteOnlyChecksItsArguments) {
    load_strip(3, "0 0 1 0 0 1 0 0 1");
    ANIM_GFX *g = lib_->gfxs[3];
    ktest::LogCapture log(LOG_DEBUG);
    EXPECT_EQ(delete_bmp_from_lib(lib_, 3), TRUE);
    EXPECT_EQ(lib_->gfxs[3], g);
    EXPECT_TRUE(log.messages().empty());
    EXPECT_EQ(delete_bmp_from_lib(lib_, 0), FALSE);
    // Position 1 instead of 0, so that the null library is the argument reported.
    EXPECT_EQ(delete_bmp_from_lib(nullptr, 1), FALSE);
    std::vector<std::string> m = log.messages();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].rfind("id is NULL at line ", 0), 0u) << m[0];
    EXPECT_EQ(m[1].rfind("lib is NULL at line ", 0), 0u) << m[1];
}

// The rows run in order on the same data, each starting from the frame and elapsed time the one
// before left, so a row cannot be moved or removed alone. The durations are 100, 50 and 0, and a
// frame is left only when elapsed is greater than its duration.
TEST_F(AnimTest, UpdateAdvancesAtMostOneFrameOnceDurationIsExceeded) {
    load_strip(0, "0 0 100  0 0 50  0 0 0");
    ANIM_DATA data{};
    data.lib = lib_;
    struct Step {
        unsigned int delta;
        unsigned int frame, elapsed;
    };
    const Step steps[] = {
        {60, 0, 60},   {60, 1, 0},   // 120 > 100: next frame, the excess dropped
        {50, 1, 50},                 // exactly the duration: stays
        {1, 2, 0},                   // 51 > 50: next frame
        {0, 2, 0},                   // a zero duration needs some time to pass
        {1, 0, 0},                   // past the last frame: back to the first
        {100, 0, 100}, {1000, 1, 0}, // one frame per call however large the step
    };
    for (const Step &s : steps) {
        SCOPED_TRACE("delta " + std::to_string(s.delta));
        EXPECT_EQ(update_anim(&data, s.delta), TRUE);
        EXPECT_EQ(data.frame, s.frame);
        EXPECT_EQ(data.elapsed, s.elapsed);
    }
    // a step that would wrap elapsed below the duration saturates instead
    data.frame = 1;
    data.elapsed = 10;
    // Frame 1 lasts 50. Added without a guard, 10 + 4294967295 would wrap to 9, which is below 50,
    // and the animation would stay on frame 1 despite a huge step.
    EXPECT_EQ(update_anim(&data, 0xFFFFFFFFu), TRUE);
    EXPECT_EQ(data.frame, 2u);
}

// Data that does not name a frame of a loaded graphic is refused by both
// update_anim and draw_anim without touching data or the target.
TEST_F(AnimTest, UpdateAndDrawRefuseDataWithoutAFrame) {
    load_strip(1, "0 0 10 0 0 10 0 0 10");
    // Value-initialised, so its table pointer is null: a library that exists but has no slots.
    ANIM_LIB empty_table{};
    struct Case {
        const char *what;
        ANIM_LIB *lib;
        unsigned int id, frame;
        std::string message; // a prefix for the null-check lines
    };
    // Each row breaks one link on the way to a frame: library, table, id, slot, frame. Slot 1 is
    // the only one loaded, with frames 0 to 2, so frame 3 is the first invalid one and slot 2 is
    // within the table but empty.
    const Case cases[] = {
        {"no library", nullptr, 1, 0, "data -> lib is NULL at line "},
        {"library without slots", &empty_table, 1, 0, "data -> lib -> gfxs is NULL at line "},
        {"id past the table", lib_, 4, 0, "invalid gfx id 4, can only go from 0 to 3 in anim lib sprites"},
        {"empty slot", lib_, 2, 0, "no gfx at pos 2 in anim lib sprites"},
        {"frame past the last", lib_, 1, 3, "invalid frame 3, gfx 1 of anim lib sprites has 3 frames"},
    };
    ALLEGRO_BITMAP *target = al_create_bitmap(16, 16);
    ASSERT_NE(target, nullptr);
    al_set_target_bitmap(target);
    al_clear_to_color(al_map_rgb(0, 0, 0));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ANIM_DATA data{};
        data.lib = c.lib;
        data.id = c.id;
        data.frame = c.frame;
        // With 5 already elapsed, a step of 100 would pass any duration of 10 used here, moving
        // the frame on and setting elapsed to 0. Finding both values unchanged therefore shows
        // that the refusal came before any write.
        data.elapsed = 5;
        ktest::LogCapture log(LOG_DEBUG);
        EXPECT_EQ(update_anim(&data, 100), FALSE);
        EXPECT_EQ(data.frame, c.frame);
        EXPECT_EQ(data.elapsed, 5u);
        EXPECT_EQ(draw_anim(&data, 8, 8), FALSE);
        std::vector<std::string> m = log.messages();
        // One line from update_anim and one from draw_anim; both must begin with the same text.
        ASSERT_EQ(m.size(), 2u);
        for (const std::string &line : m)
            EXPECT_EQ(line.rfind(c.message, 0), 0u) << line;
    }
    ktest::LogCapture log(LOG_DEBUG);
    EXPECT_EQ(update_anim(nullptr, 1), FALSE);
    EXPECT_EQ(draw_anim(nullptr, 0, 0), FALSE);
    std::vector<std::string> m = log.messages();
    ASSERT_EQ(m.size(), 2u);
    for (const std::string &line : m)
        EXPECT_EQ(line.rfind("data is NULL at line ", 0), 0u) << line;
    // The target was cleared once, before all the refused draws, so a single pixel written by any
    // of them would still show here.
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            ASSERT_EQ(pixel(target, x, y), kBlack) << x << "," << y;
    // The bitmap stops being the target before it is destroyed, so Allegro is not left drawing to
    // a released bitmap.
    al_set_target_bitmap(nullptr);
    al_destroy_bitmap(target);
}

// Each frame is cut from its own part of the strip and lands with its anchor
// on the drawing position: exactly the w x h rectangle changes.
TEST_F(AnimTest, DrawPutsTheCurrentFrameWithItsAnchorOnThePosition) {
    // The anchors differ between frames and between x and y, so using another frame's anchor or
    // swapping the two would move the rectangle. They are repeated in the anchor table below, and
    // the two must agree.
    load_strip(0, "0 0 1  2 1 1  3 2 1");
    ANIM_DATA data{};
    data.lib = lib_;
    ALLEGRO_BITMAP *target = al_create_bitmap(40, 30);
    ASSERT_NE(target, nullptr);
    al_set_target_bitmap(target);
    const int at_x = 20, at_y = 12;
    const int anchor[3][2] = {{0, 0}, {2, 1}, {3, 2}};
    for (unsigned int frame = 0; frame < 3; frame++) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        data.frame = frame;
        // Cleared for each frame, otherwise the rectangle of the previous one would remain and
        // fail the check for black outside.
        al_clear_to_color(al_map_rgb(0, 0, 0));
        ASSERT_EQ(draw_anim(&data, at_x, at_y), TRUE);
        // The anchor is the point inside the frame that lands on the drawing position. For frame
        // 2, 20 - 3 = 17 and 12 - 2 = 10, so the blue pixels must fill x 17 to 24 and y 10 to 15.
        const int left = at_x - anchor[frame][0], top = at_y - anchor[frame][1];
        for (int y = 0; y < 30; y++)
            for (int x = 0; x < 40; x++) {
                bool inside = x >= left && x < left + 8 && y >= top && y < top + 6;
                ASSERT_EQ(pixel(target, x, y), inside ? kFrameColours[frame] : kBlack) << x << "," << y;
            }
    }
    al_set_target_bitmap(nullptr);
    al_destroy_bitmap(target);
}

} // namespace

namespace {

// The size read from the header against Allegro's own: each format Allegro
// writes here, a picture whose sides differ so that a swap shows.
TEST(ImageFileSize, AgreesWithTheDecoderOnEveryFormatItWrites) {
    // These tests do not use the fixture, so Allegro has to be started here before a bitmap can be
    // created.
    ktest::start_allegro(ktest::MEMORY_BITMAPS);
    ktest::TempDir dir;
    // The pixels are never set, since only the size is compared.
    ALLEGRO_BITMAP *bmp = al_create_bitmap(37, 23);
    ASSERT_NE(bmp, nullptr);
    int checked = 0;
    for (const char *ext : {".png", ".bmp", ".tga", ".pcx", ".jpg", ".webp"}) {
        SCOPED_TRACE(ext);
        const std::string path = dir.file(std::string("picture") + ext);
        if (!al_save_bitmap(path.c_str(), bmp)) {
            // JPEG and WebP only where Allegro was built with them
            EXPECT_TRUE(std::string(ext) == ".jpg" || std::string(ext) == ".webp");
            continue;
        }
        int w = 0, h = 0;
        EXPECT_TRUE(k_image_file_size(path.c_str(), &w, &h));
        EXPECT_EQ(w, 37);
        EXPECT_EQ(h, 23);
        checked++;
    }
    // PNG, BMP, TGA and PCX have to be written and read in every build. The count keeps the test
    // from passing when the loop has skipped them.
    EXPECT_GE(checked, 4);
    al_destroy_bitmap(bmp);
}

// Low byte first: 300 is 0x012C and becomes 2C 01. The braces build the string from single
// characters, so a zero byte is kept and does not end it.
std::string le16(unsigned v) {
    return {char(v & 0xFF), char((v >> 8) & 0xFF)};
}
// The masks keep the low 32 bits whatever the width of unsigned long, so -480 cast to it is
// written as 0xFFFFFE20 on each platform.
std::string le32(unsigned long v) {
    return le16(v & 0xFFFF) + le16((v >> 16) & 0xFFFF);
}
// High byte first, as PNG stores its numbers: 70000 is 0x00011170 and becomes 00 01 11 70.
std::string be32(unsigned long v) {
    return {char((v >> 24) & 0xFF), char((v >> 16) & 0xFF), char((v >> 8) & 0xFF), char(v & 0xFF)};
}
// The signature and the start of the IHDR chunk, whose length 13 is two sides of 4 bytes plus 5
// bytes of format data. Width starts at byte 16 and height at byte 20, so "cut.png", kept to 20
// bytes, ends just before its height. The pieces with zero bytes or fixed lengths give their
// length explicitly, as a plain literal would stop at the first zero.
std::string png_head(unsigned long w, unsigned long h) {
    return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + be32(w) + be32(h) + std::string("\x08\x06\0\0\0", 5);
}

// Headers alone, as a hostile file is: a claim of any size is read without
// a pixel behind it, and what is not a header of a known format is refused.
TEST(ImageFileSize, ReadsHeadersAloneAndRefusesWhatItCannotRead) {
    ktest::TempDir dir;
    const std::string z2(2, '\0'), z4(4, '\0');
    const struct {
        const char *name;
        std::string content;
        // The size after the rules of the format are applied. PCX stores inclusive corners, so 109
        // - 10 + 1 = 100 and 219 - 20 + 1 = 200; a BMP height of -480 means rows stored from the
        // top and counts as 480. A width of 0x80000000 is one more than an int can hold and is
        // refused.
        int w, h; // 0: refused
    } table[] = {
        {"huge.png", png_head(16384, 16384), 16384, 16384},
        {"wide.png", png_head(70000, 1), 70000, 1},
        {"side0.png", png_head(0, 5), 0, 0},
        {"beyond-int.png", png_head(0x80000000UL, 5), 0, 0},
        {"cut.png", png_head(10, 10).substr(0, 20), 0, 0},
        {"a.gif", std::string("GIF89a") + le16(300) + le16(200) + std::string(6, '\0'), 300, 200},
        {"topdown.bmp", "BM" + z4 + z4 + le32(54) + le32(40) + le32(640) + le32((unsigned long)-480) + z4, 640, 480},
        {"os2.bmp", "BM" + z4 + z4 + le32(26) + le32(12) + le16(77) + le16(66) + z4 + z4, 77, 66},
        {"a.dds", std::string("DDS ") + le32(124) + z4 + le32(90) + le32(120) + std::string(8, '\0'), 120, 90},
        {"a.pcx", std::string("\x0a\x05\x01\x08", 4) + le16(10) + le16(20) + le16(109) + le16(219) + z4, 100, 200},
        {"a.tga", std::string("\0\0\x02\0\0", 5) + std::string(7, '\0') + le16(5000) + le16(3) + z2, 5000, 3},
        {"tiff-le.tif", std::string("II*\0", 4) + le32(8) + le16(2) + le16(256) + le16(3) + le32(1) + le16(321) + z2 +
                            le16(257) + le16(4) + le32(1) + le32(123) + z4,
         321, 123},
        {"vp8x.webp", std::string("RIFF") + le32(30) + "WEBPVP8X" + le32(10) + z4 + std::string("\xff\x3f\0\x0f\0\0", 6) + z4,
         16384, 16},
        {"jpeg.jpg",
         std::string("\xff\xd8\xff\xe0", 4) + std::string("\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 16) +
             std::string("\xff\xc0\0\x11\x08\x13\x88\x27\x10\x03", 10) + std::string(9, '\0'),
         10000, 5000},
        {"jpeg-without-frame.jpg", std::string("\xff\xd8\xff\xd9", 4), 0, 0},
        {"text.png", "not a picture at all, whatever its name says\n", 0, 0},
        {"empty.bmp", "", 0, 0},
    };
    for (const auto &t : table) {
        SCOPED_TRACE(t.name);
        const std::string path = dir.write(t.name, t.content);
        // -1 is no possible size, so it shows whether a refused call wrote to its outputs.
        int w = -1, h = -1;
        const int ok = k_image_file_size(path.c_str(), &w, &h);
        EXPECT_EQ(ok, t.w ? TRUE : FALSE);
        EXPECT_EQ(w, t.w ? t.w : -1) << "untouched when refused";
        EXPECT_EQ(h, t.w ? t.h : -1);
    }
    int w = 0, h = 0;
    EXPECT_FALSE(k_image_file_size(dir.path().c_str(), &w, &h)) << "a folder";
    EXPECT_FALSE(k_image_file_size(dir.file("absent.png").c_str(), &w, &h));
    EXPECT_FALSE(k_image_file_size(NULL, &w, &h));
    // The file is a valid 1 x 1 header, so only the null width pointer can cause the refusal.
    EXPECT_FALSE(k_image_file_size(dir.write("ok.png", png_head(1, 1)).c_str(), NULL, &h));
}

} // namespace
