// Drawing tests: an OpenGL display for tests that draw into video bitmaps,
// and the pixel comparison of two bitmaps. Include it in exactly one source
// of a test executable: it defines the executable's LeakSanitizer
// suppressions.
//
// Mesa keeps a few blocks until the process ends and unloads its driver
// before LeakSanitizer looks, which then cannot name the module that made
// them; open_gl_display pins the driver in memory so that the suppressions
// below can name it. Windows has neither LeakSanitizer nor a Mesa driver to
// pin: there the display is only opened.
#ifndef KORVANE_TESTS_GL_DISPLAY_H
#define KORVANE_TESTS_GL_DISPLAY_H

#include <allegro5/allegro.h>
#include <gtest/gtest.h>

#ifdef __linux__
#include <dlfcn.h>
#include <link.h>
#endif
#include <string.h>

#include <vector>

extern "C" const char *__lsan_default_suppressions() {
    return "leak:_dri.so\nleak:libGLX_mesa.so\nleak:libX11.so\nleak:libglapi.so\n";
}

extern "C" const char *__lsan_default_options() {
    return "print_suppressions=0";
}

namespace ktest {

#ifdef __linux__
inline int pin_gl_driver(struct dl_phdr_info *info, size_t, void *) {
    if (info->dlpi_name && strstr(info->dlpi_name, "_dri.so"))
        (void)dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}
#endif

// A windowed OpenGL display of w x h, or null when none can be opened (no X
// server); the caller destroys it. Allegro must be installed.
inline ALLEGRO_DISPLAY *open_gl_display(int w, int h) {
    al_set_new_display_flags(ALLEGRO_OPENGL | ALLEGRO_WINDOWED);
    ALLEGRO_DISPLAY *display = al_create_display(w, h);
#ifdef __linux__
    if (display)
        dl_iterate_phdr(pin_gl_driver, nullptr);
#endif
    return display;
}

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
