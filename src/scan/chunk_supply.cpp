/*
 * Makes large chunks on a background thread and hands them over through a small stack under one
 * mutex. A request wakes the thread, which allocates and touches a chunk, then stacks it for take.
 * release withdraws the request and empties the stack.
 */
#include "scan/chunk_supply.hpp"

#include "platform/platform.hpp"

namespace trelquin {

chunk_supply::chunk_supply(std::size_t chunk_bytes, int ready_at_most)
    : chunk_bytes_(chunk_bytes),
      ready_at_most_(ready_at_most > 0 ? static_cast<std::size_t>(ready_at_most) : 1) {
    // Room for every chunk up front, so push_back on the thread never has to allocate.
    ready_.reserve(ready_at_most_);
    thread_ = thread_guard([this] { make_chunks(); });
}

chunk_supply::~chunk_supply() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    // Joined before the chunks are freed, since the thread may still be adding one.
    thread_.join();
    for (void* chunk : ready_)
        platform::free_large(chunk);
}

void* chunk_supply::take() {
    std::lock_guard lock(mutex_);
    if (ready_.empty()) return nullptr;
    void* chunk = ready_.back();
    ready_.pop_back();
    return chunk;
}

void chunk_supply::want_one() {
    {
        std::lock_guard lock(mutex_);
        // A flag, not a count: two calls before a chunk is finished yield one chunk.
        wanted_one_ = true;
    }
    wake_.notify_one();
}

void chunk_supply::release() {
    std::lock_guard lock(mutex_);
    wanted_one_ = false;
    for (void* chunk : ready_)
        platform::free_large(chunk);
    ready_.clear();
}

void chunk_supply::make_chunks() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] {
            return stopping_ || (wanted_one_ && !dry_ && ready_.size() < ready_at_most_);
        });
        if (stopping_) return;
        // Unlocked while allocating and touching, so take does not wait for the page faults.
        lock.unlock();
        void* chunk = platform::allocate_large(chunk_bytes_);
        if (chunk != nullptr) {
            // One write in every 4 KiB reaches every page, whatever the page size.
            auto* bytes = static_cast<volatile unsigned char*>(chunk);
            for (std::size_t i = 0; i < chunk_bytes_; i += 4096)
                bytes[i] = 0;
        }
        lock.lock();
        if (chunk == nullptr) {
            dry_ = true;  // the scan's own allocation then reports the failure
        } else if (!wanted_one_) {
            platform::free_large(chunk);  // released meanwhile
        } else {
            ready_.push_back(chunk);
            wanted_one_ = false;
        }
    }
}

}  // namespace trelquin
