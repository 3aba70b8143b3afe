// Lap timer, sleep and console pause. Time is only checked by lower bounds
// against sleeps done in the test, or against a lap moved back by hand.
#include <korvane/k_time.h>

#include "support.h"

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#else
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <limits>
#include <string>

namespace {

TEST(Timer, StartClearsDeltaAndKnowsItsFrequency) {
    K_TIME t;
    t.delta = 1234;
    ASSERT_TRUE(start_HiTimer(&t));
    EXPECT_EQ(t.delta, 0);
    EXPECT_GT(t.freq, 0);
}

TEST(Timer, EachReadingMeasuresOnlyItsOwnLap) {
    K_TIME t;
    ASSERT_TRUE(start_HiTimer(&t));
    u_sleep(30000);
    time_t first = get_usec(&t);
    EXPECT_GE(first, 30000);
    EXPECT_EQ(t.delta, first);
    EXPECT_EQ(t.startTime, t.currentTime);
    // the next lap began at the first reading, not at start_HiTimer
    time_t second = get_usec(&t);
    EXPECT_LT(second, first);
    EXPECT_EQ(t.delta, second);

    u_sleep(20000);
    time_t ms = get_msec(&t);
    EXPECT_GE(ms, 20);
    EXPECT_EQ(t.delta, ms);
    EXPECT_LT(get_msec(&t) * 1000, first); // shares the lap chain with get_usec
}

TEST(Timer, ReadingsTruncateAWholeLap) {
    // a lap of 1.9 s, made by moving its start back
    K_TIME t;
    ASSERT_TRUE(start_HiTimer(&t));
    t.startTime -= t.freq * 19 / 10;
    time_t sec = get_sec(&t);
    EXPECT_GE(sec, 1);
    EXPECT_EQ(t.delta, sec);

    ASSERT_TRUE(start_HiTimer(&t));
    t.startTime -= t.freq * 19 / 10;
    EXPECT_GE(get_msec(&t), 1900);
}

TEST(Timer, LongLapsDoNotOverflow) {
    // 30 days: lap * 1000000 passes the 64-bit range on a nanosecond counter
    const long long days30 = 30LL * 86400;
    K_TIME t;
    ASSERT_TRUE(start_HiTimer(&t));
    t.startTime -= t.freq * days30;
    time_t us = get_usec(&t);
    if (sizeof(time_t) < 8) {
        // a 32-bit time_t (WebAssembly) holds about 35 minutes of microseconds
        EXPECT_EQ(us, std::numeric_limits<time_t>::max());
        return;
    }
    EXPECT_GE(us, days30 * 1000000);
    EXPECT_LT(us, (days30 + 3600) * 1000000);
}

TEST(Sleep, SleepsAtLeastTheTimeAsked) {
    K_TIME t;
    ASSERT_TRUE(start_HiTimer(&t));
    u_sleep(0);
    u_sleep(-5);
    u_sleep(5000);
    EXPECT_GE(get_usec(&t), 5000);
}

#ifdef _WIN32
TEST(Sleep, SleepsAtLeastTheTimeAskedEvenWhenInterrupted) {
    GTEST_SKIP() << "Windows: no signals interrupt a wait on a waitable timer";
}
#else
void on_alarm(int) {}

TEST(Sleep, SleepsAtLeastTheTimeAskedEvenWhenInterrupted) {
#ifdef __EMSCRIPTEN__
    GTEST_SKIP() << "WebAssembly: no interval timer signals (setitimer) to interrupt a sleep";
#endif
    K_TIME t;
    ASSERT_TRUE(start_HiTimer(&t));
    // signals without SA_RESTART cut the kernel sleep short every 3 ms
    struct sigaction sa = {}, old = {};
    sa.sa_handler = on_alarm;
    sigemptyset(&sa.sa_mask);
    ASSERT_EQ(sigaction(SIGALRM, &sa, &old), 0);
    struct itimerval every = {{0, 3000}, {0, 3000}}, off = {}, previous = {};
    ASSERT_EQ(setitimer(ITIMER_REAL, &every, &previous), 0);
    get_usec(&t);
    u_sleep(40000);
    time_t slept = get_usec(&t);
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &old, nullptr);
    EXPECT_GE(slept, 40000);
}
#endif

#ifdef _WIN32
TEST(Pause, OnATerminalDiscardsWhatWasTypedBeforeThePrompt) {
    GTEST_SKIP() << "Windows: a console is no pseudo-terminal that a test can type into (no forkpty)";
}

TEST(Pause, OnAPipeTakesTheNextCharacterAndEndsTheLine) {
    // no fork: standard input becomes a pipe in this process, standard output is captured
    int in[2];
    ASSERT_EQ(_pipe(in, 256, _O_BINARY), 0);
    ASSERT_EQ(_write(in[1], "ab", 2), 2);
    _close(in[1]);
    fflush(stdout);
    int saved = _dup(0);
    ASSERT_EQ(_dup2(in[0], 0), 0);
    _close(in[0]);
    clearerr(stdin);
    testing::internal::CaptureStdout();
    PAUSE();
    int next = getchar();
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    if (saved >= 0) {
        _dup2(saved, 0);
        _close(saved);
    }
    clearerr(stdin);
    // a pipe holds no typed-ahead input: nothing of it is discarded
    EXPECT_EQ(out, "Press a enter to continue...\n");
    EXPECT_EQ(next, 'b');
}
#else
// Reads what the child wrote so far (without blocking longer than wait_ms).
void read_some(int fd, std::string &out, int wait_ms) {
    struct pollfd p = {fd, POLLIN, 0};
    while (poll(&p, 1, wait_ms) > 0) {
        char buf[256];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(buf, (size_t)n);
        wait_ms = 0;
    }
}

TEST(Pause, OnATerminalDiscardsWhatWasTypedBeforeThePrompt) {
#ifdef __EMSCRIPTEN__
    GTEST_SKIP() << "WebAssembly: no pseudo-terminal and no child process (forkpty)";
#endif
    fflush(stdout);
    fflush(stderr);
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // one typed-ahead line goes into stdio's buffer, a second one waits
        // in the terminal's queue
        struct pollfd p = {STDIN_FILENO, POLLIN, 0};
        poll(&p, 1, 10000);
        int early = getchar();
        printf("[ready]");
        fflush(stdout);
        poll(&p, 1, 10000);
        PAUSE();
        int after = getchar();
        printf("[early %c, got %c]\n", early, after);
        fflush(stdout);
        _exit(0);
    }
    ASSERT_EQ(write(master, "stale\n", 6), 6);
    std::string out;
    for (int i = 0; i < 100 && out.find("[ready]") == std::string::npos; i++)
        read_some(master, out, 100);
    ASSERT_NE(out.find("[ready]"), std::string::npos) << out;
    ASSERT_EQ(write(master, "older\n", 6), 6);
    for (int i = 0; i < 100 && out.find("continue...") == std::string::npos; i++)
        read_some(master, out, 100);
    ASSERT_NE(out.find("Press a enter to continue..."), std::string::npos) << out;
    // the prompt comes before the discard, so an answer may be thrown away
    // with the stale input: answer again until it is taken (for up to a
    // minute: on a busy machine the child may be slow to reach the discard)
    for (int i = 0; i < 300 && out.find("[early") == std::string::npos; i++) {
        ASSERT_EQ(write(master, "xy\n", 3), 3);
        read_some(master, out, 200);
    }
    // a child that never took an answer would keep waitpid waiting for ever
    if (out.find("[early") == std::string::npos)
        kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    read_some(master, out, 0);
    close(master);
    EXPECT_NE(out.find("[early s, got y]"), std::string::npos) << out;
}

TEST(Pause, OnAPipeTakesTheNextCharacterAndEndsTheLine) {
#ifdef __EMSCRIPTEN__
    GTEST_SKIP() << "WebAssembly: no child process (fork) to give a pipe as standard input";
#endif
    int in[2], outp[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(outp), 0);
    ASSERT_EQ(write(in[1], "ab", 2), 2);
    close(in[1]);
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(outp[1], STDOUT_FILENO);
        close(outp[0]);
        PAUSE();
        printf("[got %c]", getchar());
        fflush(stdout);
        _exit(0);
    }
    close(in[0]);
    close(outp[1]);
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = read(outp[0], buf, sizeof buf)) > 0)
        out.append(buf, (size_t)n);
    close(outp[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // a pipe holds no typed-ahead input: nothing of it is discarded
    EXPECT_EQ(out, "Press a enter to continue...\n[got b]");
}
#endif

} // namespace
