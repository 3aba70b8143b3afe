// A C++ program with short names of its own, which wraps the library's
// headers in extern "C" as C++ programs often wrap C headers: with
// KORVANE_NO_SHORT_NAMES the headers leave its names alone.
#define KORVANE_NO_SHORT_NAMES
#include <cstdio>
#include <cstring>

#define MAX(a, b) ((a) > (b) ? (a) : (b))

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

#include <string>

enum Cell { EMPTY, WALL };
struct Pool {
    int MIN() const { return 1; }
    void Free() { freed = true; }
    bool freed = false;
};
const bool TRUE = true;

int main() {
    Pool pool;
    pool.Free();
    Cell c = EMPTY;
    // the C library's strcasestr and asprintf
    const char *hello = "Hello World";
    const char *hit = strcasestr(hello, "WORLD");
    char *text = nullptr;
    if (asprintf(&text, "%d", MAX(pool.MIN(), 2)) != 1 || std::string(text) != "2")
        return 1;
    free(text);
    // the library's own, under their own names
    K_STR *s = char_to_kstr("pool");
    bool ok = pool.freed && c == EMPTY && TRUE && hit == hello + 6 && k_strcasestr(_kstr(s), "OO") != nullptr;
    free_kstr(&s);
    if (!ok)
        return 1;
    std::puts("names c++");
    return 0;
}
