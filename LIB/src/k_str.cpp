/* k_str.cpp: the growable byte string K_STR. */
#include <korvane/k_str.h>

#include <errno.h>
#include <limits.h>
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>

#if defined(_WIN32)
#include <malloc.h> /* _msize */
#elif defined(__APPLE__)
#include <malloc/malloc.h> /* malloc_size */
#elif defined(__linux__) || defined(__EMSCRIPTEN__)
#include <malloc.h> /* malloc_usable_size */
#endif

/* The null-check line with a fixed text, for expressions whose logged name
 * must not depend on how the code is formatted. */
#define K_STR_CHECK(__COND, __TEXT, __ACTION)                                                                \
    do {                                                                                                     \
        if (!(__COND)) {                                                                                     \
            k_log(LOG_DEBUG, "%s is NULL at line %d of %s", (__TEXT), __LINE__, __FILE__);                   \
            __ACTION;                                                                                        \
        }                                                                                                    \
    } while (0)

namespace {

/* Allocation failure and null-check lines stamped with a macro's call site. */
void site_alloc_failure(const char *file, const char *func, int line, const char *ptr, const char *type,
                        long long count) {
    _k_log(LOG_ERR, file, func, line, "( %s *)malloc( %s * sizeof( %d ) ) Error at line %d of %s \n", ptr,
           type, (int)MIN(count, (long long)INT_MAX), line, file);
}

void site_null_check(const char *file, const char *func, int line, const char *what) {
    _k_log(LOG_DEBUG, file, func, line, "%s is NULL at line %d of %s", what, line, file);
}

/* Characters that format needs, or -1 after a log line when it cannot be
 * measured. The caller's list stays usable. */
int measure_format(const char *file, const char *func, int line, const char *format, va_list args) {
    if (!format) {
        site_null_check(file, func, line, "format");
        return -1;
    }
    va_list copy;
    va_copy(copy, args);
    int needed = vsnprintf(NULL, 0, format, copy);
    va_end(copy);
    if (needed < 0)
        _k_log(LOG_ERR, file, func, line, "Could not measure the text of format \"%s\"", format);
    return needed;
}

/* Gives str a buffer of exactly new_size bytes (allocating a missing one),
 * zero-filled beyond the old capacity. On failure str keeps its old buffer
 * and capacity. */
int grow_buffer(K_STR *str, long long new_size, const char *file, const char *func, int line) {
    char *grown = static_cast<char *>(realloc(str->data, (size_t)new_size));
    if (!grown) {
        site_alloc_failure(file, func, line, "var -> data", "char", new_size);
        return FALSE;
    }
    long long old_end = str->data ? str->length : 0;
    if (new_size > old_end)
        memset(grown + old_end, 0, (size_t)(new_size - old_end));
    str->data = grown;
    str->length = (KSTRBYTE)new_size;
    return TRUE;
}

/* Bytes the allocator made usable at block, at least the size it was asked
 * for; 0 where the platform cannot tell, so that nothing grows in place. */
size_t block_size(void *block) {
#if defined(_WIN32)
    return _msize(block);
#elif defined(__APPLE__)
    return malloc_size(block);
#elif defined(__linux__) || defined(__EMSCRIPTEN__)
    return malloc_usable_size(block);
#else
    (void)block;
    return 0;
#endif
}

/* The block a growth to a capacity of new_length allocates: half as much
 * again, so that the growths to come stay in place and a string built by
 * many appends is copied a bounded number of times per byte. */
size_t growth_reserve(long long new_length) {
    return (size_t)MIN(new_length + new_length / 2, (long long)K_STR_MAX_BYTES);
}

/* A block for str's content that holds at least new_length bytes: str's own
 * when it has the room (a reserve of an earlier growth, or the allocator's
 * own), else str's block reallocated to growth_reserve (it may move). Null
 * when the allocation fails, str's block then as it was. Only the bytes up
 * to str's old capacity are what they were; the caller zero-fills the rest
 * it uses. */
char *block_with_room(K_STR *str, long long new_length) {
    if (str->data && block_size(str->data) >= (size_t)new_length)
        return str->data;
    return static_cast<char *>(realloc(str->data, growth_reserve(new_length)));
}

} // namespace

K_STR *new_kstr(KSTRBYTE size) {
    if (size < 0) {
        k_log(LOG_ERR, "Could not create a K_STR of negative size %d", (int)size);
        return NULL;
    }
    K_STR *str = NULL;
    Malloc(str, K_STR, 1);
    __k_assert(str, return NULL);
    str->written = 0;
    if (size == 0) {
        str->data = NULL;
        str->length = 0;
        return str;
    }
    Malloc(str->data, char, (long long)size + 1);
    if (!str->data) {
        K_STR_CHECK(str->data, "str -> data", );
        free(str);
        return NULL;
    }
    str->length = size;
    return str;
}

int empty_kstr(K_STR *kstr) {
    K_STR_CHECK(kstr, "kstr", return FALSE);
    K_STR_CHECK(kstr->data, "kstr -> data", return FALSE);
    kstr->written = 0;
    memset(kstr->data, 0, (size_t)kstr->length);
    return TRUE;
}

int _free_kstr(K_STR **ptr) {
    K_STR_CHECK(ptr, "ptr", return FALSE);
    K_STR_CHECK(*ptr, "(*ptr)", return FALSE);
    free((*ptr)->data);
    free(*ptr);
    *ptr = NULL;
    return TRUE;
}

int free_kstr_nolog(K_STR **ptr) {
    if (ptr && *ptr) {
        free((*ptr)->data);
        free(*ptr);
        *ptr = NULL;
    }
    return TRUE;
}

void free_kstr_ptr(void *ptr) {
    K_STR *str = static_cast<K_STR *>(ptr);
    if (!str)
        return;
    free(str->data);
    free(str);
}

void free_kstr_ptr_nolog(void *ptr) {
    free_kstr_ptr(ptr);
}

int char_to_kstr_ex(const char *from, KSTRBYTE nboct, K_STR **to) {
    K_STR_CHECK(to, "to", return FALSE);
    if (*to) {
        k_log(LOG_ERR,
              "destination K_STR **str is not NULL (%p), it contain (%s). You must provide an empty "
              "destination.",
              (void *)*to, (*to)->data ? (*to)->data : "DATA_IS_NULL");
        /* from holds nboct bytes, not necessarily a terminator */
        k_log(LOG_ERR, "Data to copy: %.*s", from ? (int)MAX(nboct, 0) : 4, from ? from : "NULL");
        return FALSE;
    }
    if (nboct < 0) {
        k_log(LOG_ERR, "Could not copy a negative size (%ld)", (long)nboct);
        return FALSE;
    }
    /* the capacity nboct + 1 must still be a KSTRBYTE */
    if ((long long)nboct + 1 > K_STR_MAX_BYTES) {
        k_log(LOG_ERR, "%lld octets needed, more than a K_STR can hold", (long long)nboct + 1);
        return FALSE;
    }
    K_STR_CHECK(from || nboct == 0, "from", return FALSE);

    Malloc(*to, K_STR, 1);
    K_STR_CHECK(*to, "(*to)", return FALSE);
    Malloc((*to)->data, char, (long long)nboct + 2);
    if (!(*to)->data) {
        K_STR_CHECK((*to)->data, "(*to) -> data", );
        free(*to);
        *to = NULL;
        return FALSE;
    }
    if (nboct > 0)
        memcpy((*to)->data, from, (size_t)nboct);
    (*to)->length = nboct + 1;
    (*to)->written = nboct;
    return TRUE;
}

K_STR *char_to_kstr(const char *src) {
    __k_assert(src, return NULL);
    size_t len = strlen(src);
    if (len >= (size_t)K_STR_MAX_BYTES) {
        k_log(LOG_ERR, "%lld octets needed, more than a K_STR can hold", (long long)len + 1);
        return NULL;
    }
    K_STR *str = NULL;
    if (!char_to_kstr_ex(src, (KSTRBYTE)len, &str))
        return NULL;
    return str;
}

K_STR *file_to_kstr(const char *filename) {
    if (!filename) {
        K_STR_CHECK(filename, "filename", );
        k_log(LOG_ERR, "Unable to make a string from NULL filename");
        return NULL;
    }
    struct stat st;
    if (stat(filename, &st) != 0) {
        k_log(LOG_ERR, "Couldn't stat %s. Errno: %s", filename, strerror(errno));
        return NULL;
    }
    /* a FIFO or a device has no size to read and would block the read */
    if (!S_ISREG(st.st_mode)) {
        k_log(LOG_ERR, "%s is not a regular file", filename);
        return NULL;
    }
    long long size = (long long)st.st_size;
    k_log(LOG_DEBUG, "%s file size is: %lld", filename, size);
    /* the capacity size + 1 must still be a KSTRBYTE */
    if (size < 0 || size + 1 > K_STR_MAX_BYTES) {
        k_log(LOG_ERR, "%s: %lld octets needed, more than a K_STR can hold", filename, size + 1);
        return NULL;
    }

    /* opened without waiting: the name may have been replaced since stat */
    int not_regular = FALSE;
    FILE *in = k_fopen_regular(filename, "rb", &not_regular);
    if (!in) {
        K_STR_CHECK(in, "in", );
        k_log(LOG_ERR, not_regular ? "%s is not a regular file" : "Unable to open %s", filename);
        return NULL;
    }
    K_STR *tmpstr = new_kstr((KSTRBYTE)(size + 1));
    if (!tmpstr) {
        K_STR_CHECK(tmpstr, "tmpstr", );
        fclose(in);
        k_log(LOG_ERR, "Unable to get a new kstr of %ld octets", (long)(size + 1));
        return NULL;
    }
    tmpstr->written = (KSTRBYTE)size;
    size_t got = fread(tmpstr->data, 1, (size_t)tmpstr->written, in);
    if (got == 0) {
        k_log(LOG_ERR, "Couldn't read %s, fread return 0", filename);
        free_kstr(&tmpstr);
        fclose(in);
        return NULL;
    }
    if (ferror(in)) {
        k_log(LOG_ERR, "There were some errors when reading %s", filename);
        free_kstr(&tmpstr);
        fclose(in);
        return NULL;
    }
    fclose(in);
    /* a file that shrank since stat: keep only what was read, not a zero tail */
    tmpstr->written = (KSTRBYTE)got;
    return tmpstr;
}

int kstr_to_fd(K_STR *str, FILE *out, int lock) {
    (void)lock;
    K_STR_CHECK(out, "out", return FALSE);
    K_STR_CHECK(str, "str", return FALSE);
    size_t count = str->written > 0 ? (size_t)str->written : 0;
    K_STR_CHECK(str->data || count == 0, "str -> data", return FALSE);
    int result = TRUE;
    size_t done = count > 0 ? fwrite(str->data, 1, count, out) : 0;
    if (done < count) {
        k_log(LOG_ERR, "Couldn't write file, fwrite return 0");
        result = FALSE;
    }
    if (ferror(out)) {
        k_log(LOG_ERR, "There were some errors when writing to %d", fileno(out));
        result = FALSE;
    }
    return result;
}

int kstr_to_file(K_STR *str, const char *filename) {
    K_STR_CHECK(str, "str", return FALSE);
    K_STR_CHECK(filename, "filename", return FALSE);
    FILE *out = fopen(filename, "wb");
    if (!out) {
        K_STR_CHECK(out, "out", );
        k_log(LOG_DEBUG, "Couldn't open %s", filename);
        return FALSE;
    }
    int result = kstr_to_fd(str, out, 1);
    /* buffered bytes reach the file only here, so a full disk shows up now */
    if (fclose(out) != 0) {
        k_log(LOG_ERR, "Couldn't close %s. Errno: %s", filename, strerror(errno));
        result = FALSE;
    }
    return result;
}

K_STR *kstrdup(K_STR *str) {
    K_STR_CHECK(str, "str", return NULL);
    K_STR_CHECK(str->data, "str -> data", return NULL);
    K_STR *dup = NULL;
    Malloc(dup, K_STR, 1);
    if (!dup) {
        k_log(LOG_ERR, "Error duplicating K_STR %p", (void *)str);
        return NULL;
    }
    Malloc(dup->data, char, (long long)str->length + 1);
    if (!dup->data) {
        free(dup);
        k_log(LOG_ERR, "Error duplicating K_STR %p -> data", (void *)str);
        return NULL;
    }
    KSTRBYTE copied = MAX(0, MIN(str->written, str->length));
    if (copied > 0)
        memcpy(dup->data, str->data, (size_t)copied);
    dup->length = str->length;
    dup->written = str->written;
    return dup;
}

int kstrcat_ex(K_STR *dest, const void *src, KSTRBYTE size, KSTRBYTE blk_size, int resize_flag) {
    if (!src) {
        k_log(LOG_ERR, "src is NULL");
        return FALSE;
    }
    if (!dest) {
        k_log(LOG_ERR, "dest is NULL");
        return FALSE;
    }
    if (size < 0) {
        k_log(LOG_ERR, "Could not copy a negative size (%ld)", (long)size);
        return FALSE;
    }
    long long needed = (long long)dest->written + size;
    if (needed >= dest->length) {
        if (!resize_flag) {
            k_log(LOG_ERR, "%p to %p: not enough space. Resize forbidden. %lld needed, %lld available",
                  (void *)dest, src, needed, (long long)dest->length);
            return FALSE;
        }
        if (blk_size <= 0) {
            k_log(LOG_ERR, "%p to %p: could not grow by a step of %ld", (void *)dest, src, (long)blk_size);
            return FALSE;
        }
        /* the smallest number of whole steps that leaves one byte free */
        long long steps = (needed - dest->length) / blk_size + 1;
        long long new_length = (long long)dest->length + steps * blk_size;
        if (new_length > K_STR_MAX_BYTES) {
            k_log(LOG_ERR, "%p to %p: %lld octets needed, more than a K_STR can hold", (void *)dest, src,
                  new_length);
            return FALSE;
        }
        /* appending a part of the string to itself: realloc may move it */
        uintptr_t from = (uintptr_t)src, base = (uintptr_t)dest->data;
        bool inside = dest->data && from >= base && from < base + (uintptr_t)dest->length;
        char *grown = block_with_room(dest, new_length);
        if (!grown) {
            k_log(LOG_ERR, "( %s *)malloc( %s * sizeof( %d ) ) Error at line %d of %s \n", "dest -> data",
                  "char", (int)new_length, __LINE__, __FILE__);
            K_STR_CHECK(grown, "dest -> data", );
            return FALSE;
        }
        long long keep = MAX(dest->written, 0);
        memset(grown + keep, 0, (size_t)(new_length - keep));
        if (inside)
            src = grown + (from - base);
        dest->data = grown;
        dest->length = (KSTRBYTE)new_length;
    }
    if (size > 0)
        memmove(dest->data + dest->written, src, (size_t)size);
    dest->written += size;
    return TRUE;
}

int kstrcat(K_STR *dst, K_STR *src) {
    /* a missing src, or one without buffer, is refused by kstrcat_ex's first check */
    if (!src)
        return kstrcat_ex(dst, NULL, 0, 1, 1);
    return kstrcat_ex(dst, src->data, src->written, src->written + 1, 1);
}

int kstrcat_bytes_ex(K_STR *dest, const void *data, KSTRBYTE size) {
    __k_assert(dest, return FALSE);
    __k_assert(data, return FALSE);
    if (size <= 0) {
        k_log(LOG_ERR, "Could not copy 0 or less (%ld) octet!", (long)size);
        return FALSE;
    }
    /* at the top of the range the step itself would overflow; kstrcat_ex refuses it anyway */
    return kstrcat_ex(dest, data, size, size < K_STR_MAX_BYTES ? size + 1 : size, 1);
}

int kstrcat_bytes(K_STR *dest, const void *data) {
    __k_assert(dest, return FALSE);
    __k_assert(data, return FALSE);
    size_t len = strlen(static_cast<const char *>(data));
    if (len > (size_t)K_STR_MAX_BYTES) {
        k_log(LOG_ERR, "%lld octets needed, more than a K_STR can hold", (long long)len);
        return FALSE;
    }
    return kstrcat_bytes_ex(dest, data, (KSTRBYTE)len);
}

int write_and_fit(char **dest, KSTRBYTE *size, KSTRBYTE *written, const char *src) {
    __k_assert(dest, return FALSE);
    __k_assert(size, return FALSE);
    __k_assert(written, return FALSE);
    __k_assert(src, return FALSE);
    bool consistent =
        *size >= 0 && *written >= 0 && (*size == 0 ? *written == 0 : (*written < *size && *dest != NULL));
    if (!consistent) {
        k_log(LOG_ERR, "Inconsistent buffer counts: size %ld, written %ld", (long)*size, (long)*written);
        return FALSE;
    }
    long long n = (long long)strlen(src);
    long long needed = *written + n;
    long long new_size = *size;
    if (needed >= new_size)
        new_size += ((needed - new_size) / 1024 + 1) * 1024;
    if (new_size > K_STR_MAX_BYTES) {
        k_log(LOG_ERR, "%lld octets needed, more than a KSTRBYTE can count", needed + 1);
        return FALSE;
    }
    if (new_size != *size) {
        /* src may be a part of the buffer itself, which realloc may move */
        uintptr_t from = (uintptr_t)src, base = (uintptr_t)*dest;
        bool inside = *dest && from >= base && from < base + (uintptr_t)*size;
        char *grown = static_cast<char *>(realloc(*dest, (size_t)new_size));
        if (!grown) {
            /* the caller keeps its old buffer and counts */
            k_log(LOG_ERR, "reallocation error !!!!");
            return FALSE;
        }
        if (inside)
            src = grown + (from - base);
        *dest = grown;
        *size = (KSTRBYTE)new_size;
    }
    /* memmove, not a formatted copy: a src inside the buffer ends at the
     * terminator that the first appended byte overwrites */
    memmove(*dest + *written, src, (size_t)n);
    (*dest)[needed] = '\0';
    *written = (KSTRBYTE)needed;
    return TRUE;
}

K_STR *k_vkstrprintf(K_STR **var, const char *file, const char *func, int line, const char *format,
                     va_list args) {
    /* The arguments may point into the string being replaced, so it is
     * released only once the new text is written; it is gone either way. */
    K_STR *old = *var;
    *var = NULL;
    K_STR *fresh = NULL;
    int needed = measure_format(file, func, line, format, args);
    if (needed >= 0 && (long long)needed + 2 > K_STR_MAX_BYTES) {
        _k_log(LOG_ERR, file, func, line, "Formatted text of %lld characters, more than a K_STR can hold",
               (long long)needed);
    } else if (needed >= 0) {
        fresh = new_kstr((KSTRBYTE)(needed + 2));
        if (fresh) {
            vsnprintf(fresh->data, (size_t)needed + 1, format, args);
            fresh->written = needed;
        }
    }
    if (old)
        _free_kstr(&old);
    *var = fresh;
    return fresh;
}

K_STR *k_kstrprintf_impl(K_STR **var, const char *file, const char *func, int line, const char *format, ...) {
    va_list args;
    va_start(args, format);
    K_STR *result = k_vkstrprintf(var, file, func, line, format, args);
    va_end(args);
    return result;
}

K_STR *k_vkstrprintf_cat(K_STR **var, const char *file, const char *func, int line, const char *format,
                         va_list args) {
    if (!*var)
        return k_vkstrprintf(var, file, func, line, format, args);
    K_STR *str = *var;
    /* A short text is formatted once, into a scratch buffer: the arguments
     * (which may read the content up to its terminator) see the string
     * untouched, and the text is then copied in, so the block may move. A
     * longer one is measured first and formatted into its new block. */
    char scratch[256];
    int needed = -1;
    if (format) {
        va_list copy;
        va_copy(copy, args);
        needed = vsnprintf(scratch, sizeof(scratch), format, copy);
        va_end(copy);
    }
    const bool short_text = needed >= 0 && (size_t)needed < sizeof(scratch);
    if (!short_text)
        needed = measure_format(file, func, line, format, args);
    if (needed < 0)
        return str;
    if ((long long)str->written + needed >= str->length || !str->data) {
        const long long old_length = str->data ? str->length : 0;
        const long long new_size = (long long)str->length + needed + 2;
        if (new_size > K_STR_MAX_BYTES) {
            _k_log(LOG_ERR, file, func, line, "%p: %lld octets needed, more than a K_STR can hold",
                   (void *)str, new_size);
            return str;
        }
        /* A string without buffer gets one here, unlike with resize_kstr. */
        if (short_text) {
            char *grown = block_with_room(str, new_size);
            if (!grown) {
                site_alloc_failure(file, func, line, "var -> data", "char", new_size);
                return str;
            }
            str->data = grown;
            memset(str->data + old_length, 0, (size_t)(new_size - old_length));
        } else {
            /* A new block rather than realloc: the arguments may point into
             * the old one, which must stay readable until the text is
             * written. */
            char *grown = static_cast<char *>(calloc(growth_reserve(new_size), 1));
            if (!grown) {
                site_alloc_failure(file, func, line, "var -> data", "char", new_size);
                return str;
            }
            if (str->written > 0)
                memcpy(grown, str->data, (size_t)str->written);
            vsnprintf(grown + str->written, (size_t)needed + 1, format, args);
            free(str->data);
            str->data = grown;
        }
        str->length = (KSTRBYTE)new_size;
    } else if (!short_text) {
        vsnprintf(str->data + str->written, (size_t)needed + 1, format, args);
    }
    if (short_text)
        memcpy(str->data + str->written, scratch, (size_t)needed);
    str->written += needed;
    return str;
}

K_STR *k_kstrprintf_cat_impl(K_STR **var, const char *file, const char *func, int line, const char *format,
                             ...) {
    va_list args;
    va_start(args, format);
    K_STR *result = k_vkstrprintf_cat(var, file, func, line, format, args);
    va_end(args);
    return result;
}

int k_resize_kstr_impl(K_STR *var, KSTRBYTE new_size, const char *file, const char *func, int line) {
    if (!var || !var->data)
        return FALSE;
    if (new_size <= var->written) {
        _k_log(LOG_ERR, file, func, line, "Could not resize %p to %ld octets: %ld are written", (void *)var,
               (long)new_size, (long)var->written);
        return FALSE;
    }
    return grow_buffer(var, new_size, file, func, line);
}

char *k_vstrprintf(char **var, const char *name, const char *file, const char *func, int line,
                   const char *format, va_list args) {
    if (*var) {
        _k_log(LOG_ERR, file, func, line, "%s is already allocated.", name);
        return *var;
    }
    int needed = measure_format(file, func, line, format, args);
    if (needed < 0)
        return NULL;
    char *block = static_cast<char *>(calloc((size_t)needed + 2, 1));
    if (!block) {
        site_alloc_failure(file, func, line, name, "char", (long long)needed + 2);
        return NULL;
    }
    vsnprintf(block, (size_t)needed + 1, format, args);
    *var = block;
    return block;
}

char *k_strprintf_impl(char **var, const char *name, const char *file, const char *func, int line,
                       const char *format, ...) {
    va_list args;
    va_start(args, format);
    char *result = k_vstrprintf(var, name, file, func, line, format, args);
    va_end(args);
    return result;
}

char *k_local_strdup_impl(const char *src, const char *file, const char *func, int line) {
    if (!src) {
        site_null_check(file, func, line, "src");
        return NULL;
    }
    size_t bytes = strlen(src) + 5;
    char *dup = static_cast<char *>(calloc(bytes, 1));
    if (!dup) {
        site_alloc_failure(file, func, line, "dup", "char", (long long)bytes);
        _k_log(LOG_ERR, file, func, line, "Couldn't allocate %d byte for duplicating \"%s\"",
               (int)MIN(bytes, (size_t)INT_MAX), src);
        return NULL;
    }
    memcpy(dup, src, bytes - 4);
    return dup;
}
