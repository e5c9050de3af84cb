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
#include <cstdlib>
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

// Paths. Inside the program a path is bytes: UTF-8, taken from the wide command line by
// narrow_arguments and turned back into UTF-16 for the system's wide calls by wide_path. A
// surrogate on its own, which a Windows name may hold, goes to the three bytes of its value
// and comes back as it went.

// The UTF-8 of `units`, written to `out` when it is given; returns the number of bytes.
std::size_t utf8_of(const wchar_t* units, char* out) {
    std::size_t n = 0;
    auto put = [&](std::uint32_t byte) {
        if (out != nullptr) out[n] = static_cast<char>(byte);
        ++n;
    };
    for (const wchar_t* u = units; *u != 0; ++u) {
        std::uint32_t code = static_cast<std::uint16_t>(*u);
        const auto next = static_cast<std::uint16_t>(u[1]);
        if (code >= 0xD800 && code < 0xDC00 && next >= 0xDC00 && next < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (next - 0xDC00);
            ++u;
        }
        if (code < 0x80) {
            put(code);
        } else if (code < 0x800) {
            put(0xC0 | (code >> 6));
            put(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            put(0xE0 | (code >> 12));
            put(0x80 | ((code >> 6) & 0x3F));
            put(0x80 | (code & 0x3F));
        } else {
            put(0xF0 | (code >> 18));
            put(0x80 | ((code >> 12) & 0x3F));
            put(0x80 | ((code >> 6) & 0x3F));
            put(0x80 | (code & 0x3F));
        }
    }
    return n;
}

// The longest path a wide call takes, in UTF-16 units, with its terminating null.
constexpr std::size_t path_units = 32768;

// A path of the program's bytes in UTF-16, for a wide call; get() is null for bytes that are
// not UTF-8 (no argument has them) and for a path longer than any the system takes. It lives
// on the stack: no path needs memory to be opened.
class wide_path {
  public:
    explicit wide_path(const char* path) {
        const auto* p = reinterpret_cast<const unsigned char*>(path);
        std::size_t n = 0;
        while (*p != 0) {
            const unsigned lead = *p++;
            int length;  // the bytes that follow the lead
            if (lead < 0x80) {
                length = 0;
            } else if (lead >= 0xC2 && lead < 0xE0) {
                length = 1;
            } else if (lead >= 0xE0 && lead < 0xF0) {
                length = 2;
            } else if (lead >= 0xF0 && lead < 0xF5) {
                length = 3;
            } else {
                return;
            }
            std::uint32_t code = length == 0 ? lead : lead & (0x3Fu >> length);
            for (int i = 0; i < length; ++i) {
                if ((*p & 0xC0) != 0x80) return;
                code = (code << 6) | (*p++ & 0x3Fu);
            }
            constexpr std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
            if (code < least[length] || code > 0x10FFFF) return;
            if (n + (code < 0x10000 ? 1 : 2) >= path_units) return;
            if (code < 0x10000) {
                units_[n++] = static_cast<wchar_t>(code);
            } else {
                units_[n++] = static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10));
                units_[n++] = static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
            }
        }
        units_[n] = 0;
        valid_ = true;
    }
    wide_path(const wide_path&) = delete;
    wide_path& operator=(const wide_path&) = delete;

    const wchar_t* get() const { return valid_ ? units_ : nullptr; }

  private:
    wchar_t units_[path_units];
    bool valid_ = false;
};

}  // namespace

char** narrow_arguments(int argc, wchar_t** argv) {
    const std::size_t count = argc > 0 ? static_cast<std::size_t>(argc) : 0;
    // Argument 0 in the ANSI code page with its null; empty if the system cannot convert it.
    const int ansi_bytes =
        count == 0 ? 0 : WideCharToMultiByte(CP_ACP, 0, argv[0], -1, nullptr, 0, nullptr, nullptr);
    const std::size_t first_bytes = ansi_bytes > 0 ? static_cast<std::size_t>(ansi_bytes) : 1;
    std::size_t bytes = (count + 1) * sizeof(char*) + first_bytes;
    for (std::size_t i = 1; i < count; ++i)
        bytes += utf8_of(argv[i], nullptr) + 1;
    auto** table = static_cast<char**>(std::malloc(bytes));
    if (table == nullptr) return nullptr;
    char* text = reinterpret_cast<char*>(table + count + 1);
    for (std::size_t i = 0; i < count; ++i) {
        table[i] = text;
        if (i == 0) {
            if (ansi_bytes <= 0 || WideCharToMultiByte(CP_ACP, 0, argv[0], -1, text, ansi_bytes,
                                                       nullptr, nullptr) != ansi_bytes)
                text[0] = '\0';
            text += first_bytes;
        } else {
            text += utf8_of(argv[i], text);
            *text++ = '\0';
        }
    }
    table[count] = nullptr;
    return table;
}

input_file open_input(const char* path) {
    input_file file;
    const wide_path wide(path);
    if (wide.get() == nullptr) return file;
    const int fd = _wopen(wide.get(), _O_RDONLY | _O_BINARY | _O_NOINHERIT | _O_SEQUENTIAL);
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

// ---- The files of trelquin-mesh: UTF-8 paths, as narrow_arguments makes them, opened
// through the wide calls (wide_path). ----

namespace {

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

int standard_input() {
    static const int fd = binary_stream(0);
    return fd;
}

file_status create_new_file(const char* path) {
    file_status status;
    const wide_path wide(path);
    if (wide.get() == nullptr) {
        status.error = ENOENT;
        return status;
    }
    status.handle = _wopen(wide.get(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                           _S_IREAD | _S_IWRITE);
    if (status.handle < 0) status.error = errno;
    return status;
}

file_status create_scratch_file(const char* beside) {
    file_status status;
    std::wstring stem;
    if (beside != nullptr) {
        const wide_path wide(beside);
        if (wide.get() == nullptr) {
            status.error = ENOENT;
            return status;
        }
        stem = wide.get();
    } else {
        wchar_t buffer[MAX_PATH + 2];
        const DWORD n = GetTempPathW(MAX_PATH + 2, buffer);
        stem = n > 0 && n <= MAX_PATH + 1 ? std::wstring(buffer, n) : L".\\";
        if (stem.back() != L'\\' && stem.back() != L'/') stem += L'\\';
        stem += L"trelquin-mesh";
    }
    static unsigned counter = 0;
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
    const wide_path source(from);
    const wide_path target(to);
    if (source.get() == nullptr || target.get() == nullptr) return ENOENT;
    if (MoveFileExW(source.get(), target.get(), MOVEFILE_REPLACE_EXISTING) != 0) return 0;
    return error_of(GetLastError());
}

void remove_file(const char* path) {
    const wide_path name(path);
    if (name.get() != nullptr) _wremove(name.get());
}

int last_error() {
    return errno;
}

std::string error_text(int error) {
    return std::strerror(error);
}

}  // namespace trelquin::platform

#endif
