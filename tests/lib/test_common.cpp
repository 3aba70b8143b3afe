// The common header's macros and the process helpers.
#include "k_platform.h" // first: the Windows API for the system's box

#include "support.h"

#include <korvane/k_common.h>

#include <climits>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace {

using ktest::LogCapture;
using ktest::read_file;
using ktest::TempDir;

// FALSE when the check's action ran.
int null_check_line = 0;
int null_check(const char *p) {
    null_check_line = __LINE__ + 1;
    __k_assert(p, return FALSE);
    return TRUE;
}

TEST(CommonMacros, NullCheckLineAndAction) {
    LogCapture log;
    const char *set = "x";
    EXPECT_TRUE(null_check(set));
    EXPECT_TRUE(log.messages().empty());
    EXPECT_FALSE(null_check(NULL));
    std::vector<std::string> got = log.messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], "p is NULL at line " + std::to_string(null_check_line) + " of " __FILE__);
    EXPECT_EQ(log.text().rfind("DEBUG:", 0), 0u);
}

TEST(CommonMacros, MallocAndFree) {
    LogCapture log;
    int *p = NULL;
    Malloc(p, int, 16);
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(p[i], 0);
    Free(p);
    EXPECT_EQ(p, nullptr);
    EXPECT_TRUE(log.messages().empty());

    int line = __LINE__ + 1;
    Free(p);
    std::vector<std::string> got = log.messages();
    // the line ends in " \n", which leaves an empty line behind it
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], "Free( p ) already done or NULL at line " + std::to_string(line) + " of " __FILE__ " ");
    EXPECT_EQ(got[1], "");
    FreeNoLog(p);
    EXPECT_EQ(log.messages().size(), 2u);
}

TEST(CommonMacros, AllocationFailures) {
    LogCapture log;
    // 2^62 + 1 ints wrap around to 4 bytes in a plain multiplication
    const long long wrapping = (1LL << 62) + 1;
    int *p = NULL;
    Malloc(p, int, 4);
    ASSERT_NE(p, nullptr);
    int line = __LINE__ + 1;
    Realloc(p, int, wrapping);
    EXPECT_EQ(p, nullptr); // the old block is released, as the leak check at exit shows
    std::vector<std::string> got = log.messages();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0], "( p *)malloc( int * sizeof( 1 ) ) Error at line " + std::to_string(line) +
                          " of " __FILE__ " ");
    EXPECT_EQ(log.text().rfind("ERROR:", 0), 0u);

    double *q = NULL;
    Malloc(q, double, -1);
    EXPECT_EQ(q, nullptr);
    EXPECT_TRUE(log.contains("( q *)malloc( double * sizeof( -1 ) ) Error at line"));
    Malloc(q, double, wrapping);
    EXPECT_EQ(q, nullptr);
}

// Each argument is evaluated once: the holder ptrs[i++] is one element, the
// count next(4) one call, whatever the macro does with them (Free used to
// test, free and null three different elements).
TEST(CommonMacros, EveryArgumentIsEvaluatedOnce) {
    LogCapture log;
    int calls = 0;
    auto next = [&calls](long long v) {
        ++calls;
        return v;
    };
    EXPECT_EQ(MIN(next(3), next(5)), 3);
    EXPECT_EQ(MAX(next(3), next(5)), 5);
    EXPECT_EQ(MAX(MIN(next(3), next(5)), next(1)), 3);
    EXPECT_EQ(calls, 7);
    // in the type the comparison gives, as the plain expression
    EXPECT_EQ(MIN(3, 2.5), 2.5);

    char *blocks[4] = {NULL, NULL, NULL, NULL};
    int i = 0;
    calls = 0;
    Malloc(blocks[i++], char, next(4));
    Realloc(blocks[i++], char, next(8));
    Reallocz(blocks[i++], char, next(0), next(16));
    EXPECT_EQ(i, 3);
    EXPECT_EQ(calls, 4);
    for (int k = 0; k < 3; ++k)
        EXPECT_NE(blocks[k], nullptr) << k;
    i = 0;
    Free(blocks[i++]);
    FreeNoLog(blocks[i++]);
    Free(blocks[i++]);
    Free(blocks[i++]); // the fourth was never set: the release line names it
    EXPECT_EQ(i, 4);
    for (char *b : blocks)
        EXPECT_EQ(b, nullptr);
    EXPECT_EQ(log.messages().size(), 2u) << log.text();
    EXPECT_TRUE(log.contains("Free( blocks[i++] ) already done or NULL at line "));

    const char *names[2] = {"first", NULL};
    i = 0;
    EXPECT_STREQ(_str(names[i++]), "first");
    EXPECT_STREQ(_strw(names[i++]), " ");
    EXPECT_EQ(i, 2);

    char *stack[2] = {NULL, NULL};
    i = 0;
    calls = 0;
    Alloca(stack[i++], next(8));
    EXPECT_EQ(i, 1);
    EXPECT_EQ(calls, 1);
    ASSERT_NE(stack[0], nullptr);
    EXPECT_EQ(stack[0][7], 0);
}

// The block's holder reached through a pointer, as a function filling its
// caller's pointer writes it; the C consumer program does the same in C.
static void zeroed_stack_block(char **pp, const void *seen_by) {
    Alloca((*pp), 64);
    ASSERT_NE(*pp, nullptr);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ((*pp)[i], 0) << i;
    EXPECT_NE((const void *)*pp, seen_by);
}

TEST(CommonMacros, AllocaTakesAnExpression) {
    char *block = NULL;
    zeroed_stack_block(&block, &block);
    EXPECT_NE(block, nullptr);
}

TEST(CommonMacros, ReallocKeepsAndReallocZeroFillsTheGrownPart) {
    LogCapture log;
    int *p = NULL;
    Malloc(p, int, 4);
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 4; ++i)
        p[i] = i + 7;
    // large enough for the sanitiser's allocator to fill fresh memory with garbage
    Reallocz(p, int, 4, 512);
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(p[i], i + 7);
    for (int i = 4; i < 512; ++i)
        ASSERT_EQ(p[i], 0) << i;
    Realloc(p, int, 2);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[1], 8);
    // an empty size is a block, not a failure (and not a hidden release)
    Realloc(p, int, 0);
    EXPECT_NE(p, nullptr);
    Free(p);

    // a fresh block is zero-filled whole, whatever the old count says
    char *fresh = NULL;
    Reallocz(fresh, char, 100, 200);
    ASSERT_NE(fresh, nullptr);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(fresh[i], 0) << i;
    Free(fresh);
    EXPECT_TRUE(log.messages().empty());
}

TEST(SaturatingCast, TruncatesTowardZeroAndSaturatesBeyondTheIntRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double v;
        int nan_value, expected;
    } cases[] = {
        {0.0, 7, 0},
        {-0.9, 7, 0},
        {2.9, 7, 2},
        {-2.9, 7, -2},
        {2147483646.9, 7, INT_MAX - 1},
        {2147483647.0, 7, INT_MAX},
        {2147483647.5, 7, INT_MAX},
        {2147483648.0, 7, INT_MAX},
        {1e300, 7, INT_MAX},
        {inf, 7, INT_MAX},
        {-2147483647.9, 7, INT_MIN + 1},
        {-2147483648.0, 7, INT_MIN},
        {-2147483648.9, 7, INT_MIN},
        {-2147483649.0, 7, INT_MIN},
        {-inf, 7, INT_MIN},
        {nan, 7, 7},
        {nan, INT_MIN, INT_MIN},
        {(double)9223372036854775807LL, 0, INT_MAX}, // a long long's own bounds
        {(double)(-9223372036854775807LL - 1), 0, INT_MIN},
    };
    for (const auto &c : cases)
        EXPECT_EQ(k_saturate_int(c.v, c.nan_value), c.expected) << c.v;
}

TEST(KAbort, CutsAt1023CharactersAndExitsThroughExit) {
#if !GTEST_HAS_DEATH_TEST
    GTEST_SKIP() << "no death tests: WebAssembly has no child process to exit in";
#else
    TempDir dir;
    std::string base = dir.path();
#ifdef _WIN32
    // Without fork the death test's child runs this test again from its
    // start: it takes the parent's folder from the environment.
    if (const char *parent = getenv("KTEST_KABORT_DIR"))
        base = parent;
    else
        _putenv_s("KTEST_KABORT_DIR", base.c_str());
#endif
    std::string err = base + "/stderr.txt";
    std::string pending = base + "/pending.txt";
    std::string text(2000, 'a');
    EXPECT_EXIT(
        {
            // unflushed output shows whether exit() ran the stream shutdown
            FILE *f = fopen(pending.c_str(), "w");
            if (!f)
                _exit(3);
            fputs("pending", f);
            if (!freopen(err.c_str(), "w", stderr))
                _exit(3);
            k_abort("%s", text.c_str());
        },
        testing::ExitedWithCode(1), "");
    EXPECT_EQ(read_file(err), std::string(1023, 'a'));
    EXPECT_EQ(read_file(pending), "pending");
#endif
}

TEST(FileExist, OnlyReadableFilesCount) {
    TempDir dir;
    std::string file = dir.write("there.txt", "x");
    std::string empty = dir.write("empty.txt", "");
    struct Case {
        std::string name;
        int expected;
    } cases[] = {
        {file, TRUE}, {empty, TRUE}, {dir.path(), FALSE}, {dir.file("missing.txt"), FALSE}, {"", FALSE},
    };
    for (const Case &c : cases)
        EXPECT_EQ(file_exist(c.name.c_str()), c.expected) << c.name;
    EXPECT_EQ(file_exist(NULL), FALSE);
#ifdef _WIN32
    EXPECT_EQ(file_exist("NUL"), FALSE) << "a device is no file";
#endif
}

#ifndef _WIN32
// Opening a FIFO for reading waits for a writer: the test runs in a child
// that an alarm ends should it ever wait.
TEST(FileExist, PipesSocketsAndDevicesAnswerAtOnceAsAbsent) {
#if !GTEST_HAS_DEATH_TEST
    GTEST_SKIP() << "WebAssembly under node: no FIFOs, sockets or child processes";
#else
    TempDir dir;
    std::string fifo = dir.file("fifo"), sock = dir.file("sock"), link = dir.file("link");
    std::string file = dir.write("there.txt", "x");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(sock.size(), sizeof(addr.sun_path));
    memcpy(addr.sun_path, sock.c_str(), sock.size() + 1);
    ASSERT_EQ(bind(s, (struct sockaddr *)&addr, sizeof(addr)), 0);
    ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
    EXPECT_EXIT(
        {
            alarm(10);
            int answers = file_exist(fifo.c_str()) | file_exist(sock.c_str()) << 1 |
                          file_exist("/dev/null") << 2 | (file_exist(link.c_str()) == TRUE) << 3;
            _exit(answers);
        },
        testing::ExitedWithCode(8), "")
        << "FIFO, socket and device absent, a link to a regular file present";
    close(s);
#endif
}
#endif

// The stream is open only for a regular file; everything else is refused
// at once and told apart from a missing file. The FIFO case runs in a child
// that an alarm ends should it ever wait.
TEST(FopenRegular, OpensOnlyRegularFilesAndSaysWhyNot) {
    TempDir dir;
    std::string file = dir.write("there.txt", "abc");
    struct Case {
        std::string name;
        bool opens;
        int not_regular;
    } cases[] = {
        {file, true, FALSE},
        {dir.file("missing.txt"), false, FALSE},
#ifdef _WIN32
        {"NUL", false, TRUE},
#else
        {dir.path(), false, TRUE},
        {"/dev/null", false, TRUE},
#endif
    };
    for (const Case &c : cases) {
        int not_regular = 7;
        FILE *f = k_fopen_regular(c.name.c_str(), "rb", &not_regular);
        EXPECT_EQ(f != nullptr, c.opens) << c.name;
        EXPECT_EQ(not_regular, c.not_regular) << c.name;
        if (f) {
            char got[4] = {};
            EXPECT_EQ(fread(got, 1, 3, f), 3u) << "reads block as a normal stream";
            EXPECT_STREQ(got, "abc");
            fclose(f);
        }
    }
    int not_regular = 7;
    EXPECT_EQ(k_fopen_regular(NULL, "r", &not_regular), nullptr);
    EXPECT_EQ(not_regular, FALSE);
    EXPECT_EQ(k_fopen_regular(file.c_str(), "r", NULL) != nullptr, true);
#if !defined(_WIN32) && GTEST_HAS_DEATH_TEST // (WebAssembly: no FIFOs, no child process)
    std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EXIT(
        {
            alarm(10);
            int flag = FALSE;
            FILE *f = k_fopen_regular(fifo.c_str(), "r", &flag);
            _exit(f == nullptr && flag == TRUE ? 5 : 6);
        },
        testing::ExitedWithCode(5), "");
#endif
}

#ifdef _WIN32
#define t_dup _dup
#define t_dup2 _dup2
#define t_close _close
#define t_open_now(fd) (_get_osfhandle(fd) != -1)
#else
#define t_dup dup
#define t_dup2 dup2
#define t_close close
#define t_open_now(fd) (fcntl(fd, F_GETFD) != -1)
#endif

// With a standard descriptor closed, the next file opened takes its number
// (standard error then writes into it). Closed ones are reopened onto the
// null device and the next open file gets a number above 2.
TEST(StdFds, ClosedStandardDescriptorsAreReopenedOntoTheNullDevice) {
#ifdef __EMSCRIPTEN__
    GTEST_SKIP() << "WebAssembly under node: the standard streams are node's own, no descriptors to copy or close";
#endif
    const int masks[] = {1, 2, 4, 7, 0};
    for (int mask : masks) {
        SCOPED_TRACE(mask);
        // every copy first: a copy made after a close would take the closed number
        int saved[3] = {-1, -1, -1};
        for (int fd = 0; fd < 3; fd++) {
            if (mask & (1 << fd)) {
                saved[fd] = t_dup(fd);
                ASSERT_GT(saved[fd], 2);
            }
        }
        for (int fd = 0; fd < 3; fd++)
            if (saved[fd] >= 0)
                t_close(fd);
        const int ok = k_open_std_fds();
        bool open[3];
        for (int fd = 0; fd < 3; fd++)
            open[fd] = t_open_now(fd);
#ifndef _WIN32
        // the null device: what is written vanishes, reading gives end of file
        struct stat null_dev, got;
        bool is_null = stat("/dev/null", &null_dev) == 0 && fstat(2, &got) == 0 && S_ISCHR(got.st_mode) &&
                       got.st_rdev == null_dev.st_rdev;
        char c;
        bool input_ends = read(0, &c, 0) == 0;
#endif
        FILE *next = tmpfile();
        int next_fd = next ? fileno(next) : -1;
        if (next)
            fclose(next);
        for (int fd = 0; fd < 3; fd++) {
            if (saved[fd] >= 0) {
                t_dup2(saved[fd], fd);
                t_close(saved[fd]);
            }
        }
        EXPECT_EQ(ok, TRUE);
        for (int fd = 0; fd < 3; fd++)
            EXPECT_TRUE(open[fd]) << "descriptor " << fd;
        EXPECT_GT(next_fd, 2);
#ifndef _WIN32
        if (mask & 4) {
            EXPECT_TRUE(is_null) << "standard error goes to the null device";
        }
        if (mask & 1) {
            EXPECT_TRUE(input_ends);
        }
#endif
    }
}

TEST(ProgPath, DirectoryAndNameOfThisExecutable) {
    char *dir = get_prog_dir();
    char *name = get_prog_name();
    ASSERT_NE(dir, nullptr);
    ASSERT_NE(name, nullptr);
#ifdef _WIN32
    // the C runtime's own record of the program's path, in the ANSI code
    // page (the library answers in UTF-8); Windows names the file with its
    // suffix and separates with backslashes
    ASSERT_NE(_pgmptr, nullptr);
    wchar_t wide[MAX_PATH];
    char self[4 * MAX_PATH];
    ASSERT_GT(MultiByteToWideChar(CP_ACP, 0, _pgmptr, -1, wide, MAX_PATH), 0);
    ASSERT_GT(WideCharToMultiByte(CP_UTF8, 0, wide, -1, self, sizeof(self), NULL, NULL), 0);
    EXPECT_EQ(std::string(dir) + "\\" + name, self);
    EXPECT_EQ(std::string(name), "test_common.exe");
    EXPECT_EQ(std::string(dir).find('/'), std::string::npos) << dir;
#else
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(std::string(dir), self.parent_path().string());
#ifdef __EMSCRIPTEN__
    // the executable running a WebAssembly module is node itself
    EXPECT_EQ(std::string(name), self.filename().string());
#else
    EXPECT_EQ(std::string(name), "test_common");
    EXPECT_EQ(self.filename().string(), "test_common");
#endif
#endif
    char *again = get_prog_dir();
    EXPECT_NE(again, dir);
    EXPECT_STREQ(again, dir);
    free(again);
    free(dir);
    free(name);
}

// Streams that already lead somewhere (the test runner's pipes, under wine
// too) are kept: no console is attached over them.
TEST(ParentConsole, StreamsThatLeadSomewhereAreKept) {
    const int out = fileno(stdout);
    const int err = fileno(stderr);
    EXPECT_EQ(k_attach_parent_console(), FALSE);
    EXPECT_EQ(fileno(stdout), out);
    EXPECT_EQ(fileno(stderr), err);
}

TEST(SystemMessageBox, RefusesNullTexts) {
    EXPECT_EQ(k_system_message_box(NULL, "text"), FALSE);
    EXPECT_EQ(k_system_message_box("title", NULL), FALSE);
}

#ifdef _WIN32
// The box stays until it is answered; a UTF-8 title reaches it whole. The
// player is a thread that answers the first box of this process.
TEST(SystemMessageBox, ShowsItsTitleUntilAnswered) {
    std::wstring seen;
    std::thread player([&seen] {
        for (int i = 0; i < 600; i++) {
            HWND box = NULL;
            while ((box = FindWindowExW(NULL, box, L"#32770", NULL)) != NULL) {
                DWORD pid = 0;
                GetWindowThreadProcessId(box, &pid);
                if (pid != GetCurrentProcessId())
                    continue;
                wchar_t title[64] = {0};
                GetWindowTextW(box, title, 64);
                seen = title;
                PostMessageW(box, WM_COMMAND, IDOK, 0);
                return;
            }
            Sleep(100);
        }
    });
    EXPECT_EQ(k_system_message_box("Quorvex \xe2\x80\x94 \xe6\x97\xa5\xe6\x9c\xac", "Unable to load font"), TRUE);
    player.join();
    EXPECT_EQ(seen, std::wstring(L"Quorvex \u2014 \u65e5\u672c"));
}
#else
TEST(SystemMessageBox, NoneOutsideWindows) {
    EXPECT_EQ(k_system_message_box("Quorvex", "Unable to load font"), FALSE);
}
#endif

} // namespace
