/*
 * Runs the program from its arguments to its exit status. mesh_main has the command line read,
 * answers help, version and mistakes itself, and passes a conversion to run_command. That opens
 * the input, picks the writer for the format, lets convert_lines feed it, and commits the output
 * only after the writer has finished. Failures travel up as exceptions through destructors that
 * close handles and remove temporary files, and mesh_main turns them into one message.
 */
#include "mesh/mesh_main.hpp"

#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "mesh/byte_sink.hpp"
#include "mesh/command_line.hpp"
#include "mesh/convert.hpp"
#include "mesh/failure.hpp"
#include "mesh/obj_writer.hpp"
#include "mesh/output_file.hpp"
#include "mesh/ply_writer.hpp"
#include "mesh/stl_writer.hpp"
#include "platform/platform.hpp"

namespace trelquin::mesh {

namespace {

void write_text(int handle, const std::string& text) {
    platform::write_all(handle, text.data(), text.size());  // nothing to do when it fails
}

class file_source final : public byte_source {
  public:
    explicit file_source(int handle) : handle_(handle) {}
    // Passes a count of 0 on as it is and turns a negative one into a cannot_read failure, so the
    // reader sees no error values.
    std::size_t read(unsigned char* buffer, std::size_t capacity) override {
        const std::ptrdiff_t n = platform::read_input(handle_, buffer, capacity);
        if (n < 0) {
            failure f{failure::kind::cannot_read};
            // Fetched straight after the failed read, before another system call can replace the
            // error number.
            f.error = platform::last_error();
            throw f;
        }
        return static_cast<std::size_t>(n);
    }

  private:
    int handle_;
};

// The input, closed at the end.
struct input {
    int handle = -1;
    // Set only once a file has been opened here, so standard input is left open and a failed open
    // closes nothing.
    bool owned = false;
    ~input() {
        if (owned) platform::close_input(handle);
    }
};

// A scratch file, closed (and so gone) at the end.
struct scratch {
    int handle = -1;
    ~scratch() {
        if (handle >= 0) platform::close_file(handle);
    }
};

// For messages only: "-" stays the real path in the command, and a user sees "standard output"
// instead.
std::string shown(const std::string& path, const char* standard) {
    return path == "-" ? standard : path;
}

std::string message(const failure& f, const std::string& in, const std::string& out) {
    const std::string& file = f.path.empty() ? out : f.path;
    // Empty when no system error number was recorded, so the message then ends without a dangling
    // colon.
    const std::string reason = f.error != 0 ? ": " + platform::error_text(f.error) : "";
    switch (f.what) {
        case failure::kind::cannot_open:
            return in + ": cannot open" + reason;
        case failure::kind::cannot_read:
            return in + ": cannot read" + reason;
        case failure::kind::bad_line:
            return in + ": line " + std::to_string(f.line) + ": " + f.detail;
        case failure::kind::cannot_create:
            return file + ": cannot create" + reason;
        case failure::kind::cannot_write:
            return file + ": cannot write" + reason;
        case failure::kind::cannot_replace:
            return file + ": cannot rename into place" + reason;
        case failure::kind::too_large:
            return file + ": " + f.detail;
    }
    // Reached only by a value outside the enumerators; it gives the function a result on that path
    // too.
    return file;
}

// Opens the input before creating anything, so a missing input leaves no temporary file behind.
// Locals are destroyed in reverse order, which lets the writer and the sink go before the file
// whose handle they use.
summary run_command(const command& c) {
    input in;
    if (c.input == "-") {
        in.handle = platform::standard_input();
    } else {
        int error = 0;
        in.handle = platform::open_input(c.input.c_str(), error).handle;
        if (in.handle < 0) {
            failure f{failure::kind::cannot_open};
            f.error = error;
            throw f;
        }
        in.owned = true;
    }
    file_source source(in.handle);
    texture_table textures;
    // Without an output the input is still read and checked in full, but no file is created.
    if (!c.output) return convert_lines(source, nullptr, textures);

    const std::string& path = *c.output;
    // Until commit() succeeds, leaving this function by an exception makes the destructor discard
    // the temporary file.
    output_file out(path);
    byte_sink sink(out.handle());
    summary counts;
    switch (c.format) {
        case mesh_format::stl: {
            stl_writer writer(sink);
            counts = convert_lines(source, &writer, textures);
            // Must follow convert_lines, whose call to finish() flushes the sink: bytes still
            // gathered there would be missing from the committed file.
            out.commit();
            break;
        }
        case mesh_format::ply: {
            // Holds the faces until the header can be written. Declared ahead of the writer so
            // that the handle outlives it.
            scratch faces;
            const platform::file_status status =
                platform::create_scratch_file(path == "-" ? nullptr : path.c_str());
            if (status.handle < 0) {
                failure f{failure::kind::cannot_create};
                f.error = status.error;
                throw f;
            }
            faces.handle = status.handle;
            ply_writer writer(sink, faces.handle);
            counts = convert_lines(source, &writer, textures);
            out.commit();
            break;
        }
        case mesh_format::obj: {
            // Empty for standard output, and then file_name gives an empty name too, which makes
            // the writer leave out the mtllib line.
            const std::string materials = path == "-" ? std::string() : material_path(path);
            obj_writer writer(sink, file_name(materials));
            counts = convert_lines(source, &writer, textures);
            // An OBJ without an mtllib line needs no material file, so the OBJ is committed alone.
            if (materials.empty() || !writer.names_materials()) {
                out.commit();
                break;
            }
            // The path is passed twice so that a failure here names the material file rather than
            // OUTPUT.
            output_file mtl(materials, materials);
            byte_sink mtl_sink(mtl.handle(), mtl.shown());
            write_materials(mtl_sink, textures);
            // Goes into place before the OBJ, so that the OBJ does not appear while the file it
            // names is still missing.
            mtl.commit();
            try {
                out.commit();
            } catch (const failure&) {
                platform::remove_file(materials.c_str());  // no material file without its OBJ
                throw;
            }
            break;
        }
    }
    return counts;
}

}  // namespace

int mesh_main(int argc, char** argv) {
    if (argv == nullptr) {
        write_text(platform::standard_error(), "trelquin-mesh: out of memory\n");
        return 1;
    }
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    const command c = read_command_line(arguments);
    switch (c.what) {
        case command::kind::help:
            write_text(platform::standard_output(), help_text());
            return 0;
        case command::kind::version:
            write_text(platform::standard_output(), version_text());
            return 0;
        case command::kind::wrong:
            write_text(platform::standard_error(),
                       "trelquin-mesh: " + c.error + "\nTry 'trelquin-mesh --help'.\n");
            return 2;
        case command::kind::convert:
            break;
    }
    const std::string in = shown(c.input, "standard input");
    const std::string out = c.output ? shown(*c.output, "standard output") : std::string();
    try {
        const summary counts = run_command(c);
        // Goes to standard error because standard output may be carrying the converted file, and
        // is written only after a successful run.
        if (c.summary) write_text(platform::standard_error(), counts.text());
        return 0;
    } catch (const failure& f) {
        write_text(platform::standard_error(), "trelquin-mesh: " + message(f, in, out) + "\n");
    } catch (const std::bad_alloc&) {
        write_text(platform::standard_error(), "trelquin-mesh: out of memory\n");
    }
    return 1;
}

}  // namespace trelquin::mesh
