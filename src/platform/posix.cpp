// The POSIX face of the platform.
#if !defined(_WIN32)

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/platform.hpp"

namespace trelquin::platform {

input_file open_input(const char* path) {
    input_file file;
    int fd;
    // Opening can wait, on a FIFO for one, and a signal may interrupt it.
    do
        fd = ::open(path, O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return file;
    struct stat info;
    // POSIX lets a directory be opened read-only, so the type has to be asked for afterwards.
    // `file` still holds handle -1 here.
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(fd);
        return file;
    }
    file.handle = fd;
    // Only for a regular file does st_size tell how many bytes can be read, so a pipe or a device
    // gets -1.
    file.size = S_ISREG(info.st_mode) ? static_cast<std::int64_t>(info.st_size) : -1;
    file.never_waits = S_ISREG(info.st_mode) || S_ISBLK(info.st_mode);
    return file;
}

std::ptrdiff_t read_input(int handle, unsigned char* buffer, std::size_t capacity) {
    for (;;) {
        const ssize_t n = ::read(handle, buffer, capacity);
        if (n >= 0) return n;
        if (errno != EINTR) return -1;
    }
}

void close_input(int handle) {
    if (handle >= 0) ::close(handle);
}

int standard_output() {
    return STDOUT_FILENO;
}

int standard_error() {
    return STDERR_FILENO;
}

namespace {

// Whether a write that failed with this error may be tried again: when it was interrupted, or
// when the descriptor is non-blocking (a parent may hand one over as standard output) and
// was full, once it can be written again, as a blocking write would have waited.
bool write_again(int handle, int error) {
    if (error == EINTR) return true;
    if (error != EAGAIN && error != EWOULDBLOCK) return false;
    pollfd wanted{handle, POLLOUT, 0};
    // The poll has no time limit. A signal only starts it again; any other failure of poll gives
    // the write up.
    for (;;) {
        // Ready, or an error or hang-up that the next write reports.
        const int ready = ::poll(&wanted, 1, -1);
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

}  // namespace

bool write_all(int handle, const char* data, std::size_t size) {
    while (size != 0) {
        const ssize_t n = ::write(handle, data, size);
        if (n < 0) {
            if (write_again(handle, errno)) continue;
            return false;
        }
        // After a short write only the rest is tried again: of 10 bytes with 4 taken, the next
        // call gets the last 6.
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool write_all(int handle, const char* data, std::size_t size, const char* tail,
               std::size_t tail_size) {
    while (size != 0) {
        iovec pieces[2] = {{const_cast<char*>(data), size}, {const_cast<char*>(tail), tail_size}};
        const ssize_t n = ::writev(handle, pieces, 2);
        if (n < 0) {
            if (write_again(handle, errno)) continue;
            return false;
        }
        // With 5 bytes of data and a tail of 2, a result of 6 means the data is out and 1 byte of
        // the tail too, so the other write_all sends the last one. A result of 3 leaves 2 bytes of
        // data, which go out together with the whole tail on the next turn.
        if (static_cast<std::size_t>(n) >= size) {
            const std::size_t of_tail = static_cast<std::size_t>(n) - size;
            return write_all(handle, tail + of_tail, tail_size - of_tail);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    // Reached only when `size` was 0 from the start: the loop otherwise returns as soon as the
    // data is out.
    return write_all(handle, tail, tail_size);
}

int usable_cpus() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask can be smaller than the machine, as under taskset. The call fails when the
    // kernel's mask is larger than cpu_set_t; the count of the standard library then serves.
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
#endif
    const unsigned n = std::thread::hardware_concurrency();
    // hardware_concurrency returns 0 when it cannot tell.
    return n == 0 ? 1 : static_cast<int>(n);
}

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TRELQUIN_SANITIZED_STACKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TRELQUIN_SANITIZED_STACKS 1
#endif
#endif

// Enough for any of the threads' loops; a sanitizer's frames take several times as much.
#ifdef TRELQUIN_SANITIZED_STACKS
constexpr std::size_t thread_stack_bytes = std::size_t{4} << 20;
#else
constexpr std::size_t thread_stack_bytes = std::size_t{256} << 10;
#endif

// Runs on the new thread and reads `start` there, perhaps after start_thread has returned, which
// is why the caller keeps it in place. `body` is noexcept, so no exception reaches the C caller.
extern "C" void* run_thread(void* start) {
    const thread_start& s = *static_cast<const thread_start*>(start);
    s.body(s.context);
    return nullptr;
}

void keep_one_arena() {
#if defined(__GLIBC__) && defined(M_ARENA_MAX)
    ::mallopt(M_ARENA_MAX, 1);
#endif
}

}  // namespace

bool start_thread(thread_handle& thread, const thread_start& start) {
    static_assert(sizeof(pthread_t) <= sizeof thread.id);
    // A static initializer runs once even when threads get here together, and it comes before
    // pthread_create, so the limit is set before the new thread can allocate.
    static const bool one_arena = (keep_one_arena(), true);
    (void)one_arena;
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0) return false;
    const long page = ::sysconf(_SC_PAGESIZE);
    std::size_t stack = thread_stack_bytes;
    // Rounded up to whole pages, since some systems refuse any other stack size. With 4 KiB pages,
    // 256 KiB stays as it is.
    if (page > 0)
        stack = (stack + static_cast<std::size_t>(page) - 1) / static_cast<std::size_t>(page) *
                static_cast<std::size_t>(page);
#ifdef PTHREAD_STACK_MIN
    // A size below the system's minimum would be refused. If it is refused all the same, the
    // attributes keep the default stack and the thread is still started.
    stack = std::max(stack, static_cast<std::size_t>(PTHREAD_STACK_MIN));
#endif
    ::pthread_attr_setstacksize(&attributes, stack);
    pthread_t id;
    const int started =
        ::pthread_create(&id, &attributes, run_thread, const_cast<thread_start*>(&start));
    ::pthread_attr_destroy(&attributes);
    if (started != 0) return false;
    // pthread_t may be an integer or a pointer, and narrower than `id`: its bytes are copied over
    // a zeroed field, and join_thread copies them back.
    thread.id = 0;
    std::memcpy(&thread.id, &id, sizeof id);
    return true;
}

void join_thread(thread_handle thread) {
    pthread_t id;
    std::memcpy(&id, &thread.id, sizeof id);
    ::pthread_join(id, nullptr);
}

void* allocate_large(std::size_t bytes) {
    // aligned_alloc wants a size that is a multiple of the alignment; giving `bytes` for both
    // meets that.
    void* memory = std::aligned_alloc(bytes, bytes);
#ifdef MADV_HUGEPAGE
    // Only a hint: without large pages the memory works the same.
    if (memory != nullptr) ::madvise(memory, bytes, MADV_HUGEPAGE);
#endif
    return memory;
}

void free_large(void* memory) {
    std::free(memory);
}

// ---- The files of trelquin-mesh: on POSIX a path is bytes, UTF-8 or not. ----

int standard_input() {
    return STDIN_FILENO;
}

namespace {

// `mode` counts only when `flags` has O_CREAT. O_CLOEXEC keeps the descriptor out of programs the
// process starts.
int open_retrying(const char* path, int flags, mode_t mode) {
    int fd;
    do
        fd = ::open(path, flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

file_status create_new_file(const char* path) {
    file_status status;
    // O_EXCL makes the test for an existing file and the creation one step, so no other process
    // can slip a file in between. The umask narrows 0666.
    status.handle = open_retrying(path, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (status.handle < 0) status.error = errno;
    return status;
}

file_status create_scratch_file(const char* beside) {
    std::string stem;
    if (beside != nullptr) {
        stem = beside;
    } else {
        const char* tmp = std::getenv("TMPDIR");
        stem = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
        if (stem.back() != '/') stem += '/';
        stem += "trelquin-mesh";
    }
    // Shared by all calls, so a second scratch file gets a name of its own. For `beside` "a.obj"
    // in process 812, the first is "a.obj.812-0.scratch".
    static unsigned counter = 0;
    file_status status;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path =
            stem + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".scratch";
        status.handle = open_retrying(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        if (status.handle >= 0) {
            ::unlink(path.c_str());
            // Clears the EEXIST that an earlier attempt may have left. The file, now without a
            // name, lasts until its handle is closed.
            status.error = 0;
            return status;
        }
        status.error = errno;
        // Only a name already taken is worth another number; any other error would come back.
        if (errno != EEXIST) break;
    }
    return status;
}

int write_at(int handle, std::uint64_t offset, const char* data, std::size_t size) {
    while (size != 0) {
        const ssize_t n = ::pwrite(handle, data, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // pwrite takes its place from `offset` and does not move the file position, so the offset
        // has to advance along with the data.
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return 0;
}

int rewind_file(int handle) {
    // Fails on what has no position, such as a pipe.
    return ::lseek(handle, 0, SEEK_SET) == 0 ? 0 : errno;
}

int close_file(int handle) {
    // The descriptor is gone after close whatever it returns; EINTR is no failure to report.
    if (::close(handle) != 0 && errno != EINTR) return errno;
    return 0;
}

int rename_file(const char* from, const char* to) {
    return ::rename(from, to) == 0 ? 0 : errno;
}

void remove_file(const char* path) {
    ::unlink(path);
}

int last_error() {
    // Holds only until another call changes errno, so ask right after the failure.
    return errno;
}

std::string error_text(int error) {
    // The returned string is a copy: a later strerror call may overwrite the text.
    return std::strerror(error);
}

}  // namespace trelquin::platform

#endif
