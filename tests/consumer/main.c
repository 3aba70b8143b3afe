/* The library's headers are usable from C as well. */
#include <korvane/k_common.h>
#include <korvane/k_log.h>
#include <korvane/k_str.h>

int main(void) {
    char *text = NULL;
    set_log_level(LOG_NOTICE);
    if (asprintf(&text, "c consumer %d", 7) != 12) return 1;
    k_log(LOG_NOTICE, "%s", text);
    free(text);
    return 0;
}
