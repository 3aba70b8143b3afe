/* A C program with short names of its own: with KORVANE_NO_SHORT_NAMES the
 * library's headers leave them alone, and asprintf and strcasestr are the C
 * library's again. */
#define _GNU_SOURCE
#define KORVANE_NO_SHORT_NAMES
#include <stdio.h>
#include <string.h>

/* the program's own macros, defined before the library's headers */
#define MIN(a, b) ((a) < (b) ? (a) : (b))
#define TRUE 1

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

/* and names the headers would otherwise have taken */
enum cell { EMPTY, WALL, FALSE_WALL };
static int Free(int cells) { return cells + WALL; }
static int MAX = 3;
static const char *_str = "own";

int main(void) {
    char *text = NULL;
    /* the C library's asprintf: it is not a macro onto the library's */
    if (asprintf(&text, "%d", MIN(MAX, 5)) != 1 || strcmp(text, "3") != 0)
        return 1;
    free(text);
    text = NULL;
    /* the C library's strcasestr, which gives a char * in C */
    char hello[] = "Hello World";
    char *hit = strcasestr(hello, "WORLD");
    if (hit != hello + 6)
        return 1;
    /* the library's functions under their own names */
    if (k_asprintf(&text, "%s", k_strcasestr("abc", "B")) != 2 || strcmp(text, "bc") != 0)
        return 1;
    free(text);
    if (Free(EMPTY) != 1 || TRUE != 1 || _str[0] != 'o')
        return 1;
    puts("names c");
    return 0;
}
