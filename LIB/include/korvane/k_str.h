/** @file
 * k_str.h: the growable byte string K_STR and the string helpers of korvane.
 *
 * A K_STR is a record (data, length, written) and a separate heap buffer:
 *  - length is the capacity, written the number of content bytes at the
 *    start of data; both are KSTRBYTE, so no string holds more bytes than a
 *    signed 32-bit count can express.
 *  - A string created with size 0 has no buffer (data null, length 0,
 *    written 0) until something is appended to it.
 *  - Otherwise written < length: one byte always stays free after the
 *    content, and every byte from written up to length is zero. data
 *    therefore reads as a C string whenever the content holds no zero byte;
 *    the content itself may be binary.
 *  - The heap block behind data holds at least length bytes, often more: a
 *    growth by kstrcat_ex (and its wrappers) or kstrprintf_cat that needs a
 *    new block takes half as much again, and later growths use that room
 *    (or the allocator's own) without moving the content. So many small
 *    appends cost time in proportion to the bytes appended; the length
 *    reported stays the one the growth rules give. Bytes past length are
 *    not the string's.
 *  - Whoever holds the K_STR pointer owns the record and its buffer; every
 *    free releases both. The frees that take the holder's address leave the
 *    holder's pointer null, so a second free is a logged no-op.
 *
 * Nothing here aborts: a failure is FALSE or a null pointer plus log lines
 * (the null-check line and the allocation failure line of k_common.h). A size
 * that a KSTRBYTE cannot count is refused before anything is allocated or
 * copied. A growth that fails leaves the string as it was (old buffer and
 * capacity), still valid for its holder to free.
 *
 * No lock is taken anywhere: a string must not be used by two threads at once.
 */
#ifndef KORVANE_K_STR_H
#define KORVANE_K_STR_H

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>

#include "k_common.h"
#include "k_log.h"
#include "k_list.h"

/** inclusion marker of the string module */
#define K_STRFUNC 1

/** byte count, capacity, position and iterator of the string module */
typedef int32_t KSTRBYTE;

/** largest value a KSTRBYTE holds */
#define K_STR_MAX_BYTES INT32_MAX

/** growable byte string: see the invariants above */
typedef struct K_STR {
    char *data;       /**< the buffer; null only in a string created with size 0 */
    KSTRBYTE length;  /**< capacity: usable bytes of the buffer */
    KSTRBYTE written; /**< content bytes, from the first byte of data */
} K_STR;

K_BEGIN_DECLS

/** New string of capacity size (buffer of size + 1 zeroed bytes), or with no
 * buffer for size 0; null on allocation failure or a negative size. The
 * caller frees it with free_kstr. */
K_STR *new_kstr(KSTRBYTE size);
/** Sets written to 0 and zero-fills the capacity, which is kept. FALSE for a
 * null string or a string without buffer. */
int empty_kstr(K_STR *kstr);
/** Frees *ptr and its buffer and sets *ptr to null: TRUE; FALSE after the
 * null-check line when *ptr is already null. ptr itself must be valid. */
int _free_kstr(K_STR **ptr);
/** As _free_kstr, silent on a null string; always TRUE. */
int free_kstr_nolog(K_STR **ptr);
/** Frees the string ptr (a K_STR *) and its buffer; nothing for null. The
 * item destructor for lists: the holder's pointer is not cleared. */
void free_kstr_ptr(void *ptr);
/** The same as free_kstr_ptr. */
void free_kstr_ptr_nolog(void *ptr);

/** Stores in *to a new string of the nboct bytes at from (capacity nboct + 1,
 * buffer nboct + 2 bytes): TRUE. *to must be null on entry: a set
 * destination is refused with FALSE and left as it was. FALSE also for a
 * negative or too large nboct, a null from with nboct > 0, or an allocation
 * failure (*to then stays null). */
int char_to_kstr_ex(const char *from, KSTRBYTE nboct, K_STR **to);
/** New string holding the C text src without its terminator, or null. */
K_STR *char_to_kstr(const char *src);
/** New string holding the whole file (capacity its stat size + 1; a file that
 * shrank since the stat gives only the bytes read), or null: for a null name,
 * a file that cannot be stat'ed, opened or read, an empty file, a file too
 * large for a KSTRBYTE, and a name that is not a regular file (a directory, a
 * FIFO, a device: refused at once with "%s is not a regular file", never
 * waiting for a writer). The caller frees it with free_kstr. */
K_STR *file_to_kstr(const char *filename);
/** Writes the content to out with one fwrite; the stream is neither flushed
 * nor closed, and lock has no effect. TRUE; FALSE for a null argument, a
 * short write or a stream error (each logged). */
int kstr_to_fd(K_STR *str, FILE *out, int lock);
/** Creates or truncates filename and writes the content to it. TRUE; FALSE
 * for a null argument, a file that cannot be created, or a write or close
 * that fails. */
int kstr_to_file(K_STR *str, const char *filename);
/** New independent copy of str with the same length and written, or null for
 * a null string, a string without buffer or an allocation failure. */
K_STR *kstrdup(K_STR *str);

/** Appends size raw bytes of src to dest. When the content would reach the
 * capacity, the capacity grows by whole steps of blk_size (> 0) until one
 * byte stays free, provided resize_flag is set; otherwise the append is
 * refused. src may point into dest's own buffer. TRUE; FALSE with dest
 * unchanged on refusal, a negative size, a capacity beyond KSTRBYTE or an
 * allocation failure. */
int kstrcat_ex(K_STR *dest, const void *src, KSTRBYTE size, KSTRBYTE blk_size, int resize_flag);
/** Appends src's content to dst (step: src's written + 1). dst may be src.
 * TRUE; FALSE (logged, dst unchanged) for a null dst, a src without buffer
 * or a failed growth. */
int kstrcat(K_STR *dst, K_STR *src);
/** Appends size (> 0) bytes of data to dest (step: size + 1). TRUE; FALSE
 * (logged, dest unchanged) for a null argument, a size of 0 or less or a
 * failed growth. */
int kstrcat_bytes_ex(K_STR *dest, const void *data, KSTRBYTE size);
/** Appends the non-empty C text at data (untyped, as for kstrcat_bytes_ex)
 * without its terminator. Results as kstrcat_bytes_ex; an empty text is
 * refused like a size of 0. */
int kstrcat_bytes(K_STR *dest, const void *data);

/** Appends the C text src to a plain char buffer *dest that its caller tracks
 * with capacity *size and used count *written (all three may start null and
 * 0). The capacity grows by steps of 1024 until one byte stays free; the
 * result is always zero-terminated. src may point into *dest: the text it
 * held before the call is appended, also when the buffer moves. TRUE; FALSE for a null argument,
 * inconsistent counts, a capacity beyond KSTRBYTE, or a failed reallocation,
 * after which *dest, *size and *written are as they were. */
int write_and_fit(char **dest, KSTRBYTE *size, KSTRBYTE *written, const char *src);

/* Helpers behind the expression macros below; the macros pass the caller's
 * source position so that their log lines name the call site. */

/** Frees *var, then stores the formatted text in a new string (capacity the
 * text's length + 2) into *var. Returns *var, null on failure. */
K_STR *k_kstrprintf_impl(K_STR **var, const char *file, const char *func, int line, const char *format, ...)
    K_PRINTF_FMT(5, 6);
/** k_kstrprintf_impl with the values in a va_list. */
K_STR *k_vkstrprintf(K_STR **var, const char *file, const char *func, int line, const char *format,
                     va_list args) K_PRINTF_FMT(5, 0);
/** Appends the formatted text to *var, growing it (or giving it a buffer) as
 * needed; acts as k_kstrprintf_impl when *var is null. Returns *var; on
 * failure the string is left as it was. */
K_STR *k_kstrprintf_cat_impl(K_STR **var, const char *file, const char *func, int line, const char *format,
                             ...) K_PRINTF_FMT(5, 6);
/** k_kstrprintf_cat_impl with the values in a va_list. */
K_STR *k_vkstrprintf_cat(K_STR **var, const char *file, const char *func, int line, const char *format,
                         va_list args) K_PRINTF_FMT(5, 0);
/** Resizes var's buffer to new_size (> written) bytes, zero-filling what is
 * added. TRUE; FALSE with var unchanged for a missing string or buffer, a
 * bad size or an allocation failure. */
int k_resize_kstr_impl(K_STR *var, KSTRBYTE new_size, const char *file, const char *func, int line);
/** When *var is null, stores a new zeroed block holding the formatted text
 * (its length + 2 bytes); when set, logs that name is already allocated and
 * changes nothing. Returns *var. The caller frees the block with free(). */
char *k_strprintf_impl(char **var, const char *name, const char *file, const char *func, int line,
                       const char *format, ...) K_PRINTF_FMT(6, 7);
/** k_strprintf_impl with the values in a va_list. */
char *k_vstrprintf(char **var, const char *name, const char *file, const char *func, int line,
                   const char *format, va_list args) K_PRINTF_FMT(6, 0);
/** New zeroed block of strlen(src) + 5 bytes holding a copy of src, or null.
 * The caller frees it with free(). */
char *k_local_strdup_impl(const char *src, const char *file, const char *func, int line);

/* Text conversion, tokenising, directory scan and wildcard matching */

/* Free functions over plain C text. None keeps state between calls, none
 * aborts: a failure is FALSE, null or -1 plus log lines. Texts returned by
 * split and str_replace belong to the caller (free_split_result, free). */

/** The characters a shell interprets, plus line breaks, tab and blank: the
 * mask for str_sanitize (27 characters). */
#define BAD_METACHARS "/-+&;`'\\\"|*?~<>^()[]{}$\n\r\t "

/* Fixed behaviour that callers rely on, kept on purpose: WILDMAT_ABORT is
 * -2 (not 0, so it reads as true where a caller tests a match with if);
 * only '^' negates a class ('!' is an ordinary member, unlike fnmatch's
 * classes); and an append of nothing (kstrcat_bytes of "", kstrcat_bytes_ex
 * of size 0) is refused with FALSE and a log line, not taken as a no-op. */

/** Result of wildmat and wildmatcase: no match, and the text ran out before
 * the pattern, so no later part of the text can match either. Callers
 * compare matcher results with TRUE: -2 is non-zero. */
#define WILDMAT_ABORT -2
/** First character inside brackets that negates a character class. */
#define WILDMAT_NEGATE_CLASS '^'

/** Converts the characters of s from start up to (not including) end with
 * strtol in base (0: decimal, octal or hexadecimal from the text). Leading
 * blanks and a sign are accepted; the number must end the range or be
 * followed by a line feed. An empty range gives 0. TRUE with *i set; FALSE
 * with *i untouched after a LOG_ERR line for an overflow, an underflow, bad
 * text, a range that is not inside s (start < 0, end < start, or end past
 * the terminator), or a base other than 0 and 2 to 36; FALSE after the
 * null-check line naming i for a null i (here and in every form below). */
int str_to_int_ex(const char *s, const KSTRBYTE start, const KSTRBYTE end, int *i, const int base);
/** As str_to_int_ex, but every refusal (a null s, a range outside s, a bad
 * base, no memory for the copy, an overflow, an underflow or bad text)
 * writes its message into *infos (a new string made with kstrprintf, which
 * frees what *infos held) instead of the log. infos must be a valid
 * address (a null one is refused with the null-check line); *infos is
 * untouched on success. */
int str_to_int_nolog(const char *s, const KSTRBYTE start, const KSTRBYTE end, int *i, const int base,
                     K_STR **infos);
/** str_to_int_ex over the whole text; FALSE without a line for a null s. */
int str_to_int(const char *s, int *i, const int base);
/** As str_to_int_ex for the full range of long. */
int str_to_long_ex(const char *s, const KSTRBYTE start, const KSTRBYTE end, long int *i, const int base);
/** str_to_long_ex over the whole text; FALSE without a line for a null s. */
int str_to_long(const char *s, long int *i, const int base);

/** Moves *iterator by steps of inc (1 forward, -1 backward) over the
 * characters equal to toskip (over any whitespace when toskip is a blank).
 * The terminator counts as a character equal to no non-zero toskip. TRUE with
 * *iterator on the first character that stopped the skip; FALSE with
 * *iterator restored when the skip would leave the text (before index 0 or
 * past the terminator), for a null string or iterator, and for inc 0. */
int skipw(char *string, char toskip, KSTRBYTE *iterator, int inc);
/** As skipw, but moves *iterator up to the first character equal to toskip
 * (the first whitespace when toskip is a blank). */
int skipu(char *string, char toskip, KSTRBYTE *iterator, int inc);

/** Writes the upper-cased (strup) or lower-cased (strlo) characters of
 * string to dest, which holds at least strlen(string) bytes and may be
 * string itself. No terminator is written. TRUE; FALSE for a null
 * argument. */
int strup(char *string, char *dest);
/** The lower-cased counterpart of strup, with the same contract. */
int strlo(char *string, char *dest);

/** Copies the field of from starting at *it and ending before the character
 * split (or the terminator) into to, which holds to_size (>= 1) bytes, and
 * advances *it to that split character. TRUE; when the field and its
 * terminator do not fit, to holds the first to_size - 1 characters, *it
 * stays after the last copied one and the result is FALSE (logged). FALSE
 * also for a null argument, a to_size below 1 or an *it outside from. */
int strcpy_u(char *from, char *to, KSTRBYTE to_size, char split, KSTRBYTE *it);

/** Splits str on every occurrence of the non-empty delim (exact match,
 * occurrences do not overlap). Empty pieces are kept when empty is 1 and
 * dropped otherwise. Returns a new null-terminated array of new pieces (an
 * array holding only the null pointer when there is no piece); null for a
 * null argument, an empty delim, or an allocation failure (nothing leaks).
 * Release with free_split_result. */
char **split(const char *str, const char *delim, int empty);
/** Number of pieces of a split result; -1 for a null result and for a result
 * without pieces. */
int split_count(char **split_result);
/** Frees every piece and the array of *tab and sets *tab to null. TRUE;
 * FALSE (silently) when there is nothing to free. */
int free_split_result(char ***tab);

/** Trims whitespace at both ends of s in place: writes a terminator after
 * the last non-blank character and returns a pointer to the first one
 * (inside s, not to be freed). Null for a null s. */
char *trim_nocopy(char *s);

/** Reads one line into buffer (size >= 2 bytes) with fgets. A line longer
 * than size - 1 characters is cut: buffer keeps its start without line
 * feed, the rest of the line is read and dropped (LOG_INFO "Capturing long
 * output !"), so the next read starts at the next line. Returns buffer, or
 * null at end of input, on a read error, or for a bad argument. */
char *kfgets(char *buffer, int size, FILE *stream);

/* The C library may declare its own strcasestr; this library's is
 * k_strcasestr and the short name is a macro onto it (left out with
 * KORVANE_NO_SHORT_NAMES, k_common.h). */
#ifndef KORVANE_NO_SHORT_NAMES
/** the library's k_strcasestr, whatever the C library offers (not with
 * KORVANE_NO_SHORT_NAMES) */
#define strcasestr k_strcasestr
#endif
/** First case-insensitive occurrence of s2 in s1, or null (also for a null
 * argument). An empty s2 is found at the start of a non-empty s1. In C++ a
 * second form takes and gives a char * (as the C++ library's strstr does),
 * so a caller searching its own writable text gets a writable pointer and
 * one searching a const char * a const one. */
const char *k_strcasestr(const char *s1, const char *s2);

/** New heap text (free it with free) holding string with every occurrence
 * of the non-empty substr replaced by replacement, scanning left to right;
 * a replacement is never searched again. A heap copy of string when substr
 * or replacement is null. Null for a null string, an empty substr or an
 * allocation failure. */
char *str_replace(const char *string, const char *substr, const char *replacement);

/** Replaces in place, in the first string_len bytes of string, every byte
 * equal to one of the first masklen characters of mask (stopping at mask's
 * terminator) by replacement. TRUE; FALSE for a null string or mask. */
int str_sanitize_ex(char *string, const unsigned int string_len, const char *mask, const unsigned int masklen,
                    const char replacement);
/** str_sanitize_ex over the whole of string and mask. */
int str_sanitize(char *string, const char *mask, const char replacement);

/** Appends to result the paths "dir/name" of the regular files found in dir
 * (and below it when recurse is non-zero) whose whole path matches pattern
 * with wildmatcase, depth first, in the order the directories deliver their
 * entries. mode 0 stores new C texts (destructor free), mode 1 K_STR strings
 * (destructor free_kstr_ptr), any other mode stores nothing. Links are
 * followed; a directory already being scanned higher up the current path is
 * not entered again, so a loop of links ends. Directories reached along
 * several paths are not remembered, though: each path is walked and its
 * files listed under it, so in a tree of links that join again (each level
 * holding two links to the next, say) the work and the list grow
 * exponentially with the depth. Scan such trees without recurse, or with a
 * pattern that keeps the list small, and expect the time it takes. An item
 * the list refuses is released. TRUE when dir
 * could be read; FALSE for a null result (silently), a null pattern, or a
 * dir that cannot be opened. An unreadable subdirectory is logged and
 * skipped. FALSE also when memory ran out during the scan (logged): the
 * list then holds the files stored until then, each once, and misses
 * others. */
int scan_dir_ex(const char *dir, const char *pattern, LIST *result, const int recurse, const int mode);
/** scan_dir_ex(dir, "*", result, recurse, 0). */
int scan_dir(const char *dir, LIST *result, const int recurse);

/** Matches the whole text against the shell-style pattern p: '?' one
 * character, '*' any run (slashes included), '[...]' a class ('^' first
 * negates; a first ']' or '-' is a member; a-z ranges compare characters as
 * signed 8-bit values), '\' makes the next character literal. A class
 * without its closing ']' and a pattern ending in '\' match nothing.
 * TRUE, FALSE, or WILDMAT_ABORT; FALSE for a null argument. A pattern
 * whose matching would nest more than 10000 '*' groups is refused with a
 * log line and WILDMAT_ABORT. wildmatcase compares the upper-case forms of
 * the characters.
 * Stack: every nested '*' group is one more call frame, about 32 bytes in
 * an optimised build, so a pattern just under the cap (9,999 groups) needs
 * some 320 KiB of stack, and more without optimisation or with sanitizers.
 * The cap guards a main thread's stack (megabytes); a thread made with a
 * small stack must keep the patterns it matches to far fewer '*' groups,
 * or it crashes. */
int wildmat(const char *text, const char *p);
/** wildmat comparing the upper-case forms of the characters: the same
 * results, limits and stack use. */
int wildmatcase(const char *text, const char *p);

K_END_DECLS

#ifdef __cplusplus
/** the char * form of k_strcasestr; a template, so that a null pointer
 * constant (nullptr, NULL) still picks the C function alone */
extern "C++" {
template <class C> inline C *k_strcasestr(C *s1, const char *s2) {
    return const_cast<C *>(k_strcasestr(static_cast<const char *>(s1), s2));
}
}
#endif

/** What _kstr and _kstrp of k_common.h give: str's data, or "NULL"
 * (k_kstr_text) or a null pointer (k_kstr_data) when str or its buffer is
 * missing. */
static inline const char *k_kstr_text(const K_STR *str) {
    return (str && str->data) ? str->data : "NULL";
}
/** str's data, or a null pointer when str is missing (what _kstrp gives). */
static inline char *k_kstr_data(const K_STR *str) {
    return str ? str->data : NULL;
}

/** Frees the string whose holder's address is ptr and nulls the holder; on a
 * null holder, writes that the ptr expression is already NULL. */
#define free_kstr(__PTR)                                                                                     \
    do {                                                                                                     \
        K_STR **const k_kstr_holder_ = (__PTR);                                                              \
        if (*k_kstr_holder_)                                                                                 \
            _free_kstr(k_kstr_holder_);                                                                      \
        else                                                                                                 \
            k_log(LOG_DEBUG, "%s is already NULL", #__PTR);                                                  \
    } while (0)

/** Replaces the K_STR pointer variable var by a new string holding the
 * formatted text; value: the new pointer, or null (the old string is freed
 * either way). The arguments may read var's old string: it is freed only
 * after the new text is written. */
#define kstrprintf(__VAR, ...) k_kstrprintf_impl(&(__VAR), __FILE__, __func__, __LINE__, __VA_ARGS__)

/** Appends the formatted text to var, or acts as kstrprintf when var is null;
 * value: var (left as it was when the text cannot be added). An argument
 * may point into var's own buffer and stays readable: a text of up to 255
 * characters is formatted aside before it is copied in, a longer one into a
 * new buffer before the old one is released. Only an argument that reads
 * the bytes being appended sees an undefined text. */
#define kstrprintf_cat(__VAR, ...) k_kstrprintf_cat_impl(&(__VAR), __FILE__, __func__, __LINE__, __VA_ARGS__)

/** Resizes var's buffer to new_size (which must exceed written) and zero-fills
 * the bytes added; nothing when var or its buffer is null. On failure the
 * allocation failure line is written and var keeps its old buffer. */
#define resize_kstr(__VAR, __NEW_SIZE)                                                                       \
    do {                                                                                                     \
        K_STR *const k_kstr_var_ = (__VAR);                                                                  \
        const KSTRBYTE k_kstr_size_ = (__NEW_SIZE);                                                          \
        if (k_kstr_var_ && k_kstr_var_->data)                                                                \
            (void)k_resize_kstr_impl(k_kstr_var_, k_kstr_size_, __FILE__, __func__, __LINE__);               \
    } while (0)

/** For a null char pointer variable var: var becomes a new block holding the
 * formatted text; value: var. A set var is left alone after a LOG_ERR line. */
#define strprintf(__VAR, ...) k_strprintf_impl(&(__VAR), #__VAR, __FILE__, __func__, __LINE__, __VA_ARGS__)

/** New heap copy of the C text src (strlen + 5 zeroed bytes), or null. */
#define local_strdup(__SRC) k_local_strdup_impl((__SRC), __FILE__, __func__, __LINE__)

#endif /* KORVANE_K_STR_H */
