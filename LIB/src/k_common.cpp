/* k_common.cpp: checked allocation and the process helpers. */
#include "k_platform.h"

#include "korvane/k_common.h"

#include <stdint.h>
#include <sys/stat.h>

#ifndef _WIN32
#include <limits.h>
#include <unistd.h>
#endif
#include <libgen.h>

/* Bytes for count elements of size, or 0 when the request is invalid or
 * larger than any object can be. An empty request still gets one byte, so
 * that a successful allocation is never a null pointer (and realloc never
 * frees behind our back on a size of 0). */
static size_t k_array_bytes(long long count, size_t size) {
    if (count < 0 || size == 0)
        return 0;
    if ((unsigned long long)count > (unsigned long long)PTRDIFF_MAX / size)
        return 0;
    size_t bytes = (size_t)count * size;
    return bytes ? bytes : 1;
}

void *k_calloc_array(long long count, size_t size) {
    size_t bytes = k_array_bytes(count, size);
    if (!bytes)
        return NULL;
    return calloc(1, bytes);
}

void *k_realloc_array(void *ptr, long long old_count, long long count, size_t size, int zero_grown) {
    size_t bytes = k_array_bytes(count, size);
    if (!bytes) {
        free(ptr);
        return NULL;
    }
    void *grown = realloc(ptr, bytes);
    if (!grown) {
        free(ptr);
        return NULL;
    }
    if (zero_grown) {
        /* a fresh block has no valid part, whatever old_count claims */
        long long kept = ptr ? MAX(old_count, 0LL) : 0LL;
        if (count > kept)
            memset((char *)grown + (size_t)kept * size, 0, (size_t)(count - kept) * size);
    }
    return grown;
}

void k_abort(const char *format, ...) {
    char buffer[1024] = {0};
    if (format) {
        va_list args;
        va_start(args, format);
        vsnprintf(buffer, sizeof(buffer), format, args);
        va_end(args);
    }
    fprintf(stderr, "%s", buffer);
    exit(1);
}

#ifndef _WIN32
#include <fcntl.h>
#endif

/* Only a regular file counts, and the test never waits: opening a FIFO for
 * reading blocks until a writer appears, so on POSIX systems the file is
 * opened without blocking and its type read from the open descriptor (no
 * window between the test and the open). */
int file_exist(const char *filename) {
    if (!filename)
        return FALSE;
    struct stat info;
#ifdef _WIN32
    FILE *file = fopen(filename, "r");
    if (!file)
        return FALSE;
    int is_file = fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
    fclose(file);
#else
    int fd = open(filename, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return FALSE;
    int is_file = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    close(fd);
#endif
    return is_file ? TRUE : FALSE;
}

/* Fills path with the running executable's full path. FALSE after the
 * system's error text on standard error. */
static int k_prog_path(char *path, size_t size) {
#ifdef _WIN32
    DWORD length = GetModuleFileNameA(NULL, path, (DWORD)size);
    DWORD error = GetLastError();
    /* a full buffer means the path was cut: no part of it can be trusted */
    if (length == 0 || length >= size) {
        if (length != 0 && error == ERROR_SUCCESS)
            error = ERROR_INSUFFICIENT_BUFFER;
        char text[512] = {0};
        if (!FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, error, 0, text,
                            (DWORD)sizeof(text), NULL))
            snprintf(text, sizeof(text), "system error %lu", (unsigned long)error);
        fprintf(stderr, "%s", text);
        return FALSE;
    }
    return TRUE;
#else
    ssize_t length = readlink("/proc/self/exe", path, size - 1);
    int error = errno;
    if (length <= 0 || (size_t)length >= size - 1) {
        /* readlink gives no sign of a cut path but a full buffer */
        if (length > 0)
            error = ENAMETOOLONG;
        fprintf(stderr, "%s", strerror(error));
        return FALSE;
    }
    path[length] = '\0';
    return TRUE;
#endif
}

#ifdef _WIN32
#define K_PROG_PATH_SIZE 260
#else
#define K_PROG_PATH_SIZE PATH_MAX
#endif

/* The heap copy of part, or null after the system's text for an exhausted
 * heap on standard error, like every other failure of the two below. */
static char *k_prog_copy(const char *part) {
    char *copy = strdup(part);
    if (!copy)
        fprintf(stderr, "%s", strerror(ENOMEM));
    return copy;
}

/* dirname and basename may write into their argument, hence the copy of
 * the path for each; the result is copied again since it may point into
 * static storage or into the path. */
char *get_prog_dir(void) {
    char path[K_PROG_PATH_SIZE] = {0};
    if (!k_prog_path(path, sizeof(path)))
        return NULL;
    return k_prog_copy(dirname(path));
}

char *get_prog_name(void) {
    char path[K_PROG_PATH_SIZE] = {0};
    if (!k_prog_path(path, sizeof(path)))
        return NULL;
    return k_prog_copy(basename(path));
}
