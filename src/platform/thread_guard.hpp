// Threads that cannot be left behind: each is owned by a guard that joins it, whatever way
// its owner ends, an exception included. An owner whose threads wait for work declares a
// stop_on_exit after its guards, so that they are told to stop before they are joined.
#pragma once

#include <memory>
#include <system_error>
#include <type_traits>
#include <utility>

#include "platform/platform.hpp"

namespace trelquin {

class thread_guard {
  public:
    thread_guard() = default;
    // Runs f on a thread of its own (platform::start_thread). Throws std::bad_alloc or
    // std::system_error when no thread can be had: the caller goes on with fewer.
    template <typename F>
    explicit thread_guard(F&& f) {
        auto work = std::make_unique<work_of<std::decay_t<F>>>(std::forward<F>(f));
        work->start = {&run_work, work.get()};
        if (!platform::start_thread(handle_, work->start))
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
        work_ = std::move(work);
    }
    thread_guard(thread_guard&& other) noexcept
        : work_(std::move(other.work_)), handle_(other.handle_) {}
    thread_guard& operator=(thread_guard&& other) noexcept {
        join();
        work_ = std::move(other.work_);
        handle_ = other.handle_;
        return *this;
    }
    ~thread_guard() { join(); }

    void join() {
        if (!work_) return;
        platform::join_thread(handle_);
        work_.reset();
    }
    bool running() const { return work_ != nullptr; }

  private:
    struct work {
        virtual ~work() = default;
        virtual void run() noexcept = 0;
        platform::thread_start start{};
    };
    template <typename F>
    struct work_of final : work {
        explicit work_of(F&& body) : f(std::move(body)) {}
        explicit work_of(const F& body) : f(body) {}
        void run() noexcept override { f(); }
        F f;
    };
    static void run_work(void* w) noexcept { static_cast<work*>(w)->run(); }

    std::unique_ptr<work> work_;  // the thread's work while it runs
    platform::thread_handle handle_;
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
