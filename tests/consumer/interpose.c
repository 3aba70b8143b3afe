/* A program with its own wildmatcase, which matches everything: its own
 * calls reach it, the library's scan keeps the library's matcher (the
 * shared library binds its calls to itself). Built against a shared
 * korvane only: beside a static one the two definitions would clash. */
#define _GNU_SOURCE
#include <korvane/k_str.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int wildmatcase(const char *text, const char *p) {
    (void)text;
    (void)p;
    return TRUE;
}

static int touch(const char *dir, const char *name) {
    char path[4096];
    snprintf(path, sizeof(path), "%s/%s", dir, name);
    FILE *f = fopen(path, "w");
    return f && fclose(f) == 0;
}

int main(void) {
    char dir[] = "/tmp/korvane-interpose-XXXXXX";
    if (!mkdtemp(dir) || !touch(dir, "a.txt") || !touch(dir, "b.log"))
        return 2;
    LIST *found = new_generic_list(0);
    int scanned = scan_dir_ex(dir, "*.txt", found, 0, 0);
    int items = found ? found->nb_items : -1;
    const char *first = items > 0 ? (const char *)found->start->ptr : "";
    const char *name = strrchr(first, '/');
    printf("own wildmatcase(\"b.log\", \"*.txt\"): %d; scan_dir_ex(\"*.txt\"): %d item(s), %s\n",
           wildmatcase("b.log", "*.txt"), items, name ? name + 1 : "none");
    int ok = scanned && items == 1 && name && strcmp(name, "/a.txt") == 0 && wildmatcase("b.log", "*.txt");
    list_destroy(&found);
    char path[4096];
    snprintf(path, sizeof(path), "%s/a.txt", dir);
    unlink(path);
    snprintf(path, sizeof(path), "%s/b.log", dir);
    unlink(path);
    rmdir(dir);
    return ok ? 0 : 1;
}
