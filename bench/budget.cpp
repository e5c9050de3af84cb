// Converts one scene with a thread budget given on the command line, to measure what each
// kind of thread brings: budget READ_AHEAD FINDERS WRITERS FILE [BLOCK_KIB [READY_CHUNKS]].
// The output goes to standard output, as the program's would; BLOCK_KIB is the size of the
// input blocks in KiB (the program's own size when left out or 0); READY_CHUNKS is how many
// record chunks of a big group a thread keeps ready (none when left out).
//
// budget --plan CPUS prints the budget the program plans for CPUS usable CPUs and a big
// regular file, as READ_AHEAD FINDERS WRITERS READY_CHUNKS, so that a script measures the
// program's own counts rather than a copy of the rule.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.hpp"
#include "run/run.hpp"

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--plan") == 0) {
        const int cpus = std::atoi(argv[2]);
        if (cpus < 1) return 2;
        const trelquin::thread_budget plan = trelquin::plan_threads(cpus, std::int64_t{1} << 30);
        std::printf("%d %d %d %d\n", plan.read_ahead ? 1 : 0, plan.finders, plan.writers,
                    plan.ready_chunks);
        return 0;
    }
    if (argc < 5 || argc > 7) {
        std::fprintf(stderr,
                     "usage: budget READ_AHEAD FINDERS WRITERS FILE [BLOCK_KIB [READY_CHUNKS]]\n"
                     "       budget --plan CPUS\n");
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
