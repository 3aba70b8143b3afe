/* The library's headers are usable from C as well. */
#include <korvane/k_3d.h>
#include <korvane/k_common.h>
#include <korvane/k_log.h>
#include <korvane/k_str.h>

/* fills the caller's pointer with a stack block through an expression */
static int stack_block(char **pp) {
    Alloca((*pp), 16);
    return *pp && (*pp)[15] == 0;
}

int main(void) {
    char *text = NULL;
    char *block = NULL;
    /* read-only data passes without a cast */
    static const double from[3] = {0, 0, 0}, to[3] = {3, 4, 0};
    set_log_level(LOG_NOTICE);
    if (asprintf(&text, "c consumer %d", 7) != 12) return 1;
    if (!stack_block(&block) || distance(from, to) != 5.0)
        return 1;
    k_log(LOG_NOTICE, "%s", text);
    free(text);
    return 0;
}
