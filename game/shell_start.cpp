// shell_start.cpp: what start-up shows the player besides standard error:
// the box of a failure that stops the game, and the window's icon.
//
// A player who starts the game from a desktop menu or by a double-click
// never sees standard error, so a failure that stops the start-up is also
// shown in a box; a file that could not be loaded has its reason and the
// absolute path tried added there (standard error keeps its one line). Allegro's box needs Allegro's system; before it is up, the
// system's own box serves where there is one (Windows). Where no window
// system exists at all (a terminal without a display) Allegro's box gives
// up at once and standard error alone carries the message.
#include "shell.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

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
    char line[QUORVEX_BOX_TEXT_SIZE];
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

namespace {

// Standard error's one line (message alone), then the box of message with
// details on the lines below it (none when null), then exit status 1. The
// line comes first: a box waits for the player, and a launcher's log or a
// watching test has the reason meanwhile, even when the box is never closed.
K_NORETURN void fail_with_box(const char *message, const char *details) {
    fputs(message, stderr);
    fflush(stderr);
    if (details && details[0]) {
        char text[QUORVEX_BOX_TEXT_SIZE];
        size_t length = strlen(message);
        while (length > 0 && (message[length - 1] == '\n' || message[length - 1] == '\r'))
            length--;
        snprintf(text, sizeof(text), "%.*s\n%s", (int)length, message, details);
        show_startup_failure(text);
    } else {
        show_startup_failure(message);
    }
    exit(1);
}

#ifdef _WIN32
const char PATH_SEPARATOR = '\\';
#else
const char PATH_SEPARATOR = '/';
#endif

// the size k_abort writes at most
const size_t MESSAGE_SIZE = 1024;

void format_message(char *text, const char *format, va_list args) {
    text[0] = '\0';
    if (format)
        vsnprintf(text, MESSAGE_SIZE, format, args);
}

} // namespace

void startup_failure(const char *format, ...) {
    char text[MESSAGE_SIZE];
    va_list args;
    va_start(args, format);
    format_message(text, format, args);
    va_end(args);
    fail_with_box(text, NULL);
}

void file_failure_details(const char *path, const char *found_reason, char *out, size_t size) {
    if (!out || size == 0)
        return;
    out[0] = '\0';
    if (!path)
        return;
    // the system's reason first: it is the one that holds when the file is
    // missing, unreadable or no file at all
    int not_regular = FALSE;
    FILE *in = k_fopen_regular(path, "rb", &not_regular);
    const int error = errno;
    const char *reason = NULL;
    if (in) {
        fclose(in);
        reason = found_reason && found_reason[0] ? found_reason : "its content could not be used";
    } else {
        reason = not_regular ? "it is not a regular file" : strerror(error);
    }
    char where[QUORVEX_BOX_TEXT_SIZE / 2] = "";
    if (!getcwd(where, sizeof(where)))
        snprintf(where, sizeof(where), "(the working folder, whose name could not be read: %s)", strerror(errno));
    size_t at = strlen(where);
    if (at > 0 && where[at - 1] != PATH_SEPARATOR && at + 1 < sizeof(where))
        where[at++] = PATH_SEPARATOR;
    // the player's system writes its paths with its own separator
    for (const char *c = path; *c && at + 1 < sizeof(where); c++)
        where[at++] = *c == '/' ? PATH_SEPARATOR : *c;
    where[at] = '\0';
    snprintf(out, size, "Reason: %s\nLooked for: %s", reason, where);
}

void startup_failure_on_file(const char *path, const char *found_reason, const char *format, ...) {
    char text[MESSAGE_SIZE];
    va_list args;
    va_start(args, format);
    format_message(text, format, args);
    va_end(args);
    char details[QUORVEX_BOX_TEXT_SIZE];
    file_failure_details(path, found_reason, details, sizeof(details));
    fail_with_box(text, details);
}

int use_data_beside_program(void) {
    struct stat info;
    if (stat(QUORVEX_DATA_DIR, &info) == 0 && S_ISDIR(info.st_mode))
        return FALSE;
    char *dir = get_prog_dir();
    if (!dir)
        return FALSE;
    int moved = FALSE;
    std::string beside = std::string(dir) + PATH_SEPARATOR + QUORVEX_DATA_DIR;
    if (stat(beside.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        char was[4096] = "";
        if (!getcwd(was, sizeof(was)))
            snprintf(was, sizeof(was), "?");
        if (chdir(dir) == 0) {
            k_log(LOG_NOTICE, "No %s folder in the working folder %s: the game's folder %s is used instead",
                  QUORVEX_DATA_DIR, was, dir);
            moved = TRUE;
        } else {
            k_log(LOG_ERR, "Could not change to the game's folder %s: %s", dir, strerror(errno));
        }
    }
    free(dir);
    return moved;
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
