#include "triangles/triangle_table.hpp"

#include <sys/mman.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace trelquin {

namespace {

// A large chunk from the system, or null.
void* allocate_chunk() {
    void* memory =
        std::aligned_alloc(triangle_group::large_chunk_bytes, triangle_group::large_chunk_bytes);
#ifdef MADV_HUGEPAGE
    // Only a hint: without large pages the chunk works the same.
    if (memory != nullptr) ::madvise(memory, triangle_group::large_chunk_bytes, MADV_HUGEPAGE);
#endif
    return memory;
}

}  // namespace

// Keeps one large chunk ready, its pages already touched by a thread of its own: fresh
// memory costs the system a page fault and the zeroing of the page at its first touch.
class chunk_prefetcher {
  public:
    chunk_prefetcher() : thread_([this] { run(); }) {}
    ~chunk_prefetcher() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
        std::free(ready_);
    }

    // A touched chunk, or null when the system had none; the next one is prepared.
    void* take() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !wanted_; });
        void* chunk = std::exchange(ready_, nullptr);
        wanted_ = true;
        lock.unlock();
        changed_.notify_all();
        return chunk;
    }

  private:
    void run() {
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return wanted_ || stop_; });
                if (stop_) return;
            }
            void* chunk = allocate_chunk();
            if (chunk != nullptr) {
                auto* bytes = static_cast<volatile unsigned char*>(chunk);
                for (std::size_t i = 0; i < triangle_group::large_chunk_bytes; i += 4096)
                    bytes[i] = 0;
            }
            {
                std::lock_guard lock(mutex_);
                ready_ = chunk;
                wanted_ = false;
            }
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    void* ready_ = nullptr;
    bool wanted_ = true;  // the thread is preparing a chunk
    bool stop_ = false;
    std::thread thread_;
};

triangle_group::triangle_group() = default;
triangle_group::~triangle_group() = default;

triangle_group::triangle_group(triangle_group&& other) noexcept : triangle_group() {
    swap(other);
}

triangle_group::large_chunk::~large_chunk() {
    std::free(records);
}

void triangle_group::next_chunk() {
    if (count_ == 0) {
        if (!first_) first_ = std::make_unique_for_overwrite<triangle_rec[]>(first_chunk_records);
        next_ = first_.get();
        chunk_end_ = next_ + first_chunk_records;
        return;
    }
    large_.reserve(large_.size() + 1);  // before the chunk, which then cannot leak
    if (!prefetch_) {
        try {
            prefetch_ = std::make_unique<chunk_prefetcher>();
        } catch (const std::system_error&) {
            // No thread to be had: each chunk is touched when it is used.
        }
    }
    void* memory = prefetch_ ? prefetch_->take() : nullptr;
    if (memory == nullptr) memory = allocate_chunk();
    if (memory == nullptr) throw std::bad_alloc();
    large_.emplace_back(static_cast<triangle_rec*>(memory));
    next_ = large_.back().records;
    chunk_end_ = next_ + large_chunk_records;
}

void triangle_group::swap(triangle_group& other) noexcept {
    using std::swap;
    swap(first_, other.first_);
    swap(large_, other.large_);
    swap(prefetch_, other.prefetch_);
    swap(texts_, other.texts_);
    swap(text_bytes_, other.text_bytes_);
    swap(doubles_, other.doubles_);
    swap(count_, other.count_);
    swap(last_, other.last_);
    swap(next_, other.next_);
    swap(chunk_end_, other.chunk_end_);
    swap(first_untextured_, other.first_untextured_);
    swap(sealed_, other.sealed_);
}

void triangle_group::attach_to_last(std::string_view text) {
    triangle_rec& rec = back();
    const stored_text stored{text_bytes_.size(), text.size(), false};
    text_bytes_.append(text);
    if (rec.texture_text != no_texture && !texts_[rec.texture_text - 1].shared) {
        // The earlier text of this triangle is its alone: the new one takes its handle.
        texts_[rec.texture_text - 1] = stored;
        return;
    }
    texts_.push_back(stored);
    rec.texture_text = texts_.size();
}

void triangle_group::attach_to_untextured(std::string_view text) {
    texture_ref ref = no_texture;
    for (std::int64_t i = first_untextured_; i < count_; ++i) {
        triangle_rec& rec = record(i);
        if (rec.texture_text != no_texture) continue;
        if (ref == no_texture) {
            texts_.push_back(stored_text{text_bytes_.size(), text.size(), true});
            text_bytes_.append(text);
            ref = texts_.size();
        }
        rec.texture_text = ref;
    }
    first_untextured_ = count_;
}

void triangle_group::clear() {
    // The first chunk is kept for the next group: most groups are small, and this spares
    // an allocation per group. The others go back to the system.
    large_.clear();
    large_.shrink_to_fit();
    prefetch_.reset();
    texts_.clear();
    if (texts_.capacity() > 4096) texts_.shrink_to_fit();
    text_bytes_.clear();
    if (text_bytes_.capacity() > (std::size_t{1} << 20)) text_bytes_.shrink_to_fit();
    doubles_.clear();
    if (doubles_.capacity() > 4096) doubles_.shrink_to_fit();
    count_ = 0;
    last_ = next_ = chunk_end_ = nullptr;
    first_untextured_ = 0;
    sealed_ = 0;
}

}  // namespace trelquin
