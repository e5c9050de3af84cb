#include "output/group_writer.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include "output/group_output.hpp"

namespace trelquin {

group_writer::group_writer(raw_writer& out, int threads, group_writer_sizes sizes)
    : out_(out), sizes_(sizes) {
    if (threads <= 0) return;
    helpers_ = threads - 1;
    try {
        thread_ = thread_guard([this] { writer_loop(); });
    } catch (const std::exception&) {
        // No thread to be had: the groups are written on the scanner's.
        helpers_ = 0;
    }
}

group_writer::~group_writer() = default;

void group_writer::stop() {
    if (!thread_.running()) return;
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void group_writer::close_group(triangle_group& group) {
    if (!thread_.running()) {
        flush_group(group, last_texture_, out_);
        return;
    }
    group.seal();
    if (group.sealed() >= sizes_.batch_records && !hand_over(group)) {
        // The writer thread failed: the scan stops, and finish() passes the failure on.
        thread_.join();
        std::rethrow_exception(failure_);
    }
}

bool group_writer::hand_over(triangle_group& group) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !has_work_ || failure_; });
    if (failure_) return false;
    // The writer left a cleared table here: the scanner goes on with it.
    pending_.swap(group);
    has_work_ = true;
    lock.unlock();
    changed_.notify_all();
    return true;
}

void group_writer::finish(triangle_group& group) {
    if (!thread_.running()) return;
    if (group.sealed() != 0) hand_over(group);
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    // Joined before its failure is passed on: what it wrote into `out` is then the caller's.
    thread_.join();
    if (failure_) std::rethrow_exception(failure_);
}

void group_writer::writer_loop() {
    triangle_group work;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return has_work_ || closing_ || stop_; });
            if (stop_ || !has_work_) return;
            work.swap(pending_);
            has_work_ = false;
        }
        changed_.notify_all();
        try {
            write_batch(work);
        } catch (...) {
            {
                std::lock_guard lock(mutex_);
                failure_ = std::current_exception();
            }
            changed_.notify_all();
            return;
        }
        work.clear();
    }
}

void group_writer::write_batch(const triangle_group& group) {
    if (helpers_ > 0 && group.sealed() >= sizes_.parallel_records) {
        write_in_slices(group);
        return;
    }
    write_closed_groups(group, last_texture_, out_);
}

namespace {

// The text of one slice, formatted by a helper: what did not fit the buffer went to the
// spill first.
struct slice_text {
    static constexpr std::size_t capacity = std::size_t{1} << 19;
    string_writer spill;
    raw_writer text{spill, capacity};
    std::int64_t holds = -1;  // the slice whose text this is, once formatted
};

}  // namespace

// The records of a big batch, in slices: each slice's lines depend only on the record
// before it, so the helpers format them side by side, and this thread writes them in
// order. At most `window` slices are formatted ahead of the one being written.
void group_writer::write_in_slices(const triangle_group& group) {
    const std::int64_t records = group.sealed();
    const std::int64_t size = sizes_.slice_records;
    const std::int64_t slices = (records + size - 1) / size;
    const std::int64_t window = 2 * static_cast<std::int64_t>(helpers_);
    std::vector<std::unique_ptr<slice_text>> texts;
    try {
        for (std::int64_t i = 0; i < window; ++i)
            texts.push_back(std::make_unique<slice_text>());
    } catch (const std::bad_alloc&) {
        // Without room for the helpers' texts the batch is written by this thread alone.
        texts.clear();
        write_closed_groups(group, last_texture_, out_);
        return;
    }
    const texture_line_state first = texture_state_at_start(last_texture_);

    std::mutex mutex;
    std::condition_variable changed;
    std::int64_t next = 0;     // the next slice to format
    std::int64_t written = 0;  // slices written
    bool abort = false;
    std::exception_ptr failure;
    auto fail = [&](std::exception_ptr e) {
        {
            std::lock_guard lock(mutex);
            if (!failure) failure = e;
            abort = true;
        }
        changed.notify_all();
    };

    auto format = [&] {
        for (;;) {
            std::int64_t s;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock,
                             [&] { return abort || next >= slices || next < written + window; });
                if (abort || next >= slices) return;
                s = next++;
            }
            slice_text& t = *texts[static_cast<std::size_t>(s % window)];
            try {
                const std::int64_t begin = s * size;
                const std::int64_t end = std::min(begin + size, records);
                write_records(group, begin, end,
                              begin == 0 ? first : texture_state_before(group, begin), t.text);
            } catch (...) {
                fail(std::current_exception());
                return;
            }
            {
                std::lock_guard lock(mutex);
                t.holds = s;
            }
            changed.notify_all();
        }
    };

    std::vector<thread_guard> helpers;
    // On the way out, by a failure too, the helpers are told to stop before they are joined.
    struct abort_on_exit {
        decltype(fail)& f;
        ~abort_on_exit() { f(nullptr); }
    };
    try {
        helpers.reserve(static_cast<std::size_t>(helpers_));
    } catch (const std::exception&) {
    }
    for (int i = 0; i < helpers_ && helpers.size() < helpers.capacity(); ++i) {
        try {
            helpers.emplace_back(format);
        } catch (const std::exception&) {
            break;  // fewer helpers, or none
        }
    }
    abort_on_exit stop_helpers{fail};
    if (helpers.empty()) {
        write_closed_groups(group, last_texture_, out_);
        return;
    }

    for (std::int64_t s = 0; s < slices; ++s) {
        slice_text& t = *texts[static_cast<std::size_t>(s % window)];
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return abort || t.holds == s; });
            if (abort) break;
        }
        try {
            if (!t.spill.text.empty()) {
                out_.write_lines(t.spill.text.data(), t.spill.text.size());
                t.spill.text.clear();
            }
            const std::string_view bytes = t.text.buffered();
            out_.write_lines(bytes.data(), bytes.size());
            t.text.discard();
        } catch (...) {
            fail(std::current_exception());
            break;
        }
        {
            std::lock_guard lock(mutex);
            t.holds = -1;
            ++written;
        }
        changed.notify_all();
    }
    for (thread_guard& h : helpers)
        h.join();
    if (failure) std::rethrow_exception(failure);
    keep_last_texture(last_texture_, texture_state_before(group, records));
}

}  // namespace trelquin
