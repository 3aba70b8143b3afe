// Every header inside extern "C", with the library's short names: the
// macros, Alloca through an expression, strcasestr on const and writable text.
extern "C" {
#include <korvane/k_3d.h>
#include <korvane/k_common.h>
#include <korvane/k_image.h>
#include <korvane/k_list.h>
#include <korvane/k_log.h>
#include <korvane/k_str.h>
#include <korvane/k_time.h>
#include <korvane/k_version.h>
#if __has_include(<korvane/k_anim.h>) && __has_include(<allegro5/allegro.h>)
#include <korvane/k_anim.h>
#include <korvane/k_batch.h>
#include <korvane/k_particles.h>
#endif
}

#include <cstdio>

// The block lives in this function's stack frame, so its last byte, index 15 of 16, is tested
// here; after the return the caller's pointer dangles and must not be read.
static bool stack_block(char **pp) {
    Alloca((*pp), 16);
    return *pp && (*pp)[15] == 0;
}

int main() {
    char *block = nullptr;
    const char *hello = "Hello World";
    const char *found = strcasestr(hello, "world");
    char writable[] = "Hello World";
    // C++ accepts this without a cast only if writable text gives back a writable pointer.
    char *hit = strcasestr(writable, "WORLD");
    char *text = nullptr;
    int *ints = nullptr;
    Malloc(ints, int, 4);
    // ints is tested for null before its last element is read; asprintf returns the length
    // written, so 1 means one character.
    bool ok = stack_block(&block) && found == hello + 6 && hit == writable + 6 && ints && ints[3] == 0 &&
              asprintf(&text, "%d", MAX(TRUE, MIN(EMPTY, 3))) == 1;
    Free(ints);
    Free(text);
    if (!ok)
        return 1;
    std::puts("wrapped c++");
    return 0;
}
