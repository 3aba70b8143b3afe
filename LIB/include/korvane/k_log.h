/** @file
 * k_log.h: one levelled, process-wide log.
 *
 * k_log(level, format, ...) stamps a message with its level name, the time
 * in seconds, and the source file, function and line of the call:
 *     "%s:%lld %s->%s:%d " message "\n"
 * A message is written only when its level does not exceed the threshold
 * (which starts at LOG_NULL: nothing is written until a program sets one).
 * Lines go to the log file once set_log_file opened one, else to standard
 * error; in the system journal mode (set_log_level(LOG_SYSJRNL)) each
 * message goes to the system's log instead (the event log on Windows,
 * syslog elsewhere) under the identity given to open_sysjrnl, or "NULL"
 * when none is set. Nothing is written to the stream in that mode, and a
 * message whose text cannot be made (the heap is exhausted) is dropped.
 *
 * A line written to the log file is flushed before k_log returns, so it is
 * in the file even when the process is killed or crashes right after
 * (standard error is unbuffered); write_safe_log flushes its text likewise.
 *
 * Threads: every function here may be called from any thread at any time.
 * The threshold and the mode are read and set atomically; the log file and
 * the journal identity are guarded by one lock, under which a line's three
 * writes are made, so lines of several threads never interleave. The lock is
 * taken only for a line that is written (a message above the threshold
 * costs one comparison). k_last_error is per thread. TS_LOG is the separate
 * mutex-guarded file log.
 *
 * asprintf and vasprintf are this library's own (k_asprintf, k_vasprintf):
 * the short names are macros onto them, whatever the C library offers
 * (unless KORVANE_NO_SHORT_NAMES is defined: k_common.h).
 */
#ifndef KORVANE_K_LOG_H
#define KORVANE_K_LOG_H

#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>

#include "k_common.h"

/* Levels, identical to the system log's values */
#define LOG_NULL -1   /**< as a threshold: nothing is written (the start state) */
#define LOG_EMERG 0   /**< the system is unusable (line name "EMERG") */
#define LOG_ALERT 1   /**< action must be taken at once ("ALERT") */
#define LOG_CRIT 2    /**< a critical condition ("CRITICAL") */
#define LOG_ERR 3     /**< a failure: the library's refusals and errors ("ERROR") */
#define LOG_WARNING 4 /**< a warning ("WARNING") */
#define LOG_NOTICE 5  /**< a normal but significant event ("NOTICE") */
#define LOG_INFO 6    /**< information ("INFO") */
#define LOG_DEBUG 7   /**< the library's null checks and repeated releases ("DEBUG") */

/* Output modes, also passed through set_log_level */
#define LOG_FILE -3     /**< lines to the log file of set_log_file (standard error until one is open) */
#define LOG_STDERR -4   /**< lines to standard error */
#define LOG_SYSJRNL 100 /**< messages to the system's log (syslog, or the Windows event log) */

/** Thread-safe log: a file and the mutex that guards its writes. Made by
 * open_safe_logging, closed by close_safe_logging, freed by its caller. */
typedef struct TS_LOG {
    pthread_mutex_t LOG_MUTEX; /**< guards every write to file and its closing */
    FILE *file;                /**< the open log file; null once closed or when it did not open */
} TS_LOG;

/** Writes one message at level, formatted as printf does, stamped with the
 * call site's file, function and line, when level does not exceed the
 * threshold (set_log_level). */
#define k_log(__LEVEL, ...) _k_log((__LEVEL), __FILE__, __func__, __LINE__, __VA_ARGS__)

#ifndef KORVANE_NO_SHORT_NAMES
/** the library's k_vasprintf, whatever the C library offers (not with
 * KORVANE_NO_SHORT_NAMES) */
#define vasprintf k_vasprintf
/** the library's k_asprintf, whatever the C library offers (not with
 * KORVANE_NO_SHORT_NAMES) */
#define asprintf k_asprintf
#endif

K_BEGIN_DECLS

/** Writes one message; callers use the k_log macro. Levels outside LOG_NULL
 * and 0 to 7 are discarded. */
void _k_log(int level, const char *file, const char *func, int line, const char *format, ...)
    K_PRINTF_FMT(5, 6);
/** LOG_FILE, LOG_STDERR or LOG_SYSJRNL set the output mode and leave the
 * threshold; any other value becomes the threshold. */
void set_log_level(const int log_level);
/** The threshold. */
int get_log_level(void);
/** Closes the current log file, if any, and opens file ("w", truncated) as
 * the new one; the mode becomes LOG_FILE either way. TRUE on success, FALSE
 * for a null name (nothing changed) or a file that cannot be opened (later
 * lines go to standard error; errno then holds fopen's reason). A file that
 * opens but cannot be written (a full disk) is said once on standard error,
 * at the first line it does not take: "<file> could not be written as the
 * log file (<reason>): the log is lost". */
int set_log_file(const char *file);
/** The current log file, or null; valid until set_log_file or k_log_reset
 * replaces it. */
FILE *get_log_file(void);
/** Stores a heap copy of identity as the system journal's source name,
 * replacing the previous one, and returns it (the module keeps it). Null
 * identity, or a copy that cannot be made: the null-check line and null,
 * nothing changed (the previous name stays). */
char *open_sysjrnl(const char *identity);
/** Releases the system journal's source name. */
void close_sysjrnl(void);
/** Puts the module back to its start state: log file closed, threshold
 * LOG_NULL, mode LOG_STDERR, no journal identity. For tests and for
 * programs that restart their logging. */
void k_log_reset(void);

/** The text of the last message at LOG_ERR or a more urgent level that the
 * calling thread wrote since it started, since k_log_reset (in any thread)
 * or since its own k_forget_last_error, kept whatever the threshold
 * and the output mode (without the line's prefix and final line breaks, cut
 * to 511 bytes): for a program that shows why it stopped elsewhere than in
 * the log, a box say. "" when there is none. The module owns the text, one
 * per thread, which the thread's next such message replaces. */
const char *k_last_error(void);
/** Empties the text k_last_error gives. */
void k_forget_last_error(void);

/** New heap text holding arg quoted as exactly one argument of a Windows
 * command line (the C runtime's parsing rules: enclosing quotes, quotes and
 * the backslashes before them escaped); null for a null arg or when the
 * heap is exhausted. The system journal on Windows passes every argument
 * of its event through it. */
char *k_quote_cmd_arg(const char *arg);

/** Characters (without terminator) that format needs, measured from a copy
 * of pargs (the caller's list stays usable); -1 on a formatting error. */
int _vscprintf_so(const char *format, va_list pargs);
/** Formats into a new heap buffer of exactly the needed size, stored in
 * *strp; returns the number of characters. -1 and *strp untouched when the
 * length cannot be computed, the allocation fails or the formatting fails.
 * The caller frees the buffer with free(). */
int k_vasprintf(char **strp, const char *fmt, va_list ap) K_PRINTF_FMT(2, 0);
/** Variadic form of vasprintf, same result. */
int k_asprintf(char **strp, const char *fmt, ...) K_PRINTF_FMT(2, 3);

/** Creates *log and opens pathname with the fopen mode opt. TRUE when the
 * file opened; FALSE for a null pathname, an allocation failure or a file
 * that does not open (the record then stays in *log without a file, and
 * the caller frees it); -1000 when *log is already an open log. */
int open_safe_logging(TS_LOG **log, const char *pathname, const char *opt);
/** Formats at most 2047 characters (longer text is cut) and writes them
 * unchanged under the lock: no header, no line break. TRUE; FALSE, writing
 * nothing, for a null log, a log without an open file or a formatting
 * error. */
int write_safe_log(TS_LOG *log, const char *pat, ...) K_PRINTF_FMT(2, 3);
/** Closes the file (if one is open) and clears the record's file under the
 * lock, so that a write running in another thread finishes first and every
 * write after it is a FALSE no-op. The mutex is not destroyed: it must stay
 * usable for those writers, so the record may be closed while other threads
 * still write, but freed (by the caller, with free) only once no thread can
 * reach it any more. TRUE; FALSE for a null log. */
int close_safe_logging(TS_LOG *log);

K_END_DECLS

#endif /* KORVANE_K_LOG_H */
