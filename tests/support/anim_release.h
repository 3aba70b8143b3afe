// The animation module has no release operation: the tests give back what
// they made, so that the leak checker sees only what the module itself loses.
#ifndef KORVANE_TESTS_ANIM_RELEASE_H
#define KORVANE_TESTS_ANIM_RELEASE_H

#include <allegro5/allegro.h>
#include <korvane/k_anim.h>

#include <cstdlib>

namespace ktest {

// Frees a library made by create_anim_library with every strip in it; null is fine.
inline void release_anim_lib(ANIM_LIB *lib) {
    if (!lib)
        return;
    for (unsigned int i = 0; i < lib->nb_max_gfxs; i++) {
        if (ANIM_GFX *g = lib->gfxs[i]) {
            al_destroy_bitmap(g->bmp);
            free(g->frames);
            free(g);
        }
    }
    free(lib->gfxs);
    free(lib->name);
    free(lib);
}

} // namespace ktest

#endif
