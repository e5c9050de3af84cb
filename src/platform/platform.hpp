// What POSIX and Windows do differently, behind one small set of functions: the arguments of
// the command line on Windows, opening and reading the scene, writing the standard streams,
// the CPUs the process may use, threads, and the memory of big groups.
#pragma once

#include <cstddef>
#include <cstdint>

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

}  // namespace trelquin::platform
