// Converts one scene with a thread budget given on the command line, to measure what each
// kind of thread brings: budget READ_AHEAD FINDERS WRITERS FILE. The output goes to
// standard output, as the program's would.
#include <cstdio>
#include <cstdlib>

#include "platform/platform.hpp"
#include "run/run.hpp"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: budget READ_AHEAD FINDERS WRITERS FILE\n");
        return 2;
    }
    trelquin::thread_budget budget;
    budget.read_ahead = std::atoi(argv[1]) != 0;
    budget.finders = std::atoi(argv[2]);
    budget.writers = std::atoi(argv[3]);
    const trelquin::platform::input_file input = trelquin::platform::open_input(argv[4]);
    if (input.handle < 0) return 2;
    trelquin::file_reader reader(input.handle, input.never_waits);
    trelquin::file_writer output(trelquin::platform::standard_output());
    return trelquin::convert(reader, output, budget) == trelquin::run_outcome::complete ? 0 : 1;
}
