// shell.h: the game shell of Quorvex.
//
// Everything main owns for the whole run lives in one GAME_STATE record:
// the Allegro resources (display, queue, timers, font, off-screen buffer),
// the input the event loop records (keys, mouse, tick flags), the level, the
// player and the outcome. main creates the resources and wires Allegro's
// events to the steps below; each step works on the record alone, so a test
// builds a record, runs a step and reads the result without a window.
//
// One pass of the loop: pause_step, then (unless the pause holds the event)
// record_event, input_step (after every event of any type), logic_step when
// a logic tick was recorded and draw_frame when a drawing tick was recorded,
// then the pause panel opened when it was asked for, then the paused
// picture when one is due; the loop ends after the pass in which Escape is
// held, End game was pressed or DONE is set.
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

// what the paused picture says; the second once touch is in use
#define QUORVEX_PAUSED_TEXT "Paused: click or press a key to go on"
#define QUORVEX_PAUSED_TOUCH_TEXT "Paused: tap or press a key to go on"

// title of the game's boxes; heading of the box of a start-up failure
#define QUORVEX_BOX_TITLE "Quorvex"
#define QUORVEX_FAILURE_HEADING "Quorvex cannot start"
// the longest text such a box shows, with its terminator
#define QUORVEX_BOX_TEXT_SIZE 4096

// periods of the drawing and logic timers, seconds
#define QUORVEX_FRAME_PERIOD (1.0 / 30.0)
#define QUORVEX_LOGIC_PERIOD 0.02
// how long after a full-screen toggle a focus loss with the focus still
// away waits for the window to have it back before it pauses, seconds
// (pause_step)
#define QUORVEX_TOGGLE_SETTLE 3.0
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

// Touch and gamepads (shell_input.cpp). Both steer through a stick: an offset
// in stick units (1 = the stick's full reach) outside the dead zone holds the
// arrows of its 45-degree sector, so a diagonal holds two.
#define QUORVEX_STICK_DEAD_ZONE 0.25f
// A pad's stick rests a little off its centre and its reading trembles: it
// leaves its dead zone once past QUORVEX_PAD_STICK_ON and comes back into it
// only below QUORVEX_PAD_STICK_OFF, so that a stick resting anywhere short
// of the latter holds nothing, steadily. Its axes count as at most 1.
#define QUORVEX_PAD_STICK_ON 0.35f
#define QUORVEX_PAD_STICK_OFF 0.30f
// the touch stick's reach (its ring's radius) and its knob, picture pixels
#define QUORVEX_TOUCH_STICK_REACH 96.0f
#define QUORVEX_TOUCH_KNOB_RADIUS 36.0f
// the end button drawn while touch is in use (it opens the pause panel): its
// rectangle, picture pixels
#define QUORVEX_END_BUTTON_X0 (WIDTH - 120)
#define QUORVEX_END_BUTTON_Y0 16
#define QUORVEX_END_BUTTON_X1 (WIDTH - 16)
#define QUORVEX_END_BUTTON_Y1 88
// how far from the aiming point a pad's right stick puts the crosshair, pixels
#define QUORVEX_PAD_AIM_RADIUS 200
// a trigger axis counts as pulled beyond this
#define QUORVEX_PAD_TRIGGER_PULLED 0.5f
// pads followed at once; further ones are not taken up
#define QUORVEX_MAX_PADS 4
// fingers beyond the stick's and the aim's that are followed, to take over
// a control when its finger lifts
#define QUORVEX_SPARE_FINGERS 4

// The pause panel (shell.cpp, drawn by draw_paused_frame): its buttons, side
// by side below the player's circle, picture pixels
enum PANEL_BUTTONS { PANEL_RESUME = 0, PANEL_END, PANEL_BUTTONS_COUNT };
#define QUORVEX_PANEL_TITLE "Paused"
#define QUORVEX_PANEL_RESUME_TEXT "Resume"
#define QUORVEX_PANEL_END_TEXT "End game"
#define QUORVEX_PANEL_BUTTON_Y0 500
#define QUORVEX_PANEL_BUTTON_Y1 590
#define QUORVEX_PANEL_RESUME_X0 330
#define QUORVEX_PANEL_RESUME_X1 630
#define QUORVEX_PANEL_END_X0 650
#define QUORVEX_PANEL_END_X1 950

// One finger of the touch controls, in picture pixels.
typedef struct TOUCH_FINGER {
    int down;     // 1 while the finger is on the screen
    int id;       // Allegro's touch id, valid while down
    float x0, y0; // where it went down
    float x, y;   // where it is
} TOUCH_FINGER;

// What the fingers hold. The left half of the picture is a stick, the right
// half aims and fires, the end button (once touch is in use) asks for the
// pause panel; one finger each. Further fingers wait as spares: when the
// stick's or the aim's finger lifts, the first spare that went down on its
// half takes that control over from where it is.
typedef struct TOUCH_INPUT {
    int used; // a finger went down once: the touch controls are drawn
    TOUCH_FINGER stick, aim, button;
    TOUCH_FINGER spare[QUORVEX_SPARE_FINGERS]; // in the order they went down
    int arrow[4]; // held by the stick, indexes KEY_UP .. KEY_RIGHT
    int fire;     // 1 while the aiming finger is down
} TOUCH_INPUT;

// Where a pad's controls are among Allegro's sticks, axes and buttons; -1
// where the pad has none.
typedef struct PAD_LAYOUT {
    int steer_stick, dpad_stick;
    int aim_stick[2], aim_axis[2]; // the right stick: its x, then its y
    int fire_stick, fire_axis;     // the right trigger
    int fire_button, end_button;   // the south face button, Start
} PAD_LAYOUT;

// One connected pad: its last recorded state and what it holds.
typedef struct PAD_INPUT {
    ALLEGRO_JOYSTICK *joy; // Allegro's handle (never released here); null: a free slot
    PAD_LAYOUT layout;
    ALLEGRO_JOYSTICK_STATE state;
    int arrow[4]; // indexes KEY_UP .. KEY_RIGHT
    int fire;
    int start;            // 1 while Start is held; its press asks for the pause panel
    int steer_on, aim_on; // the left and the right stick out of their dead zones
} PAD_INPUT;

// The pause panel: a small panel over the paused picture with the buttons
// Resume and End game, so that a finger or a pad ends the game only on
// purpose. The end button and a pad's Start ask for it; touch, the mouse, a
// pad and the keys work it.
typedef struct PAUSE_PANEL {
    int asked;             // the end button tapped or Start pressed: the loop opens the panel
    int open;              // 1 while it shows; the game is paused meanwhile
    int focus;             // PANEL_RESUME or PANEL_END: the button that Enter, Space, A and Start press
    int finger, finger_id; // the button a finger went down on (-1 none), and that finger
    int mouse;             // the button the left mouse button went down on (-1 none)
    int end;               // End game was pressed: the game ends as on Escape
} PAUSE_PANEL;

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
    int mx, my;              // the crosshair, picture pixels (set_aim)
    int mouse_b1, mouse_b2;  // 1 while the left / right button is held
    int mouse_button;        // trigger of the last input step: -1 none, 1 left, 2 right (wins)
    int do_draw, do_logic;   // tick flags, consumed by the same pass
    int resized;             // a resize event awaits the next picture's acknowledgement

    // the touch and pad holds, apart from the keys' and the mouse's own:
    // the input step combines them (held_arrow, touch_or_pad_fires), so that
    // releasing one device leaves another's hold alone; every device aims
    // through set_aim, into mx, my
    TOUCH_INPUT touch;
    PAD_INPUT pad[QUORVEX_MAX_PADS];
    PAUSE_PANEL panel;

    // where the WIDTH x HEIGHT picture sits on the display (shell_screen.cpp),
    // set when the display's size changes: scaled by fit_scale, its top left
    // corner at (fit_x, fit_y) of the back buffer; read through picture_fit,
    // where a scale of 0 (a zeroed record) counts as 1
    float fit_scale, fit_x, fit_y;

    // the pause (pause_step), from a focus loss until the player is back
    int paused;       // 1 while paused: both timers are stopped
    int paused_frame; // the paused picture awaits drawing (loop_pass)
    // a full-screen toggle settles until this time (al_get_time, 0: none
    // made); a focus loss taken meanwhile with the focus away is held
    // (focus_loss_held) until the focus is back or this time has passed
    double toggle_settles_until;
    int focus_loss_held;
    // where the window stood before it went full screen (toggle_full_screen)
    int window_x, window_y;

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

// The fit above as the level's drawing takes it (level.h), a scale of 0
// read as 1: the one place that rule is written.
DRAW_FIT picture_fit(const GAME_STATE *gs);

// The point (x, y) of the display's back buffer in picture pixels, through
// the fit above. A point outside the picture maps outside 0..WIDTH and
// 0..HEIGHT; the result is not clamped.
void display_to_picture(const GAME_STATE *gs, float x, float y, float *px, float *py);

// Sets the fit for a back buffer of w x h: the largest scale that shows the
// whole picture, centred, the margins (letterbox) at whole pixels. A buffer
// of WIDTH x HEIGHT gives scale 1 at (0, 0); a size below 1 counts as 1.
// Called where the display's size changes and nowhere else: fit_to_display
// once it is made, after a full-screen toggle and when the next picture
// acknowledges a resize (Windows gives a toggled window its size only
// then), record_event for a resize (with the event's size).
void fit_picture(GAME_STATE *gs, int w, int h);

// fit_picture for gs->display's current size; nothing without a display.
void fit_to_display(GAME_STATE *gs);

// How large one picture pixel shows to the player: on the desktop the fit's
// scale (display pixels); in the browser, where the page scales the
// 1280 x 800 canvas itself, the canvas's CSS width over WIDTH (CSS pixels),
// 1 when the page has no canvas.
float picture_shown_scale(const GAME_STATE *gs);

// Whether the fit is the identity: scale 1 at (0, 0), where the frame is
// drawn onto the back buffer as it is, without scaling.
int picture_unscaled(const GAME_STATE *gs);

// Makes target current, clears it to opaque black where the picture leaves
// margins (the letterbox) and sets the fit as its transform, clipped to the
// picture's place: what is drawn next in picture pixels lands scaled where
// the fit puts it; the picture's place is left for it to clear. The identity
// fit goes through here as any other. end_fitted_drawing puts the identity
// transform and the whole target's clipping back.
void begin_fitted_drawing(const GAME_STATE *gs, ALLEGRO_BITMAP *target);
void end_fitted_drawing(void);

// The size of the game's window for a room of room_w x room_h pixels (the
// client area a framed window may have on the desktop): WIDTH x HEIGHT when
// it fits, else the largest 16:10 size that does (multiples of 16 x 10,
// down to 320 x 200 at the least).
void window_size_for_room(int room_w, int room_h, int *w, int *h);

// The size of the game's window on this desktop: window_size_for_room of the
// first monitor (Allegro's monitor info) cut to the work area that the window
// manager gives (desktop_work_area), less an allowance for the window's frame
// and, where the work area is not known, for a panel. WIDTH x HEIGHT when
// the monitor is unknown and in the browser (where the page fits the canvas).
// Allegro's system must be installed.
void window_size_for_desktop(int *w, int *h);

// Whether ev is the full-screen toggle: F11, or Enter with Alt held (a key
// character event, not a repeat). Always FALSE in the browser build, where
// the page goes full screen.
int is_full_screen_key(const ALLEGRO_EVENT *ev);

// Switches gs->display between a full-screen window and its window and fits
// the picture to its new size (fit_to_display); the resize that follows is
// acknowledged by the next frame, and the window comes back where it stood.
// The toggle then settles for QUORVEX_TOGGLE_SETTLE s (toggle_settles_until).
// Does nothing without a display. FALSE when Allegro refused the change, and
// after a NOTICE line where it cannot be made: an X display without a window
// manager (which would be the one to fill the screen).
int toggle_full_screen(GAME_STATE *gs);

// The desktop's work area (without the panels) as the X11 window manager
// publishes it (_NET_WORKAREA of the current desktop), in screen pixels
// (shell_display.cpp). FALSE, with nothing written, where there is no X
// display, no such window manager or property, and off X11.
int desktop_work_area(int *x, int *y, int *w, int *h);

// Whether a window manager runs on the X display (an EWMH one, which names
// its check window on the root window); TRUE off X11 and where the display
// cannot be asked.
int desktop_has_window_manager(void);

// Whether display's window has the keyboard focus now, as the window system
// says (Allegro's focus events may still wait in the queue): X11's input
// focus on the window itself, Windows' foreground window. FALSE for a null
// display, where the focus names no window (it follows the pointer: no
// window manager) and in the browser.
int display_has_focus(ALLEGRO_DISPLAY *display);

// The pause (shell.cpp), for one event taken from the queue, before the
// game sees it. TRUE when the game handles the event as usual; FALSE when
// the pause holds it.
// Running: a focus loss (ALLEGRO_EVENT_DISPLAY_SWITCH_OUT) pauses: both
// timers stop, paused and paused_frame become 1; TRUE, so that the game
// still records the focus loss (keys and buttons released). A focus loss
// that the window has already recovered from when it is taken from the
// queue (display_has_focus) is no switch away but the window's own change,
// as Windows hides the window while it goes full screen or back: FALSE, no
// pause, and what is held stays held. One taken while a full-screen toggle
// settles (toggle_settles_until) with the focus still away is held
// (focus_loss_held, FALSE, nothing released): a loaded machine gives the
// window its focus back later than the event comes. A focus gain
// (ALLEGRO_EVENT_DISPLAY_SWITCH_IN), or a tick that finds the focus back,
// drops it; the first tick once the toggle has settled with the focus still
// away pauses, releasing what is held (FALSE). An expose
// (ALLEGRO_EVENT_DISPLAY_EXPOSE, asked for only for the paused picture):
// FALSE, and nothing happens. Any other event: TRUE.
// Paused: a key press, a mouse button press, a touch beginning or a
// joystick button press starts both timers again and clears paused; TRUE,
// so that the event counts as it would have (Escape ends the game at once).
// A timer tick (queued before the timers stopped) is dropped; an expose or
// a resize asks for the paused picture again (paused_frame); any other
// event is recorded (the pointer's position, releases) and nothing of the
// game runs. FALSE for all of these. A timer that was never made is left
// alone.
// Paused under the pause panel (panel.open): no press goes on by itself;
// every event goes to panel_step, FALSE.
int pause_step(GAME_STATE *gs, const ALLEGRO_EVENT *ev);

// Opens the pause panel (the loop does when panel.asked is set): the game
// pauses as on a focus loss (timers stopped, paused and paused_frame 1),
// every finger is lifted, the focus is on Resume; asked is cleared. Tells
// the page (below).
void open_pause_panel(GAME_STATE *gs);

// One event while the pause panel is open. Ticks are dropped; an expose or a
// resize asks for the picture again; the panel's picture is asked for again
// whenever its focus moves. Keys: Left and Up move the focus to Resume,
// Right and Down to End game, Enter and Space press the focused button,
// Escape resumes; the other keys' presses are the panel's, their releases
// are recorded. A finger or the left mouse button presses a button when it
// goes down and comes up on that same button (a cancelled touch, or one
// that went down elsewhere, never presses). A pad: its state is recorded;
// the d-pad or the left stick leaving its dead zone moves the focus as the
// arrows do, A or Start pressed presses the focused button. Other events are
// recorded as paused events are. Resume closes the panel and goes on
// (timers started, paused cleared); End game sets panel.end.
void panel_step(GAME_STATE *gs, const ALLEGRO_EVENT *ev);

// The panel's button at the picture point (x, y), or -1.
int panel_button_at(float x, float y);

// The browser build tells the page where the pause stands by calling
// Module.quorvexPause(state) when the page defines it: state is "paused"
// (a focus loss), "panel" (the pause panel) or "running"; nothing on the
// desktop. Called on every change.
void tell_page_pause(const GAME_STATE *gs);

// Records one event: keys, mouse position and buttons, tick flags, a resize
// of the display, touches and pads (below). Losing the focus
// (ALLEGRO_EVENT_DISPLAY_SWITCH_OUT) releases every key, mouse button and
// finger, whose releases go to the other window. A logic tick also reads the
// pads' state (poll_pads). Other events (close button, key characters, ...)
// change nothing.
void record_event(GAME_STATE *gs, const ALLEGRO_EVENT *ev);

// Touch and gamepads (shell_input.cpp): translators from Allegro's events
// into gs->touch and gs->pad; all but refresh_pads and poll_pads are pure
// over the record and the event.

// The arrows (indexes KEY_UP .. KEY_RIGHT, each 0 or 1) that a stick offset
// (dx, dy) in stick units holds: none inside QUORVEX_STICK_DEAD_ZONE, else
// those of its 45-degree sector (right for dx > 0, down for dy > 0).
void stick_arrows(float dx, float dy, int arrow[4]);

// Whether the picture point (x, y) is on the end button.
int on_end_button(float x, float y);

// The one way the crosshair moves: to the picture point (x, y), floored to
// whole pixels, and with clamp kept inside the picture. The mouse aims
// unclamped (the crosshair follows it off the window), a finger clamped, a
// pad's right stick at QUORVEX_PAD_AIM_RADIUS from aim_origin.
void set_aim(GAME_STATE *gs, float x, float y, int clamp);

// Where the volleys start from on the picture, which the crosshair is aimed
// from: half a tile right of and below the view's centre (the picture's
// centre without a level).
void aim_origin(const GAME_STATE *gs, int *ox, int *oy);

// ALLEGRO_EVENT_TOUCH_BEGIN, _MOVE, _END and _CANCEL (other events change
// nothing). A finger going down on the end button (once touch is in use)
// asks for the pause panel when it lifts there (a cancelled one never
// does); else on the left half of the picture it becomes the stick, on the
// right half the aiming finger (the crosshair follows it, clamped into the
// picture, and it fires while down); a finger whose control is held waits
// as a spare. A finger lifted anywhere, inside the picture or not, releases
// what it held.
void record_touch(GAME_STATE *gs, const ALLEGRO_EVENT *ev);

// Lifts every finger, as when the window lost the focus.
void release_touches(GAME_STATE *gs);

// Lets go of every key, mouse button and finger (shell.cpp): what a focus
// loss does, since what is released in another window sends no up event.
void release_held(GAME_STATE *gs);

// The layout of a pad: Allegro's standard gamepad (gamepad true: Allegro
// 5.2.11 and later map known pads to it, the browser's "Standard Gamepad"
// among them), else guessed from the shape: num_sticks sticks with axes[i]
// axes, digital[i] set for a hat. The Linux kernel's gamepad order (three
// two-axis analogue sticks from X Y, Z RX, RY RZ, then the hat) has its
// right stick split over sticks 1 and 2 and its right trigger on stick 2;
// other pads steer with stick 0 and a hat, aim with stick 1 and fire with
// button 0, without an end button.
PAD_LAYOUT pad_layout(int gamepad, int num_sticks, const int *axes, const int *digital, int num_buttons);

// The layout of a pad that the browser does not map as its standard gamepad,
// with num_axes axes and num_buttons buttons: its own numbering, as
// pad_layout has it for such a pad (two-axis sticks, no hat: the first
// stick steers, the second aims, button 0 fires; no Start, no trigger),
// in the places where the browser's SDL puts it, which maps every pad as a
// standard gamepad (raw axes 0 and 1 on Allegro's left stick, 2 and 3 on the
// right one, button 0 on A). Used by the browser build only.
PAD_LAYOUT browser_raw_pad_layout(int num_axes, int num_buttons);

// Takes up pad joy with layout (its state at rest). TRUE when followed
// (already or now); FALSE for a null joy or when QUORVEX_MAX_PADS are.
int pad_connect(GAME_STATE *gs, ALLEGRO_JOYSTICK *joy, const PAD_LAYOUT *layout);

// Drops every followed pad not among active[0 .. n-1], with what it held.
void pads_keep_only(GAME_STATE *gs, ALLEGRO_JOYSTICK *const *active, int n);

// ALLEGRO_EVENT_JOYSTICK_AXIS, _BUTTON_DOWN and _BUTTON_UP of a followed
// pad: its state, then its holds and aim (axes read as at most 1 either
// way, the sticks' dead zones with QUORVEX_PAD_STICK_ON and _OFF), and
// Start pressed asks for the pause panel. Events of other pads, sticks,
// axes or buttons out of range change nothing.
void record_pad_event(GAME_STATE *gs, const ALLEGRO_EVENT *ev);

// A whole state of followed pad joy, as al_get_joystick_state reads it.
void pad_take_state(GAME_STATE *gs, ALLEGRO_JOYSTICK *joy, const ALLEGRO_JOYSTICK_STATE *state);

// After ALLEGRO_EVENT_JOYSTICK_CONFIGURATION (and once at start):
// Allegro's joystick list rebuilt (no pad event comes before that in the
// browser), removed pads dropped, new ones taken up, their state read.
// Without Allegro's joystick driver every pad is dropped.
void refresh_pads(GAME_STATE *gs);

// Reads the state of every followed pad (the browser's backend sends no
// event for the first change of each axis). Nothing without the driver.
void poll_pads(GAME_STATE *gs);

// Installs Allegro's joystick driver; false when there is none (the game
// then plays without pads). On Windows the system modules the driver loads
// (XInput, DirectInput) are then kept until the process ends: Allegro
// unloads them when it uninstalls the driver at exit, and wine's XInput lets
// its update thread run on in its code while the module is unmapped (the
// game crashed as it ended, now and then on a loaded machine).
bool install_pads(void);

// The buttons of followed pad p that press the pause panel's focused
// button, as bits: 1 the south face button (A, the fire button) held, 2
// Start (the end button) held; 0 for a free slot.
int pad_panel_buttons(const PAD_INPUT *p);

// What the input step and the loop read besides the keys and the mouse:
// an arrow held by its key, the touch stick or a pad; a trigger held by a
// finger or a pad; the end asked by Escape or the pause panel's End game.
int held_arrow(const GAME_STATE *gs, int key);
int touch_or_pad_fires(const GAME_STATE *gs);
int end_requested(const GAME_STATE *gs);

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

// Draws gs->scrbuf onto target (compose_buffer), then the HUD in picture
// pixels: crosshair, the two speed bars and the life text.
void compose_frame(GAME_STATE *gs, ALLEGRO_BITMAP *target);

// The unscaled picture's world and HUD onto target, a bitmap of the
// picture's size: draw_world then compose_frame (the plain way), or, when
// frame_goes_straight, the world straight onto target (cleared to opaque
// black first) and the HUD over it, with the same pixels and without using
// gs->scrbuf. Advances green_it once either way. Draws in target pixels,
// under the transform the caller set (draw_fitted_frame's identity).
void draw_whole_frame(GAME_STATE *gs, ALLEGRO_BITMAP *target);

// Whether draw_whole_frame draws the world straight onto target: with the
// LEVEL_FAST_DRAW fast path on, for a target of gs->scrbuf's size, kind
// (memory or video) and pixel format, where composing would only copy the
// buffer. FALSE otherwise or for a null bitmap.
int frame_goes_straight(const GAME_STATE *gs, ALLEGRO_BITMAP *target);

// One whole frame on the display: the resize acknowledged when one was
// recorded (acknowledging is costly under some backends: the browser's
// rebuilds its shaders and uploads every bitmap again) and the fit taken
// for the acknowledged size, draw_fitted_frame on the back buffer, flip.
void draw_frame(GAME_STATE *gs);

// The whole frame, HUD included, onto target through the fit (gs->fit_*,
// begin_fitted_drawing): unscaled, draw_whole_frame; else the world and the
// HUD in picture pixels, scaled and centred between black margins, without
// gs->scrbuf. Advances green_it.
void draw_fitted_frame(GAME_STATE *gs, ALLEGRO_BITMAP *target);

// The paused picture on the display, through the fit at any size: the world
// as it is now, the HUD, the pulse where the last frame left it (a pause
// draws no frame of the game), dimmed under QUORVEX_PAUSED_TEXT
// (QUORVEX_PAUSED_TOUCH_TEXT once touch is in use), or under the pause
// panel while it is open; flipped. Acknowledges a recorded resize. Does
// nothing without a display.
void draw_paused_frame(GAME_STATE *gs);

// The paused picture onto the current target in picture pixels, as
// draw_paused_frame draws it (for the tests, on a memory bitmap).
void draw_paused_picture(GAME_STATE *gs);

// The pieces of a frame, for measurements; the drawing functions above are
// made of them, each drawing onto the current target.
// draw_player_mark: the player's pulsing circle at the view's centre
// (advances green_it).
// compose_buffer: target made current, cleared to opaque black, with
// gs->scrbuf drawn at its top left corner (the plain frame's copy).
// draw_hud_marks: the crosshair, at least one display pixel thick through
// the fit, and the two speed bars, in picture pixels; draw_hud_text: the
// life text (once touch is in use and the picture shows small,
// picture_shown_scale below 12 / QUORVEX_FONT_SIZE, enlarged up to 3 times
// so that its font shows 12 pixels of the screen tall, its bottom left
// corner kept);
// draw_touch_controls, last,
// once touch is in use: the end button and, while the stick is held, its
// ring where the finger went down and its knob, translucent (nothing before
// the first touch).
void draw_player_mark(GAME_STATE *gs);
void compose_buffer(const GAME_STATE *gs, ALLEGRO_BITMAP *target);
void draw_hud_marks(const GAME_STATE *gs);
void draw_hud_text(const GAME_STATE *gs);
void draw_touch_controls(const GAME_STATE *gs);

// Steps 2 to 6 of a pass for the event ev taken from the queue, behind the
// pause (pause_step) and with the full-screen toggle (is_full_screen_key),
// then the paused picture when paused_frame is set (cleared, drawn when
// there is a display). TRUE while the game goes on, FALSE once the end is
// requested (end_requested) or DONE is set.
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
