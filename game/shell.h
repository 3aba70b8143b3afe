// shell.h: the game shell of Quorvex.
//
// Everything main owns for the whole run lives in one GAME_STATE record:
// the Allegro resources (display, queue, timers, font, off-screen buffer),
// the input the event loop records (keys, mouse, tick flags), the level, the
// player and the outcome. main creates the resources and wires Allegro's
// events to the steps below; each step works on the record alone, so a test
// builds a record, runs a step and reads the result without a window.
//
// One pass of the loop: record_event, then input_step (after every event of
// any type), then logic_step when a logic tick was recorded, then draw_frame
// when a drawing tick was recorded; the loop ends after the pass in which
// Escape is held or DONE is set.
//
// The player's combat rules live in two places. The shell's: the trigger and
// the shot period (input_step), the volley (logic_step), and contact with a
// monster, which costs life, sends a green burst and loses the game once
// life falls below 0 (logic_step, shell_logic.cpp). The level's: a bullet
// kills in the level's bullet pass, so the experience a kill brings and the
// level-ups it makes are animate_level's (level_logic.cpp, LEVEL_XP_* in
// level.h).
//
// Units: positions in pixels, speeds in pixels per second, delta_time and
// shoot_rate_time in microseconds.
//
// Ownership: the record holds but never releases its resources; the game
// keeps them until the process ends (tests release what they made).
#ifndef QUORVEX_SHELL_H
#define QUORVEX_SHELL_H

#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>

#include <korvane/k_3d.h>
#include <korvane/k_common.h>
#include <korvane/k_str.h>

#include "level.h"

// size of the window, of the off-screen buffer and of the level's view
#define WIDTH 1280
#define HEIGHT 800

// the game's files, relative to the working directory
#define QUORVEX_FONT_FILE "DATA/2Dumb.ttf"
#define QUORVEX_FONT_SIZE 18
#define QUORVEX_LEVEL_FILE "DATA/Levels/level1.txt"
#define QUORVEX_RESSOURCE_FILE "DATA/Levels/level1_ressources.txt"
// the window's icon (made at build time from the desktop icon)
#define QUORVEX_ICON_FILE "DATA/quorvex.png"

// the folder of the game's files, looked for in the working folder, then
// beside the executable (use_data_beside_program)
#define QUORVEX_DATA_DIR "DATA"

// title of the game's boxes; heading of the box of a start-up failure
#define QUORVEX_BOX_TITLE "Quorvex"
#define QUORVEX_FAILURE_HEADING "Quorvex cannot start"
// the longest text such a box shows, with its terminator
#define QUORVEX_BOX_TEXT_SIZE 4096

// periods of the drawing and logic timers, seconds
#define QUORVEX_FRAME_PERIOD (1.0 / 30.0)
#define QUORVEX_LOGIC_PERIOD 0.02
// simulated length of one logic step, microseconds (longer than the logic
// period: the game runs a little faster than the clock)
#define QUORVEX_DELTA_TIME 25000.0
// the shot period is (11 - player level) times this, microseconds
#define QUORVEX_SHOT_UNIT 33333.0

// indexes of GAME_STATE.key
enum APP_KEYS { KEY_UP = 0, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_ESC, KEY_SPACE, KEY_CTRL, APP_KEYS_COUNT };

// Values of the player's attr.action, its firing state (the monsters' values
// are ACTION_MOVE and ACTION_ATTACK of level.h). The input step arms and
// re-arms it, the logic step fires the due volley:
//   FIRE_OFF  -> FIRE_DUE    trigger held
//   FIRE_DUE  -> FIRE_WAIT   logic step: one volley fired
//   FIRE_WAIT -> FIRE_DUE    trigger held and more than the shot period gathered
//   any       -> FIRE_OFF    trigger released (the gathered time is dropped)
#define FIRE_OFF 0
#define FIRE_DUE 2
#define FIRE_WAIT 3

// values of DONE
#define GAME_RUNNING 0
#define GAME_WON 1
#define GAME_LOST 2

typedef struct GAME_STATE {
    // Allegro resources, made by main
    ALLEGRO_DISPLAY *display;
    ALLEGRO_EVENT_QUEUE *event_queue;
    ALLEGRO_TIMER *fps_timer;   // drawing ticks, every QUORVEX_FRAME_PERIOD
    ALLEGRO_TIMER *logic_timer; // logic ticks, every QUORVEX_LOGIC_PERIOD
    ALLEGRO_FONT *font;         // HUD font
    ALLEGRO_BITMAP *scrbuf;     // off-screen buffer, WIDTH x HEIGHT

    // command line
    int getoptret; // last result of getopt
    int log_level; // threshold chosen with -V, before it is applied

    // input recorded by the loop
    int key[APP_KEYS_COUNT]; // 1 while the key is held
    int mx, my;              // last mouse position, window pixels
    int mouse_b1, mouse_b2;  // 1 while the left / right button is held
    int mouse_button;        // trigger of the last input step: -1 none, 1 left, 2 right (wins)
    int do_draw, do_logic;   // tick flags, consumed by the same pass
    int resized;             // a resize event awaits draw_frame's acknowledgement

    // where the WIDTH x HEIGHT picture sits on the display (shell_screen.cpp):
    // scaled by fit_scale, its top left corner at (fit_x, fit_y) of the back
    // buffer; a scale of 0 (a zeroed record) counts as 1
    float fit_scale, fit_x, fit_y;

    // the game
    int DONE; // GAME_RUNNING, GAME_WON or GAME_LOST
    LEVEL *level;
    PLAYER player;
    double delta_time;      // microseconds per logic step
    VECTOR3D friction;      // decay of the input step, the player's wall friction
    double shoot_rate_time; // microseconds gathered towards the next volley
    int green_it;           // pulse of the player's circle: 115, 130, ..., 250, 100, ...
} GAME_STATE;

// Makes the loss of the display (the X server ends, the player logs out)
// end the process at once with exit status 1 after a LOG_ERR line, instead
// of the library's default exit, whose exit handlers would wait forever for
// Allegro's threads. Process-wide; call it before the display is opened.
// Does nothing where there is no X display connection.
void end_when_display_lost(void);

// Zeroes the record and sets the values it starts with (green_it 100,
// log_level LOG_NOTICE). Touches no Allegro resource.
void init_game_state(GAME_STATE *gs);

// Reads the command line with getopt and "hvV:L:", acting on each option at
// once (log threshold, log file). Result: -1 when the game goes on, else the
// exit status the process must end with (main calls exit with it). Uses
// getopt's process-wide state: a second parse in one process needs optind
// reset first.
int read_command_line(GAME_STATE *gs, int argc, char **argv);

// Fills the player record for a game starting in level (position at the
// level's start, 100 life, level 1, speed limits and increments).
void init_player(PLAYER *player, const LEVEL *level);

// Game set-up: delta_time, the level from QUORVEX_LEVEL_FILE, the player,
// shoot_rate_time and friction. FALSE when the level cannot be loaded (the
// loader logged why); the rest is set up anyway.
int setup_game(GAME_STATE *gs);

// Entry of GAME_STATE.key for an Allegro key code, or -1 for a key the game
// does not follow.
int app_key_index(int keycode);

// Screen fitting (shell_screen.cpp).

// The point (x, y) of the display's back buffer in picture pixels, through
// the fit above. A point outside the picture maps outside 0..WIDTH and
// 0..HEIGHT; the result is not clamped.
void display_to_picture(const GAME_STATE *gs, float x, float y, float *px, float *py);

// Records one event: keys, mouse position and buttons, tick flags, a resize
// of the display. Losing the focus (ALLEGRO_EVENT_DISPLAY_SWITCH_OUT)
// releases every key and mouse button, whose releases go to the other
// window. Other events (close button, key characters, ...) change nothing.
void record_event(GAME_STATE *gs, const ALLEGRO_EVENT *ev);

// The player's input step, run once after every event: trigger, steering
// (speed changes with their clamps and decay) and firing state.
void input_step(GAME_STATE *gs);

// One logic step: shot timer, player move, the level's own step, thrust,
// volley, monster contact and tile events; may set DONE. gs->level must be
// a loaded level.
void logic_step(GAME_STATE *gs);

// The parts of logic_step around the level's own step (animate_level), for
// measurements: logic_step is move_player_step, animate_level, effects_step.
// move_player_step: shot timer, speed snap, the player's move.
// effects_step: thrust, volley, monster contact and tile events.
void move_player_step(GAME_STATE *gs);
void effects_step(GAME_STATE *gs);

// Draws the world into gs->scrbuf: the level around the player and the
// player's pulsing circle at the buffer's centre (advances green_it).
void draw_world(GAME_STATE *gs);

// Draws gs->scrbuf centred on target, then the HUD in target pixels:
// crosshair, the two speed bars and the life text.
void compose_frame(GAME_STATE *gs, ALLEGRO_BITMAP *target);

// The world and the HUD onto target: draw_world then compose_frame, or,
// when frame_goes_straight, the world straight onto target (cleared to opaque
// black first) and the HUD over it, with the same pixels and without using
// gs->scrbuf. Advances green_it once either way.
void draw_whole_frame(GAME_STATE *gs, ALLEGRO_BITMAP *target);

// Whether draw_whole_frame draws the world straight onto target: with the
// LEVEL_FAST_DRAW fast path on, for a target of gs->scrbuf's size, kind
// (memory or video) and pixel format, where composing would only copy the
// buffer. FALSE otherwise or for a null bitmap.
int frame_goes_straight(const GAME_STATE *gs, ALLEGRO_BITMAP *target);

// One whole frame on the display: the resize acknowledged when one was
// recorded (acknowledging is costly under some backends: the browser's
// rebuilds its shaders and uploads every bitmap again), the window's current
// size, draw_whole_frame on the back buffer, flip.
void draw_frame(GAME_STATE *gs);

// The pieces of a frame, for measurements; the drawing functions above are
// made of them, each drawing onto the current target.
// draw_player_mark: the player's pulsing circle at the view's centre
// (advances green_it).
// compose_buffer: target made current, cleared to opaque black, with
// gs->scrbuf centred on it.
// draw_hud_marks: the crosshair and the two speed bars for a target of
// w x h pixels; draw_hud_text: the life text.
void draw_player_mark(GAME_STATE *gs);
void compose_buffer(const GAME_STATE *gs, ALLEGRO_BITMAP *target);
void draw_hud_marks(const GAME_STATE *gs, int w, int h);
void draw_hud_text(const GAME_STATE *gs);

// Steps 2 to 6 of a pass for the event ev taken from the queue. TRUE while
// the game goes on, FALSE once Escape is held or DONE is set.
int loop_pass(GAME_STATE *gs, const ALLEGRO_EVENT *ev);

// New string "Quorvex YOU WIN !" when done is GAME_WON, else
// "Quorvex YOU LOST !"; null if it cannot be built. The caller frees it.
K_STR *outcome_text(int done);

// Start-up (shell_start.cpp).

// Shows text (one message, its line break dropped) in a box titled
// QUORVEX_BOX_TITLE and returns once the player closed it: Allegro's native
// box once Allegro's system is up, else the system's own box where there is
// one; in a browser, the page's (game/web/page_box.h). Shows nothing where no window system can show a box (no display);
// writes nothing to the log or the streams.
void show_startup_failure(const char *text);

// Stops a start-up that cannot go on: the formatted message (at most 1023
// characters) in show_startup_failure's box, then k_abort with the same
// text (standard error, exit status 1). Does not return.
void startup_failure(const char *format, ...) K_NORETURN K_PRINTF_FMT(1, 2);

// The lines a box adds below the message of a file that could not be
// loaded: "Reason: " and why, then "Looked for: " and the absolute path
// tried (the working folder and path, with the system's separator). The
// reason is the system's when the file cannot be opened (missing,
// unreadable, not a regular file), else found_reason (what the loader said,
// say k_last_error()), or a general text when that is null or empty. Writes
// at most size bytes into out, always terminated; nothing for a null out or
// a size of 0, "" for a null path.
void file_failure_details(const char *path, const char *found_reason, char *out, size_t size);

// startup_failure for the file path that could not be loaded: the box
// adds file_failure_details below the message; standard error and the exit
// status are startup_failure's. Does not return.
void startup_failure_on_file(const char *path, const char *found_reason, const char *format, ...) K_NORETURN
    K_PRINTF_FMT(3, 4);

// A game started from elsewhere (a shortcut's start folder, a terminal in
// the build folder) finds its files beside the executable: when no
// QUORVEX_DATA_DIR folder is in the working folder but one is beside the
// executable, that folder becomes the working folder, with a LOG_NOTICE
// line naming both. TRUE when it changed the working folder; FALSE when
// the working folder has the data, neither has it, or the executable's
// folder cannot be found or entered (a LOG_ERR line then).
int use_data_beside_program(void);

// Gives display the icon of QUORVEX_ICON_FILE. TRUE when set; FALSE for a
// null display or a file that cannot be loaded (logged at LOG_ERR): the
// window then keeps the system's icon and the game goes on.
int set_game_icon(ALLEGRO_DISPLAY *display);

#endif // QUORVEX_SHELL_H
