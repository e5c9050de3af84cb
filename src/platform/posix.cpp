#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "platform/platform.hpp"

namespace trelquin::platform {

input_file open_input(const char* path) {
    input_file file;
    int fd;
    do
        fd = ::open(path, O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return file;
    struct stat info;
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(fd);
        return file;
    }
    file.handle = fd;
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

bool write_all(int handle, const char* data, std::size_t size) {
    while (size != 0) {
        const ssize_t n = ::write(handle, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

int usable_cpus() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
#endif
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
}

void* allocate_large(std::size_t bytes) {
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

}  // namespace trelquin::platform
