/*
 * Keeps output out of sight until it is complete. The constructor opens a temporary or scratch
 * file, the caller writes through handle(), and commit() renames or copies the result. The
 * destructor cleans up whatever was not committed. The caller must flush its sink before commit(),
 * which works on the handle and knows nothing of gathered bytes.
 */
#include "mesh/output_file.hpp"

#include <cerrno>
#include <vector>

#include "mesh/byte_sink.hpp"
#include "mesh/command_line.hpp"
#include "mesh/failure.hpp"
#include "platform/platform.hpp"

namespace trelquin::mesh {

namespace {

[[noreturn]] void fail(failure::kind what, int error, const std::string& shown) {
    failure f{what};
    f.error = error;
    f.path = shown;
    throw f;
}

}  // namespace

output_file::output_file(std::string path, std::string shown)
    : path_(std::move(path)), shown_(std::move(shown)) {
    platform::file_status status;
    if (path_ == "-") {
        status = platform::create_scratch_file(nullptr);
    } else {
        // Tries a.obj.tmp, then a.obj.1.tmp up to a.obj.99.tmp. Only a name already taken leads to
        // another try; a different error, such as a missing folder, ends the loop at once.
        for (int attempt = 0; attempt < 100; ++attempt) {
            // Piece by piece: GCC 12 takes a literal plus a to_string for an overlap.
            temporary_ = path_;
            if (attempt != 0) {
                temporary_ += '.';
                temporary_ += std::to_string(attempt);
            }
            temporary_ += ".tmp";
            status = platform::create_new_file(temporary_.c_str());
            if (status.handle >= 0 || status.error != EEXIST) break;
        }
    }
    if (status.handle < 0) {
        temporary_.clear();
        fail(failure::kind::cannot_create, status.error, shown_);
    }
    handle_ = status.handle;
}

output_file::~output_file() {
    if (handle_ >= 0) platform::close_file(handle_);
    if (!committed_ && !temporary_.empty()) platform::remove_file(temporary_.c_str());
}

void output_file::close_handle() {
    const int handle = handle_;
    // Cleared before closing, so that when the close fails and throws, the destructor does not
    // close the same handle again.
    handle_ = -1;
    if (const int error = platform::close_file(handle))
        fail(failure::kind::cannot_write, error, shown_);
}

void output_file::commit() {
    if (path_ == "-") {
        // Writing left the position at the end of the scratch file, where a read would find
        // nothing to copy.
        if (const int error = platform::rewind_file(handle_))
            fail(failure::kind::cannot_write, error, shown_);
        std::vector<unsigned char> block(byte_sink::buffer_size);
        for (;;) {
            const std::ptrdiff_t n = platform::read_input(handle_, block.data(), block.size());
            if (n < 0) fail(failure::kind::cannot_write, platform::last_error(), shown_);
            if (n == 0) break;
            if (!platform::write_all(platform::standard_output(),
                                     reinterpret_cast<const char*>(block.data()),
                                     static_cast<std::size_t>(n)))
                fail(failure::kind::cannot_write, platform::last_error(), shown_);
        }
        committed_ = true;
        close_handle();
        return;
    }
    // Closed before the rename, so a write error that shows up only at closing stops the run while
    // an existing output is still untouched.
    close_handle();
    if (const int error = platform::rename_file(temporary_.c_str(), path_.c_str()))
        fail(failure::kind::cannot_replace, error, shown_);
    // Set last: after a failed rename the destructor still removes the temporary file.
    committed_ = true;
}

// "a.OBJ" gives "a.mtl"; "a.txt", possible with --format obj, gives "a.txt.mtl".
std::string material_path(const std::string& obj_path) {
    if (format_of_extension(obj_path) == mesh_format::obj)
        return obj_path.substr(0, obj_path.size() - 4) + ".mtl";
    return obj_path + ".mtl";
}

// Scans back to the last separator: "out/a.mtl" gives "a.mtl", and a name without folders comes
// back whole.
std::string file_name(const std::string& path) {
    std::size_t start = path.size();
    while (start > 0 && !platform::is_path_separator(path[start - 1]))
        --start;
    return path.substr(start);
}

}  // namespace trelquin::mesh
