// Drawing tests: an OpenGL display for tests that draw into video bitmaps
// (gl_driver.h, which also defines the executable's LeakSanitizer
// suppressions: include this header in exactly one source of a test
// executable), and the pixel comparison of two bitmaps.
#ifndef KORVANE_TESTS_GL_DISPLAY_H
#define KORVANE_TESTS_GL_DISPLAY_H

#include "gl_driver.h"

#include <allegro5/allegro.h>
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

namespace ktest {

// RGBA bytes of a whole bitmap, read through a lock.
inline std::vector<unsigned char> bitmap_rgba(ALLEGRO_BITMAP *bmp) {
    const int w = al_get_bitmap_width(bmp), h = al_get_bitmap_height(bmp);
    std::vector<unsigned char> out((size_t)w * h * 4);
    ALLEGRO_LOCKED_REGION *lr = al_lock_bitmap(bmp, ALLEGRO_PIXEL_FORMAT_ABGR_8888, ALLEGRO_LOCK_READONLY);
    EXPECT_NE(lr, nullptr);
    if (!lr)
        return out;
    for (int y = 0; y < h; y++)
        memcpy(&out[(size_t)y * w * 4], (const char *)lr->data + (ptrdiff_t)y * lr->pitch, (size_t)w * 4);
    al_unlock_bitmap(bmp);
    return out;
}

// Success when the two bitmaps of the same size hold the same pixels, else
// how many differ and where the first one is.
inline ::testing::AssertionResult same_pixels(ALLEGRO_BITMAP *a, ALLEGRO_BITMAP *b) {
    const std::vector<unsigned char> pa = bitmap_rgba(a), pb = bitmap_rgba(b);
    const int w = al_get_bitmap_width(a);
    long differ = 0;
    size_t first = 0;
    for (size_t i = 0; i < pa.size(); i += 4)
        if (memcmp(&pa[i], &pb[i], 4) != 0 && differ++ == 0)
            first = i;
    if (!differ)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << differ << " pixels differ, the first at (" << first / 4 % w << ", " << first / 4 / w << ")";
}

} // namespace ktest

#endif
