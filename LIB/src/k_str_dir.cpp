/* k_str_dir.cpp: recursive directory scan and the wildcard matchers. */
#include <korvane/k_str.h>

#include <ctype.h>
#include <dirent.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace {

template <bool NOCASE> unsigned char fold(char c) {
    return NOCASE ? (unsigned char)toupper((unsigned char)c) : (unsigned char)c;
}

/* ranges compare character codes as signed bytes */
inline signed char as_signed(unsigned char c) {
    return (signed char)c;
}

/* Each '*' followed by more pattern recurses once, so the depth is bounded
 * by the number of '*' groups. Past this many a pattern is refused rather
 * than allowed to exhaust the stack. */
const int WILDMAT_MAX_STARS = 10000;

template <bool NOCASE> int match(const char *text, const char *p, int depth) {
    for (; *p != '\0'; text++, p++) {
        if (*text == '\0' && *p != '*')
            return WILDMAT_ABORT;
        switch (*p) {
        case '\\':
            /* A backslash ending the pattern leaves p on the terminator, which
             * differs from the (non-zero) text character: no match, and the
             * pattern is never read past its end. */
            p++;
            [[fallthrough]];
        default:
            if (fold<NOCASE>(*text) != fold<NOCASE>(*p))
                return FALSE;
            break;
        case '?':
            break;
        case '*': {
            while (*++p == '*') {
            }
            if (*p == '\0')
                return TRUE;
            if (depth >= WILDMAT_MAX_STARS) {
                k_log(LOG_ERR, "wildcard pattern with more than %d '*' groups refused", WILDMAT_MAX_STARS);
                return WILDMAT_ABORT;
            }
            for (; *text != '\0'; text++) {
                int m = match<NOCASE>(text, p, depth + 1);
                if (m != FALSE)
                    return m;
            }
            return WILDMAT_ABORT;
        }
        case '[': {
            const unsigned char tc = fold<NOCASE>(*text);
            const bool negated = p[1] == WILDMAT_NEGATE_CLASS;
            if (negated)
                p++;
            bool matched = false;
            if (p[1] == ']' || p[1] == '-') {
                p++;
                matched = fold<NOCASE>(*p) == tc;
            }
            char last = *p;
            for (p++; *p != ']'; last = *p, p++) {
                /* a class left open matches nothing */
                if (*p == '\0')
                    return FALSE;
                if (*p == '-' && p[1] != ']') {
                    if (p[1] == '\0')
                        return FALSE;
                    p++;
                    if (as_signed(fold<NOCASE>(last)) <= as_signed(tc) &&
                        as_signed(tc) <= as_signed(fold<NOCASE>(*p)))
                        matched = true;
                } else if (fold<NOCASE>(*p) == tc) {
                    matched = true;
                }
            }
            if (matched == negated)
                return FALSE;
            break;
        }
        }
    }
    return *text == '\0' ? TRUE : FALSE;
}

/* One directory of the path being scanned, to notice links that lead back
 * into it. An inode number of 0 means the platform gives none. */
struct dir_on_path {
    dev_t dev;
    ino_t ino;
    const dir_on_path *up;
};

bool on_path(const dir_on_path *chain, const struct stat &st) {
    if (st.st_ino == 0)
        return false;
    for (; chain; chain = chain->up)
        if (chain->dev == st.st_dev && chain->ino == st.st_ino)
            return true;
    return false;
}

/* false when memory ran out: the file is not in the list (an item that a
 * full list refuses is released, and that is no failure) */
bool store(const char *dir, const char *name, K_STR **path, LIST *result, int mode) {
    const bool full = result->nb_max_items > 0 && result->nb_items >= result->nb_max_items;
    if (mode == 0) {
        char *copy = NULL;
        Malloc(copy, char, (*path)->written + 1);
        if (!copy) {
            k_log(LOG_ERR, "Error adding %s/%s to list", dir, name);
            return false;
        }
        memcpy(copy, (*path)->data, (size_t)(*path)->written);
        if (!list_push(result, copy, free)) {
            free(copy);
            return full;
        }
    } else if (mode == 1) {
        /* the list owns the string from now on; a refused one is freed by the caller */
        if (!list_push(result, *path, free_kstr_ptr))
            return full;
        *path = NULL;
    }
    return true;
}

/* *lost is set when memory ran out on the way, so that the list misses
 * files that are there */
int walk(const char *dir, const char *pattern, LIST *result, const int recurse, const int mode,
         const dir_on_path *chain, bool *lost) {
    DIR *d = dir ? opendir(dir) : NULL;
    if (!d) {
        if (dir && errno == ENOMEM)
            *lost = true;
        k_log(LOG_ERR, "cannot open directory: %s", _str(dir));
        return FALSE;
    }
    for (struct dirent *ent; (ent = readdir(d)) != NULL;) {
        /* neither is a file nor entered */
        if (strcmp(ent->d_name, ".") == 0 || strcmp(ent->d_name, "..") == 0)
            continue;
        K_STR *path = NULL;
        kstrprintf(path, "%s/%s", dir, ent->d_name);
        /* an entry whose path cannot be built cannot be examined */
        if (!path) {
            *lost = true;
            continue;
        }
        struct stat st;
        if (stat(path->data, &st) == 0) {
            if (S_ISDIR(st.st_mode)) {
                if (recurse) {
                    if (on_path(chain, st)) {
                        k_log(LOG_DEBUG, "%s leads back to a directory being scanned: not entered",
                              path->data);
                    } else {
                        const dir_on_path here = {st.st_dev, st.st_ino, chain};
                        if (walk(path->data, pattern, result, recurse, mode, &here, lost) != TRUE)
                            k_log(LOG_ERR, "scan_dir_ex( %s , %s , %p , %d , %d ) returned FALSE !",
                                  path->data, pattern, (void *)result, recurse, mode);
                    }
                }
            } else if (S_ISREG(st.st_mode) && wildmatcase(path->data, pattern) == TRUE) {
                if (!store(dir, ent->d_name, &path, result, mode))
                    *lost = true;
            }
        }
        if (path)
            free_kstr(&path);
    }
    closedir(d);
    return TRUE;
}

} // namespace

extern "C" {

int wildmat(const char *text, const char *p) {
    __k_assert(text, return FALSE);
    __k_assert(p, return FALSE);
    return match<false>(text, p, 0);
}

int wildmatcase(const char *text, const char *p) {
    __k_assert(text, return FALSE);
    __k_assert(p, return FALSE);
    return match<true>(text, p, 0);
}

int scan_dir_ex(const char *dir, const char *pattern, LIST *result, const int recurse, const int mode) {
    if (!result)
        return FALSE;
    __k_assert(pattern, return FALSE);
    struct stat st;
    bool lost = false;
    int read = FALSE;
    if (dir && stat(dir, &st) == 0) {
        const dir_on_path top = {st.st_dev, st.st_ino, NULL};
        read = walk(dir, pattern, result, recurse, mode, &top, &lost);
    } else {
        read = walk(dir, pattern, result, recurse, mode, NULL, &lost);
    }
    if (read == TRUE && lost) {
        k_log(LOG_ERR, "scan of %s: memory ran out, files are missing from the list", dir);
        return FALSE;
    }
    return read;
}

int scan_dir(const char *dir, LIST *result, const int recurse) {
    return scan_dir_ex(dir, "*", result, recurse, 0);
}

} // extern "C"
