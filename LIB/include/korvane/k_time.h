/** @file
 * k_time.h: lap timer on the high-resolution counter, microsecond sleep and
 * a console pause.
 *
 * K_TIME is a plain record embedded in its owner; it owns nothing. Every
 * reading (get_usec, get_msec, get_sec) ends the current lap and starts the
 * next one: it returns the time since the previous reading of the same timer
 * (or since start_HiTimer), truncated to the reading's unit, and stores it in
 * delta. The truncated remainder is not carried over.
 *
 * The counter is QueryPerformanceCounter on Windows and the monotonic clock
 * (nanoseconds) elsewhere; freq holds its counts per second. Counter values
 * are kept as K_COUNTER, a signed 64-bit integer on every platform.
 *
 * None of the functions tests its pointer, and nothing here locks: a timer
 * belongs to one user at a time. start_HiTimer must have succeeded before
 * the first reading.
 */
#ifndef KORVANE_K_TIME_H
#define KORVANE_K_TIME_H

#include <stdint.h>
#include <time.h>

#include "k_common.h"

/** a value of the high-resolution counter */
typedef int64_t K_COUNTER;

/** A lap timer: each reading gives the time since the previous one. */
typedef struct K_TIME {
    time_t delta;          /**< result of the last reading, in its unit; 0 after start_HiTimer */
    K_COUNTER freq;        /**< counter counts per second */
    K_COUNTER startTime;   /**< counter value at the start of the current lap */
    K_COUNTER currentTime; /**< counter value of the last reading */
} K_TIME;

K_BEGIN_DECLS

/** Clears delta, reads the counter frequency and starts the first lap.
 * TRUE; FALSE when the counter is unavailable (nothing logged). */
int start_HiTimer(K_TIME *timer);
/** The readings below saturate at time_t's ends: with a 32-bit time_t
 * (WebAssembly) a lap of more than about 35 minutes reads as its largest
 * value in microseconds. */
/** Microseconds of the lap just ended; starts the next lap. */
time_t get_usec(K_TIME *timer);
/** Milliseconds of the lap just ended; starts the next lap. */
time_t get_msec(K_TIME *timer);
/** Whole seconds of the lap just ended; starts the next lap. */
time_t get_sec(K_TIME *timer);

/** Blocks the calling thread for usec microseconds; 0 or less returns at once. */
void u_sleep(long long usec);
/** Prompts "Press a enter to continue...", discards input already pending on
 * standard input, waits for one typed character and ends the line. */
void PAUSE(void);

K_END_DECLS

#endif /* KORVANE_K_TIME_H */
