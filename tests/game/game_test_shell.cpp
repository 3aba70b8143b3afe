// The game shell without a window: set-up, event recording, the input step,
// one pass of the main loop, and the outcome text.
#include "game_test_shell_fixture.h"
#include "support.h"

#include <cmath>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace {

using namespace stest;

// the values of the player record's firing state
static_assert(FIRE_OFF == 0 && FIRE_DUE == 2 && FIRE_WAIT == 3, "firing states");

// ------------------------------------------------------------------ set-up

TEST_F(Shell, SetupPlacesThePlayerAtTheLevelStartWithItsStartValues) {
    // Microseconds of game time for one logic step. The main loop test relies on this, expecting
    // three ticks to leave shoot_rate_time at 3 * 25000.
    EXPECT_EQ(gs.delta_time, 25000);
    EXPECT_EQ(gs.friction[0], 0);
    // Friction acts on the vertical axis alone. 15 over a 25000 microsecond step gives 15 * 0.025
    // = 0.375, the same loss per input step that the decay test expects, and the zero for x
    // matches the horizontal speed being kept there.
    EXPECT_EQ(gs.friction[1], 15);
    EXPECT_EQ(gs.friction[2], 0);
    EXPECT_EQ(gs.shoot_rate_time, 0);
    EXPECT_EQ(gs.green_it, 100);
    EXPECT_EQ(gs.level->native_w, WIDTH);
    EXPECT_EQ(gs.level->native_h, HEIGHT);
    EXPECT_EQ(ph().position[0], gs.level->startx);
    EXPECT_EQ(ph().position[1], gs.level->starty);
    EXPECT_EQ(ph().position[2], 0);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(ph().speed[i], 0);
        EXPECT_EQ(ph().acceleration[i], 0);
        EXPECT_EQ(ph().orientation[i], 0);
    }
    EXPECT_EQ(ph().can_jump, 0);
    EXPECT_EQ(ph().sz, 3);
    const ATTRIBUTES &a = attr();
    EXPECT_EQ(a.action, FIRE_OFF);
    EXPECT_EQ(a.move, 0);
    EXPECT_EQ(a.life, 100);
    EXPECT_EQ(a.xp, 0);
    EXPECT_EQ(a.level, 1);
    EXPECT_EQ(a.xp_to_level, 1000);
    // Maximum and increment together fix how many input steps full speed takes: 1000 / 10 = 100
    // steps sideways and 500 / 10 = 50 vertically. ArrowKeysAccelerateUpToTheirClamp counts on
    // these numbers, so a change here has to be made there too.
    EXPECT_EQ(a.xspeedmax, 1000);
    EXPECT_EQ(a.xspeedinc, 10);
    EXPECT_EQ(a.yspeedmax, 500);
    EXPECT_EQ(a.yspeedinc, 10);
    EXPECT_EQ(a.type, 0);
}

// ------------------------------------------------------- event recording

TEST_F(Shell, KeyTableMapsTheGameKeysAndIgnoresTheRest) {
    // An entry of -1 stands for a key the game does not track. Both Ctrl keys map to one entry, so
    // code reading the table cannot tell them apart.
    const struct {
        int keycode, entry;
    } table[] = {
        {ALLEGRO_KEY_UP, KEY_UP},       {ALLEGRO_KEY_DOWN, KEY_DOWN},  {ALLEGRO_KEY_LEFT, KEY_LEFT},
        {ALLEGRO_KEY_RIGHT, KEY_RIGHT}, {ALLEGRO_KEY_ESCAPE, KEY_ESC}, {ALLEGRO_KEY_SPACE, KEY_SPACE},
        {ALLEGRO_KEY_LCTRL, KEY_CTRL},  {ALLEGRO_KEY_RCTRL, KEY_CTRL}, {ALLEGRO_KEY_A, -1},
        {ALLEGRO_KEY_ENTER, -1},        {ALLEGRO_KEY_LSHIFT, -1},
    };
    for (const auto &t : table) {
        SCOPED_TRACE(t.keycode);
        EXPECT_EQ(app_key_index(t.keycode), t.entry);
        ALLEGRO_EVENT ev = {};
        ev.type = ALLEGRO_EVENT_KEY_DOWN;
        ev.keyboard.keycode = t.keycode;
        int before[APP_KEYS_COUNT];
        // The copy is taken before the press so that the other entries can be compared with what
        // they were. For a key with entry -1 no index matches, so the whole table has to stay
        // unchanged.
        memcpy(before, gs.key, sizeof(before));
        record_event(&gs, &ev);
        for (int k = 0; k < APP_KEYS_COUNT; k++)
            EXPECT_EQ(gs.key[k], k == t.entry ? 1 : before[k]) << k;
        ev.type = ALLEGRO_EVENT_KEY_UP;
        record_event(&gs, &ev);
        // Untracked keys have no entry to look at, and -1 would read in front of the array.
        if (t.entry >= 0) {
            EXPECT_EQ(gs.key[t.entry], 0);
        }
    }
}

// The shared entry is a flag and not a count: two presses leave it at 1, and the first release
// clears it although the right Ctrl is still down.
TEST_F(Shell, ReleasingEitherCtrlClearsTheSharedEntry) {
    ALLEGRO_EVENT ev = {};
    ev.type = ALLEGRO_EVENT_KEY_DOWN;
    ev.keyboard.keycode = ALLEGRO_KEY_LCTRL;
    record_event(&gs, &ev);
    ev.keyboard.keycode = ALLEGRO_KEY_RCTRL;
    record_event(&gs, &ev);
    ev.type = ALLEGRO_EVENT_KEY_UP;
    ev.keyboard.keycode = ALLEGRO_KEY_LCTRL;
    record_event(&gs, &ev);
    EXPECT_EQ(gs.key[KEY_CTRL], 0);
}

TEST_F(Shell, MouseAndTimerEventsSetTheirState) {
    // The timers are never started. They exist for their event sources, which record_event uses to
    // tell a drawing tick from a logic tick, and the events themselves are built by hand below.
    gs.fps_timer = al_create_timer(1.0 / 30);
    gs.logic_timer = al_create_timer(0.02);
    ALLEGRO_TIMER *other = al_create_timer(1.0);
    ASSERT_TRUE(gs.fps_timer && gs.logic_timer && other);

    ALLEGRO_EVENT ev = {};
    ev.type = ALLEGRO_EVENT_MOUSE_AXES;
    ev.mouse.x = 321;
    ev.mouse.y = -7; // outside the window: kept as it came
    record_event(&gs, &ev);
    EXPECT_EQ(gs.mx, 321);
    EXPECT_EQ(gs.my, -7);

    // Button 3 has no field of its own here, and pressing it last must leave the other two flags
    // set.
    for (int button : {1, 2, 3}) {
        ev = {};
        ev.type = ALLEGRO_EVENT_MOUSE_BUTTON_DOWN;
        ev.mouse.button = button;
        record_event(&gs, &ev);
    }
    EXPECT_EQ(gs.mouse_b1, 1);
    EXPECT_EQ(gs.mouse_b2, 1);
    ev.type = ALLEGRO_EVENT_MOUSE_BUTTON_UP;
    ev.mouse.button = 1;
    record_event(&gs, &ev);
    EXPECT_EQ(gs.mouse_b1, 0);
    EXPECT_EQ(gs.mouse_b2, 1);

    ev = {};
    ev.type = ALLEGRO_EVENT_TIMER;
    // A tick from a timer the game does not know must request neither drawing nor logic. The
    // sources then follow one at a time, so each flag is seen to be raised by its own timer.
    ev.any.source = al_get_timer_event_source(other);
    record_event(&gs, &ev);
    EXPECT_EQ(gs.do_draw, 0);
    EXPECT_EQ(gs.do_logic, 0);
    ev.any.source = al_get_timer_event_source(gs.logic_timer);
    record_event(&gs, &ev);
    EXPECT_EQ(gs.do_draw, 0);
    EXPECT_EQ(gs.do_logic, 1);
    ev.any.source = al_get_timer_event_source(gs.fps_timer);
    record_event(&gs, &ev);
    EXPECT_EQ(gs.do_draw, 1);

    al_destroy_timer(other);
    al_destroy_timer(gs.fps_timer);
    al_destroy_timer(gs.logic_timer);
}

TEST_F(Shell, CloseButtonAndOtherEventsChangeNothingAndTheGameGoesOn) {
    clear_world();
    for (int type : {ALLEGRO_EVENT_DISPLAY_CLOSE, ALLEGRO_EVENT_KEY_CHAR, ALLEGRO_EVENT_MOUSE_ENTER_DISPLAY,
                     ALLEGRO_EVENT_MOUSE_LEAVE_DISPLAY}) {
        SCOPED_TRACE(type);
        // Comparing the whole record byte by byte catches a change in a field that nobody thought
        // to list. The comparison has to come before loop_pass, because a pass also runs the input
        // step, which may write to the state.
        GAME_STATE before = gs;
        ALLEGRO_EVENT ev = {};
        ev.type = type;
        ev.keyboard.keycode = ALLEGRO_KEY_ESCAPE; // a KEY_CHAR of Escape is not a key press
        record_event(&gs, &ev);
        EXPECT_EQ(memcmp(&before, &gs, sizeof(gs)), 0);
        // A true result means the loop goes on, and this holds for the display's close event as
        // well.
        EXPECT_TRUE(loop_pass(&gs, &ev));
    }
}

// Keys and buttons released in another window never send their up events:
// losing the focus releases them all, and the ship stops steering and firing.
TEST_F(Shell, LosingTheFocusReleasesEveryKeyAndButton) {
    clear_world();
    ALLEGRO_EVENT ev = {};
    // Right and Up would steer and Ctrl would fire if they stayed recorded, so a missed release
    // shows up in the ship's behaviour as well as in the key table.
    for (int code : {ALLEGRO_KEY_RIGHT, ALLEGRO_KEY_UP, ALLEGRO_KEY_RCTRL, ALLEGRO_KEY_SPACE}) {
        ev.type = ALLEGRO_EVENT_KEY_DOWN;
        ev.keyboard.keycode = code;
        record_event(&gs, &ev);
    }
    for (int button : {1, 2}) {
        ev = {};
        ev.type = ALLEGRO_EVENT_MOUSE_BUTTON_DOWN;
        ev.mouse.button = button;
        record_event(&gs, &ev);
    }
    gs.mx = 700;
    gs.my = 300;
    ev = {};
    ev.type = ALLEGRO_EVENT_DISPLAY_SWITCH_OUT;
    // A full pass is used instead of record_event because action and mouse_button are derived by
    // the input step, which has to run after the flags are cleared. With Ctrl still set, that step
    // would turn FIRE_OFF into FIRE_DUE.
    EXPECT_TRUE(loop_pass(&gs, &ev));
    for (int k = 0; k < APP_KEYS_COUNT; k++)
        EXPECT_EQ(gs.key[k], 0) << "key " << k;
    EXPECT_EQ(gs.mouse_b1, 0);
    EXPECT_EQ(gs.mouse_b2, 0);
    EXPECT_EQ(gs.player.attr.action, FIRE_OFF);
    // -1 means that no button is in effect, as in the first row of the trigger test.
    EXPECT_EQ(gs.mouse_button, -1);
    // the pointer's last position is kept: the crosshair stays where it was
    EXPECT_EQ(gs.mx, 700);
    EXPECT_EQ(gs.my, 300);
}

// draw_frame acknowledges a resize only once one was recorded: under the
// browser's backend an acknowledgement rebuilds the shaders and uploads every
// bitmap again, and one per frame held the game at 13 frames a second
TEST_F(Shell, ResizeEventIsRecordedForTheNextFrameAndNothingElse) {
    clear_world();
    ASSERT_EQ(gs.resized, 0) << "no resize before the first event";
    GAME_STATE before = gs;
    ALLEGRO_EVENT ev = {};
    ev.type = ALLEGRO_EVENT_DISPLAY_RESIZE;
    record_event(&gs, &ev);
    EXPECT_EQ(gs.resized, 1);
    // With the flag put back, the record must equal the earlier copy again, which proves that
    // resized was the one thing the event changed.
    gs.resized = 0;
    EXPECT_EQ(memcmp(&before, &gs, sizeof(gs)), 0);
    EXPECT_TRUE(loop_pass(&gs, &ev));
}

// -------------------------------------------------------------- input step

TEST_F(Shell, ArrowKeysAccelerateUpToTheirClamp) {
    // Negative limits are up and left. Their sizes are the yspeedmax and xspeedmax checked in the
    // set-up test.
    const struct {
        int key, axis;
        double limit;
    } table[] = {
        {KEY_UP, 1, -500},
        {KEY_DOWN, 1, 500},
        {KEY_LEFT, 0, -1000},
        {KEY_RIGHT, 0, 1000},
    };
    for (const auto &t : table) {
        SCOPED_TRACE(t.key);
        // Both speeds are cleared for each key because horizontal speed does not decay by itself
        // and would carry over from the row before. can_jump starts at 1 so that clearing it can
        // be noticed.
        ph().speed[0] = ph().speed[1] = 0;
        ph().can_jump = 1;
        gs.key[t.key] = 1;
        // One step changes the speed by 10, so the loop below stops one step short of the limit:
        // for Right 99 steps give 990, for Up 49 steps give -490. The next step lands on the
        // limit, and ten more must not pass it.
        const int steps = (int)std::fabs(t.limit) / 10;
        for (int i = 0; i < steps - 1; i++)
            input_step(&gs);
        EXPECT_EQ(ph().speed[t.axis], t.limit - (t.limit > 0 ? 10 : -10));
        input_step(&gs);
        EXPECT_EQ(ph().speed[t.axis], t.limit);
        for (int i = 0; i < 10; i++)
            input_step(&gs);
        EXPECT_EQ(ph().speed[t.axis], t.limit);
        EXPECT_EQ(ph().speed[1 - t.axis], 0);
        EXPECT_EQ(attr().move, 1);
        // vertical keys also leave the floor; horizontal ones do not
        EXPECT_EQ(ph().can_jump, t.axis == 1 ? 0 : 1);
        gs.key[t.key] = 0;
        // The move flag is worked out anew in each input step, so the release shows after one more
        // step.
        input_step(&gs);
        EXPECT_EQ(attr().move, 0);
    }
}

TEST_F(Shell, ReleasedKeysDecayVerticalSpeedToZeroAndKeepHorizontalSpeed) {
    for (double start : {-500.0, 500.0}) {
        SCOPED_TRACE(start);
        ph().speed[1] = start;
        int steps = 0;
        // The cap of 2000 keeps the test from hanging if the speed never reaches zero exactly. The
        // checks after the loop then fail instead.
        while (ph().speed[1] != 0 && steps < 2000) {
            input_step(&gs);
            steps++;
            // never overshoots past zero
            ASSERT_TRUE(start < 0 ? ph().speed[1] <= 0 : ph().speed[1] >= 0);
            if (steps == 1) {
                EXPECT_EQ(ph().speed[1], start + (start < 0 ? 0.375 : -0.375));
            }
        }
        EXPECT_EQ(ph().speed[1], 0);
        // After 1333 steps 500 - 1333 * 0.375 = 0.125 is left. That is less than one full
        // decrement, so step 1334 has to stop at zero instead of changing the sign. 0.375 is exact
        // in binary, which is why exact comparison works here.
        EXPECT_EQ(steps, 1334); // 500 / 0.375 = 1333.3
    }
    for (double vx : {300.0, -300.0}) {
        ph().speed[0] = vx;
        for (int i = 0; i < 100; i++)
            input_step(&gs);
        EXPECT_EQ(ph().speed[0], vx);
    }
}

TEST_F(Shell, OppositeKeysApplyBothChangesInOrder) {
    gs.key[KEY_UP] = gs.key[KEY_DOWN] = 1;
    // The values sit near the clamps so that the order shows. If Down went first, 495 would be
    // clamped to 500 and end at 490, and in the second case -500 would become -490 and then -500
    // again.
    ph().speed[1] = 495; // Up first: 485, then Down: 495
    input_step(&gs);
    EXPECT_EQ(ph().speed[1], 495);
    ph().speed[1] = -500; // Up clamps at -500, Down then gives -490
    input_step(&gs);
    EXPECT_EQ(ph().speed[1], -490);
    EXPECT_EQ(attr().move, 1);
}

TEST_F(Shell, TriggerIsCtrlOrTheLeftButtonWithoutTheRightOne) {
    // The right button takes precedence: with both held mouse_button is 2 and the left one does
    // not fire. Ctrl fires whatever the buttons do.
    const struct {
        int ctrl, b1, b2, mouse_button, fires;
    } table[] = {
        {0, 0, 0, -1, 0}, {1, 0, 0, -1, 1}, {0, 1, 0, 1, 1},
        {0, 0, 1, 2, 0},  {0, 1, 1, 2, 0},  {1, 1, 1, 2, 1},
    };
    for (const auto &t : table) {
        SCOPED_TRACE(testing::Message() << t.ctrl << t.b1 << t.b2);
        attr().action = FIRE_OFF;
        // An arbitrary nonzero amount that shows whether the gathered time was touched. Holding
        // the trigger keeps it, letting go resets it to 0. The step from FIRE_OFF to FIRE_DUE does
        // not wait for the shot period.
        gs.shoot_rate_time = 12345;
        gs.key[KEY_CTRL] = t.ctrl;
        gs.mouse_b1 = t.b1;
        gs.mouse_b2 = t.b2;
        input_step(&gs);
        EXPECT_EQ(gs.mouse_button, t.mouse_button);
        EXPECT_EQ(attr().action, t.fires ? FIRE_DUE : FIRE_OFF);
        EXPECT_EQ(gs.shoot_rate_time, t.fires ? 12345 : 0);
    }
}

TEST_F(Shell, FiredStateReArmsOnlyAfterMoreThanTheShotPeriod) {
    gs.key[KEY_CTRL] = 1;
    // Both periods agree with 333330 divided by the level. On re-arming one period is subtracted:
    // 700000 - 333330 = 366670, which is still more than a period but gives just one shot in this
    // step. input_step adds no time itself, so the waiting rows keep their amount unchanged.
    const struct {
        int level;
        double gathered;
        int action;
        double left;
    } table[] = {
        {1, 333330, FIRE_WAIT, 333330}, // exactly the period: not yet
        {1, 333331, FIRE_DUE, 1},       // the remainder carries over
        {1, 700000, FIRE_DUE, 366670},  // one period per step only
        {10, 33333, FIRE_WAIT, 33333},  // level 10: period 33333
        {10, 40000, FIRE_DUE, 6667},
    };
    for (const auto &t : table) {
        SCOPED_TRACE(t.gathered);
        attr().level = t.level;
        attr().action = FIRE_WAIT;
        gs.shoot_rate_time = t.gathered;
        input_step(&gs);
        EXPECT_EQ(attr().action, t.action);
        EXPECT_DOUBLE_EQ(gs.shoot_rate_time, t.left);
    }
}

// ------------------------------------------------------------- main loop

TEST_F(Shell, PassRunsOneLogicStepPerTickAndEscapeEndsWithoutOne) {
    clear_world();
    place_player(2000, 600);
    gs.logic_timer = al_create_timer(0.02);
    ASSERT_NE(gs.logic_timer, nullptr);
    gs.key[KEY_CTRL] = 1; // keeps shoot_rate_time counting logic steps

    ALLEGRO_EVENT tick = {};
    tick.type = ALLEGRO_EVENT_TIMER;
    tick.any.source = al_get_timer_event_source(gs.logic_timer);
    for (int i = 0; i < 3; i++)
        EXPECT_TRUE(loop_pass(&gs, &tick));
    // The sum stays below the level 1 shot period of 333330, so no period has been subtracted and
    // the value counts the logic steps directly.
    EXPECT_EQ(gs.shoot_rate_time, 3 * 25000);
    EXPECT_EQ(gs.do_logic, 0);

    ALLEGRO_EVENT motion = {};
    motion.type = ALLEGRO_EVENT_MOUSE_AXES;
    gs.key[KEY_UP] = 1;
    // The speed is read first because the ticks above have already run physics and input. The
    // check is then on the change made by one pass.
    const double vy = ph().speed[1];
    EXPECT_TRUE(loop_pass(&gs, &motion)); // input step on any event, no logic step
    EXPECT_EQ(ph().speed[1], vy - 10);
    EXPECT_EQ(gs.shoot_rate_time, 3 * 25000);

    ALLEGRO_EVENT esc = {};
    esc.type = ALLEGRO_EVENT_KEY_DOWN;
    esc.keyboard.keycode = ALLEGRO_KEY_ESCAPE;
    // Escape ends the pass before the logic step and leaves DONE at GAME_RUNNING. outcome_text
    // reports that state as a loss.
    EXPECT_FALSE(loop_pass(&gs, &esc));
    EXPECT_EQ(gs.shoot_rate_time, 3 * 25000);
    EXPECT_EQ(gs.DONE, GAME_RUNNING);

    // The Escape entry is cleared first, otherwise it would end the loop by itself and the check
    // would say nothing about DONE.
    gs.key[KEY_ESC] = 0;
    gs.DONE = GAME_WON;
    EXPECT_FALSE(loop_pass(&gs, &motion));
    al_destroy_timer(gs.logic_timer);
}

TEST(ShellOutcome, TextNamesTheOutcome) {
    const struct {
        int done;
        const char *text;
    } table[] = {
        {GAME_WON, "Quorvex YOU WIN !"},
        {GAME_LOST, "Quorvex YOU LOST !"},
        {GAME_RUNNING, "Quorvex YOU LOST !"}, // left with Escape
    };
    for (const auto &t : table) {
        K_STR *text = outcome_text(t.done);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(_kstr(text), t.text);
        // The length field is 100 for each outcome although the texts have 17 or 18 characters, so
        // it must not be taken for the length of the text.
        EXPECT_EQ(text->length, 100);
        // The caller owns the returned string and has to free it.
        free_kstr(&text);
    }
}

} // namespace

namespace {

// The working folder for one test, put back on both ends.
struct InFolder {
    std::string was;
    // The old folder has to be read before chdir, or the destructor would have nowhere to return
    // to. Checks here are EXPECT because the fatal ASSERT forms cannot be used in a constructor or
    // destructor.
    explicit InFolder(const std::string &dir) {
        char cwd[4096];
        EXPECT_NE(getcwd(cwd, sizeof cwd), nullptr);
        was = cwd;
        EXPECT_EQ(chdir(dir.c_str()), 0);
    }
    // In the tests below the InFolder object is declared after the temporary folder, so it is
    // destroyed first and the process has left that folder when TempDir's destructor runs.
    ~InFolder() { EXPECT_EQ(chdir(was.c_str()), 0); }
};

// The buffer is one byte longer than the size passed on, and that last byte is a marker: if it is
// no longer 'x', the function wrote past its limit. The text is returned up to its first zero
// byte, so the function must terminate it within size.
std::string details(const char *path, const char *found_reason, size_t size = QUORVEX_BOX_TEXT_SIZE) {
    std::vector<char> out(size + 1, 'x');
    file_failure_details(path, found_reason, out.data(), size);
    EXPECT_EQ(out[size], 'x') << "wrote beyond size";
    return out.data();
}

// What a box adds below "Unable to load ...": the reason (the system's when
// the file cannot be opened, else what the loader said) and the absolute
// path tried, from the real working folder.
TEST(StartupFailureBox, NamesTheReasonAndTheAbsolutePathTried) {
    ktest::TempDir dir;
    // A folder with a font's name covers a path that exists but cannot be loaded as a file.
    std::filesystem::create_directories(dir.file("DATA/folder.ttf"));
    dir.write("DATA/font.ttf", "no font");
    InFolder in(dir.path());
    // The expected path is built from getcwd and not from dir.path(), since the system may report
    // the same folder under another spelling, for example when a link is resolved.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
#ifdef _WIN32
    const std::string where = std::string(cwd) + "\\DATA\\";
    // Windows' C runtime cannot open a folder at all
    const std::string folder_reason = strerror(EACCES);
#else
    const std::string where = std::string(cwd) + "/DATA/";
    const std::string folder_reason = "it is not a regular file";
#endif
    // For the missing file the system's reason wins over the one passed in. The loader's reason
    // counts once the file can be opened, and the general sentence stands in when there is none.
    const struct {
        const char *path, *found_reason, *reason;
    } table[] = {
        {"DATA/absent.ttf", "ignored: the file is missing", strerror(ENOENT)},
        {"DATA/folder.ttf", NULL, folder_reason.c_str()},
        {"DATA/font.ttf", "not a font the game can read", "not a font the game can read"},
        {"DATA/font.ttf", "", "its content could not be used"},
        {"DATA/font.ttf", NULL, "its content could not be used"},
    };
    for (const auto &t : table) {
        SCOPED_TRACE(t.path);
        // Drops the five characters of "DATA/", because the expected folder already ends with DATA
        // and the platform's own separator.
        const std::string file = std::string(t.path).substr(5);
        EXPECT_EQ(details(t.path, t.found_reason), std::string("Reason: ") + t.reason + "\nLooked for: " + where + file);
    }
    EXPECT_EQ(details(NULL, "x"), "");
    // Twelve bytes hold eleven characters and the terminator, so "Reason: No such file..." is cut
    // after the space that follows "No".
    const std::string cut = details("DATA/absent.ttf", NULL, 12);
    EXPECT_EQ(cut, "Reason: No ");
    file_failure_details("DATA/absent.ttf", NULL, NULL, 10); // no buffer: nothing written, no crash
}

// The working folder keeps its DATA; a folder without one, whose program has
// none beside it either (the test program's folder), stays as it is.
TEST(StartupData, TheWorkingFolderIsKeptUnlessTheDataIsBesideTheProgram) {
    ktest::TempDir with, without;
    std::filesystem::create_directory(with.file("DATA"));
    for (const ktest::TempDir *dir : {&with, &without}) {
        InFolder in(dir->path());
        ktest::LogCapture log;
        // False means the working folder was not changed. The first folder gives it because it has
        // its own DATA, the second because there is none beside the program to switch to.
        EXPECT_FALSE(use_data_beside_program());
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        // Both paths are made canonical so that a link in the temporary folder's path does not
        // count as a different folder.
        EXPECT_EQ(std::filesystem::canonical(cwd), std::filesystem::canonical(dir->path()));
        EXPECT_FALSE(log.contains("is used instead"));
    }
}

} // namespace
