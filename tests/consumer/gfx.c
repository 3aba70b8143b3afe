/* A program of the gfx library, built when korvane-gfx is installed: its
 * header, its library and, through them, Allegro's. */
#include <korvane/k_anim.h>
#include <korvane/k_version.h>

/* a library lives for the rest of the program */
static ANIM_LIB *lib;

int main(void) {
    lib = create_anim_library("consumer", 2);
    int ok = lib && lib->nb_max_gfxs == 2 && update_anim(NULL, 1) == FALSE;
    set_log_level(LOG_NOTICE);
    k_log(LOG_NOTICE, "gfx consumer %s", k_version());
    return ok ? 0 : 1;
}
