// What POSIX and Windows do differently, behind one small set of functions: opening and
// reading the scene, writing the standard streams, the CPUs the process may use, and the
// memory of big groups.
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

// Opens `path` for reading; handle -1 when it cannot be opened or names a directory.
input_file open_input(const char* path);

// Reads up to `capacity` bytes; returns how many (0 at end of file) or -1 when the read
// fails. An interrupted read is retried.
std::ptrdiff_t read_input(int handle, unsigned char* buffer, std::size_t capacity);

void close_input(int handle);

// The handles of standard output and standard error, in binary mode.
int standard_output();
int standard_error();

// Writes all `size` bytes, retrying short and interrupted writes; false when a write fails.
bool write_all(int handle, const char* data, std::size_t size);

// The number of CPUs this process may run on (at least 1).
int usable_cpus();

// Memory for a big group's records: `bytes` aligned to `bytes` (a power of two), with a
// hint that large pages suit it; null when there is none.
void* allocate_large(std::size_t bytes);
void free_large(void* memory);

}  // namespace trelquin::platform
