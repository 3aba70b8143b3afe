/** @file
 * k_common.h: shared definitions of the korvane library.
 *
 * Truth values, small printing and arithmetic helpers, the checked
 * allocation macros and the process helpers (fatal stop, readable-file test,
 * the running executable's directory and name, the parent's console and the
 * system's message box for a windowed program).
 *
 * Allocation macros log through k_log (k_log.h):
 *  - Malloc(ptr, type, count): ptr becomes a zero-filled array of count
 *    elements, or null after the LOG_ERR allocation failure line.
 *  - Realloc(ptr, type, count): ptr resized to count elements. On failure
 *    the old block is released, ptr becomes null and the failure line is
 *    written (the block is never leaked).
 *  - Reallocz(ptr, type, old, new): as Realloc, and the part grown beyond
 *    old elements is zero-filled.
 *  - Free(ptr): releases a set pointer and nulls it; on a null pointer it
 *    writes the LOG_DEBUG release line instead. FreeNoLog is silent.
 *  - Alloca(ptr, size): a zero-filled stack block; ptr may be any
 *    assignable expression, such as (*pp), in C and in C++.
 *  - __k_assert(expr, action): when expr is null or false, writes the
 *    LOG_DEBUG null-check line naming expr, then runs action (as a rule
 *    "return FALSE" or "return NULL").
 * Element counts are checked against overflow of count * sizeof(type): an
 * overflowing request fails like an allocation failure.
 *
 * Every function of the library has C linkage, so C programs can use it.
 * Names that the C library also owns (asprintf, vasprintf, strcasestr) are
 * object-like macros onto k_-prefixed symbols, defined after the system
 * headers that declare the C library's versions: callers write the short
 * name and reach the library's function.
 *
 * Every function-like macro of the library evaluates each of its arguments
 * exactly once (a name that is only written into a log line, such as Free's
 * pointer text, is not evaluated for it): Free(ptrs[i++]) releases one block.
 * In C that needs the compiler's __typeof__ (GCC, Clang) or C23's typeof,
 * and MIN and MAX are statement expressions (GCC, Clang), so neither is a
 * constant expression.
 *
 * Short names for programs that have their own: define KORVANE_NO_SHORT_NAMES
 * before the first korvane header (as NOMINMAX for windows.h) and the headers
 * leave out every short generic macro: TRUE, FALSE, EMPTY, MIN, MAX, _str,
 * _strw, Malloc, Realloc, Reallocz, Free, FreeNoLog and Alloca here, and the
 * asprintf, vasprintf and strcasestr macros of k_log.h and k_str.h, so those
 * names are the C library's again. Everything else stays: the functions
 * under their own names (k_asprintf, k_vasprintf, k_strcasestr,
 * k_calloc_array, ...) and the macros whose names are the library's own
 * (k_log, __k_assert, free_kstr, kstrprintf, list_foreach, the LOG_ levels).
 * The library itself is built without it, and the game uses the short names.
 *
 * Every header may be included inside extern "C" { }: what must have C++
 * linkage (templates, overloads) is marked extern "C++" where it is.
 */
#ifndef KORVANE_K_COMMON_H
#define KORVANE_K_COMMON_H

#include <errno.h>
#include <limits.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#ifdef _WIN32
#include <malloc.h>
#else
#include <alloca.h>
#endif

/* The library is compiled with hidden visibility: what its public headers
 * declare between K_BEGIN_DECLS and K_END_DECLS is all that a shared build
 * exports. (The helpers of the macros are left out of the reference.) */
/** @cond K_INTERNAL */
#if defined(__GNUC__) && !defined(_WIN32)
#define K_EXPORT_BEGIN _Pragma("GCC visibility push(default)")
#define K_EXPORT_END _Pragma("GCC visibility pop")
#else
#define K_EXPORT_BEGIN
#define K_EXPORT_END
#endif
/** @endcond */

/* one line each, like the C forms below (clang-format would break each over three lines) */
/* clang-format off */
#ifdef __cplusplus
#define K_BEGIN_DECLS extern "C" { K_EXPORT_BEGIN
#define K_END_DECLS K_EXPORT_END }
#else
/** Opens the library's declarations: C linkage in C++, and exported from a
 * shared build (what lies between it and K_END_DECLS is the library's API). */
#define K_BEGIN_DECLS K_EXPORT_BEGIN
/** Closes what K_BEGIN_DECLS opened. */
#define K_END_DECLS K_EXPORT_END
#endif
/* clang-format on */

/** @cond K_INTERNAL */
/* Binds a name to a macro argument, evaluated here once:
 * K_ONCE_VALUE(name, expr) declares a constant copy of expr's value (an
 * array decays to a pointer), K_ONCE_ADDRESS(name, lvalue) a constant
 * pointer to lvalue, through which the macro reads and writes it. */
#ifdef __cplusplus
#define K_ONCE_VALUE(__NAME, __EXPR) auto const __NAME = (__EXPR)
#define K_ONCE_ADDRESS(__NAME, __LVALUE) auto *const __NAME = &(__LVALUE)
#elif defined(__GNUC__) || defined(__clang__)
#define K_ONCE_VALUE(__NAME, __EXPR) __typeof__(__EXPR) const __NAME = (__EXPR)
#define K_ONCE_ADDRESS(__NAME, __LVALUE) __typeof__(__LVALUE) *const __NAME = &(__LVALUE)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 202311L
#define K_ONCE_VALUE(__NAME, __EXPR) typeof(__EXPR) const __NAME = (__EXPR)
#define K_ONCE_ADDRESS(__NAME, __LVALUE) typeof(__LVALUE) *const __NAME = &(__LVALUE)
#endif
/** @endcond */

/** p, or the literal "NULL" when p is null (what _str gives) */
static inline const char *k_text_or_null(const char *p) {
    return p ? p : "NULL";
}
/** p, or a blank when p is null (what _strw gives) */
static inline const char *k_text_or_blank(const char *p) {
    return p ? p : " ";
}
/** a K_STR's data, or "NULL" when the string or its buffer is missing
 * (k_kstr_text and k_kstr_data are in k_str.h) */
#define _kstr(__PTR) k_kstr_text(__PTR)
/** a K_STR's data, or a null pointer */
#define _kstrp(__PTR) k_kstr_data(__PTR)

#ifndef KORVANE_NO_SHORT_NAMES
#ifndef TRUE
/** success, and the true value of a test (left as it is when already defined) */
#define TRUE 1
#endif
#ifndef FALSE
/** failure, and the false value of a test (left as it is when already defined) */
#define FALSE 0
#endif
#ifndef EMPTY
/** third state of a tri-state result (left as it is when already defined) */
#define EMPTY 2
#endif

/** p, or the literal "NULL" when p is null: k_text_or_null(p) */
#define _str(__PTR) k_text_or_null(__PTR)
/** p, or a blank when p is null: k_text_or_blank(p) */
#define _strw(__PTR) k_text_or_blank(__PTR)

/** @cond K_INTERNAL */
/* each use of MIN and MAX names its copies apart, by __COUNTER__, so that
 * MIN(MIN(a, b), c) shadows nothing */
#define K_CAT_(__X, __Y) __X##__Y
#define K_CAT(__X, __Y) K_CAT_(__X, __Y)
#define K_PICK_(__A, __B, __OP, __N)                                                                 \
    __extension__({                                                                                  \
        K_ONCE_VALUE(K_CAT(k_pick_a_, __N), (__A));                                                  \
        K_ONCE_VALUE(K_CAT(k_pick_b_, __N), (__B));                                                  \
        (K_CAT(k_pick_a_, __N) __OP K_CAT(k_pick_b_, __N)) ? K_CAT(k_pick_a_, __N)                   \
                                                            : K_CAT(k_pick_b_, __N);                 \
    })
/** @endcond */
#ifndef MIN
/** the smaller of a and b, in the type the comparison gives; each evaluated
 * once (a GNU statement expression: GCC and Clang) */
#define MIN(__A, __B) K_PICK_(__A, __B, <, __COUNTER__)
#endif
#ifndef MAX
/** the larger of a and b, as MIN */
#define MAX(__A, __B) K_PICK_(__A, __B, >, __COUNTER__)
#endif
#endif /* KORVANE_NO_SHORT_NAMES */

#if defined(__MINGW32__)
/* mingw-w64 builds the library with its C99 stdio (__USE_MINGW_ANSI_STDIO),
 * whose formats are the GNU ones, not the Microsoft runtime's */
#define K_PRINTF_FMT(__F, __A) __attribute__((format(gnu_printf, __F, __A)))
#define K_NORETURN __attribute__((noreturn))
#elif defined(__GNUC__) || defined(__clang__)
#define K_PRINTF_FMT(__F, __A) __attribute__((format(printf, __F, __A)))
#define K_NORETURN __attribute__((noreturn))
#else
/** Marks a function whose argument F is a printf format and whose
 * arguments from A on are its values, so that the compiler checks them. */
#define K_PRINTF_FMT(__F, __A)
/** Marks a function that never returns. */
#define K_NORETURN
#endif

/* the logging macro that the macros below expand to */
#include "k_log.h"

K_BEGIN_DECLS

/** Zero-filled array of count elements of size bytes, null when count is
 * negative, when count * size overflows or when the heap is exhausted. A
 * count of 0 still gives a (one-byte) block, so null always means failure. */
void *k_calloc_array(long long count, size_t size);
/** ptr resized to count elements of size bytes (ptr null: a new block); the
 * grown part beyond old_count elements (beyond 0 for a new block) is
 * zero-filled when zero_grown is set. A count of 0 keeps a one-byte block.
 * On failure the old block is released and null is returned. */
void *k_realloc_array(void *ptr, long long old_count, long long count, size_t size, int zero_grown);

/** Writes the formatted message (at most 1023 characters, no line break
 * added) to standard error and ends the process with exit status 1 through
 * exit(), so that exit handlers run. Does not return. */
void k_abort(const char *format, ...) K_NORETURN K_PRINTF_FMT(1, 2);
/** TRUE when filename names a regular file (links followed) that can be
 * opened for reading, else FALSE. Anything else counts as absent: a
 * directory, a named pipe (FIFO), a socket, a character or block device.
 * Never blocks, whatever the file is (a FIFO without writer included), and
 * logs nothing. */
int file_exist(const char *filename);
/** filename opened for reading with mode ("r" or "rb") when it names a
 * regular file (links followed), else null. Never blocks, whatever the file
 * is: a directory, a FIFO (without writer too), a socket or a device is
 * refused at once, and *not_regular (when not null) then becomes TRUE; it is
 * FALSE for every other result (opened, missing, unreadable, null argument).
 * The caller closes the stream. Logs nothing. */
FILE *k_fopen_regular(const char *filename, const char *mode, int *not_regular);
/** Makes sure the standard descriptors 0, 1 and 2 are open, as daemons do:
 * each closed one is opened onto the null device (input for 0, output for 1
 * and 2), so that the next file the process opens cannot take its number
 * and receive what was meant for standard error. Call it first in main,
 * before anything opens a file. TRUE when all three are open afterwards,
 * FALSE when one could not be opened. Logs nothing. */
int k_open_std_fds(void);
/** New heap copy of the running executable's directory (from /proc/self/exe
 * on Linux; on Windows GetModuleFileNameW, in UTF-8 whatever the code page,
 * with backslashes), or null after the system's error text on standard
 * error: a path beyond the system's limit (260 UTF-16 units on Windows),
 * an exhausted heap. The caller frees it. */
char *get_prog_dir(void);
/** New heap copy of the running executable's file name, or null after the
 * system's error text on standard error. The caller frees it. */
char *get_prog_name(void);

/** For a program built as a windowed one (Windows' GUI subsystem), which the
 * system starts without standard streams: when standard output or error has
 * no handle (a double-click, a shortcut) and the program was started from a
 * console (cmd, PowerShell), attaches to that console and points the
 * streams that had nothing at it; a stream that already leads somewhere (a
 * pipe, a file, a redirection) is kept. TRUE when a console was attached,
 * FALSE otherwise (nothing to do, no parent console, or not Windows).
 * Call it first in main, before anything is written and before
 * k_open_std_fds (which would give the streams without a handle the null
 * device). */
int k_attach_parent_console(void);
/** Shows the system's own message box with title and text (UTF-8) and an OK
 * button, and returns once it is closed: for a failure that must be seen
 * when nothing else can show it (the windowing library did not start).
 * TRUE when the box was shown; FALSE where the system has no box of its
 * own (everything but Windows), for a null title or text, or when it could
 * not be shown. */
int k_system_message_box(const char *title, const char *text);

K_END_DECLS

/** v truncated toward zero to an int, defined for every double where a cast
 * is not: a value beyond the int range gives the nearer bound, NaN gives
 * nan_value. An integer of any width converted to double saturates
 * exactly (the bounds are exact doubles). */
static inline int k_saturate_int(double v, int nan_value) {
    /* in range first: two comparisons on the path every cell query takes; NaN fails both */
    if (v > (double)INT_MIN && v < (double)INT_MAX)
        return (int)v;
    if (v != v)
        return nan_value;
    return v > 0 ? INT_MAX : INT_MIN;
}

/** When ptr is null or false: writes the LOG_DEBUG null-check line "%s is
 * NULL at line %d of %s" naming the expression, then runs action (as a rule
 * "return FALSE" or "return NULL"). */
#define __k_assert(__PTR, __ACTION)                                                                  \
    do {                                                                                             \
        if (!(__PTR)) {                                                                              \
            k_log(LOG_DEBUG, "%s is NULL at line %d of %s", #__PTR, __LINE__, __FILE__);            \
            __ACTION;                                                                                \
        }                                                                                            \
    } while (0)

/** @cond K_INTERNAL */
#define K_ALLOC_FAILURE_LINE(__PTR, __STRUCT, __SIZE)                                                \
    k_log(LOG_ERR, "( %s *)malloc( %s * sizeof( %d ) ) Error at line %d of %s \n", #__PTR, #__STRUCT, \
          (int)(__SIZE), __LINE__, __FILE__)
/** @endcond */

#ifndef KORVANE_NO_SHORT_NAMES
/** ptr becomes a zero-filled array of count elements of type, or null after
 * the LOG_ERR allocation failure line (also for a count that overflows). */
#define Malloc(__PTR, __STRUCT, __SIZE)                                                              \
    do {                                                                                             \
        K_ONCE_ADDRESS(k_alloc_holder_, __PTR);                                                      \
        const long long k_alloc_count_ = (long long)(__SIZE);                                        \
        *k_alloc_holder_ = (__STRUCT *)k_calloc_array(k_alloc_count_, sizeof(__STRUCT));             \
        if (!*k_alloc_holder_) K_ALLOC_FAILURE_LINE(__PTR, __STRUCT, k_alloc_count_);                \
    } while (0)

/** ptr resized to count elements of type; on failure the old block is
 * released, ptr becomes null and the allocation failure line is written. */
#define Realloc(__PTR, __STRUCT, __SIZE)                                                             \
    do {                                                                                             \
        K_ONCE_ADDRESS(k_alloc_holder_, __PTR);                                                      \
        const long long k_alloc_count_ = (long long)(__SIZE);                                        \
        *k_alloc_holder_ =                                                                           \
            (__STRUCT *)k_realloc_array(*k_alloc_holder_, 0, k_alloc_count_, sizeof(__STRUCT), 0);   \
        if (!*k_alloc_holder_) K_ALLOC_FAILURE_LINE(__PTR, __STRUCT, k_alloc_count_);                \
    } while (0)

/** As Realloc to count elements, with the part grown beyond old elements
 * zero-filled. */
#define Reallocz(__PTR, __STRUCT, __OLDSIZE, __SIZE)                                                 \
    do {                                                                                             \
        K_ONCE_ADDRESS(k_alloc_holder_, __PTR);                                                      \
        const long long k_alloc_old_ = (long long)(__OLDSIZE);                                       \
        const long long k_alloc_count_ = (long long)(__SIZE);                                        \
        *k_alloc_holder_ = (__STRUCT *)k_realloc_array(*k_alloc_holder_, k_alloc_old_, k_alloc_count_, \
                                                       sizeof(__STRUCT), 1);                         \
        if (!*k_alloc_holder_) K_ALLOC_FAILURE_LINE(__PTR, __STRUCT, k_alloc_count_);                \
    } while (0)

/** Releases a set ptr and nulls it; on a null ptr writes the LOG_DEBUG
 * release line "Free( %s ) already done or NULL at line %d of %s" instead. */
#define Free(__PTR)                                                                                  \
    do {                                                                                             \
        K_ONCE_ADDRESS(k_free_holder_, __PTR);                                                       \
        if (*k_free_holder_) {                                                                       \
            free((void *)*k_free_holder_);                                                           \
            *k_free_holder_ = NULL;                                                                  \
        } else {                                                                                     \
            k_log(LOG_DEBUG, "Free( %s ) already done or NULL at line %d of %s \n", #__PTR, __LINE__, \
                  __FILE__);                                                                         \
        }                                                                                            \
    } while (0)

/** As Free, without the line for a null ptr. */
#define FreeNoLog(__PTR)                                                                             \
    do {                                                                                             \
        K_ONCE_ADDRESS(k_free_holder_, __PTR);                                                       \
        if (*k_free_holder_) {                                                                       \
            free((void *)*k_free_holder_);                                                           \
            *k_free_holder_ = NULL;                                                                  \
        }                                                                                            \
    } while (0)

/* alloca cannot be wrapped in a function: the block lives in the caller's
 * frame. (In C++ the block is cast to the holder's own type: +*holder is
 * that pointer type without the reference an expression such as (*pp) has.) */
/** @cond K_INTERNAL */
#ifdef __cplusplus
#define K_ALLOCA_CAST(__HOLDER) (decltype(+*(__HOLDER)))
#else
#define K_ALLOCA_CAST(__HOLDER)
#endif
/** @endcond */
/** ptr (any assignable expression, such as (*pp)) becomes a zero-filled
 * stack block of size bytes in the caller's frame, or null after the
 * LOG_ERR line "%s=alloca( %d ) Error at line %d of %s". */
#define Alloca(__PTR, __SIZE)                                                                        \
    do {                                                                                             \
        K_ONCE_ADDRESS(k_alloca_holder_, __PTR);                                                     \
        const size_t k_alloca_size_ = (size_t)(__SIZE);                                              \
        *k_alloca_holder_ = K_ALLOCA_CAST(k_alloca_holder_) alloca(k_alloca_size_);                  \
        if (!*k_alloca_holder_)                                                                      \
            k_log(LOG_ERR, "%s=alloca( %d ) Error at line %d of %s \n", #__PTR, (int)k_alloca_size_, \
                  __LINE__, __FILE__);                                                               \
        else                                                                                         \
            memset((void *)*k_alloca_holder_, 0, k_alloca_size_);                                    \
    } while (0)
#endif /* KORVANE_NO_SHORT_NAMES */

#endif /* KORVANE_K_COMMON_H */
