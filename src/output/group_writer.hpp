// Where the scanner hands the groups it closes: written at once, or on threads of their own
// while the scan goes on.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <string>

#include "output/raw_writer.hpp"
#include "platform/thread_guard.hpp"
#include "scan/scanner.hpp"

namespace trelquin {

struct group_writer_sizes {
    // Closed groups wait in the scanner's table until they hold this many records; then
    // they go to the writer thread together.
    std::int64_t batch_records = 2048;
    // A batch this big is formatted by the helpers, slice by slice, and written in order.
    std::int64_t parallel_records = 32768;
    std::int64_t slice_records = 4096;
};

class group_writer final : public group_sink {
  public:
    // threads 0: each group is written on the calling thread when it closes. Otherwise one
    // writer thread, and threads - 1 helpers that format big batches for it. The output
    // bytes are the same either way.
    explicit group_writer(raw_writer& out, int threads = 0, group_writer_sizes sizes = {});
    ~group_writer() override;
    group_writer(const group_writer&) = delete;
    group_writer& operator=(const group_writer&) = delete;

    // The scanner closed the group. Throws the writer thread's failure (write_failure or
    // std::bad_alloc) once it has one.
    void close_group(triangle_group& group) override;

    // The scan is over, or has failed: every closed group of `group` is written, the open
    // one is dropped, and the writer thread ends. Throws the writer thread's failure. The
    // bytes may still wait in `out`, for the caller to flush.
    void finish(triangle_group& group);

  private:
    // Hands the closed groups to the writer thread; false when it has failed.
    bool hand_over(triangle_group& group);
    void writer_loop();
    void write_batch(const triangle_group& group);
    void write_in_slices(const triangle_group& group);
    void stop();

    raw_writer& out_;
    group_writer_sizes sizes_;
    int helpers_ = 0;
    // The text of the triangle written last; the writer thread's while there is one.
    std::optional<std::string> last_texture_;

    std::mutex mutex_;
    std::condition_variable changed_;
    triangle_group pending_;  // a batch handed over, when has_work_
    bool has_work_ = false;
    bool closing_ = false;  // no more batches come: end when the last is written
    bool stop_ = false;     // end now, writing nothing more
    std::exception_ptr failure_;
    thread_guard thread_;
    // Declared last, so that it runs first: the thread is told to stop, then joined.
    stop_on_exit<group_writer> stopper_{this, &group_writer::stop};
};

}  // namespace trelquin
