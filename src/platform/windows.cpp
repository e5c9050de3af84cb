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

#include <shellapi.h>

#include <bit>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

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

// ---- The files of trelquin-mesh: UTF-8 paths, opened through the wide functions, so that
// a name outside the ANSI code page reaches its file. ----

namespace {

std::wstring wide(const char* utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring text(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, text.data(), n);
    text.resize(static_cast<std::size_t>(n) - 1);
    return text;
}

std::string narrow(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string utf8(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), n, nullptr, nullptr);
    utf8.resize(static_cast<std::size_t>(n) - 1);
    return utf8;
}

int error_of(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return EACCES;
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS:
            return EEXIST;
        case ERROR_DISK_FULL:
            return ENOSPC;
        default:
            return EIO;
    }
}

}  // namespace

std::vector<std::string> utf8_arguments(int argc, char** argv) {
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** wide_arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide_arguments == nullptr) {
        for (int i = 0; i < argc; ++i)
            arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
        return arguments;
    }
    for (int i = 0; i < count; ++i)
        arguments.push_back(narrow(wide_arguments[i]));
    LocalFree(wide_arguments);
    return arguments;
}

int standard_input() {
    static const int fd = binary_stream(0);
    return fd;
}

input_file open_utf8_input(const char* path, int& error) {
    input_file file;
    const std::wstring name = wide(path);
    const int fd = _wopen(name.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT | _O_SEQUENTIAL);
    if (fd < 0) {
        error = errno;
        return file;
    }
    struct _stat64 info;
    if (_fstat64(fd, &info) != 0 || (info.st_mode & _S_IFMT) == _S_IFDIR) {
        _close(fd);
        error = EISDIR;
        return file;
    }
    const bool regular = (info.st_mode & _S_IFMT) == _S_IFREG;
    file.handle = fd;
    file.size = regular ? static_cast<std::int64_t>(info.st_size) : -1;
    const auto os_handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    file.never_waits = regular && GetFileType(os_handle) == FILE_TYPE_DISK;
    error = 0;
    return file;
}

file_status create_new_file(const char* path) {
    file_status status;
    const std::wstring name = wide(path);
    status.handle = _wopen(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                           _S_IREAD | _S_IWRITE);
    if (status.handle < 0) status.error = errno;
    return status;
}

file_status create_scratch_file(const char* beside) {
    std::wstring stem;
    if (beside != nullptr) {
        stem = wide(beside);
    } else {
        wchar_t buffer[MAX_PATH + 2];
        const DWORD n = GetTempPathW(MAX_PATH + 2, buffer);
        stem = n > 0 && n <= MAX_PATH + 1 ? std::wstring(buffer, n) : L".\\";
        if (stem.back() != L'\\' && stem.back() != L'/') stem += L'\\';
        stem += L"trelquin-mesh";
    }
    static unsigned counter = 0;
    file_status status;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring path = stem + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                  std::to_wstring(counter++) + L".scratch";
        status.handle = _wopen(
            path.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT | _O_TEMPORARY,
            _S_IREAD | _S_IWRITE);
        if (status.handle >= 0) {
            status.error = 0;
            return status;
        }
        status.error = errno;
        if (errno != EEXIST) break;
    }
    return status;
}

int write_at(int handle, std::uint64_t offset, const char* data, std::size_t size) {
    const long long here = _telli64(handle);
    if (here < 0 || _lseeki64(handle, static_cast<long long>(offset), SEEK_SET) < 0) return errno;
    const bool written = write_all(handle, data, size);
    const int error = written ? 0 : errno;
    if (_lseeki64(handle, here, SEEK_SET) < 0 && error == 0) return errno;
    return error;
}

int rewind_file(int handle) {
    return _lseeki64(handle, 0, SEEK_SET) == 0 ? 0 : errno;
}

int close_file(int handle) {
    return _close(handle) == 0 ? 0 : errno;
}

int rename_file(const char* from, const char* to) {
    const std::wstring source = wide(from), target = wide(to);
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0) return 0;
    return error_of(GetLastError());
}

void remove_file(const char* path) {
    const std::wstring name = wide(path);
    _wremove(name.c_str());
}

int last_error() {
    return errno;
}

std::string error_text(int error) {
    return std::strerror(error);
}

}  // namespace trelquin::platform

#endif
