#include "run/run.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>

#include "scan/scan_state.hpp"
#include "scan/scanner.hpp"
#include "triangles/texture_capture.hpp"
#include "triangles/vertex_capture.hpp"

namespace trelquin {

namespace {

// A line on a standard stream: every line feed goes out as a carriage return and a line
// feed. Nothing can be done about a failed write of a message.
void write_message(int fd, std::string_view text) {
    std::string bytes;
    for (char c : text) {
        if (c == '\n') bytes.push_back('\r');
        bytes.push_back(c);
    }
    try {
        fd_writer(fd).write_all(bytes.data(), bytes.size());
    } catch (const write_failure&) {
    }
}

int usage(const char* program) {
    std::string text = "Trelquin\n";
    text += "Please use the command line: ";
    text += program != nullptr ? program : "";
    text += " file1.pov >file2.raw\n";
    text += "to convert file1.pov from pov format to file2.raw in raw format.\n";
    write_message(STDOUT_FILENO, text);
    return 1;
}

// What the scan looks for ahead, in each block read.
void find_ahead(const unsigned char* first, const unsigned char* last, block_finds& out) {
    find_bodies(first, last, out.bodies);
    find_textures(first, last, out.textures, out.texts);
}

// Below this size a regular file is converted on one thread: starting the others takes longer
// than they save.
constexpr std::int64_t small_scene_bytes = std::int64_t{1} << 22;

// Opens the scene for reading; -1 when it cannot be opened or is a directory. `size` is the
// size of a regular file, -1 for anything else.
int open_scene(const char* path, std::int64_t& size) {
    int fd;
    do
        fd = ::open(path, O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat info;
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    size = S_ISREG(info.st_mode) ? static_cast<std::int64_t>(info.st_size) : -1;
    return fd;
}

// What is finished stays written: the lines of closed groups go out before the failure is
// reported. A failure of the output then outranks the first failure.
run_outcome finish_after(group_writer& groups, scan_state& st, raw_writer& writer,
                         run_outcome outcome) {
    try {
        groups.finish(st);
        writer.flush();
    } catch (const write_failure&) {
        return run_outcome::write_failed;
    } catch (const std::bad_alloc&) {
        return run_outcome::out_of_memory;
    }
    return outcome;
}

}  // namespace

run_outcome convert(byte_reader& in, byte_writer& out, int output_threads) {
    try {
        // Threads to spare: the input is read ahead as well, and its triangle and texture bodies
        // found.
        char_source src(in, default_block_size, output_threads > 0, find_ahead);
        raw_writer writer(out);
        scan_state st;
        group_writer groups(writer, output_threads);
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
    if (argc != 2) return usage(argc > 0 ? argv[0] : nullptr);

    std::int64_t size = -1;
    int fd = open_scene(argv[1], size);
    if (fd < 0) {
        write_message(STDERR_FILENO, "Cannot open input file.\n");
        return 1;
    }

    fd_reader reader(fd);
    fd_writer output(STDOUT_FILENO);
    const bool small = size >= 0 && size < small_scene_bytes;
    run_outcome outcome = convert(reader, output, small ? 0 : default_output_threads());
    ::close(fd);

    switch (outcome) {
        case run_outcome::complete:
            return 0;
        case run_outcome::read_failed:
            write_message(STDERR_FILENO, "Cannot read input file.\n");
            break;
        case run_outcome::write_failed:
            write_message(STDERR_FILENO, "Cannot write output.\n");
            break;
        case run_outcome::out_of_memory:
            write_message(STDERR_FILENO, "Out of memory.\n");
            break;
    }
    return 1;
}

}  // namespace trelquin
