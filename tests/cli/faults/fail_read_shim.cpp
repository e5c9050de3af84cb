// Preloaded into the binary by the fault tests: read(2) on any descriptor other than the
// three standard ones delivers the first TRELQUIN_FAIL_READ_AFTER bytes in all, then fails
// with EIO.
#include <dlfcn.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>

namespace {

using read_function = ssize_t (*)(int, void*, std::size_t);

long long remaining = -1;  // bytes still to deliver; -1 until the first read

ssize_t limited_read(int fd, void* buffer, std::size_t count) {
    static const read_function real = reinterpret_cast<read_function>(dlsym(RTLD_NEXT, "read"));
    if (fd <= 2) return real(fd, buffer, count);
    if (remaining < 0) {
        const char* limit = std::getenv("TRELQUIN_FAIL_READ_AFTER");
        remaining = limit != nullptr ? std::atoll(limit) : 0;
    }
    if (remaining == 0) {
        errno = EIO;
        return -1;
    }
    if (count > static_cast<unsigned long long>(remaining))
        count = static_cast<std::size_t>(remaining);
    ssize_t n = real(fd, buffer, count);
    if (n > 0) remaining -= n;
    return n;
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, std::size_t count) {
    return limited_read(fd, buffer, count);
}

extern "C" ssize_t __read_chk(int fd, void* buffer, std::size_t count, std::size_t) {
    return limited_read(fd, buffer, count);
}
