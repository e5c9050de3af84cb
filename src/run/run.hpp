// The run: the command line, the input, the threads, the scan and the exit status.
#pragma once

#include <cstdint>

#include "input/char_source.hpp"
#include "output/raw_writer.hpp"

namespace trelquin {

enum class run_outcome { complete, read_failed, write_failed, out_of_memory };

// The threads of one conversion besides the scan's own, decided once.
struct thread_budget {
    bool read_ahead = false;  // a thread reads the input ahead (when the reader never waits)
    int finders = 0;          // threads find the bodies of each block read ahead
    int writers = 0;          // 0: groups are written on the scan's thread; else one writer
                              // thread and writers - 1 helpers that format big groups
    int ready_chunks = 0;     // a thread keeps this many record chunks of big groups ready
};

// The budget for `cpus` usable CPUs and an input of `size` bytes (-1: not a regular file).
thread_budget plan_threads(int cpus, std::int64_t size);

// Converts the whole input; the lines of every group closed before a failure are handed
// to `out`, as far as `out` takes them. The bytes are the same with any budget.
run_outcome convert(byte_reader& in, byte_writer& out, thread_budget threads = {},
                    std::size_t block_size = default_block_size);

// The program: checks the command line, opens the input, converts it, reports a failure
// on standard error and returns the exit status. `argv` null: there was no memory for the
// arguments.
int run(int argc, char** argv);

}  // namespace trelquin
