// add_bmp_to_lib on any resource file (input: a byte choosing the strip
// bitmap, a byte choosing the slot, then the resource file's bytes). The
// strips are real images made once at start: a 64 x 16 and a 256 x 8 PNG, a
// 1 x 1 BMP, a PNG file that holds no image, and a name that does not exist.
// Properties: a graphic that is accepted has at least one frame of at least
// 1 x 1 pixels, all of them inside its bitmap, and plays: update_anim keeps
// its frame in range and draw_anim draws each frame; a refused one leaves the
// slot empty. The module releases nothing, so the target empties the slot.
#include "fuzz_common.h"

#include <allegro5/allegro.h>
#include <allegro5/allegro_image.h>
#include <allegro5/allegro_primitives.h>

#include <korvane/k_anim.h>

namespace {

const int NB_SLOTS = 4;
ANIM_LIB *lib = nullptr;
ALLEGRO_BITMAP *target = nullptr;
std::vector<std::string> strips;

void make_strip(const char *name, int w, int h) {
    ALLEGRO_BITMAP *bmp = al_create_bitmap(w, h);
    FUZZ_CHECK(bmp != nullptr);
    al_set_target_bitmap(bmp);
    al_clear_to_color(al_map_rgb(10, 200, 30));
    std::string path = kfuzz::scratch_dir() + "/" + name;
    FUZZ_CHECK(al_save_bitmap(path.c_str(), bmp));
    al_destroy_bitmap(bmp);
    strips.push_back(path);
}

void release_slot(unsigned int pos) {
    ANIM_GFX *gfx = lib->gfxs[pos];
    if (!gfx)
        return;
    al_destroy_bitmap(gfx->bmp);
    free(gfx->frames);
    free(gfx);
    lib->gfxs[pos] = nullptr;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    FUZZ_CHECK(al_init() && al_init_image_addon() && al_init_primitives_addon());
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    make_strip("strip.png", 64, 16);
    make_strip("wide.png", 256, 8);
    make_strip("one.bmp", 1, 1);
    strips.push_back(kfuzz::write_scratch("broken.png", "\x89PNG\r\n\x1a\n not an image"));
    strips.push_back(kfuzz::scratch_dir() + "/missing.png");
    lib = create_anim_library("fuzz", NB_SLOTS);
    target = al_create_bitmap(32, 32);
    FUZZ_CHECK(lib && target);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    kfuzz::Reader in(data, size);
    const std::string &strip = strips[in.byte() % strips.size()];
    const unsigned int pos = in.byte() % (NB_SLOTS + 1); // NB_SLOTS is refused
    const std::string res = kfuzz::write_scratch("anim.res", in.rest());

    const int ok = add_bmp_to_lib(lib, pos, strip.c_str(), res.c_str());
    if (pos >= NB_SLOTS) {
        FUZZ_CHECK(ok == FALSE);
        return 0;
    }
    const ANIM_GFX *gfx = lib->gfxs[pos];
    FUZZ_CHECK((ok == TRUE) == (gfx != nullptr));
    if (!gfx)
        return 0;

    FUZZ_CHECK(gfx->nb_frames >= 1 && gfx->w >= 1 && gfx->h >= 1 && gfx->bmp && gfx->frames);
    FUZZ_CHECK((long long)gfx->nb_frames * gfx->w <= al_get_bitmap_width(gfx->bmp));
    FUZZ_CHECK((long long)gfx->h <= al_get_bitmap_height(gfx->bmp));
    // a filled slot is never filled again
    FUZZ_CHECK(add_bmp_to_lib(lib, pos, strip.c_str(), res.c_str()) == FALSE && lib->gfxs[pos] == gfx);

    ANIM_DATA anim = {};
    anim.lib = lib;
    anim.id = pos;
    al_set_target_bitmap(target);
    const unsigned int steps[] = {0, 1, 7, 100, 1000, 0xFFFFFFFFu};
    for (unsigned int k = 0; k < 2 * gfx->nb_frames + 2 && k < 64; k++) {
        const unsigned int before = anim.frame;
        FUZZ_CHECK(update_anim(&anim, steps[k % 6]) == TRUE);
        FUZZ_CHECK(anim.frame < gfx->nb_frames);
        FUZZ_CHECK(anim.frame == before || anim.frame == (before + 1) % gfx->nb_frames);
        FUZZ_CHECK(draw_anim(&anim, (int)(k % 40) - 4, 16) == TRUE);
    }
    // a frame past the last one is refused, not read
    anim.frame = gfx->nb_frames;
    FUZZ_CHECK(update_anim(&anim, 1) == FALSE && draw_anim(&anim, 0, 0) == FALSE);
    release_slot(pos);
    return 0;
}
