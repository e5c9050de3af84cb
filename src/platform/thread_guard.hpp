// Threads that cannot be left behind: each is owned by a guard that joins it, whatever way
// its owner ends, an exception included. An owner whose threads wait for work declares a
// stop_on_exit after its guards, so that they are told to stop before they are joined.
#pragma once

#include <thread>
#include <utility>

namespace trelquin {

class thread_guard {
  public:
    thread_guard() = default;
    template <typename F>
    explicit thread_guard(F&& f) : thread_(std::forward<F>(f)) {}
    thread_guard(thread_guard&&) noexcept = default;
    thread_guard& operator=(thread_guard&& other) noexcept {
        join();
        thread_ = std::move(other.thread_);
        return *this;
    }
    ~thread_guard() { join(); }

    void join() {
        if (thread_.joinable()) thread_.join();
    }
    bool running() const { return thread_.joinable(); }

  private:
    std::thread thread_;
};

// Calls the owner's stop function when it is destroyed.
template <typename Owner>
class stop_on_exit {
  public:
    stop_on_exit(Owner* owner, void (Owner::*stop)()) : owner_(owner), stop_(stop) {}
    stop_on_exit(const stop_on_exit&) = delete;
    stop_on_exit& operator=(const stop_on_exit&) = delete;
    ~stop_on_exit() { (owner_->*stop_)(); }

  private:
    Owner* owner_;
    void (Owner::*stop_)();
};

}  // namespace trelquin
