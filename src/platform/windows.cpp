// The Windows face of the platform, through the C runtime's descriptors: files are opened
// and the standard streams written in binary mode, so that no carriage return is added or
// taken away on the way. There is no SIGPIPE: a write to a pipe whose reader has gone
// fails, and is reported as any failed write.
#if defined(_WIN32)

#include <fcntl.h>
#include <io.h>
#include <malloc.h>
#include <process.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

#include <bit>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <thread>

#include "platform/platform.hpp"

namespace trelquin::platform {

namespace {

// A descriptor that is not open (standard output not given to the process, say) makes a
// call fail, as on POSIX, instead of ending the program, as the C runtime's own handler of
// invalid parameters would.
void ignore_invalid_parameter(const wchar_t*, const wchar_t*, const wchar_t*, unsigned,
                              std::uintptr_t) {}
const _invalid_parameter_handler runtime_handler =
    _set_invalid_parameter_handler(ignore_invalid_parameter);

// The C runtime reads and writes at most INT_MAX bytes at a time.
constexpr std::size_t largest_transfer = INT_MAX;

int binary_stream(int fd) {
    // Fails only for a descriptor that is not open, whose writes then fail as well.
    _setmode(fd, _O_BINARY);
    return fd;
}

}  // namespace

input_file open_input(const char* path) {
    input_file file;
    const int fd = _open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT | _O_SEQUENTIAL);
    if (fd < 0) return file;
    struct _stat64 info;
    if (_fstat64(fd, &info) != 0 || (info.st_mode & _S_IFMT) == _S_IFDIR) {
        _close(fd);
        return file;
    }
    const bool regular = (info.st_mode & _S_IFMT) == _S_IFREG;
    file.handle = fd;
    file.size = regular ? static_cast<std::int64_t>(info.st_size) : -1;
    const auto os_handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    file.never_waits = regular && GetFileType(os_handle) == FILE_TYPE_DISK;
    return file;
}

std::ptrdiff_t read_input(int handle, unsigned char* buffer, std::size_t capacity) {
    const auto count =
        static_cast<unsigned>(capacity < largest_transfer ? capacity : largest_transfer);
    for (;;) {
        const int n = _read(handle, buffer, count);
        if (n >= 0) return n;
        if (errno != EINTR) return -1;
    }
}

void close_input(int handle) {
    if (handle >= 0) _close(handle);
}

int standard_output() {
    static const int fd = binary_stream(1);
    return fd;
}

int standard_error() {
    static const int fd = binary_stream(2);
    return fd;
}

bool write_all(int handle, const char* data, std::size_t size) {
    while (size != 0) {
        const auto count = static_cast<unsigned>(size < largest_transfer ? size : largest_transfer);
        const int n = _write(handle, data, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;  // nothing taken: no progress is to be had
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool write_all(int handle, const char* data, std::size_t size, const char* tail,
               std::size_t tail_size) {
    // The C runtime has no gathering write: the two pieces go out one after the other, and
    // after a failure of the first the second is not tried.
    return write_all(handle, data, size) && write_all(handle, tail, tail_size);
}

int usable_cpus() {
    DWORD_PTR process_mask = 0;
    DWORD_PTR system_mask = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) != 0) {
        const int n = std::popcount(static_cast<std::uint64_t>(process_mask));
        if (n > 0) return n;
    }
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
}

namespace {

// Enough for any of the threads' loops: the stack is reserved at this size, not the default
// megabyte.
constexpr unsigned thread_stack_bytes = 256u << 10;

unsigned __stdcall run_thread(void* start) {
    const thread_start& s = *static_cast<const thread_start*>(start);
    s.body(s.context);
    return 0;
}

}  // namespace

bool start_thread(thread_handle& thread, const thread_start& start) {
    const std::uintptr_t handle =
        _beginthreadex(nullptr, thread_stack_bytes, run_thread, const_cast<thread_start*>(&start),
                       STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (handle == 0) return false;
    thread.id = static_cast<std::uint64_t>(handle);
    return true;
}

void join_thread(thread_handle thread) {
    const auto handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(thread.id));
    WaitForSingleObject(handle, INFINITE);
    CloseHandle(handle);
}

// Large pages need a privilege that a console program does not have: the memory is plain,
// aligned as asked.
void* allocate_large(std::size_t bytes) {
    return _aligned_malloc(bytes, bytes);
}

void free_large(void* memory) {
    _aligned_free(memory);
}

}  // namespace trelquin::platform

#endif
