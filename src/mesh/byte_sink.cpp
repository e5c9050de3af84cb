/*
 * Collects output bytes in a buffer and writes them to the handle a bufferful at a time, throwing
 * a failure with the error and path when a write fails.
 */
#include "mesh/byte_sink.hpp"

#include <cstring>
#include <string>

#include "mesh/failure.hpp"
#include "platform/platform.hpp"

namespace trelquin::mesh {

void write_failed(int error, std::string_view path) {
    failure f{failure::kind::cannot_write};
    f.error = error;
    f.path = std::string(path);
    throw f;
}

byte_sink::byte_sink(int handle, std::string_view path)
    : handle_(handle), path_(path), buffer_(buffer_size) {}

void byte_sink::put(std::string_view bytes) {
    while (!bytes.empty()) {
        // Making room first keeps n at least 1, so the loop advances; the last bytes put stay
        // buffered until a later flush.
        if (used_ == buffer_.size()) flush();
        const std::size_t n =
            bytes.size() < buffer_.size() - used_ ? bytes.size() : buffer_.size() - used_;
        std::memcpy(buffer_.data() + used_, bytes.data(), n);
        used_ += n;
        bytes.remove_prefix(n);
    }
}

void byte_sink::flush() {
    if (used_ == 0) return;
    if (!platform::write_all(handle_, buffer_.data(), used_))
        write_failed(platform::last_error(), path_);
    // Reached only after a successful write, so a throw leaves both counts unchanged.
    flushed_ += used_;
    used_ = 0;
}

}  // namespace trelquin::mesh
