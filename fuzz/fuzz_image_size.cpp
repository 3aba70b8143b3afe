// k_image_file_size on any file (input: a byte choosing the file's name
// ending, since TGA is told by its name, then the file's bytes).
// Properties: a size read has both sides at least 1; a refusal leaves the
// outputs untouched; a file that Allegro decodes into a picture of at most
// a megapixel by the size read has exactly that size (larger ones are not
// decoded: that cost is what the reader is there to avoid).
#include "fuzz_common.h"

#include <allegro5/allegro.h>
#include <allegro5/allegro_image.h>

#include <korvane/k_anim.h>

namespace {

const char *const ENDINGS[] = {".png", ".tga", ".jpg", ".bmp", ".pcx", ".dds", ".webp", ".bin"};
const long long DECODE_LIMIT = 1 << 20;

} // namespace

// Debian's Allegro 5.2.8 loaders leave the buffer of the lock they decode
// into behind when a file ends early or holds a broken picture: theirs,
// not the reader's, which allocates nothing of its own.
extern "C" const char *__lsan_default_suppressions() {
    return "leak:al_lock_bitmap_region\nleak:liballegro_image.so\n";
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    FUZZ_CHECK(al_init() && al_init_image_addon());
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    kfuzz::Reader in(data, size);
    const char *ending = ENDINGS[in.byte() % (sizeof(ENDINGS) / sizeof(ENDINGS[0]))];
    const std::string path = kfuzz::write_scratch(std::string("image") + ending, in.rest());
    int w = -7, h = -7;
    if (!k_image_file_size(path.c_str(), &w, &h)) {
        FUZZ_CHECK(w == -7 && h == -7);
        return 0;
    }
    FUZZ_CHECK(w >= 1 && h >= 1);
    if ((long long)w * h <= DECODE_LIMIT) {
        if (ALLEGRO_BITMAP *bmp = al_load_bitmap(path.c_str())) {
            FUZZ_CHECK(al_get_bitmap_width(bmp) == w && al_get_bitmap_height(bmp) == h);
            al_destroy_bitmap(bmp);
        }
    }
    return 0;
}
