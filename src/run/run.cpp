#include "run/run.hpp"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <optional>

#include "output/group_writer.hpp"
#include "output/raw_writer.hpp"
#include "platform/platform.hpp"
#include "scan/body_finder.hpp"
#include "scan/chunk_supply.hpp"
#include "scan/scan_state.hpp"
#include "scan/scanner.hpp"

namespace trelquin {

namespace {

// Writes a text to a standard stream, every line feed as a carriage return and a line feed,
// from a buffer on the stack: a report of memory exhaustion must not need memory. Nothing
// can be done about a failed write of a message.
void write_text(int handle, const char* const* pieces, std::size_t count) {
    char buffer[1024];
    std::size_t n = 0;
    for (std::size_t i = 0; i < count; ++i) {
        for (const char* c = pieces[i]; *c != '\0'; ++c) {
            if (n + line_end.size() > sizeof buffer) {
                if (!platform::write_all(handle, buffer, n)) return;
                n = 0;
            }
            if (*c == '\n')
                n = static_cast<std::size_t>(put_line_end(buffer + n) - buffer);
            else
                buffer[n++] = *c;
        }
    }
    platform::write_all(handle, buffer, n);
}

void report(const char* message) {
    write_text(platform::standard_error(), &message, 1);
}

int usage(const char* program) {
    const char* const text[] = {
        "Trelquin\nPlease use the command line: ", program != nullptr ? program : "",
        " file1.pov >file2.raw\n"
        "to convert file1.pov from pov format to file2.raw in raw format.\n"};
    write_text(platform::standard_output(), text, 3);
    return 1;
}

// Below this size a regular file is converted on one thread: starting the others takes longer
// than they save.
constexpr std::int64_t small_scene_bytes = std::int64_t{1} << 22;

// What is finished stays written: the lines of closed groups go out before the failure is
// reported, and so do those the writer thread had formatted when it ran out of memory. A
// failure of the output then outranks the first failure.
run_outcome finish_after(group_writer& groups, scan_state& st, raw_writer& writer,
                         run_outcome outcome) {
    try {
        groups.finish(st.group);
    } catch (const write_failure&) {
        return run_outcome::write_failed;
    } catch (const std::bad_alloc&) {
        outcome = run_outcome::out_of_memory;
    }
    try {
        writer.flush();
    } catch (const write_failure&) {
        return run_outcome::write_failed;
    }
    return outcome;
}

}  // namespace

thread_budget plan_threads(int cpus, std::int64_t size) {
    thread_budget b;
    if (cpus < 2 || (size >= 0 && size < small_scene_bytes)) return b;
    b.read_ahead = true;
    // Reading the bodies takes about as long as the rest of the scan: a finder shares it out
    // from two CPUs on, and more of them where the machine has the threads. They take turns
    // with the reader and the scan on two and three CPUs, stop where the scan overtakes
    // them, and pass over most of the text where they find little (see sparse_blocks).
    b.finders = cpus < 3 ? 1 : cpus < 6 ? 2 : std::min(cpus - 4, 4);
    // The writer has a helper for each CPU, up to four: while they format a big group, the
    // scan has mostly ended, and the writer itself mostly waits for them.
    b.writers = 1 + std::min(cpus, 4);
    // Fresh memory is slow to touch the first time, in a virtual machine above all: from
    // three CPUs on a thread touches the chunks of a big group before the scan fills them.
    // On two it would take turns with the scan (measured there: no gain, up to 14% slower).
    b.ready_chunks = cpus >= 3 ? 1 : 0;
    return b;
}

run_outcome convert(byte_reader& in, byte_writer& out, thread_budget threads,
                    std::size_t block_size) {
    try {
        body_finder finder;
        source_options options;
        options.block_size = block_size;
        options.read_ahead = threads.read_ahead;
        options.finder = threads.finders > 0 ? &finder : nullptr;
        options.finder_threads = threads.finders;
        std::optional<chunk_supply> chunks;
        if (threads.ready_chunks > 0) {
            try {
                chunks.emplace(triangle_group::large_chunk_bytes, threads.ready_chunks);
            } catch (const std::exception&) {
                // No thread to be had: the scan touches its chunks itself.
            }
        }
        char_source src(in, options);
        raw_writer writer(out);
        scan_state st;
        if (options.finder != nullptr) st.found.finder = &finder;
        if (chunks) st.group.use_supply(&*chunks);
        group_writer groups(writer, threads.writers);
        try {
            scan_scene(src, st, groups);
        } catch (const read_failure&) {
            return finish_after(groups, st, writer, run_outcome::read_failed);
        } catch (const std::bad_alloc&) {
            return finish_after(groups, st, writer, run_outcome::out_of_memory);
        }
        return finish_after(groups, st, writer, run_outcome::complete);
    } catch (const write_failure&) {
        return run_outcome::write_failed;
    } catch (const std::bad_alloc&) {
        return run_outcome::out_of_memory;
    }
}

int run(int argc, char** argv) {
    if (argv == nullptr) {
        report("Out of memory.\n");
        return 1;
    }
    if (argc != 2) return usage(argc > 0 ? argv[0] : nullptr);

    const platform::input_file input = platform::open_input(argv[1]);
    if (input.handle < 0) {
        report("Cannot open input file.\n");
        return 1;
    }

    file_reader reader(input.handle, input.never_waits);
    file_writer output(platform::standard_output());
    const run_outcome outcome =
        convert(reader, output, plan_threads(platform::usable_cpus(), input.size));
    platform::close_input(input.handle);

    switch (outcome) {
        case run_outcome::complete:
            return 0;
        case run_outcome::read_failed:
            report("Cannot read input file.\n");
            break;
        case run_outcome::write_failed:
            report("Cannot write output.\n");
            break;
        case run_outcome::out_of_memory:
            report("Out of memory.\n");
            break;
    }
    return 1;
}

}  // namespace trelquin
