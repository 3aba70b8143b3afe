/*
 * Formats, logs and frees one string from C++; the exit status tells whether its length was right.
 */
#include <korvane/k_common.h>
#include <korvane/k_log.h>
#include <korvane/k_str.h>

int main() {
    set_log_level(LOG_NOTICE);
    K_STR *s = NULL;
    kstrprintf(s, "consumer %d", 42);
    k_log(LOG_NOTICE, "%s", _kstr(s));
    // "consumer " is 9 bytes and "42" is 2: 11, without the terminator.
    int ok = s && s->written == 11;
    free_kstr(&s);
    return ok ? 0 : 1;
}
