// What POSIX and Windows do differently, behind one small set of functions: the arguments of
// the command line on Windows, opening and reading the scene, writing the standard streams,
// the CPUs the process may use, threads, and the memory of big groups.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

namespace trelquin::platform {

// An input opened for reading, bytes as they are on disk (no text-mode translation).
struct input_file {
    int handle = -1;           // -1: not open
    std::int64_t size = -1;    // the size of a regular file; -1 for anything else
    bool never_waits = false;  // a regular file or a block device: reads wait on storage only
};

// Opens `path` for reading; handle -1 when it cannot be opened or names a directory. On
// POSIX the path is bytes, handed to the system as they are. On Windows it is UTF-8, as
// narrow_arguments makes every argument after the first, and it is opened through the wide
// API: a name in any script is found, whatever the ANSI code page.
input_file open_input(const char* path);

#if defined(_WIN32)
// The arguments of a wide entry (wmain) as the byte strings the program works with: `argc`
// of them and a null after them, kept for the life of the process. Every argument after the
// first goes from UTF-16 to UTF-8, a surrogate on its own as the three bytes of its value,
// so that open_input finds the name exactly as given. Argument 0, which only a usage text
// shows, goes to the ANSI code page, as a narrow entry (main) has it. Null when there is no
// memory for them.
char** narrow_arguments(int argc, wchar_t** argv);
#endif

// Reads up to `capacity` bytes; returns how many (0 at end of file) or -1 when the read
// fails. An interrupted read is retried.
std::ptrdiff_t read_input(int handle, unsigned char* buffer, std::size_t capacity);

void close_input(int handle);

// The handles of standard output and standard error, in binary mode.
int standard_output();
int standard_error();

// Writes all `size` bytes, retrying short and interrupted writes; false when a write fails.
bool write_all(int handle, const char* data, std::size_t size);

// The same for `size` bytes followed by `tail_size` more from `tail`, handed to the system
// together: a write that fails leaves neither, unless the system took part of them before.
bool write_all(int handle, const char* data, std::size_t size, const char* tail,
               std::size_t tail_size);

// The number of CPUs this process may run on (at least 1).
int usable_cpus();

// Threads. Each runs a loop over blocks or groups that needs little stack: it gets a small
// one, not the system's default of megabytes. The first thread started also keeps the
// allocator to the one arena of the process: an arena per thread would reserve more address
// space than the whole conversion needs.
struct thread_start {
    void (*body)(void* context) noexcept;
    void* context;
};
struct thread_handle {
    std::uint64_t id = 0;
};
// Starts start.body(start.context) on a thread of its own; `start` must stay in place until
// the thread is joined. False when the system has no thread, or no memory for one, to give.
bool start_thread(thread_handle& thread, const thread_start& start);
void join_thread(thread_handle thread);

// Memory for a big group's records: `bytes` aligned to `bytes` (a power of two), with a
// hint that large pages suit it; null when there is none.
void* allocate_large(std::size_t bytes);
void free_large(void* memory);

// ---- The files of trelquin-mesh. Paths are as open_input takes them; on failure, `error` is
// the system's error number (errno), for error_text. ----

// The handle of standard input, in binary mode.
int standard_input();

// Whether `c` separates the folders of a path (Windows: '\\' as well as '/').
constexpr bool is_path_separator(char c) {
#if defined(_WIN32)
    return c == '/' || c == '\\' || c == ':';
#else
    return c == '/';
#endif
}

// Opens `path` as open_input does; on failure, handle -1 and `error` the system's error
// number: EISDIR where the system opened what it names, a folder.
inline input_file open_input(const char* path, int& error) {
    errno = 0;
    const input_file file = open_input(path);
    error = file.handle >= 0 ? 0 : errno != 0 ? errno : EISDIR;
    return file;
}

struct file_status {
    int handle = -1;  // -1: failed
    int error = 0;
};

// Creates `path` for writing, only when no file of that name exists (error EEXIST then).
file_status create_new_file(const char* path);

// A scratch file, open for reading and writing, named after `beside` (its name with a number
// and ".scratch" added) or, when `beside` is null, in the system's folder of temporary files.
// It loses its name once created (POSIX) or when closed (Windows).
file_status create_scratch_file(const char* beside);

// Writes all `size` bytes at `offset`, the file position left alone; the error number or 0.
int write_at(int handle, std::uint64_t offset, const char* data, std::size_t size);

// Sets the file position back to the start; the error number or 0.
int rewind_file(int handle);

// Closes a file written to; the error number of the close (a write the system had deferred)
// or 0.
int close_file(int handle);

// Renames `from` to `to`, replacing a file `to` in one step; the error number or 0.
int rename_file(const char* from, const char* to);

// Removes the file `path`, if it can.
void remove_file(const char* path);

// The system's error number of the last failed read_input or write_all.
int last_error();

// The system's text for an error number.
std::string error_text(int error);

}  // namespace trelquin::platform
