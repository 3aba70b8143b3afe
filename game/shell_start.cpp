// shell_start.cpp: what start-up shows the player besides standard error:
// the box of a failure that stops the game, and the window's icon.
//
// A player who starts the game from a desktop menu or by a double-click
// never sees standard error, so a failure that stops the start-up is also
// shown in a box. Allegro's box needs Allegro's system; before it is up, the
// system's own box serves where there is one (Windows). Where no window
// system exists at all (a terminal without a display) Allegro's box gives
// up at once and standard error alone carries the message.
#include "shell.h"

#include <stdarg.h>
#include <string.h>

#ifdef __EMSCRIPTEN__
#include "web/page_box.h"
#else
#include <allegro5/allegro_native_dialog.h>
#endif

#include <korvane/k_anim.h>
#include <korvane/k_log.h>

void show_startup_failure(const char *text) {
    if (!text)
        return;
    // the box shows the line without the line break that ends it on the stream
    char line[1024];
    snprintf(line, sizeof(line), "%s", text);
    size_t length = strlen(line);
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
        line[--length] = '\0';
#ifdef __EMSCRIPTEN__
    // a browser has no native box: the page shows it
    show_page_box(QUORVEX_BOX_TITLE, QUORVEX_FAILURE_HEADING, line);
#else
    if (al_is_system_installed()) {
        al_show_native_message_box(al_get_current_display(), QUORVEX_BOX_TITLE, QUORVEX_FAILURE_HEADING, line,
                                   NULL, ALLEGRO_MESSAGEBOX_ERROR);
    } else {
        (void)k_system_message_box(QUORVEX_BOX_TITLE, line);
    }
#endif
}

void startup_failure(const char *format, ...) {
    // the size k_abort writes at most
    char text[1024] = "";
    if (format) {
        va_list args;
        va_start(args, format);
        vsnprintf(text, sizeof(text), format, args);
        va_end(args);
    }
    show_startup_failure(text);
    k_abort("%s", text);
}

int set_game_icon(ALLEGRO_DISPLAY *display) {
    __k_assert(display, return FALSE);
    ALLEGRO_BITMAP *icon = k_load_bitmap(QUORVEX_ICON_FILE);
    if (!icon) {
        // The icon is made by the build and installed beside the data; a game
        // started from the sources has none, which is not worth an error.
        k_log(file_exist(QUORVEX_ICON_FILE) ? LOG_ERR : LOG_INFO,
              "Unable to load icon %s, the window keeps the system's", QUORVEX_ICON_FILE);
        return FALSE;
    }
    // the window system keeps its own copy of the pixels
    al_set_display_icon(display, icon);
    al_destroy_bitmap(icon);
    return TRUE;
}
