// A stand-in for Allegro's Windows image loader on every platform: files
// with the made-up extension ".empty" load as a bitmap of 0 x 0 pixels, as
// a file that the Windows loader cannot decode does. Allegro must be started
// with its image add-on.
#ifndef KORVANE_TESTS_EMPTY_BITMAP_H
#define KORVANE_TESTS_EMPTY_BITMAP_H

#include <allegro5/allegro.h>

namespace ktest {

inline ALLEGRO_BITMAP *load_empty_bitmap(const char *, int) {
    return al_create_bitmap(0, 0);
}

// Registers the ".empty" loader; true once it is in place.
inline bool register_empty_bitmap_loader() {
    return al_register_bitmap_loader(".empty", load_empty_bitmap);
}

} // namespace ktest

#endif
