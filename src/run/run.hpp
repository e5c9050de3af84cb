// The run: the command line, the input, the scan and the exit status.
#pragma once

#include "scan/char_source.hpp"
#include "triangles/group_writer.hpp"
#include "triangles/raw_writer.hpp"

namespace trelquin {

enum class run_outcome { complete, read_failed, write_failed, out_of_memory };

// Converts the whole input; the lines of every group closed before a failure are handed
// to `out`, as far as `out` takes them. `output_threads` as for group_writer, and with
// any the input is read ahead (when `in` never waits): the bytes are the same either way.
run_outcome convert(byte_reader& in, byte_writer& out,
                    int output_threads = default_output_threads());

// The program: checks the command line, opens the input, converts it, reports a failure
// on standard error and returns the exit status.
int run(int argc, char** argv);

}  // namespace trelquin
