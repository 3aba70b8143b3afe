/* k_time.cpp: lap timer, microsecond sleep and console pause.
 *
 * Windows uses the performance counter and a waitable timer; elsewhere the
 * counter is CLOCK_MONOTONIC in nanoseconds and the sleep is nanosleep.
 */
#include "k_platform.h"

#include "korvane/k_time.h"

#ifndef _WIN32
#include <errno.h>
#include <termios.h>
#include <unistd.h>
#if defined(__GLIBC__) || defined(__linux__)
#include <stdio_ext.h>
#define K_HAVE_FPURGE 1
#endif
#endif

#include <limits.h>

#include <limits>

static int read_counter(K_COUNTER *value) {
#ifdef _WIN32
    LARGE_INTEGER v;
    if (!QueryPerformanceCounter(&v))
        return FALSE;
    *value = (K_COUNTER)v.QuadPart;
#else
    struct timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0)
        return FALSE;
    *value = (K_COUNTER)ts.tv_sec * 1000000000 + (K_COUNTER)ts.tv_nsec;
#endif
    return TRUE;
}

static int read_frequency(K_COUNTER *value) {
#ifdef _WIN32
    LARGE_INTEGER f;
    if (!QueryPerformanceFrequency(&f))
        return FALSE;
    *value = (K_COUNTER)f.QuadPart;
#else
    struct timespec res;
    if (clock_getres(CLOCK_MONOTONIC, &res) != 0)
        return FALSE;
    *value = 1000000000;
#endif
    return TRUE;
}

int start_HiTimer(K_TIME *timer) {
    timer->delta = 0;
    if (!read_frequency(&timer->freq))
        return FALSE;
    if (!read_counter(&timer->startTime))
        return FALSE;
    return TRUE;
}

/* elapsed * unit / freq truncated toward zero, split so that the product
 * cannot overflow however long the lap (a nanosecond counter would pass the
 * 64-bit range after two and a half hours of microseconds otherwise). The
 * result equals the plain formula wherever that one does not overflow. */
static time_t lap_in_units(K_TIME *timer, K_COUNTER unit) {
    read_counter(&timer->currentTime);
    K_COUNTER elapsed = timer->currentTime - timer->startTime;
    K_COUNTER freq = timer->freq > 0 ? timer->freq : 1;
    K_COUNTER whole = elapsed / freq;
    K_COUNTER rest = elapsed % freq;
    K_COUNTER lap = whole * unit + rest * unit / freq;
    /* where time_t has 32 bits (WebAssembly) a lap can pass its range */
    if (lap > (K_COUNTER)std::numeric_limits<time_t>::max())
        lap = (K_COUNTER)std::numeric_limits<time_t>::max();
    else if (lap < (K_COUNTER)std::numeric_limits<time_t>::min())
        lap = (K_COUNTER)std::numeric_limits<time_t>::min();
    timer->delta = (time_t)lap;
    timer->startTime = timer->currentTime;
    return timer->delta;
}

time_t get_usec(K_TIME *timer) {
    return lap_in_units(timer, 1000000);
}

time_t get_msec(K_TIME *timer) {
    return lap_in_units(timer, 1000);
}

time_t get_sec(K_TIME *timer) {
    return lap_in_units(timer, 1);
}

void u_sleep(long long usec) {
    if (usec <= 0)
        return;
#ifdef _WIN32
    if (usec > LLONG_MAX / 10)
        usec = LLONG_MAX / 10;
    LARGE_INTEGER due;
    due.QuadPart = -10 * usec; /* negative: relative, in 100 ns units */
    HANDLE timer = CreateWaitableTimerA(NULL, TRUE, NULL);
    SetWaitableTimer(timer, &due, 0, NULL, NULL, FALSE);
    WaitForSingleObject(timer, INFINITE);
    CloseHandle(timer);
#else
    struct timespec req;
    req.tv_sec = (time_t)(usec / 1000000);
    req.tv_nsec = (long)(usec % 1000000) * 1000;
    struct timespec rem;
    while (nanosleep(&req, &rem) != 0 && errno == EINTR)
        req = rem;
#endif
}

/* Throws away input typed before the prompt. The C library's flush of an
 * input stream is not portable, so POSIX drops the stream's own buffer and,
 * on a terminal, the line discipline's queue. Pipes and files are left
 * alone: what they hold was not typed ahead. */
static void discard_pending_input(void) {
#ifdef _WIN32
    fflush(stdin);
    /* a console keeps the keys typed ahead in its own input queue */
    HANDLE console = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (console != INVALID_HANDLE_VALUE && console != NULL && GetConsoleMode(console, &mode))
        FlushConsoleInputBuffer(console);
#else
#ifdef K_HAVE_FPURGE
    __fpurge(stdin);
#endif
    if (isatty(STDIN_FILENO))
        tcflush(STDIN_FILENO, TCIFLUSH);
#endif
}

void PAUSE(void) {
    char answer[2] = {0, 0};
    fputs("Press a enter to continue...", stdout);
    fflush(stdout);
    discard_pending_input();
    int got = scanf("%c", answer);
    (void)got;
    fputs("\n", stdout);
    fflush(stdout);
}
