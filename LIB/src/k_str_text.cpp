/* k_str_text.cpp: text conversion, skipping, field copy, splitting, trimming,
 * bounded line reading, case-insensitive search, replacing and sanitising. */
#include <korvane/k_str.h>

#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace {

/* The failure texts of a conversion: overflow, underflow, bad text. */
struct conv_texts {
    const char *overflow, *underflow, *bad_text;
};
const conv_texts INT_TEXTS = {"OVERFLOW reached when converting %s to int",
                              "UNDERFLOW reached when converting %s to int", "Impossible conversion for %s"};
const conv_texts LONG_TEXTS = {"OVERFLOW for %s", "UNDERFLOW reached for %s", "Impossible conversion for %s"};

/* A refusal goes to the log at LOG_ERR, or, when infos is set, into a new
 * *infos (kstrprintf frees what it held) and nowhere else. */
#define CONV_REFUSE(__INFOS, ...)                                                                            \
    do {                                                                                                     \
        K_STR **const k_infos_ = (__INFOS);                                                                  \
        if (k_infos_)                                                                                        \
            kstrprintf(*k_infos_, __VA_ARGS__);                                                              \
        else                                                                                                 \
            k_log(LOG_ERR, __VA_ARGS__);                                                                     \
    } while (0)

/* The one conversion of str_to_int_ex, str_to_int_nolog and str_to_long_ex:
 * the characters of s from start to end with strtol in base, a value from lo
 * to hi followed by the end of the range or a line feed. TRUE with *value
 * set; FALSE with *value untouched, its reason told as CONV_REFUSE says. */
int convert_range(const char *s, KSTRBYTE start, KSTRBYTE end, int base, long lo, long hi, const conv_texts &texts,
                  K_STR **infos, long *value) {
    if (!s) {
        if (infos)
            kstrprintf(*infos, "%s is NULL at line %d of %s", "s", __LINE__, __FILE__);
        else
            __k_assert(s, );
        return FALSE;
    }
    /* the caller's result, named i in every public form */
    if (!value) {
        if (infos)
            kstrprintf(*infos, "%s is NULL at line %d of %s", "i", __LINE__, __FILE__);
        else
            k_log(LOG_DEBUG, "%s is NULL at line %d of %s", "i", __LINE__, __FILE__);
        return FALSE;
    }
    /* the range must lie inside s: a bad range would otherwise read outside it */
    if (start < 0 || end < start || strnlen(s, (size_t)end) < (size_t)end) {
        CONV_REFUSE(infos, "Invalid range %d to %d for a text of %d characters", (int)start, (int)end,
                    (int)strnlen(s, (size_t)MAX(end, 0)));
        return FALSE;
    }
    /* strtol leaves the end position unset for any other base */
    if (base != 0 && (base < 2 || base > 36)) {
        CONV_REFUSE(infos, "Invalid base %d for a conversion (0, or 2 to 36)", base);
        return FALSE;
    }
    char *tmpstr = NULL;
    if (infos) {
        /* the allocation failure line of Malloc would go to the log */
        tmpstr = static_cast<char *>(calloc((size_t)(4 + (long long)end - start), 1));
    } else {
        Malloc(tmpstr, char, 4 + (long long)end - start);
        __k_assert(tmpstr, );
    }
    if (!tmpstr) {
        CONV_REFUSE(infos, "Unable to Malloc( tmpstr , char ,  4 + %d - %d )", (int)end, (int)start);
        return FALSE;
    }
    memcpy(tmpstr, s + start, (size_t)(end - start));

    char *stop = tmpstr;
    errno = 0;
    long v = strtol(tmpstr, &stop, base);
    int range_error = errno == ERANGE;
    const char *failure = NULL;
    if ((range_error && v == LONG_MAX) || v > hi)
        failure = texts.overflow;
    else if ((range_error && v == LONG_MIN) || v < lo)
        failure = texts.underflow;
    else if (*stop != '\0' && *stop != '\n')
        failure = texts.bad_text;
    if (failure)
        CONV_REFUSE(infos, failure, tmpstr);
    else
        *value = v;
    free(tmpstr);
    return failure ? FALSE : TRUE;
}

/* The end of the whole text s as a range; FALSE for a null text or one
 * longer than a KSTRBYTE counts (logged). */
int whole_text(const char *s, KSTRBYTE *end) {
    if (!s)
        return FALSE;
    size_t len = strlen(s);
    if (len > (size_t)K_STR_MAX_BYTES) {
        k_log(LOG_ERR, "Text too long to convert (%zu characters)", len);
        return FALSE;
    }
    *end = (KSTRBYTE)len;
    return TRUE;
}

} // namespace

extern "C" {

int str_to_int_ex(const char *s, const KSTRBYTE start, const KSTRBYTE end, int *i, const int base) {
    long v = 0;
    if (!convert_range(s, start, end, base, INT_MIN, INT_MAX, INT_TEXTS, NULL, i ? &v : NULL))
        return FALSE;
    *i = (int)v;
    return TRUE;
}

int str_to_int_nolog(const char *s, const KSTRBYTE start, const KSTRBYTE end, int *i, const int base,
                     K_STR **infos) {
    __k_assert(infos, return FALSE);
    long v = 0;
    if (!convert_range(s, start, end, base, INT_MIN, INT_MAX, INT_TEXTS, infos, i ? &v : NULL))
        return FALSE;
    *i = (int)v;
    return TRUE;
}

int str_to_int(const char *s, int *i, const int base) {
    KSTRBYTE end = 0;
    if (!whole_text(s, &end))
        return FALSE;
    return str_to_int_ex(s, 0, end, i, base);
}

int str_to_long_ex(const char *s, const KSTRBYTE start, const KSTRBYTE end, long int *i, const int base) {
    return convert_range(s, start, end, base, LONG_MIN, LONG_MAX, LONG_TEXTS, NULL, i);
}

int str_to_long(const char *s, long int *i, const int base) {
    KSTRBYTE end = 0;
    if (!whole_text(s, &end))
        return FALSE;
    return str_to_long_ex(s, 0, end, i, base);
}

} // extern "C"

namespace {

/* skipw (over_matches) and skipu (up to the first match) */
int skip(const char *string, char toskip, KSTRBYTE *iterator, int inc, bool over_matches) {
    __k_assert(string, return FALSE);
    __k_assert(iterator, return FALSE);
    if (inc == 0) {
        k_log(LOG_ERR, "Invalid step 0: the skip would never end");
        return FALSE;
    }
    const long long len = (long long)strlen(string);
    const KSTRBYTE from = *iterator;
    long long idx = from;
    bool failed = false;
    auto matched = [toskip](char c) { return toskip == ' ' ? isspace((unsigned char)c) != 0 : c == toskip; };
    while (idx >= 0 && idx <= len && matched(string[idx]) == over_matches) {
        long long next = idx + inc;
        if (next < 0) {
            failed = true;
            break;
        }
        idx = next;
    }
    if (failed || idx < 0 || idx > len) {
        *iterator = from;
        return FALSE;
    }
    *iterator = (KSTRBYTE)idx;
    return TRUE;
}

} // namespace

extern "C" {

int skipw(char *string, char toskip, KSTRBYTE *iterator, int inc) {
    return skip(string, toskip, iterator, inc, true);
}

int skipu(char *string, char toskip, KSTRBYTE *iterator, int inc) {
    return skip(string, toskip, iterator, inc, false);
}

/* strup and strlo: each character of string through change into dest, no terminator */
static void change_case(const char *string, char *dest, int (*change)(int)) {
    for (size_t k = 0, len = strlen(string); k < len; k++)
        dest[k] = (char)change((unsigned char)string[k]);
}

int strup(char *string, char *dest) {
    __k_assert(string, return FALSE);
    __k_assert(dest, return FALSE);
    change_case(string, dest, toupper);
    return TRUE;
}

int strlo(char *string, char *dest) {
    __k_assert(string, return FALSE);
    __k_assert(dest, return FALSE);
    change_case(string, dest, tolower);
    return TRUE;
}

int strcpy_u(char *from, char *to, KSTRBYTE to_size, char split, KSTRBYTE *it) {
    __k_assert(from, return FALSE);
    __k_assert(to, return FALSE);
    __k_assert(it, return FALSE);
    if (to_size < 1) {
        k_log(LOG_ERR, "strcpy_u: invalid destination size %d", (int)to_size);
        return FALSE;
    }
    if (*it < 0 || strnlen(from, (size_t)*it) < (size_t)*it) {
        k_log(LOG_ERR, "strcpy_u: start index %d is outside the source", (int)*it);
        return FALSE;
    }
    KSTRBYTE count = 0;
    while (count < to_size && from[*it] != '\0' && from[*it] != split) {
        to[count] = from[*it];
        (*it)++;
        count++;
    }
    if (count >= to_size) {
        k_log(LOG_ERR, "strcpy_u: not enough space to write %d octet to dest (%d max) , %s: %d \n",
              (int)count, (int)to_size, __FILE__, __LINE__);
        to[to_size - 1] = '\0';
        return FALSE;
    }
    to[count] = '\0';
    return TRUE;
}

int free_split_result(char ***tab) {
    if (!tab || !*tab)
        return FALSE;
    for (char **piece = *tab; *piece; piece++) {
        free(*piece);
        *piece = NULL;
    }
    free(*tab);
    *tab = NULL;
    return TRUE;
}

} // extern "C"

namespace {

/* Appends a copy of the len characters at text to the null-terminated
 * array *tab holding *count pieces. On failure everything is released and
 * *tab becomes null. */
bool add_piece(char ***tab, int *count, const char *text, size_t len) {
    /* grow first, so that the array stays terminated whatever fails next */
    char **grown = (char **)realloc(*tab, sizeof(char *) * ((size_t)*count + 2));
    if (!grown) {
        K_ALLOC_FAILURE_LINE(grown, char *, *count + 2);
        __k_assert(grown, {
            free_split_result(tab);
            return false;
        });
    }
    *tab = grown;
    grown[*count + 1] = NULL;
    char *piece = NULL;
    Malloc(piece, char, len + 1);
    __k_assert(piece, {
        free_split_result(tab);
        return false;
    });
    memcpy(piece, text, len);
    grown[(*count)++] = piece;
    return true;
}

} // namespace

extern "C" {

char **split(const char *str, const char *delim, int empty) {
    __k_assert(str, return NULL);
    __k_assert(delim, return NULL);
    const size_t dlen = strlen(delim);
    if (dlen == 0) {
        k_log(LOG_ERR, "split: empty delimiter, nothing to split on");
        return NULL;
    }
    char **tab = NULL;
    Malloc(tab, char *, 1);
    __k_assert(tab, return NULL);
    int count = 0;
    const char *pos = str;
    for (const char *occ; (occ = strstr(pos, delim)) != NULL; pos = occ + dlen) {
        size_t len = (size_t)(occ - pos);
        if ((empty == 1 || len > 0) && !add_piece(&tab, &count, pos, len))
            return NULL;
    }
    if ((*pos != '\0' || empty == 1) && !add_piece(&tab, &count, pos, strlen(pos)))
        return NULL;
    return tab;
}

int split_count(char **split_result) {
    __k_assert(split_result, return -1);
    // kept spaced: the macro logs it as written, "split_result[ 0 ] is NULL"
    // clang-format off
    __k_assert(split_result[ 0 ], return -1);
    // clang-format on
    int n = 0;
    while (split_result[n])
        n++;
    return n;
}

char *trim_nocopy(char *s) {
    __k_assert(s, return NULL);
    if (*s == '\0')
        return s;
    char *first = s;
    while (*first != '\0' && isspace((unsigned char)*first))
        first++;
    char *last = s + strlen(s) - 1;
    while (last > s && isspace((unsigned char)*last))
        last--;
    last[1] = '\0';
    return first;
}

} // extern "C"

namespace {

/* fgets into a cleared buffer. fgets leaves the bytes after its terminator
 * alone, so a line feed anywhere in the chunk was read by this call, even
 * when the line holds zero bytes before it (strchr would stop at those and
 * take a whole line for a cut one, dropping the next line). */
bool read_chunk(char *chunk, int size, FILE *stream) {
    memset(chunk, 0, (size_t)size);
    return fgets(chunk, size, stream) != NULL;
}

bool chunk_has_line_feed(const char *chunk, int size) {
    return memchr(chunk, '\n', (size_t)size - 1) != NULL;
}

} // namespace

extern "C" {

char *kfgets(char *buffer, int size, FILE *stream) {
    __k_assert(buffer, return NULL);
    __k_assert(stream, return NULL);
    if (size < 2) {
        /* fgets could read nothing per chunk and the drop loop would never end */
        k_log(LOG_ERR, "kfgets: buffer size %d is too small (2 at least)", size);
        return NULL;
    }
    if (!read_chunk(buffer, size, stream))
        return NULL;
    if (chunk_has_line_feed(buffer, size))
        return buffer;

    k_log(LOG_INFO, "Capturing long output !");
    char *scratch = NULL;
    Malloc(scratch, char, size);
    if (scratch) {
        while (read_chunk(scratch, size, stream) && !chunk_has_line_feed(scratch, size)) {
        }
        free(scratch);
    } else {
        /* without a scratch area, still keep the promise that the next read starts a line */
        int c;
        while ((c = getc(stream)) != EOF && c != '\n') {
        }
    }
    return buffer;
}

const char *k_strcasestr(const char *s1, const char *s2) {
    __k_assert(s1, return NULL);
    __k_assert(s2, return NULL);
    const size_t n = strlen(s2);
    for (const char *at = s1; *at != '\0'; at++) {
        size_t k = 0;
        /* at[k] reaching the terminator differs from the non-zero s2[k]: no over-read */
        while (k < n && tolower((unsigned char)at[k]) == tolower((unsigned char)s2[k]))
            k++;
        if (k == n)
            return at;
    }
    return NULL;
}

char *str_replace(const char *string, const char *substr, const char *replacement) {
    __k_assert(string, return NULL);
    const size_t len = strlen(string);
    if (!substr || !replacement) {
        char *copy = NULL;
        Malloc(copy, char, len + 1);
        if (copy)
            memcpy(copy, string, len);
        return copy;
    }
    const size_t sublen = strlen(substr);
    if (sublen == 0) {
        k_log(LOG_ERR, "str_replace: empty substring, nothing to replace");
        return NULL;
    }
    const size_t replen = strlen(replacement);

    /* Occurrences are found left to right without overlap and a replacement
     * is never searched again, so they can all be counted in the original
     * text and the result built with one allocation. */
    size_t count = 0;
    for (const char *at = string; (at = strstr(at, substr)) != NULL; at += sublen)
        count++;
    size_t total = len;
    if (replen >= sublen) {
        if (count && (replen - sublen) > (SIZE_MAX - len - 1) / count) {
            k_log(LOG_ERR, "str_replace: result too large");
            return NULL;
        }
        total += count * (replen - sublen);
    } else {
        total -= count * (sublen - replen);
    }
    char *result = NULL;
    Malloc(result, char, total + 1);
    __k_assert(result, return NULL);
    char *out = result;
    const char *pos = string;
    for (const char *occ; (occ = strstr(pos, substr)) != NULL; pos = occ + sublen) {
        memcpy(out, pos, (size_t)(occ - pos));
        out += occ - pos;
        memcpy(out, replacement, replen);
        out += replen;
    }
    memcpy(out, pos, strlen(pos));
    return result;
}

int str_sanitize_ex(char *string, const unsigned int string_len, const char *mask, const unsigned int masklen,
                    const char replacement) {
    __k_assert(string, return FALSE);
    __k_assert(mask, return FALSE);
    for (unsigned int k = 0; k < string_len; k++) {
        for (unsigned int m = 0; m < masklen && mask[m] != '\0'; m++) {
            if (string[k] == mask[m]) {
                string[k] = replacement;
                break;
            }
        }
    }
    return TRUE;
}

int str_sanitize(char *string, const char *mask, const char replacement) {
    __k_assert(string, return FALSE);
    __k_assert(mask, return FALSE);
    return str_sanitize_ex(string, (unsigned int)strlen(string), mask, (unsigned int)strlen(mask),
                           replacement);
}

} // extern "C"
