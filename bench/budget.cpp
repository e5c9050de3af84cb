// Converts one scene with a thread budget given on the command line, to measure what each
// kind of thread brings: budget READ_AHEAD FINDERS WRITERS FILE [BLOCK_KIB [READY_CHUNKS]].
// The output goes to standard output, as the program's would; BLOCK_KIB is the size of the
// input blocks in KiB (the program's own size when left out or 0); READY_CHUNKS is how many
// record chunks of a big group a thread keeps ready (none when left out).
#include <cstdio>
#include <cstdlib>

#include "platform/platform.hpp"
#include "run/run.hpp"

int main(int argc, char** argv) {
    if (argc < 5 || argc > 7) {
        std::fprintf(stderr,
                     "usage: budget READ_AHEAD FINDERS WRITERS FILE [BLOCK_KIB [READY_CHUNKS]]\n");
        return 2;
    }
    trelquin::thread_budget budget;
    budget.read_ahead = std::atoi(argv[1]) != 0;
    budget.finders = std::atoi(argv[2]);
    budget.writers = std::atoi(argv[3]);
    budget.ready_chunks = argc == 7 ? std::atoi(argv[6]) : 0;
    const trelquin::platform::input_file input = trelquin::platform::open_input(argv[4]);
    if (input.handle < 0) return 2;
    trelquin::file_reader reader(input.handle, input.never_waits);
    trelquin::file_writer output(trelquin::platform::standard_output());
    const long block_kib = argc >= 6 ? std::atol(argv[5]) : 0;
    if (block_kib < 0) return 2;
    const std::size_t block_size =
        block_kib > 0 ? static_cast<std::size_t>(block_kib) * 1024 : trelquin::default_block_size;
    return trelquin::convert(reader, output, budget, block_size) == trelquin::run_outcome::complete
               ? 0
               : 1;
}
