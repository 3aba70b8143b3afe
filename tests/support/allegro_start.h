// Allegro for the drawing tests of the library and the game: started once
// per process, as Allegro allows, whichever fixture asks first.
#ifndef KORVANE_TESTS_ALLEGRO_START_H
#define KORVANE_TESTS_ALLEGRO_START_H

#include <allegro5/allegro.h>
#include <allegro5/allegro_image.h>
#include <allegro5/allegro_primitives.h>
#include <gtest/gtest.h>

namespace ktest {

// What start_allegro does to the flags of new bitmaps.
enum ALLEGRO_BITMAPS { KEEP_BITMAP_FLAGS, MEMORY_BITMAPS };

// Starts Allegro with its image and primitives add-ons, once per process; a
// failure fails the calling test. With MEMORY_BITMAPS new bitmaps are then
// memory bitmaps, whose pixels read back without a display.
inline void start_allegro(ALLEGRO_BITMAPS bitmaps) {
    static bool started = false;
    if (!started) {
        ASSERT_TRUE(al_init());
        ASSERT_TRUE(al_init_image_addon());
        ASSERT_TRUE(al_init_primitives_addon());
        started = true;
    }
    if (bitmaps == MEMORY_BITMAPS)
        al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
}

} // namespace ktest

#endif
