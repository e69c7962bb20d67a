/* Preloaded into a program a test starts (LD_PRELOAD): every file below the folders of
 * VARNESK_OPEN_WATCH_BELOW (separated by ':') that the program's main thread (its GUI thread)
 * opens is written, one path a line, to the file VARNESK_OPEN_WATCH_LOG. Opens of other threads are not written. A
 * test reads from it which files the GUI thread itself opened. Without both variables it does
 * nothing. It writes with plain system calls, so that it opens nothing through itself. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

static int MainThread(void)
{
    return syscall(SYS_gettid) == getpid();
}

/* The two variables, read once when the library is loaded: getenv() in every open of every
 * thread would race with a setenv() of the program. */
static char sBelow[8192];
static char sLog[4096];

__attribute__((constructor)) static void ReadVariables(void)
{
    const char* below = getenv("VARNESK_OPEN_WATCH_BELOW");
    const char* log = getenv("VARNESK_OPEN_WATCH_LOG");
    if (!below || !log || strlen(below) >= sizeof sBelow || strlen(log) >= sizeof sLog)
        return;
    strcpy(sBelow, below);
    strcpy(sLog, log);
}

static void Note(const char* path)
{
    const char* below = sBelow;
    const char* log = sLog;
    if (!path || !*below || !*log || !MainThread())
        return;
    int watched = 0;
    for (const char* folder = below; *folder && !watched;) {
        const char* end = strchr(folder, ':');
        const size_t length = end ? (size_t)(end - folder) : strlen(folder);
        watched = length > 0 && strncmp(path, folder, length) == 0 && (path[length] == '/' || path[length] == '\0');
        folder += length + (end ? 1 : 0);
    }
    if (!watched)
        return;
    const int fd = (int)syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    char line[4096];
    const int n = snprintf(line, sizeof line, "%s\n", path);
    if (n > 0 && (size_t)n < sizeof line)
        (void)!write(fd, line, (size_t)n);
    close(fd);
}

/* The next definition of a function, looked up once (a lookup takes the loader's lock). */
#define NEXT(name, type)                                                                                       \
    ({                                                                                                         \
        static void* next;                                                                                     \
        if (!__atomic_load_n(&next, __ATOMIC_ACQUIRE))                                                         \
            __atomic_store_n(&next, dlsym(RTLD_NEXT, name), __ATOMIC_RELEASE);                                 \
        (type) __atomic_load_n(&next, __ATOMIC_ACQUIRE);                                                       \
    })

/* The mode argument exists only with O_CREAT or O_TMPFILE (which holds O_DIRECTORY's bit). */
#define MODE_ARG(flags, mode)                                                                                   \
    do {                                                                                                       \
        if (((flags) & O_CREAT) || ((flags) & O_TMPFILE) == O_TMPFILE) {                                       \
            va_list arguments;                                                                                 \
            va_start(arguments, flags);                                                                        \
            mode = va_arg(arguments, int);                                                                     \
            va_end(arguments);                                                                                 \
        }                                                                                                      \
    } while (0)

int open(const char* path, int flags, ...)
{
    int mode = 0;
    MODE_ARG(flags, mode);
    Note(path);
    return NEXT("open", int (*)(const char*, int, ...))(path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    int mode = 0;
    MODE_ARG(flags, mode);
    Note(path);
    return NEXT("open64", int (*)(const char*, int, ...))(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...)
{
    int mode = 0;
    MODE_ARG(flags, mode);
    Note(path);
    return NEXT("openat", int (*)(int, const char*, int, ...))(dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...)
{
    int mode = 0;
    MODE_ARG(flags, mode);
    Note(path);
    return NEXT("openat64", int (*)(int, const char*, int, ...))(dir, path, flags, mode);
}

int __open_2(const char* path, int flags)
{
    Note(path);
    return NEXT("__open_2", int (*)(const char*, int))(path, flags);
}

int __open64_2(const char* path, int flags)
{
    Note(path);
    return NEXT("__open64_2", int (*)(const char*, int))(path, flags);
}

FILE* fopen(const char* path, const char* how)
{
    Note(path);
    return NEXT("fopen", FILE* (*)(const char*, const char*))(path, how);
}

FILE* fopen64(const char* path, const char* how)
{
    Note(path);
    return NEXT("fopen64", FILE* (*)(const char*, const char*))(path, how);
}
