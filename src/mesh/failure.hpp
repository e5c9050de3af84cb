// What ends a conversion: thrown below the entry, reported by the entry alone.
#pragma once

#include <cstdint>
#include <string>

namespace trelquin::mesh {

struct failure {
    enum class kind {
        cannot_open,     // the input
        cannot_read,     // the input, part way
        bad_line,        // the input: `line` and `detail` say what is wrong
        cannot_create,   // the output (its temporary file, beside it)
        cannot_write,    // the output
        cannot_replace,  // the output: renaming the finished file into place
        too_large,       // the output cannot hold the input: `detail` says why
    };
    explicit failure(kind w, int system_error = 0) : what(w), error(system_error) {}

    kind what;
    int error = 0;           // the system's error number, 0 when none
    std::uint64_t line = 0;  // bad_line: the line, from 1
    std::string detail;
    std::string path;  // the output file concerned (its material file, say); empty: OUTPUT
};

}  // namespace trelquin::mesh
