/*
 * Returns the version built into the library, whichever header its caller compiled against.
 */
#include "korvane/k_version.h"

const char *k_version(void) {
    return KORVANE_VERSION_STRING;
}

int k_version_number(void) {
    return KORVANE_VERSION;
}
