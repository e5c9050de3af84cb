/*
 * Gathers output lines in one buffer and passes them to the sink when the next piece does not fit
 * or a flush is asked for. Each call into the sink goes through hand_over, which remembers a
 * failure and refuses further writes. Text too big for the buffer goes out directly, after a flush
 * that keeps the order.
 */
#include "output/raw_writer.hpp"

#include <cstring>

#include "platform/platform.hpp"

namespace trelquin {

void file_writer::write_all(const char* data, std::size_t size) {
    if (!platform::write_all(handle_, data, size)) throw write_failure();
}

void file_writer::write_long_line(const char* text, std::size_t size) {
    if (!platform::write_all(handle_, text, size, line_end.data(), line_end.size()))
        throw write_failure();
}

raw_writer::raw_writer(byte_writer& sink, std::size_t capacity)
    : sink_(&sink),
      capacity_(capacity < min_capacity ? min_capacity : capacity),
      buffer_(new char[capacity_]) {
    pos_ = buffer_.get();
    limit_ = pos_ + capacity_;
}

template <typename Write>
void raw_writer::hand_over(Write&& write) {
    if (failed_) throw write_failure();
    try {
        write();
    } catch (...) {
        failed_ = true;
        throw;
    }
}

void raw_writer::write_line(const char* text, std::size_t size) {
    if (static_cast<std::size_t>(limit_ - pos_) < size + line_end.size()) {
        flush();
        // The line end counts too: with a capacity of 1024, a text of 1022 bytes still fits and
        // one of 1023 goes out alone.
        if (size + line_end.size() > capacity_) {
            hand_over([&] { sink_->write_long_line(text, size); });
            return;
        }
    }
    // An empty line may come with a null `text`, which memcpy must not be given.
    if (size != 0) std::memcpy(pos_, text, size);
    pos_ = put_line_end(pos_ + size);
}

void raw_writer::write_lines(const char* data, std::size_t size) {
    if (size == 0) return;
    if (static_cast<std::size_t>(limit_ - pos_) < size) {
        flush();
        if (size >= capacity_) {
            hand_over([&] { sink_->write_all(data, size); });
            return;
        }
    }
    std::memcpy(pos_, data, size);
    pos_ += size;
}

void raw_writer::flush() {
    const std::size_t n = static_cast<std::size_t>(pos_ - buffer_.get());
    // Whatever happens, the buffered bytes are handed over once only.
    pos_ = buffer_.get();
    // After a failure this enters hand_over even with nothing buffered, so that the flush throws
    // again.
    if (n != 0 || failed_) hand_over([&] { sink_->write_all(buffer_.get(), n); });
}

}  // namespace trelquin
