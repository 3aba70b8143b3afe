/* k_log.cpp: the process-wide levelled log, heap formatting and TS_LOG. */
#include "k_platform.h"

#ifndef _WIN32
/* before k_log.h: the level constants carry the same values, so both
 * definitions agree */
#include <syslog.h>
#endif

#include "korvane/k_log.h"

#include <time.h>

#include <atomic>

namespace {

/* one row of the level table */
struct CODE {
    const char *c_name; /* written in a log line */
    int c_val;          /* the level */
    const char *w_name; /* event type of the system journal */
};

/* indexed by level; the last row ends the table */
const CODE prioritynames[] = {
    {"EMERG", LOG_EMERG, "ERROR"},     {"ALERT", LOG_ALERT, "ERROR"},       {"CRITICAL", LOG_CRIT, "ERROR"},
    {"ERROR", LOG_ERR, "ERROR"},       {"WARNING", LOG_WARNING, "WARNING"}, {"NOTICE", LOG_NOTICE, "SUCCESS"},
    {"INFO", LOG_INFO, "INFORMATION"}, {"DEBUG", LOG_DEBUG, "INFORMATION"}, {NULL, -1, NULL},
};

/* the text k_last_error gives, one per thread; k_log_reset empties every
 * thread's by moving the epoch on: a text of an older epoch reads "" */
thread_local char last_error[512] = "";
thread_local unsigned last_error_epoch = 0;
std::atomic<unsigned> error_epoch{0};

/* read on every call, set rarely: atomic, and relaxed, since neither orders
 * any other data */
std::atomic<int> LOG_LEVEL{LOG_NULL};
std::atomic<int> LOG_TYPE{LOG_STDERR};
/* guarded by state_lock, as is every write to the log file's stream and
 * the journal's identity (syslog's openlog keeps its pointer) */
FILE *log_file = NULL;
char *proc_name = NULL;
/* the log file's name as it was given, for the line that says its lines
 * are lost, and whether that was said (guarded by state_lock too) */
char log_file_name[1024] = "";
int log_file_lost = FALSE;
pthread_mutex_t state_lock = PTHREAD_MUTEX_INITIALIZER;

/* the calling thread's last error, emptied when k_log_reset ran since it was written */
char *own_last_error(void) {
    unsigned epoch = error_epoch.load(std::memory_order_relaxed);
    if (last_error_epoch != epoch) {
        last_error_epoch = epoch;
        last_error[0] = '\0';
    }
    return last_error;
}

} // namespace

#ifdef _WIN32

/* Starts the event-creation tool in the background with its output thrown
 * away. CreateProcessA takes one command line, so every argument is quoted
 * for the parser that the tool's runtime applies; no command interpreter
 * sees it. */
static void k_sysjrnl_send(int level, const char *message) {
    static int reported = FALSE; /* under state_lock, as the whole call */
    const char *args[] = {"eventcreate", "/T",   prioritynames[level].w_name,
                          "/ID",         "666",  "/L",
                          "APPLICATION", "/SO",  _str(proc_name),
                          "/D",          message};
    char *cmdline = NULL;
    size_t length = 0;
    for (const char *arg : args) {
        char *quoted = k_quote_cmd_arg(arg);
        char *grown = quoted ? (char *)realloc(cmdline, length + strlen(quoted) + 2) : NULL;
        if (!grown) {
            free(quoted);
            free(cmdline);
            return;
        }
        cmdline = grown;
        if (length)
            cmdline[length++] = ' ';
        strcpy(cmdline + length, quoted);
        length += strlen(quoted);
        free(quoted);
    }

    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), NULL, TRUE};
    HANDLE nul = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             &inherit, OPEN_EXISTING, 0, NULL);
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof(startup));
    startup.cb = sizeof(startup);
    if (nul != INVALID_HANDLE_VALUE) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = nul;
        startup.hStdOutput = nul;
        startup.hStdError = nul;
    }
    PROCESS_INFORMATION process;
    memset(&process, 0, sizeof(process));
    /* the tool is taken from the system folder, never from the current one */
    char tool[MAX_PATH + 32] = {0};
    UINT folder = GetSystemDirectoryA(tool, MAX_PATH);
    const char *application = NULL;
    if (folder > 0 && folder < MAX_PATH) {
        strcat(tool, "\\eventcreate.exe");
        application = tool;
    }
    BOOL started = CreateProcessA(application, cmdline, NULL, NULL, nul != INVALID_HANDLE_VALUE,
                                  CREATE_NO_WINDOW, NULL, NULL, &startup, &process);
    DWORD error = GetLastError();
    if (started) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    } else if (!reported) {
        reported = TRUE;
        fprintf(stderr,
                "eventcreate could not be started (system error %lu): system journal messages are dropped\n",
                (unsigned long)error);
    }
    if (nul != INVALID_HANDLE_VALUE)
        CloseHandle(nul);
    free(cmdline);
}

#else

/* openlog keeps the identity pointer: it is set again before every message,
 * and closelog runs before proc_name is released. */
static void k_sysjrnl_send(int level, const char *message) {
    openlog(_str(proc_name), LOG_PID, LOG_USER);
    syslog(LOG_USER | prioritynames[level].c_val, "%s", message);
}

#endif

/* under state_lock */
static void k_sysjrnl_forget(void) {
#ifndef _WIN32
    closelog();
#endif
    FreeNoLog(proc_name);
}

/* closes the log file; under state_lock */
static void close_log_file(void) {
    if (log_file) {
        fclose(log_file);
        log_file = NULL;
    }
}

void _k_log(int level, const char *file, const char *func, int line, const char *format, ...) {
    if (level == LOG_NULL)
        return;
    /* only the levels of the table have a name */
    if (level < LOG_EMERG || level > LOG_DEBUG)
        return;

    va_list args;
    va_start(args, format);
    if (level <= LOG_ERR) {
        /* kept whatever the threshold: a program may show it elsewhere */
        char *error = own_last_error();
        va_list copy;
        va_copy(copy, args);
        if (!format || vsnprintf(error, sizeof(last_error), format, copy) < 0)
            snprintf(error, sizeof(last_error), "%s", format ? "" : "NULL");
        va_end(copy);
        size_t length = strlen(error);
        while (length > 0 && (error[length - 1] == '\n' || error[length - 1] == '\r'))
            error[--length] = '\0';
    }
    if (level > get_log_level()) {
        va_end(args);
        return;
    }
    if (LOG_TYPE.load(std::memory_order_relaxed) == LOG_SYSJRNL) {
        char *message = NULL;
        if (format && vasprintf(&message, format, args) >= 0) {
            pthread_mutex_lock(&state_lock);
            k_sysjrnl_send(level, message);
            pthread_mutex_unlock(&state_lock);
            free(message);
        }
    } else {
        /* the arguments were evaluated before the call: nothing below logs,
         * so the lock is never taken twice */
        pthread_mutex_lock(&state_lock);
        FILE *stream = log_file ? log_file : stderr;
        fprintf(stream, "%s:%lld %s->%s:%d ", prioritynames[level].c_name, (long long)time(NULL), _str(file),
                _str(func), line);
        if (format)
            vfprintf(stream, format, args);
        else
            fputs("NULL", stream);
        fputs("\n", stream);
        /* the lines before a crash or a kill are the ones that explain it:
         * none may wait in the stream's buffer (standard error has none) */
        if (stream == log_file && fflush(stream) != 0 && !log_file_lost) {
            /* a file that opens but takes nothing (a full disk, /dev/full):
             * said once where someone may read it */
            log_file_lost = TRUE;
            fprintf(stderr, "%s could not be written as the log file (%s): the log is lost\n", log_file_name,
                    strerror(errno));
        }
        pthread_mutex_unlock(&state_lock);
    }
    va_end(args);
}

void set_log_level(const int log_level) {
    if (log_level == LOG_FILE || log_level == LOG_STDERR || log_level == LOG_SYSJRNL)
        LOG_TYPE.store(log_level, std::memory_order_relaxed);
    else
        LOG_LEVEL.store(log_level, std::memory_order_relaxed);
}

int get_log_level(void) {
    return LOG_LEVEL.load(std::memory_order_relaxed);
}

int set_log_file(const char *file) {
    __k_assert(file, return FALSE);
    pthread_mutex_lock(&state_lock);
    close_log_file();
    log_file = fopen(file, "w");
    /* the caller tells why from errno: the null-check line must not change it */
    const int error = errno;
    snprintf(log_file_name, sizeof(log_file_name), "%s", file);
    log_file_lost = FALSE;
    FILE *const opened = log_file;
    pthread_mutex_unlock(&state_lock);
    set_log_level(LOG_FILE);
    {
        /* the null-check line names the log file, as it always has */
        FILE *const log_file = opened;
        __k_assert(log_file, errno = error; return FALSE);
    }
    return TRUE;
}

FILE *get_log_file(void) {
    pthread_mutex_lock(&state_lock);
    FILE *file = log_file;
    pthread_mutex_unlock(&state_lock);
    return file;
}

char *open_sysjrnl(const char *identity) {
    __k_assert(identity, return NULL);
    char *copy = strdup(identity);
    __k_assert(copy, return NULL);
    pthread_mutex_lock(&state_lock);
    k_sysjrnl_forget();
    proc_name = copy;
    pthread_mutex_unlock(&state_lock);
    return copy;
}

void close_sysjrnl(void) {
    pthread_mutex_lock(&state_lock);
    k_sysjrnl_forget();
    pthread_mutex_unlock(&state_lock);
}

void k_log_reset(void) {
    pthread_mutex_lock(&state_lock);
    close_log_file();
    log_file_name[0] = '\0';
    log_file_lost = FALSE;
    k_sysjrnl_forget();
    pthread_mutex_unlock(&state_lock);
    LOG_LEVEL.store(LOG_NULL, std::memory_order_relaxed);
    LOG_TYPE.store(LOG_STDERR, std::memory_order_relaxed);
    error_epoch.fetch_add(1, std::memory_order_relaxed);
    k_forget_last_error();
}

const char *k_last_error(void) {
    return own_last_error();
}

void k_forget_last_error(void) {
    own_last_error()[0] = '\0';
}

char *k_quote_cmd_arg(const char *arg) {
    if (!arg)
        return NULL;
    /* worst case: every character a quote or backslash doubled, plus the
     * enclosing quotes and the terminator */
    size_t length = strlen(arg);
    char *quoted = (char *)malloc(2 * length + 3);
    if (!quoted)
        return NULL;
    char *out = quoted;
    *out++ = '"';
    for (const char *in = arg;; ++in) {
        size_t backslashes = 0;
        while (*in == '\\') {
            ++backslashes;
            ++in;
        }
        if (*in == '\0') {
            /* the closing quote must not be escaped: double them all */
            for (size_t i = 0; i < 2 * backslashes; ++i)
                *out++ = '\\';
            break;
        }
        if (*in == '"') {
            for (size_t i = 0; i < 2 * backslashes + 1; ++i)
                *out++ = '\\';
        } else {
            for (size_t i = 0; i < backslashes; ++i)
                *out++ = '\\';
        }
        *out++ = *in;
    }
    *out++ = '"';
    *out = '\0';
    return quoted;
}

int _vscprintf_so(const char *format, va_list pargs) {
    if (!format)
        return -1;
    va_list copy;
    va_copy(copy, pargs);
    int length = vsnprintf(NULL, 0, format, copy);
    va_end(copy);
    return length;
}

int k_vasprintf(char **strp, const char *fmt, va_list ap) {
    if (!strp || !fmt)
        return -1;
    int length = _vscprintf_so(fmt, ap);
    if (length < 0)
        return -1;
    char *buffer = (char *)malloc((size_t)length + 1);
    if (!buffer)
        return -1;
    int written = vsnprintf(buffer, (size_t)length + 1, fmt, ap);
    if (written < 0 || written > length) {
        free(buffer);
        return -1;
    }
    *strp = buffer;
    return written;
}

int k_asprintf(char **strp, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    int written = k_vasprintf(strp, fmt, args);
    va_end(args);
    return written;
}

int open_safe_logging(TS_LOG **log, const char *pathname, const char *opt) {
    __k_assert(log, return FALSE);
    if (*log)
        return (*log)->file ? -1000 : FALSE;
    __k_assert(pathname, return FALSE);
    __k_assert(opt, return FALSE);
    Malloc((*log), TS_LOG, 1);
    if (!*log)
        return FALSE;
    pthread_mutex_init(&(*log)->LOG_MUTEX, NULL);
    (*log)->file = fopen(pathname, opt);
    return (*log)->file ? TRUE : FALSE;
}

int write_safe_log(TS_LOG *log, const char *pat, ...) {
    if (!log || !pat)
        return FALSE;
    char buffer[2048] = {0};
    va_list args;
    va_start(args, pat);
    int length = vsnprintf(buffer, sizeof(buffer), pat, args);
    va_end(args);
    if (length < 0)
        return FALSE;
    size_t size = MIN((size_t)length, sizeof(buffer) - 1);
    /* the file is looked at only under the lock: close_safe_logging may be
     * closing it in another thread */
    pthread_mutex_lock(&log->LOG_MUTEX);
    int written = log->file != NULL;
    if (written) {
        fwrite(buffer, 1, size, log->file);
        fflush(log->file);
    }
    pthread_mutex_unlock(&log->LOG_MUTEX);
    return written ? TRUE : FALSE;
}

int close_safe_logging(TS_LOG *log) {
    if (!log)
        return FALSE;
    /* The mutex is kept: a writer may already be waiting on it, and every
     * later write must still be able to take it to see the file gone. It
     * lives as long as the record. */
    pthread_mutex_lock(&log->LOG_MUTEX);
    if (log->file) {
        fclose(log->file);
        log->file = NULL;
    }
    pthread_mutex_unlock(&log->LOG_MUTEX);
    return TRUE;
}
