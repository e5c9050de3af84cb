/* Preloaded into the binary by the fault tests: makes one call of a chosen system function
 * fail, or every call from one on, and can interrupt and shorten reads and writes.
 *
 * Environment, read once when main starts (calls made before main are never counted, never
 * failed: the C++ runtime's reserve for exceptions is made there, and without it no
 * exception could be thrown at all):
 *
 *   TRELQUIN_FAULT=FUNCTION:N      the Nth call of FUNCTION (counted from 1) fails;
 *   TRELQUIN_FAULT=FUNCTION:N+     every call from the Nth on fails;
 *   TRELQUIN_FAULT=FUNCTION:N+@t   the same, counting only the calls made off the thread
 *                                  that runs main (also FUNCTION:N@t).
 *     FUNCTION is malloc (every allocation function: malloc, calloc, realloc, aligned_alloc,
 *     posix_memalign, memalign, valloc, pvalloc; so also operator new), read, write (and
 *     writev), mmap, madvise, fstat, poll or pthread_create. Writes to standard error are
 *     neither counted nor failed: they carry the message that says what failed.
 *   TRELQUIN_FAULT_READ_BYTES=N    reads of descriptors past the standard three deliver N
 *                                  bytes in all, then fail with EIO.
 *   TRELQUIN_FAULT_JITTER=SEED     reads and writes (standard error's too) are interrupted
 *                                  (EINTR, nothing transferred) or shortened, as drawn from
 *                                  the seed: about a quarter of the calls each; a quarter of
 *                                  the polls are interrupted.
 *   TRELQUIN_FAULT_CPUS=N          the process sees N usable CPUs (sched_getaffinity,
 *                                  get_nprocs, sysconf), so that every thread starts on any
 *                                  machine.
 *   TRELQUIN_FAULT_REPORT=PATH     at exit, the number of calls of each function counted
 *                                  (made on any thread since main started) goes to PATH, one
 *                                  "name count" line each.
 *
 * A failed call returns what the system returns when it fails: a null pointer with ENOMEM,
 * -1 with EIO (read, write, fstat), MAP_FAILED with ENOMEM, -1 with EAGAIN (madvise), -1 with
 * ENOMEM (poll), EAGAIN (pthread_create), ENOMEM (posix_memalign).
 *
 * Only the calls that reach this library through the dynamic linker are seen: the C
 * library's own calls (the mmap of its allocator and of thread stacks) are not.
 *
 * This library stands in for the allocator when built with TRELQUIN_SHIM_ALLOC (glibc's own
 * is called behind it); without it, the allocation functions and mmap are left alone, so that
 * it can be loaded into a binary whose allocator a sanitizer replaces.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysinfo.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

enum shim_function {
    f_malloc,
    f_read,
    f_write,
    f_mmap,
    f_madvise,
    f_fstat,
    f_poll,
    f_pthread_create,
    f_count
};

static const char* const function_names[f_count] = {"malloc",  "read",  "write", "mmap",
                                                    "madvise", "fstat", "poll",  "pthread_create"};

/* Set once, in the wrapper of main, before the program's first call. */
static int armed;
static int target = -1;            /* the function that fails, or none */
static unsigned long long fail_at; /* the call that fails */
static int fail_from_on;           /* and every one after it */
static int off_main_only;          /* only calls off the main thread count for the failure */
static pthread_t main_thread;
static long long read_bytes_left = -1; /* -1: no limit */
static unsigned long long jitter_seed;
static int jitter;
static int fake_cpus;
static const char* report_path;

static unsigned long long calls[f_count]; /* every call since main */
static unsigned long long target_calls;   /* the calls that count for the failure */
static unsigned long long jitter_calls;

/* Counts a call; nonzero when it is to fail. */
static int fails(enum shim_function f) {
    if (!armed) return 0;
    __atomic_fetch_add(&calls[f], 1, __ATOMIC_RELAXED);
    if ((int)f != target) return 0;
    if (off_main_only && pthread_equal(pthread_self(), main_thread)) return 0;
    const unsigned long long n = __atomic_add_fetch(&target_calls, 1, __ATOMIC_RELAXED);
    return fail_from_on ? n >= fail_at : n == fail_at;
}

/* A draw for one read or write: 0 leaves it alone, 1 interrupts it, 2 shortens it. */
static unsigned long long jitter_draw(void) {
    unsigned long long x =
        __atomic_add_fetch(&jitter_calls, 1, __ATOMIC_RELAXED) * 0x9E3779B97F4A7C15ull ^
        jitter_seed;
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    return x;
}

static unsigned long long parse_number(const char** p) {
    unsigned long long n = 0;
    while (**p >= '0' && **p <= '9')
        n = n * 10 + (unsigned long long)(*(*p)++ - '0');
    return n;
}

static void configure(void) {
    const char* fault = getenv("TRELQUIN_FAULT");
    if (fault != NULL) {
        const char* colon = strchr(fault, ':');
        for (int f = 0; colon != NULL && f < f_count; ++f) {
            const size_t len = strlen(function_names[f]);
            if ((size_t)(colon - fault) == len && memcmp(fault, function_names[f], len) == 0) {
                const char* p = colon + 1;
                fail_at = parse_number(&p);
                if (*p == '+') {
                    fail_from_on = 1;
                    ++p;
                }
                off_main_only = strcmp(p, "@t") == 0;
                target = f;
            }
        }
    }
    const char* bytes = getenv("TRELQUIN_FAULT_READ_BYTES");
    if (bytes != NULL) read_bytes_left = (long long)parse_number(&bytes);
    const char* seed = getenv("TRELQUIN_FAULT_JITTER");
    if (seed != NULL) {
        jitter = 1;
        jitter_seed = parse_number(&seed);
    }
    const char* cpus = getenv("TRELQUIN_FAULT_CPUS");
    if (cpus != NULL) fake_cpus = (int)parse_number(&cpus);
    report_path = getenv("TRELQUIN_FAULT_REPORT");
    main_thread = pthread_self();
}

/* --- Writing the report at exit, with system calls only ------------------------------- */

static void put_text(char* buffer, size_t* at, size_t size, const char* text) {
    while (*text != '\0' && *at < size)
        buffer[(*at)++] = *text++;
}

static void put_number(char* buffer, size_t* at, size_t size, unsigned long long n) {
    char digits[24];
    int k = 0;
    do {
        digits[k++] = (char)('0' + n % 10);
        n /= 10;
    } while (n != 0);
    while (k > 0 && *at < size)
        buffer[(*at)++] = digits[--k];
}

__attribute__((destructor)) static void write_report(void) {
    if (!armed || report_path == NULL) return;
    char text[512];
    size_t at = 0;
    for (int f = 0; f < f_count; ++f) {
        put_text(text, &at, sizeof text, function_names[f]);
        put_text(text, &at, sizeof text, " ");
        put_number(text, &at, sizeof text, __atomic_load_n(&calls[f], __ATOMIC_RELAXED));
        put_text(text, &at, sizeof text, "\n");
    }
    const long fd =
        syscall(SYS_openat, AT_FDCWD, report_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    size_t done = 0;
    while (done < at) {
        const long n = syscall(SYS_write, fd, text + done, at - done);
        if (n <= 0) break;
        done += (size_t)n;
    }
    syscall(SYS_close, fd);
}

/* --- The wrapper of main ---------------------------------------------------------------- */

/* The next definition of a function: dlsym hands it over as an object pointer. */
typedef void (*any_function)(void);
static any_function next_definition(const char* name) {
    void* found = dlsym(RTLD_NEXT, name);
    any_function f;
    memcpy(&f, &found, sizeof f);
    return f;
}

typedef int (*main_function)(int, char**, char**);
static main_function real_main;

static int wrapped_main(int argc, char** argv, char** envp) {
    configure();
    __atomic_store_n(&armed, 1, __ATOMIC_SEQ_CST);
    return real_main(argc, argv, envp);
}

typedef int (*start_main_function)(main_function, int, char**, void (*)(void), void (*)(void),
                                   void (*)(void), void*);

int __libc_start_main(main_function main, int argc, char** argv, void (*init)(void),
                      void (*fini)(void), void (*rtld_fini)(void), void* stack_end) {
    const start_main_function real = (start_main_function)next_definition("__libc_start_main");
    real_main = main;
    return real(wrapped_main, argc, argv, init, fini, rtld_fini, stack_end);
}

/* --- The functions -------------------------------------------------------------------- */

/* The next definition of each function, looked up at its first call. */
#define NEXT(type, name)                                         \
    static type next_##name;                                     \
    if (__atomic_load_n(&next_##name, __ATOMIC_ACQUIRE) == NULL) \
    __atomic_store_n(&next_##name, (type)next_definition(#name), __ATOMIC_RELEASE)

typedef ssize_t (*read_function)(int, void*, size_t);
typedef ssize_t (*write_function)(int, const void*, size_t);

/* With jitter, one call in four of a read or write is interrupted (EINTR; returns 1) and one in
 * four shortened to a random count of at least one byte. */
static int jitter_interrupts(size_t* count) {
    if (!jitter || !armed || *count == 0) return 0;
    const unsigned long long x = jitter_draw();
    if (x % 4 == 1) {
        errno = EINTR;
        return 1;
    }
    if (x % 4 == 2 && *count > 1) *count = 1 + (size_t)((x >> 8) % (*count - 1));
    return 0;
}

static ssize_t shim_read(read_function next, int fd, void* buffer, size_t count) {
    if (fails(f_read)) {
        errno = EIO;
        return -1;
    }
    if (jitter_interrupts(&count)) return -1;
    if (read_bytes_left < 0 || fd <= STDERR_FILENO || !armed) return next(fd, buffer, count);
    /* The bytes left are taken before the read and what it did not use given back, so that
     * reads on several threads never deliver more than the limit together. */
    long long want = (long long)(count > (1u << 30) ? (1u << 30) : count);
    long long left = __atomic_load_n(&read_bytes_left, __ATOMIC_RELAXED);
    long long take;
    do {
        if (left == 0) {
            errno = EIO;
            return -1;
        }
        take = want < left ? want : left;
    } while (!__atomic_compare_exchange_n(&read_bytes_left, &left, left - take, 0, __ATOMIC_RELAXED,
                                          __ATOMIC_RELAXED));
    const ssize_t n = next(fd, buffer, (size_t)take);
    if (n < take) __atomic_add_fetch(&read_bytes_left, take - (n < 0 ? 0 : n), __ATOMIC_RELAXED);
    return n;
}

ssize_t read(int fd, void* buffer, size_t count) {
    NEXT(read_function, read);
    return shim_read(next_read, fd, buffer, count);
}

ssize_t __read_chk(int fd, void* buffer, size_t count, size_t size) {
    (void)size;
    NEXT(read_function, read);
    return shim_read(next_read, fd, buffer, count);
}

ssize_t write(int fd, const void* buffer, size_t count) {
    NEXT(write_function, write);
    if (fd != STDERR_FILENO && fails(f_write)) {
        errno = EIO;
        return -1;
    }
    if (jitter_interrupts(&count)) return -1;
    return next_write(fd, buffer, count);
}

/* A gathered write counts as a write, and is interrupted or shortened the same way. */
typedef ssize_t (*writev_function)(int, const struct iovec*, int);

ssize_t writev(int fd, const struct iovec* pieces, int count) {
    NEXT(writev_function, writev);
    if (fd != STDERR_FILENO && fails(f_write)) {
        errno = EIO;
        return -1;
    }
    size_t total = 0;
    for (int i = 0; i < count; ++i)
        total += pieces[i].iov_len;
    size_t keep = total;
    if (count <= 16) {
        if (jitter_interrupts(&keep)) return -1;
        if (keep < total) {
            struct iovec shorter[16];
            int n = 0;
            for (; n < count && keep != 0; ++n) {
                shorter[n] = pieces[n];
                if (shorter[n].iov_len > keep) shorter[n].iov_len = keep;
                keep -= shorter[n].iov_len;
            }
            return next_writev(fd, shorter, n);
        }
    }
    return next_writev(fd, pieces, count);
}

typedef int (*madvise_function)(void*, size_t, int);

int madvise(void* address, size_t length, int advice) {
    NEXT(madvise_function, madvise);
    if (fails(f_madvise)) {
        errno = EAGAIN;
        return -1;
    }
    return next_madvise(address, length, advice);
}

typedef int (*fstat_function)(int, struct stat*);
typedef int (*fxstat_function)(int, int, struct stat*);

int fstat(int fd, struct stat* info) {
    NEXT(fstat_function, fstat);
    if (fails(f_fstat)) {
        errno = EIO;
        return -1;
    }
    return next_fstat(fd, info);
}

int fstat64(int fd, struct stat64* info) {
    typedef int (*fstat64_function)(int, struct stat64*);
    NEXT(fstat64_function, fstat64);
    if (fails(f_fstat)) {
        errno = EIO;
        return -1;
    }
    return next_fstat64(fd, info);
}

/* Older C libraries reach fstat through this one. */
int __fxstat(int version, int fd, struct stat* info) {
    NEXT(fxstat_function, __fxstat);
    if (fails(f_fstat)) {
        errno = EIO;
        return -1;
    }
    return next___fxstat(version, fd, info);
}

/* The wait of a write to a non-blocking descriptor that was full. */
typedef int (*poll_function)(struct pollfd*, nfds_t, int);

static int shim_poll(poll_function next, struct pollfd* fds, nfds_t count, int timeout) {
    if (fails(f_poll)) {
        errno = ENOMEM;
        return -1;
    }
    if (jitter && armed && jitter_draw() % 4 == 1) {
        errno = EINTR;
        return -1;
    }
    return next(fds, count, timeout);
}

int poll(struct pollfd* fds, nfds_t count, int timeout) {
    NEXT(poll_function, poll);
    return shim_poll(next_poll, fds, count, timeout);
}

int __poll_chk(struct pollfd* fds, nfds_t count, int timeout, size_t size) {
    (void)size;
    NEXT(poll_function, poll);
    return shim_poll(next_poll, fds, count, timeout);
}

typedef int (*pthread_create_function)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                   void* argument) {
    NEXT(pthread_create_function, pthread_create);
    if (fails(f_pthread_create)) return EAGAIN;
    return next_pthread_create(thread, attributes, start, argument);
}

/* --- The CPUs the process sees ---------------------------------------------------------- */

typedef int (*affinity_function)(pid_t, size_t, cpu_set_t*);

int sched_getaffinity(pid_t pid, size_t size, cpu_set_t* set) {
    NEXT(affinity_function, sched_getaffinity);
    if (fake_cpus <= 0 || !armed) return next_sched_getaffinity(pid, size, set);
    memset(set, 0, size);
    for (int i = 0; i < fake_cpus && (size_t)i < 8 * size; ++i)
        CPU_SET_S((size_t)i, size, set);
    return 0;
}

int get_nprocs(void) {
    typedef int (*nprocs_function)(void);
    NEXT(nprocs_function, get_nprocs);
    return fake_cpus > 0 && armed ? fake_cpus : next_get_nprocs();
}

int get_nprocs_conf(void) {
    typedef int (*nprocs_function)(void);
    NEXT(nprocs_function, get_nprocs_conf);
    return fake_cpus > 0 && armed ? fake_cpus : next_get_nprocs_conf();
}

long sysconf(int name) {
    typedef long (*sysconf_function)(int);
    NEXT(sysconf_function, sysconf);
    if (fake_cpus > 0 && armed && (name == _SC_NPROCESSORS_ONLN || name == _SC_NPROCESSORS_CONF))
        return fake_cpus;
    return next_sysconf(name);
}

#ifdef TRELQUIN_SHIM_ALLOC

/* --- The allocator: glibc's own behind these ------------------------------------------- */

extern void* __libc_malloc(size_t);
extern void* __libc_calloc(size_t, size_t);
extern void* __libc_realloc(void*, size_t);
extern void* __libc_memalign(size_t, size_t);
extern void __libc_free(void*);

void* malloc(size_t size) {
    if (fails(f_malloc)) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
    if (fails(f_malloc)) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_calloc(count, size);
}

void* realloc(void* old, size_t size) {
    if (fails(f_malloc)) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_realloc(old, size);
}

void free(void* memory) {
    __libc_free(memory);
}

void* memalign(size_t alignment, size_t size) {
    if (fails(f_malloc)) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
    return memalign(alignment, size);
}

void* valloc(size_t size) {
    return memalign((size_t)sysconf(_SC_PAGESIZE), size);
}

void* pvalloc(size_t size) {
    const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    return memalign(page, (size + page - 1) / page * page);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    const int saved = errno;
    void* memory = memalign(alignment, size);
    if (memory == NULL) return ENOMEM;
    errno = saved;
    *out = memory;
    return 0;
}

typedef void* (*mmap_function)(void*, size_t, int, int, int, off_t);

void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
    NEXT(mmap_function, mmap);
    if (fails(f_mmap)) {
        errno = ENOMEM;
        return MAP_FAILED;
    }
    return next_mmap(address, length, protection, flags, fd, offset);
}

void* mmap64(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
    return mmap(address, length, protection, flags, fd, offset);
}

#endif
