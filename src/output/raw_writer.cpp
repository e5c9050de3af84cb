#include "output/raw_writer.hpp"

#include <cstring>

#include "platform/platform.hpp"

namespace trelquin {

void file_writer::write_all(const char* data, std::size_t size) {
    if (!platform::write_all(handle_, data, size)) throw write_failure();
}

raw_writer::raw_writer(byte_writer& sink, std::size_t capacity)
    : sink_(&sink),
      capacity_(capacity < min_capacity ? min_capacity : capacity),
      buffer_(new char[capacity_]) {
    pos_ = buffer_.get();
    limit_ = pos_ + capacity_;
}

void raw_writer::write(const char* data, std::size_t size) {
    if (size == 0) return;
    std::size_t room = static_cast<std::size_t>(limit_ - pos_);
    if (size > room) {
        flush();
        if (size >= capacity_) {
            sink_->write_all(data, size);
            return;
        }
    }
    std::memcpy(pos_, data, size);
    pos_ += size;
}

void raw_writer::flush() {
    std::size_t n = static_cast<std::size_t>(pos_ - buffer_.get());
    // Whatever happens, the buffered bytes are handed over once only.
    pos_ = buffer_.get();
    if (n != 0) sink_->write_all(buffer_.get(), n);
}

}  // namespace trelquin
