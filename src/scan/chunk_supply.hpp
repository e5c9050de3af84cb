// Large record chunks made ready ahead, on a thread of their own.
//
// Fresh memory costs its first touch a page fault and the zeroing of the page; in a virtual
// machine whose host takes back the memory the guest left free for a second or two, each
// such touch also waits for the host, and touching a group's 64 MiB can take ten times as
// long as writing it. A supply allocates the chunks of a big group and touches their pages
// ahead of the scan, which then writes into memory the system has already given it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

#include "platform/thread_guard.hpp"

namespace trelquin {

class chunk_supply {
  public:
    // Chunks of `chunk_bytes`, at most `ready_at_most` of them waiting. Throws
    // std::system_error or std::bad_alloc when no thread can be had.
    chunk_supply(std::size_t chunk_bytes, int ready_at_most);
    ~chunk_supply();
    chunk_supply(const chunk_supply&) = delete;
    chunk_supply& operator=(const chunk_supply&) = delete;

    // A chunk allocated with platform::allocate_large, its pages touched, or null when none
    // is ready (the caller then allocates its own, and never waits here).
    void* take();

    // One more chunk is wanted soon: the thread makes it, unless `ready_at_most` are ready.
    // A group asks halfway through each large chunk: one that ends in the first half of its
    // last chunk leaves no chunk made for nothing.
    void want_one();

    // The group that took the chunks has closed: those ready go back to the system, so that
    // the memory is not kept while the group is written.
    void release();

  private:
    void make_chunks();

    const std::size_t chunk_bytes_;
    const std::size_t ready_at_most_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<void*> ready_;
    bool wanted_one_ = false;
    bool stopping_ = false;
    bool dry_ = false;  // the system had no memory: the thread makes no more
    thread_guard thread_;
};

}  // namespace trelquin
