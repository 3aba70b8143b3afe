// Quorvex.cpp: main, which brings Allegro up, wires its events to the game
// shell's steps and ends the game with the outcome box.
#include <stdio.h>
#include <stdlib.h>

#include <allegro5/allegro.h>
#include <allegro5/allegro_acodec.h>
#include <allegro5/allegro_audio.h>
#include <allegro5/allegro_font.h>
#include <allegro5/allegro_image.h>
#ifndef __EMSCRIPTEN__
#include <allegro5/allegro_native_dialog.h>
#endif
#include <allegro5/allegro_primitives.h>
#include <allegro5/allegro_ttf.h>

#include <korvane/k_common.h>
#include <korvane/k_log.h>
#include <korvane/k_str.h>

#include "shell.h"
#ifdef __EMSCRIPTEN__
#include "web/page_box.h"
#endif

namespace {

// Static storage: the game keeps its state until the process ends, and the
// exit hook runs after main has returned.
GAME_STATE gs;

} // namespace

int main(int argc, char **argv) {
    // a windowed Windows program started from a console writes there; before
    // the descriptors are checked, which would take the missing ones for the
    // null device
    (void)k_attach_parent_console();
    // some launchers start us with standard error closed; the X connection
    // must not take its number and receive the log
    k_open_std_fds();
    end_when_display_lost();
    init_game_state(&gs);

    set_log_level(LOG_NOTICE);
    k_log(LOG_NOTICE, "%s is starting ...", argv[0]);

    if (!al_install_system(ALLEGRO_VERSION_INT, atexit))
        startup_failure("Could not init Allegro.\n");
    if (!al_install_audio())
        startup_failure("Unable to initialize audio addon\n");
    if (!al_init_acodec_addon())
        startup_failure("Unable to initialize acoded addon\n");
    if (!al_init_image_addon())
        startup_failure("Unable to initialize image addon\n");
    if (!al_init_primitives_addon())
        startup_failure("Unable to initialize primitives addon\n");
    if (!al_init_font_addon())
        startup_failure("Unable to initialize font addon\n");
    if (!al_init_ttf_addon())
        startup_failure("Unable to initialize ttf_font addon\n");
    if (!al_install_keyboard())
        startup_failure("Unable to initialize keyboard handler\n");
    if (!al_install_mouse())
        startup_failure("Unable to initialize mouse handler\n");
    // touch and pads are extras: a machine without them plays with the keys
    if (!al_install_touch_input())
        k_log(LOG_INFO, "no touch input: playing without it");
    if (!install_pads())
        k_log(LOG_INFO, "no joystick driver: playing without pads");

    gs.event_queue = al_create_event_queue();
    if (!gs.event_queue) {
        show_startup_failure("failed to create event_queue!\n");
        fprintf(stderr, "failed to create event_queue!\n");
        return -1;
    }

    const int status = read_command_line(&gs, argc, argv);
    if (status >= 0)
        exit(status);
    // after -L, whose file name is the player's, relative to where it was given
    (void)use_data_beside_program();

    gs.fps_timer = al_create_timer(QUORVEX_FRAME_PERIOD);
    gs.logic_timer = al_create_timer(QUORVEX_LOGIC_PERIOD);
    if (!gs.fps_timer || !gs.logic_timer)
        startup_failure("Unable to create timers\n");

    // exposures: a paused picture, which no timer redraws, is drawn again
    al_set_new_display_flags(ALLEGRO_OPENGL | ALLEGRO_WINDOWED | ALLEGRO_GENERATE_EXPOSE_EVENTS);
    int window_w, window_h;
    window_size_for_desktop(&window_w, &window_h);
    gs.display = al_create_display(window_w, window_h);
    if (!gs.display)
        startup_failure("Unable to create display\n");
    fit_to_display(&gs);
    al_set_window_title(gs.display, "Quorvex");
    (void)set_game_icon(gs.display);
    al_set_new_bitmap_flags(ALLEGRO_VIDEO_BITMAP);

    // Allegro would wait forever on a FIFO at that path: only a regular file
    // goes to the loader
    gs.font = file_exist(QUORVEX_FONT_FILE) ? al_load_font(QUORVEX_FONT_FILE, QUORVEX_FONT_SIZE, 0) : NULL;
    if (!gs.font)
        startup_failure_on_file(QUORVEX_FONT_FILE, "not a font the game can read", "Unable to load font %s\n",
                                QUORVEX_FONT_FILE);

    gs.DONE = GAME_RUNNING;
    if (!setup_game(&gs))
        startup_failure_on_file(QUORVEX_LEVEL_FILE, k_last_error(), "Unable to load level %s\n", QUORVEX_LEVEL_FILE);
    for (int &k : gs.key)
        k = 0;

    al_register_event_source(gs.event_queue, al_get_display_event_source(gs.display));
    al_start_timer(gs.fps_timer);
    al_start_timer(gs.logic_timer);
    al_register_event_source(gs.event_queue, al_get_timer_event_source(gs.fps_timer));
    al_register_event_source(gs.event_queue, al_get_timer_event_source(gs.logic_timer));
    al_register_event_source(gs.event_queue, al_get_keyboard_event_source());
    al_register_event_source(gs.event_queue, al_get_mouse_event_source());
    // (not the touch's mouse emulation source: a finger would click as well)
    if (al_is_touch_input_installed())
        al_register_event_source(gs.event_queue, al_get_touch_input_event_source());
    if (al_is_joystick_installed()) {
        al_register_event_source(gs.event_queue, al_get_joystick_event_source());
        refresh_pads(&gs); // the pads already there send no configuration event
    }

    gs.scrbuf = al_create_bitmap(WIDTH, HEIGHT);
    if (!gs.scrbuf)
        startup_failure("Unable to create the off-screen buffer\n");
    al_hide_mouse_cursor(gs.display);
    gs.mx = gs.my = gs.mouse_b1 = gs.mouse_b2 = 0;
    gs.do_draw = gs.do_logic = 0;

    ALLEGRO_EVENT ev;
    do {
        al_wait_for_event(gs.event_queue, &ev);
    } while (loop_pass(&gs, &ev));

    K_STR *text = outcome_text(gs.DONE);
#ifdef __EMSCRIPTEN__
    // a browser has no native box: the page shows it
    show_page_box("Quorvex", "Game Over", _kstr(text));
#else
    al_show_native_message_box(al_get_current_display(), "Quorvex", "Game Over", _kstr(text), NULL, 0);
#endif
    free_kstr(&text);
    return 0;
}
