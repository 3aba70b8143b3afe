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

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#endif

/* Opening a FIFO for reading blocks until a writer appears, so on POSIX
 * systems the file is opened without blocking and its type read from the
 * open descriptor (no window between the test and the open); blocking reads
 * come back once it is known to be a regular file. */
#ifdef _WIN32
FILE *k_fopen_regular(const char *filename, const char *mode, int *not_regular) {
    if (not_regular)
        *not_regular = FALSE;
    if (!filename || !mode)
        return NULL;
    FILE *file = fopen(filename, mode);
    if (!file)
        return NULL;
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
        if (not_regular)
            *not_regular = TRUE;
        fclose(file);
        return NULL;
    }
    return file;
}

int file_exist(const char *filename) {
    FILE *file = k_fopen_regular(filename, "r", NULL);
    if (!file)
        return FALSE;
    fclose(file);
    return TRUE;
}
#else
/* A descriptor open for blocking reads on the regular file filename, or -1;
 * *not_regular as for k_fopen_regular. */
static int k_open_regular(const char *filename, int *not_regular) {
    if (not_regular)
        *not_regular = FALSE;
    if (!filename)
        return -1;
    int fd = open(filename, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (not_regular)
            *not_regular = TRUE;
        close(fd);
        return -1;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags == -1 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
        close(fd);
        return -1;
    }
    return fd;
}

FILE *k_fopen_regular(const char *filename, const char *mode, int *not_regular) {
    int fd = k_open_regular(mode ? filename : NULL, not_regular);
    if (fd < 0)
        return NULL;
    FILE *file = fdopen(fd, mode);
    if (!file)
        close(fd);
    return file;
}

int file_exist(const char *filename) {
    int fd = k_open_regular(filename, NULL);
    if (fd < 0)
        return FALSE;
    close(fd);
    return TRUE;
}
#endif

#ifdef _WIN32
#define K_NULL_DEVICE "NUL"
/* -2 is a descriptor without console (a windowed program): it is held, so
 * nothing else can take its number */
static int k_fd_closed(int fd) {
    return _get_osfhandle(fd) == -1;
}
#else
#define K_NULL_DEVICE "/dev/null"
static int k_fd_closed(int fd) {
    return fcntl(fd, F_GETFD) == -1 && errno == EBADF;
}
#endif

/* A closed standard descriptor is taken by the next file the process opens:
 * with 2 closed, the display connection (say) would receive every log line. */
int k_open_std_fds(void) {
    int ok = TRUE;
    for (int fd = 0; fd <= 2; fd++) {
        if (!k_fd_closed(fd))
            continue;
        int null_fd = open(K_NULL_DEVICE, fd == 0 ? O_RDONLY : O_WRONLY);
        if (null_fd < 0) {
            ok = FALSE;
            continue;
        }
        /* the lowest free descriptor is fd itself unless a lower one could
         * not be opened */
        if (null_fd != fd) {
            if (dup2(null_fd, fd) < 0)
                ok = FALSE;
            close(null_fd);
        }
    }
    return ok;
}

#ifdef _WIN32
/* the Windows path limit, in UTF-16 units, and the UTF-8 bytes it can take */
#define K_PROG_PATH_UNITS 260
#define K_PROG_PATH_SIZE (3 * K_PROG_PATH_UNITS + 1)
#else
#define K_PROG_PATH_SIZE PATH_MAX
#endif

/* Fills path with the running executable's full path, in UTF-8 on Windows
 * whatever the process's code page (the wide call, converted). FALSE after
 * the system's error text on standard error. */
static int k_prog_path(char *path, size_t size) {
#ifdef _WIN32
    wchar_t wide[K_PROG_PATH_UNITS] = {0};
    DWORD length = GetModuleFileNameW(NULL, wide, K_PROG_PATH_UNITS);
    DWORD error = GetLastError();
    /* a full buffer means the path was cut: no part of it can be trusted */
    if (length > 0 && length < K_PROG_PATH_UNITS &&
        WideCharToMultiByte(CP_UTF8, 0, wide, -1, path, (int)size, NULL, NULL) <= 0) {
        error = GetLastError();
        length = 0;
    }
    if (length == 0 || length >= K_PROG_PATH_UNITS) {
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

#ifdef _WIN32
/* A standard handle that leads somewhere: a console, a pipe or a file. A
 * windowed program started by a double-click has none. */
static int k_std_handle_usable(DWORD which) {
    HANDLE handle = GetStdHandle(which);
    return handle && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

/* New heap UTF-16 copy of the UTF-8 text, or null. */
static wchar_t *k_wide_copy(const char *text) {
    int count = MultiByteToWideChar(CP_UTF8, 0, text, -1, NULL, 0);
    if (count <= 0)
        return NULL;
    wchar_t *wide = (wchar_t *)calloc((size_t)count, sizeof(wchar_t));
    if (wide && MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, count) != count) {
        free(wide);
        wide = NULL;
    }
    return wide;
}
#endif

int k_attach_parent_console(void) {
#ifdef _WIN32
    const int out_usable = k_std_handle_usable(STD_OUTPUT_HANDLE);
    const int err_usable = k_std_handle_usable(STD_ERROR_HANDLE);
    /* redirections and pipes (a script, a test, wine's own streams) win
     * over the console: the output must reach them */
    if (out_usable && err_usable)
        return FALSE;
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return FALSE;
    if (!out_usable)
        (void)freopen("CONOUT$", "w", stdout);
    if (!err_usable && freopen("CONOUT$", "w", stderr))
        setvbuf(stderr, NULL, _IONBF, 0);
    return TRUE;
#else
    return FALSE;
#endif
}

int k_system_message_box(const char *title, const char *text) {
    if (!title || !text)
        return FALSE;
#ifdef _WIN32
    wchar_t *wide_title = k_wide_copy(title);
    wchar_t *wide_text = k_wide_copy(text);
    int shown = FALSE;
    if (wide_title && wide_text)
        shown = MessageBoxW(NULL, wide_text, wide_title, MB_OK | MB_ICONERROR | MB_SETFOREGROUND) != 0;
    free(wide_title);
    free(wide_text);
    return shown;
#else
    return FALSE;
#endif
}
