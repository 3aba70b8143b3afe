// Every allocation fails in turn. This program is linked with the
// allocator and the allocating calls that the library makes (malloc,
// calloc, realloc, free, strdup, fopen, fdopen, opendir, al_load_bitmap,
// al_destroy_bitmap) wrapped at link time (ld --wrap, tests/CMakeLists.txt):
// the wrappers below count the calls made while a scenario's operation
// runs and make the Nth one fail, for N = 1, 2, ... until the operation
// completes without meeting a failure. For every N the scenario checks the
// result and the log line its header documents for a failure, and what the
// caller's data must look like afterwards; every block and bitmap made
// during the run must be gone once the scenario has released what it owns.
// Only this program is wrapped: the library itself is built as everywhere.
//
// What the wrap cannot reach: allocations inside the C library (the FILE
// and buffers of fopen, the stream buffer of the first fprintf, the DIR of
// opendir, syslog's) and inside Allegro (a bitmap's pixels, the image
// decoders). fopen, opendir and al_load_bitmap are failure points as a
// whole instead, failing as they would when their own allocation fails.
// Allegro's allocations could be steered through al_set_memory_interface,
// but Allegro 5.2 does not survive them: al_create_bitmap, called by the
// PNG loader, dereferences the null of a failed allocation.
#include "allegro_start.h"
#include "anim_release.h"
#include "game_level_parts.h"
#include "gl_display.h"
#include "support.h"

#include <allegro5/allegro.h>
#include <allegro5/allegro_image.h>
#include <allegro5/allegro_primitives.h>
#include <korvane/k_anim.h>
#include <korvane/k_batch.h>
#include <korvane/k_list.h>
#include <korvane/k_log.h>
#include <korvane/k_particles.h>
#include <korvane/k_str.h>

#include "level.h"

#include <dirent.h>
#include <malloc.h> // malloc_usable_size
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define KTEST_LSAN 1
#endif

namespace fail {

bool armed = false;              // the operation under test is running
long long calls = 0;             // failure points met while armed
long long fail_at = 0;           // the call that fails; 0: none
const char *failed = nullptr;    // the kind of call that failed in this run
bool tracking = false;           // blocks and bitmaps are recorded
std::unordered_map<void *, const char *> *live = nullptr; // what is not given back yet

bool now(const char *kind) {
    if (!armed || ++calls != fail_at)
        return false;
    failed = kind;
    errno = ENOMEM;
    return true;
}

void *track(void *p, const char *kind) {
    if (p && tracking)
        (*live)[p] = kind;
    return p;
}

void untrack(void *p) {
    if (p && live)
        live->erase(p);
}

} // namespace fail

extern "C" {
void *__real_malloc(size_t size);
void *__real_calloc(size_t count, size_t size);
void *__real_realloc(void *ptr, size_t size);
void __real_free(void *ptr);
char *__real_strdup(const char *s);
FILE *__real_fopen(const char *path, const char *mode);
FILE *__real_fdopen(int fd, const char *mode);
DIR *__real_opendir(const char *path);
ALLEGRO_BITMAP *__real_al_load_bitmap(const char *path);
void __real_al_destroy_bitmap(ALLEGRO_BITMAP *bmp);

void *__wrap_malloc(size_t size) {
    return fail::now("malloc") ? nullptr : fail::track(__real_malloc(size), "malloc");
}
void *__wrap_calloc(size_t count, size_t size) {
    return fail::now("calloc") ? nullptr : fail::track(__real_calloc(count, size), "calloc");
}
void *__wrap_realloc(void *ptr, size_t size) {
    if (fail::now("realloc"))
        return nullptr;
    void *moved = __real_realloc(ptr, size);
    if (moved) {
        fail::untrack(ptr);
        fail::track(moved, "realloc");
    }
    return moved;
}
void __wrap_free(void *ptr) {
    fail::untrack(ptr);
    __real_free(ptr);
}
char *__wrap_strdup(const char *s) {
    return fail::now("strdup") ? nullptr : (char *)fail::track(__real_strdup(s), "strdup");
}
FILE *__wrap_fopen(const char *path, const char *mode) {
    return fail::now("fopen") ? nullptr : __real_fopen(path, mode);
}
// the stream of a file opened by descriptor first (k_fopen_regular): its
// allocation fails as fopen's does
FILE *__wrap_fdopen(int fd, const char *mode) {
    return fail::now("fopen") ? nullptr : __real_fdopen(fd, mode);
}
DIR *__wrap_opendir(const char *path) {
    return fail::now("opendir") ? nullptr : __real_opendir(path);
}
ALLEGRO_BITMAP *__wrap_al_load_bitmap(const char *path) {
    if (fail::now("al_load_bitmap"))
        return nullptr;
    return (ALLEGRO_BITMAP *)fail::track(__real_al_load_bitmap(path), "al_load_bitmap");
}
void __wrap_al_destroy_bitmap(ALLEGRO_BITMAP *bmp) {
    fail::untrack(bmp);
    __real_al_destroy_bitmap(bmp);
}
}

namespace {

using ktest::LogCapture;
using ktest::TempDir;

// What one run of a scenario sees: the log, the failure met (if any).
class Probe {
  public:
    LogCapture log{LOG_DEBUG};

    // Runs the operation with the failure armed.
    template <class F> auto run(F op) {
        fail::calls = 0;
        fail::armed = true;
        auto result = op();
        fail::armed = false;
        return result;
    }
    bool met() const { return fail::failed != nullptr; }
    std::string kind() const { return fail::failed ? fail::failed : "none"; }
    // True when an ERROR line holds needle.
    bool error(const std::string &needle) {
        std::string text = log.text();
        for (size_t at = 0; (at = text.find("ERROR:", at)) != std::string::npos; at++) {
            size_t end = text.find('\n', at);
            if (text.substr(at, end - at).find(needle) != std::string::npos)
                return true;
        }
        return false;
    }
    // The allocation failure line of k_common.h (or a function's own text
    // for the few calls that are no allocation of the library's).
    bool alloc_line() { return error("Error at line"); }
};

struct Scenario {
    const char *name;
    std::function<void(Probe &)> body;
};

// --------------------------------------------------------------- fixtures

std::string source_dir() {
    const char *env = getenv("KORVANE_SOURCE_DIR");
    return env ? env : KORVANE_SOURCE_DIR;
}

// content, length and capacity of a string, to compare before and after
struct Shape {
    std::string content;
    KSTRBYTE length, written;
    const char *data;
    bool operator==(const Shape &o) const {
        return content == o.content && length == o.length && written == o.written && data == o.data;
    }
};
Shape shape(const K_STR *s) {
    return {s->data ? std::string(s->data, (size_t)s->written) : std::string(), s->length, s->written,
            s->data};
}

// a string of the given capacity (beyond the text) holding text
K_STR *made(const char *text, KSTRBYTE capacity) {
    K_STR *s = new_kstr(capacity);
    if (s && text && !kstrcat_ex(s, text, (KSTRBYTE)strlen(text), 1, 0))
        free_kstr(&s);
    return s;
}

// The string made of text with its content padded by '.' until it fills
// every byte the allocator gave its block but the terminator's. Appends
// grow in place while the block has room, and allocators round requests up
// differently (glibc to 24 bytes and more, ASan not at all): only a block
// filled to its end makes every append below need a new one, in any build.
K_STR *made_full(const char *text, KSTRBYTE capacity) {
    K_STR *s = made(text, capacity);
    if (!s || !s->data)
        return s;
    while ((size_t)s->written + 1 < malloc_usable_size(s->data)) {
        if (!kstrcat_ex(s, ".", 1, 1, 1)) {
            free_kstr(&s);
            return NULL;
        }
    }
    return s;
}

// a K_STR operation that appends to a string whose block is full
// (made_full): TRUE and the content expected(the padded start), or FALSE
// with the string exactly as it was
void append_case(Probe &p, const char *start, KSTRBYTE capacity,
                 const std::function<std::string(const std::string &)> &expected,
                 const std::function<int(K_STR *)> &op) {
    K_STR *s = made_full(start, capacity);
    ASSERT_NE(s, nullptr);
    Shape before = shape(s);
    int ok = p.run([&] { return op(s); });
    if (p.met()) {
        EXPECT_FALSE(ok);
        EXPECT_TRUE(p.alloc_line());
        EXPECT_TRUE(shape(s) == before) << "a failed growth keeps the old buffer, capacity and content";
    } else {
        EXPECT_TRUE(ok);
        EXPECT_EQ(std::string(s->data, (size_t)s->written), expected(before.content));
    }
    free_kstr(&s);
}

// a constructor-like operation: a result, or null after the failure line
template <class T> void made_or_null(Probe &p, T *result, bool ok, const std::function<void(T *)> &release) {
    if (p.met()) {
        EXPECT_EQ(result, nullptr);
        EXPECT_TRUE(p.alloc_line());
    } else {
        EXPECT_NE(result, nullptr);
        EXPECT_TRUE(ok);
    }
    if (result)
        release(result);
}

int by_value(const void *a, const void *b) {
    return *(const int *)a - *(const int *)b;
}

std::vector<int> items(const LIST *list) {
    std::vector<int> out;
    for (const LIST_NODE *n = list->start; n; n = n->next)
        out.push_back(*(const int *)n->ptr);
    return out;
}

// a list of 10, 20, 30 (values owned by the caller), an insert of 25
void list_insert_case(Probe &p, const std::vector<int> &expected,
                      const std::function<int(LIST *, void *)> &insert) {
    static int values[] = {10, 20, 30};
    int item = 25;
    LIST *list = new_generic_list(0);
    ASSERT_NE(list, nullptr);
    for (int &v : values)
        ASSERT_TRUE(list_push(list, &v, NULL));
    int ok = p.run([&] { return insert(list, &item); });
    if (p.met()) {
        EXPECT_FALSE(ok);
        EXPECT_TRUE(p.error("Couldn't allocate new node"));
        EXPECT_EQ(items(list), (std::vector<int>{10, 20, 30}));
        EXPECT_EQ(list->nb_items, 3);
    } else {
        EXPECT_TRUE(ok);
        EXPECT_EQ(items(list), expected);
        EXPECT_EQ(list->nb_items, 4);
    }
    list_destroy(&list);
}

// the texts of a list made by scan_dir_ex in mode 0 or 1
std::vector<std::string> scanned(const LIST *list, int mode) {
    std::vector<std::string> out;
    for (const LIST_NODE *n = list->start; n; n = n->next)
        out.push_back(mode == 0 ? std::string((const char *)n->ptr) : std::string(_kstr((const K_STR *)n->ptr)));
    std::sort(out.begin(), out.end());
    return out;
}

void scan_case(Probe &p, int mode) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0700), 0);
    dir.write("a.txt", "a");
    dir.write("b.log", "b");
    dir.write("sub/c.txt", "c");
    dir.write("sub/d.txt", "d");
    std::vector<std::string> all = {dir.file("a.txt"), dir.file("sub/c.txt"), dir.file("sub/d.txt")};
    std::sort(all.begin(), all.end());
    LIST *list = new_generic_list(0);
    ASSERT_NE(list, nullptr);
    int ok = p.run([&] { return scan_dir_ex(dir.path().c_str(), "*.txt", list, 1, mode); });
    std::vector<std::string> got = scanned(list, mode);
    if (p.met()) {
        EXPECT_FALSE(ok) << "a scan that lost files to a failure is no success";
        EXPECT_TRUE(p.error(p.kind() == "opendir" ? "cannot open directory" : "Error at line"));
        // what was stored is real and stored once (an entry that could not
        // be examined may have been a file that does not match)
        for (const std::string &path : got)
            EXPECT_TRUE(std::find(all.begin(), all.end(), path) != all.end()) << path;
        EXPECT_EQ(std::adjacent_find(got.begin(), got.end()), got.end());
        EXPECT_TRUE(p.error("memory ran out") || p.kind() == "opendir");
    } else {
        EXPECT_TRUE(ok);
        EXPECT_EQ(got, all);
    }
    list_destroy(&list);
}

// a small cave with the game's tiles
std::string level_file(const TempDir &dir) {
    // the level's words are split at spaces: the tiles are copied beside it,
    // so that a source folder with a space in its path serves as well
    std::string tiles = dir.path() + "/";
    for (const char *tile : {"rock.png", "greywall.png", "redwall.png", "exit.png"})
        dir.write(tile, ktest::read_file(source_dir() + "/game/DATA/Levels/" + tile));
    return dir.write("level.txt", "30 13 1 0 0 16 16\n" + tiles + "rock.png " + tiles + "greywall.png " + tiles +
                                      "redwall.png " + tiles + "exit.png\n");
}

void write_strip(const std::string &path) {
    ALLEGRO_BITMAP *bmp = al_create_bitmap(8, 4);
    ASSERT_NE(bmp, nullptr);
    ASSERT_TRUE(al_save_bitmap(path.c_str(), bmp));
    al_destroy_bitmap(bmp);
}

using ktest::release_anim_lib;

const ALLEGRO_COLOR white = {1, 1, 1, 1};

// --------------------------------------------------------------- the table

const std::vector<Scenario> &scenarios() {
    static const std::vector<Scenario> table = {
        // K_STR constructors
        {"new_kstr",
         [](Probe &p) {
             K_STR *s = p.run([] { return new_kstr(100); });
             made_or_null<K_STR>(p, s, s && s->length == 100, [](K_STR *x) { free_kstr(&x); });
         }},
        {"char_to_kstr",
         [](Probe &p) {
             K_STR *s = p.run([] { return char_to_kstr("Quorvex"); });
             made_or_null<K_STR>(p, s, s && std::string(s->data) == "Quorvex", [](K_STR *x) { free_kstr(&x); });
         }},
        {"char_to_kstr_ex",
         [](Probe &p) {
             K_STR *s = NULL;
             int ok = p.run([&] { return char_to_kstr_ex("bytes", 5, &s); });
             EXPECT_EQ(ok == TRUE, s != nullptr) << "*to stays null on failure";
             made_or_null<K_STR>(p, s, ok, [](K_STR *x) { free_kstr(&x); });
         }},
        {"kstrdup",
         [](Probe &p) {
             K_STR *src = made("copy me", 20);
             ASSERT_NE(src, nullptr);
             Shape before = shape(src);
             K_STR *dup = p.run([&] { return kstrdup(src); });
             if (p.met()) {
                 EXPECT_TRUE(p.error("Error duplicating K_STR"));
             }
             EXPECT_TRUE(shape(src) == before);
             EXPECT_EQ(dup == nullptr, p.met());
             if (dup) {
                 EXPECT_EQ(std::string(dup->data), "copy me");
                 free_kstr(&dup);
             }
             free_kstr(&src);
         }},
        {"file_to_kstr",
         [](Probe &p) {
             TempDir dir;
             std::string path = dir.write("f.txt", "file content");
             K_STR *s = p.run([&] { return file_to_kstr(path.c_str()); });
             if (p.met()) {
                 EXPECT_EQ(s, nullptr);
                 EXPECT_TRUE(p.error(p.kind() == "fopen" ? "Unable to open" : "Unable to get a new kstr"));
             } else {
                 ASSERT_NE(s, nullptr);
                 EXPECT_EQ(std::string(s->data, (size_t)s->written), "file content");
             }
             if (s)
                 free_kstr(&s);
         }},
        {"kstr_to_file",
         [](Probe &p) {
             TempDir dir;
             std::string path = dir.file("out.txt");
             K_STR *s = made("written out", 20);
             int ok = p.run([&] { return kstr_to_file(s, path.c_str()); });
             if (p.met()) {
                 EXPECT_FALSE(ok);
                 EXPECT_TRUE(p.log.contains("Couldn't open " + path));
             } else {
                 EXPECT_TRUE(ok);
                 EXPECT_EQ(ktest::read_file(path), "written out");
             }
             free_kstr(&s);
         }},
        // appends
        {"kstrcat_ex growing",
         [](Probe &p) {
             append_case(p, "abc", 4, [](const std::string &was) { return was + "defgh"; }, [](K_STR *s) { return kstrcat_ex(s, "defgh", 5, 4, 1); });
         }},
        {"kstrcat from another string",
         [](Probe &p) {
             K_STR *src = made("0123456789", 11);
             append_case(p, "ab", 3, [](const std::string &was) { return was + "0123456789"; }, [&](K_STR *s) { return kstrcat(s, src); });
             free_kstr(&src);
         }},
        {"kstrcat of a string to itself",
         [](Probe &p) { append_case(p, "self", 5, [](const std::string &was) { return was + was; }, [](K_STR *s) { return kstrcat(s, s); }); }},
        {"kstrcat_ex of a part of itself",
         [](Probe &p) {
             append_case(p, "abcdef", 7, [](const std::string &was) { return was + "cde"; }, [](K_STR *s) { return kstrcat_ex(s, s->data + 2, 3, 2, 1); });
         }},
        {"kstrcat_bytes",
         [](Probe &p) {
             append_case(p, "x", 2, [](const std::string &was) { return was + "yz"; }, [](K_STR *s) {
                 const void *data = "yz";
                 return kstrcat_bytes(s, data);
             });
         }},
        {"kstrcat_bytes_ex into a string without buffer",
         [](Probe &p) {
             append_case(p, NULL, 0, [](const std::string &) { return std::string("raw"); }, [](K_STR *s) { return kstrcat_bytes_ex(s, "raw", 3); });
         }},
        {"resize_kstr",
         [](Probe &p) {
             append_case(p, "keep", 5, [](const std::string &was) { return was; }, [](K_STR *s) {
                 return k_resize_kstr_impl(s, 4096, __FILE__, __func__, __LINE__);
             });
         }},
        // formatting
        {"kstrprintf replacing a string it reads",
         [](Probe &p) {
             K_STR *s = made("old", 10);
             K_STR *r = p.run([&] { return kstrprintf(s, "%s+%d", s->data, 42); });
             EXPECT_EQ(r, s);
             if (p.met()) {
                 // the old string is gone either way
                 EXPECT_EQ(s, nullptr);
                 EXPECT_TRUE(p.alloc_line());
             } else {
                 ASSERT_NE(s, nullptr);
                 EXPECT_EQ(std::string(s->data), "old+42");
             }
             if (s)
                 free_kstr(&s);
         }},
        {"kstrprintf_cat on a null string",
         [](Probe &p) {
             K_STR *s = NULL;
             p.run([&] { return kstrprintf_cat(s, "%d apples", 3); });
             made_or_null<K_STR>(p, s, s && std::string(s->data) == "3 apples", [](K_STR *x) { free_kstr(&x); });
         }},
        {"kstrprintf_cat into a string without buffer",
         [](Probe &p) {
             append_case(p, NULL, 0, [](const std::string &) { return std::string("7 up"); },
                         [](K_STR *t) { return kstrprintf_cat(t, "%d %s", 7, "up") == t && t->written > 0; });
         }},
        {"kstrprintf_cat growing with its own text",
         [](Probe &p) {
             append_case(p, "twice ", 7, [](const std::string &was) { return was + was + "!"; }, [](K_STR *t) {
                 // the value is the string either way; a failure leaves it as it was
                 const KSTRBYTE was = t->written;
                 return kstrprintf_cat(t, "%s!", t->data) == t && t->written > was;
             });
         }},
        {"strprintf",
         [](Probe &p) {
             char *text = NULL;
             p.run([&] { return strprintf(text, "%s-%d", "lvl", 7); });
             made_or_null<char>(p, text, text && std::string(text) == "lvl-7", [](char *x) { free(x); });
         }},
        {"local_strdup",
         [](Probe &p) {
             char *dup = p.run([] { return local_strdup("copy"); });
             made_or_null<char>(p, dup, dup && std::string(dup) == "copy", [](char *x) { free(x); });
         }},
        {"asprintf",
         [](Probe &p) {
             char *text = NULL;
             int n = p.run([&] { return asprintf(&text, "%d-%s", 12, "ab"); });
             EXPECT_EQ(n, p.met() ? -1 : 5);
             EXPECT_EQ(text == nullptr, p.met()) << "*strp untouched on failure";
             free(text);
         }},
        {"write_and_fit from nothing",
         [](Probe &p) {
             char *buf = NULL;
             KSTRBYTE size = 0, written = 0;
             int ok = p.run([&] { return write_and_fit(&buf, &size, &written, "first text"); });
             if (p.met()) {
                 EXPECT_FALSE(ok);
                 EXPECT_TRUE(p.error("reallocation error"));
                 EXPECT_EQ(buf, nullptr);
                 EXPECT_EQ(size, 0);
                 EXPECT_EQ(written, 0);
             } else {
                 EXPECT_TRUE(ok);
                 EXPECT_EQ(std::string(buf), "first text");
             }
             free(buf);
         }},
        {"write_and_fit appending its own buffer across a growth",
         [](Probe &p) {
             char *buf = NULL;
             KSTRBYTE size = 0, written = 0;
             std::string text(1000, 'q');
             ASSERT_TRUE(write_and_fit(&buf, &size, &written, text.c_str()));
             char *was = buf;
             int ok = p.run([&] { return write_and_fit(&buf, &size, &written, buf); });
             if (p.met()) {
                 EXPECT_FALSE(ok);
                 EXPECT_TRUE(p.error("reallocation error"));
                 EXPECT_EQ(buf, was);
                 EXPECT_EQ(size, 1024);
                 EXPECT_EQ(written, 1000);
                 EXPECT_EQ(std::string(buf), text);
             } else {
                 EXPECT_TRUE(ok);
                 EXPECT_EQ(std::string(buf), text + text);
             }
             free(buf);
         }},
        // conversions and tokenisers
        {"str_to_int",
         [](Probe &p) {
             int v = -7;
             int ok = p.run([&] { return str_to_int("1234", &v, 10); });
             EXPECT_EQ(ok, !p.met());
             EXPECT_EQ(v, p.met() ? -7 : 1234) << "*i untouched on failure";
             if (p.met()) {
                 EXPECT_TRUE(p.error("Unable to Malloc( tmpstr"));
             }
         }},
        {"str_to_long_ex",
         [](Probe &p) {
             long v = -7;
             int ok = p.run([&] { return str_to_long_ex("x 99 y", 1, 4, &v, 0); });
             EXPECT_EQ(ok, !p.met());
             EXPECT_EQ(v, p.met() ? -7 : 99);
         }},
        {"str_to_int_nolog on bad text",
         [](Probe &p) {
             int v = -7;
             K_STR *infos = NULL;
             int ok = p.run([&] { return str_to_int_nolog("12ab", 0, 4, &v, 10, &infos); });
             EXPECT_FALSE(ok);
             EXPECT_EQ(v, -7);
             if (!p.met()) {
                 ASSERT_NE(infos, nullptr);
                 EXPECT_EQ(std::string(infos->data), "Impossible conversion for 12ab");
             }
             if (infos)
                 free_kstr(&infos);
         }},
        {"split",
         [](Probe &p) {
             char **parts = p.run([] { return split("a,,bb,c", ",", 1); });
             if (p.met()) {
                 EXPECT_EQ(parts, nullptr);
                 EXPECT_TRUE(p.alloc_line());
             } else {
                 ASSERT_NE(parts, nullptr);
                 EXPECT_EQ(split_count(parts), 4);
                 EXPECT_EQ(std::string(parts[2]), "bb");
             }
             free_split_result(&parts);
         }},
        {"str_replace",
         [](Probe &p) {
             char *out = p.run([] { return str_replace("a-b-c", "-", "+-+"); });
             made_or_null<char>(p, out, out && std::string(out) == "a+-+b+-+c", [](char *x) { free(x); });
         }},
        {"str_replace copying",
         [](Probe &p) {
             char *out = p.run([] { return str_replace("as is", NULL, "x"); });
             made_or_null<char>(p, out, out && std::string(out) == "as is", [](char *x) { free(x); });
         }},
        {"kfgets dropping a long line",
         [](Probe &p) {
             TempDir dir;
             std::string path = dir.write("lines.txt", std::string(100, 'L') + "\nnext\n");
             FILE *in = fopen(path.c_str(), "r");
             ASSERT_NE(in, nullptr);
             char buffer[16];
             char *got = p.run([&] { return kfgets(buffer, sizeof(buffer), in); });
             // with or without its scratch area, the cut line is dropped
             EXPECT_EQ(got, buffer);
             EXPECT_EQ(std::string(buffer), std::string(15, 'L'));
             EXPECT_EQ(std::string(kfgets(buffer, sizeof(buffer), in)), "next\n");
             fclose(in);
         }},
        {"scan_dir_ex storing texts", [](Probe &p) { scan_case(p, 0); }},
        {"scan_dir_ex storing K_STR strings", [](Probe &p) { scan_case(p, 1); }},
        // process helpers
        {"get_prog_dir and get_prog_name",
         [](Probe &p) {
             char *dir = NULL, *name = NULL;
             testing::internal::CaptureStderr();
             p.run([&] {
                 dir = get_prog_dir();
                 name = get_prog_name();
                 return 0;
             });
             std::string err = testing::internal::GetCapturedStderr();
             EXPECT_EQ((dir == nullptr) + (name == nullptr), p.met() ? 1 : 0);
             EXPECT_EQ(err, p.met() ? strerror(ENOMEM) : "") << "null after the system's text";
             if (name) {
                 EXPECT_EQ(std::string(name), "alloc_fail_test");
             }
             free(dir);
             free(name);
         }},
        {"k_quote_cmd_arg",
         [](Probe &p) {
             char *quoted = p.run([] { return k_quote_cmd_arg("a \"b\""); });
             EXPECT_EQ(quoted == nullptr, p.met());
             if (quoted) {
                 EXPECT_EQ(std::string(quoted), "\"a \\\"b\\\"\"");
             }
             free(quoted);
         }},
        // the list
        {"new_generic_list",
         [](Probe &p) {
             LIST *list = p.run([] { return new_generic_list(5); });
             made_or_null<LIST>(p, list, list && list->nb_max_items == 5, [](LIST *x) { list_destroy(&x); });
         }},
        {"list_push",
         [](Probe &p) {
             list_insert_case(p, {10, 20, 30, 25}, [](LIST *l, void *v) { return list_push(l, v, NULL); });
         }},
        {"list_unshift",
         [](Probe &p) {
             list_insert_case(p, {25, 10, 20, 30}, [](LIST *l, void *v) { return list_unshift(l, v, NULL); });
         }},
        {"list_push_sorted",
         [](Probe &p) {
             list_insert_case(p, {10, 20, 25, 30},
                              [](LIST *l, void *v) { return list_push_sorted(l, v, by_value, NULL); });
         }},
        {"list_unshift_sorted",
         [](Probe &p) {
             list_insert_case(p, {10, 20, 25, 30},
                              [](LIST *l, void *v) { return list_unshift_sorted(l, v, by_value, NULL); });
         }},
        // the log
        {"set_log_file",
         [](Probe &p) {
             TempDir dir;
             std::string path = dir.file("other.txt");
             testing::internal::CaptureStderr();
             int ok = p.run([&] { return set_log_file(path.c_str()); });
             std::string err = testing::internal::GetCapturedStderr();
             EXPECT_EQ(ok, !p.met());
             if (p.met()) {
                 EXPECT_NE(err.find("log_file is NULL"), std::string::npos) << err;
             }
             EXPECT_EQ(get_log_file() == nullptr, p.met()) << "later lines go to standard error";
             k_log_reset();
         }},
        {"open_sysjrnl",
         [](Probe &p) {
             char *first = open_sysjrnl("first");
             ASSERT_NE(first, nullptr);
             char *name = p.run([] { return open_sysjrnl("second"); });
             if (p.met()) {
                 EXPECT_EQ(name, nullptr);
                 EXPECT_TRUE(p.log.contains("copy is NULL"));
                 // the previous name stays, for close_sysjrnl to release
             } else {
                 ASSERT_NE(name, nullptr);
                 EXPECT_EQ(std::string(name), "second");
             }
             close_sysjrnl();
         }},
        {"k_log in the system journal mode",
         [](Probe &p) {
             open_sysjrnl("korvane-alloc-test");
             set_log_level(LOG_SYSJRNL);
             // a message whose text cannot be made is dropped, nothing else
             p.run([] {
                 k_log(LOG_DEBUG, "journal line %d", 1);
                 return 0;
             });
             close_sysjrnl();
             set_log_level(LOG_FILE);
         }},
        {"open_safe_logging",
         [](Probe &p) {
             TempDir dir;
             std::string path = dir.file("safe.txt");
             TS_LOG *log = NULL;
             int ok = p.run([&] { return open_safe_logging(&log, path.c_str(), "w"); });
             if (p.kind() == "fopen") {
                 EXPECT_FALSE(ok);
                 ASSERT_NE(log, nullptr) << "the record stays for the caller to free";
                 EXPECT_EQ(log->file, nullptr);
             } else if (p.met()) {
                 EXPECT_FALSE(ok);
                 EXPECT_EQ(log, nullptr);
                 EXPECT_TRUE(p.alloc_line());
             } else {
                 EXPECT_TRUE(ok);
                 EXPECT_TRUE(write_safe_log(log, "%s", "kept"));
             }
             if (log) {
                 close_safe_logging(log);
                 free(log);
             }
         }},
        // particle systems
        {"init_particle_system",
         [](Probe &p) {
             PARTICLE_SYSTEM kept = {}, *sys = &kept;
             int ok = p.run([&] { return init_particle_system(&sys, 10, 1, 2, 3, 4); });
             EXPECT_EQ(ok == TRUE, sys != &kept) << "a failure stores nothing";
             made_or_null<PARTICLE_SYSTEM>(p, sys == &kept ? nullptr : sys, ok,
                                           [](PARTICLE_SYSTEM *x) { free_particle_system(&x); });
         }},
        {"add_particle_ex",
         [](Probe &p) {
             PARTICLE_SYSTEM *sys = NULL;
             ASSERT_TRUE(init_particle_system(&sys, 10, 0, 0, 0, 0));
             ASSERT_TRUE(add_particle_ex(sys, 0, NORMAL_PART, 0, 0, 100, 2, white, 0, 0, 0, 0, 0, 0));
             int ok = p.run([&] {
                 return add_particle_ex(sys, 0, NORMAL_PART, 3, 4, 100, 2, white, 1, 1, 0, 0, 0, 0);
             });
             EXPECT_EQ(ok, !p.met());
             EXPECT_EQ(sys->list->nb_items, p.met() ? 1 : 2);
             if (p.met()) {
                 EXPECT_TRUE(p.alloc_line());
             }
             free_particle_system(&sys);
         }},
        {"draw_particle_batched",
         [](Probe &p) {
             // without its vertex buffers it draws the same pixels one shape at a time
             PARTICLE_SYSTEM *plain = NULL, *fast = NULL;
             ASSERT_TRUE(init_particle_system(&plain, 10, 0, 0, 0, 0));
             ASSERT_TRUE(init_particle_system(&fast, 10, 0, 0, 0, 0));
             for (int i = 0; i < 4; i++) {
                 const ALLEGRO_COLOR c = al_map_rgb(60 * i, 255 - 50 * i, 90);
                 ASSERT_TRUE(add_particle_ex(plain, -1, PIXEL_PART, 3 + 5 * i, 4 + 3 * i, 100, 1 + i, c, 0, 0,
                                             0, 0, 0, 0));
                 ASSERT_TRUE(add_particle_ex(fast, -1, PIXEL_PART, 3 + 5 * i, 4 + 3 * i, 100, 1 + i, c, 0, 0,
                                             0, 0, 0, 0));
             }
             ALLEGRO_BITMAP *a = al_create_bitmap(32, 32), *b = al_create_bitmap(32, 32);
             ASSERT_TRUE(a && b);
             ALLEGRO_BITMAP *old = al_get_target_bitmap();
             al_set_target_bitmap(a);
             al_clear_to_color(al_map_rgb(0, 0, 0));
             EXPECT_TRUE(draw_particle(plain, 0, 0, 32, 32, 50.0));
             al_set_target_bitmap(b);
             al_clear_to_color(al_map_rgb(0, 0, 0));
             EXPECT_TRUE(p.run([&] { return draw_particle_batched(fast, 0, 0, 32, 32, 50.0); }));
             al_set_target_bitmap(old);
             EXPECT_TRUE(ktest::same_pixels(a, b));
             al_destroy_bitmap(a);
             al_destroy_bitmap(b);
             free_particle_system(&plain);
             free_particle_system(&fast);
         }},
        {"k_batch growing",
         [](Probe &p) {
             // a batch that cannot grow draws what it holds and goes on in the
             // room it has, one that cannot start draws one call per shape:
             // the same pixels every way
             static_assert(120 * 10 > 4 * K_BATCH_FIRST_VERTICES, "the outlines below grow the batch");
             auto draw = [](K_BATCH *batch) {
                 for (int i = 0; i < 120; i++) { // 1200 vertices: three growths from the first room
                     const float x = (float)(i % 11) * 5.5f, y = (float)(i / 11) * 5.25f;
                     k_batch_rectangle(batch, x, y, x + 7.5f, y + 6, al_map_rgb(40 * (i % 6), 200 - i, 90),
                                       2);
                 }
                 k_batch_flush(batch);
             };
             ALLEGRO_BITMAP *a = al_create_bitmap(64, 64), *b = al_create_bitmap(64, 64);
             ASSERT_TRUE(a && b);
             ALLEGRO_BITMAP *old = al_get_target_bitmap();
             al_set_target_bitmap(a);
             al_clear_to_color(al_map_rgb(0, 0, 0));
             draw(nullptr);
             al_set_target_bitmap(b);
             al_clear_to_color(al_map_rgb(0, 0, 0));
             K_BATCH batch;
             const int ok = p.run([&] {
                 const int made = k_batch_init(&batch);
                 draw(&batch);
                 k_batch_free(&batch);
                 return made;
             });
             al_set_target_bitmap(old);
             EXPECT_EQ(ok == TRUE, !p.met() || p.kind() == "realloc");
             EXPECT_TRUE(ktest::same_pixels(a, b));
             al_destroy_bitmap(a);
             al_destroy_bitmap(b);
         }},
        // sprite animation
        {"create_anim_library",
         [](Probe &p) {
             ANIM_LIB *lib = p.run([] { return create_anim_library("lib", 3); });
             made_or_null<ANIM_LIB>(p, lib, lib && std::string(lib->name) == "lib", release_anim_lib);
         }},
        {"add_bmp_to_lib",
         [](Probe &p) {
             TempDir dir;
             std::string strip = dir.file("strip.png");
             write_strip(strip);
             std::string res = dir.write("strip.txt", "211282 4 4 2  0 0 5  1 1 6\n");
             ANIM_LIB *lib = create_anim_library("lib", 2);
             ASSERT_NE(lib, nullptr);
             int ok = p.run([&] { return add_bmp_to_lib(lib, 1, strip.c_str(), res.c_str()); });
             EXPECT_EQ(ok, !p.met());
             EXPECT_EQ(lib->gfxs[1] != nullptr, !p.met()) << "a failure leaves the slot empty";
             if (p.kind() == "fopen")
                 EXPECT_TRUE(p.error("Unable to open"));
             else if (p.kind() == "al_load_bitmap")
                 EXPECT_TRUE(p.error("Unable to load bitmap"));
             else if (p.met()) {
                 EXPECT_TRUE(p.alloc_line());
             } else
                 EXPECT_EQ(lib->gfxs[1]->nb_frames, 2u);
             release_anim_lib(lib);
         }},
        // the game
        {"bullet_hits through the hit grid",
         [](Probe &p) {
             // three monsters apart, a bullet inside each: whatever allocation
             // fails, the grid's or a blood particle's, every hit is made (a
             // grid that cannot be built leaves the test to the list walk)
             TempDir dir;
             std::string file = level_file(dir);
             LEVEL *lvl = load_level(file.c_str(), "res.txt", 1280, 800);
             ASSERT_NE(lvl, nullptr);
             while (MONSTER *m = list_shift(lvl->monster_list, MONSTER))
                 free(m);
             const double at[3][2] = {{100, 100}, {300, 100}, {500, 300}};
             for (const auto &xy : at) {
                 ASSERT_NE(ltest::add_monster(lvl, xy[0], xy[1]), nullptr);
                 PHYSICS bullet = {};
                 bullet.position[0] = xy[0] + 15;
                 bullet.position[1] = xy[1] - 15;
                 ASSERT_TRUE(add_particle(lvl->particle_system_bullets, -1, NORMAL_PART, -1, 1, white, bullet));
             }
             PLAYER player = {};
             player.attr.level = 1;
             player.attr.xp_to_level = 1000;
             const int hits = p.run([&] { return bullet_hits(lvl, &player); });
             EXPECT_EQ(hits, 3);
             EXPECT_EQ(player.attr.xp, 3 * LEVEL_XP_PER_KILL);
             for (LIST_NODE *n = lvl->monster_list->start; n; n = n->next)
                 EXPECT_LE(((MONSTER *)n->ptr)->attr.life, 0);
             free_level(&lvl);
         }},
        {"load_level",
         [](Probe &p) {
             TempDir dir;
             std::string file = level_file(dir);
             LEVEL *lvl = p.run([&] { return load_level(file.c_str(), "res.txt", 1280, 800); });
             // the first call opens the level file; a later open is a tile's,
             // whose size is read from its header before it is decoded
             const bool tile_failed =
                 p.kind() == "al_load_bitmap" || (p.kind() == "fopen" && fail::fail_at > 1);
             if (tile_failed) {
                 // a tile that cannot be loaded leaves its slot null; the level loads
                 ASSERT_NE(lvl, nullptr);
                 EXPECT_TRUE(p.error("could not load tile bmp"));
                 EXPECT_EQ(std::count(std::begin(lvl->tiles), std::end(lvl->tiles), nullptr), 1);
                 EXPECT_EQ(lvl->monster_list->nb_items, LEVEL_NB_MONSTERS);
             } else if (p.met()) {
                 EXPECT_EQ(lvl, nullptr) << "a failed allocation is a failed load";
                 EXPECT_TRUE(p.error(p.kind() == "fopen" ? file + " not found" : "Error at line"));
                 // past its record and line buffer, the loader names the level it could not make
                 EXPECT_TRUE(p.error(file) || p.log.contains("lvl is NULL") || p.log.contains("str is NULL"));
             } else {
                 ASSERT_NE(lvl, nullptr);
                 EXPECT_EQ(lvl->monster_list->nb_items, LEVEL_NB_MONSTERS);
                 EXPECT_NE(lvl->particle_system_bullets, nullptr);
                 EXPECT_NE(lvl->particle_system_effects, nullptr);
                 for (ALLEGRO_BITMAP *tile : lvl->tiles)
                     EXPECT_NE(tile, nullptr);
             }
             if (lvl)
                 free_level(&lvl);
         }},
    };
    return table;
}

class AllocationFailure : public ::testing::TestWithParam<size_t> {
  protected:
    static void SetUpTestSuite() { ktest::start_allegro(ktest::MEMORY_BITMAPS); }
};

TEST_P(AllocationFailure, EveryPointInTurn) {
    const Scenario &sc = scenarios()[GetParam()];
    std::unordered_map<void *, const char *> live;
    long long points = 0;
    for (long long n = 1;; n++) {
        SCOPED_TRACE(std::string(sc.name) + ", failure point " + std::to_string(n));
        live.clear();
        fail::live = &live;
        fail::failed = nullptr;
        fail::fail_at = n;
        fail::tracking = true;
        {
            Probe p;
            sc.body(p);
        }
        fail::tracking = false;
        fail::fail_at = 0;
        bool met = fail::failed != nullptr;
        for (const auto &block : live)
            ADD_FAILURE() << "not given back: a block from " << block.second << " (failing "
                          << (met ? fail::failed : "nothing") << ")";
        fail::live = nullptr;
        if (!met || HasFailure())
            break;
        points = n;
    }
    // every row allocates: none met means the wrap did not reach the code
    EXPECT_GT(points, 0) << "no failure point met";
#ifdef KTEST_LSAN
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "LeakSanitizer found a leak";
#endif
    RecordProperty("failure_points", (int)points);
    printf("%s: %lld failure points\n", sc.name, points);
}

std::string scenario_name(const ::testing::TestParamInfo<size_t> &info) {
    std::string name = scenarios()[info.param].name;
    for (char &c : name)
        if (!isalnum((unsigned char)c))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, AllocationFailure, ::testing::Range<size_t>(0, scenarios().size()),
                         scenario_name);

} // namespace
