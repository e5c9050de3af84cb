// Threads of the platform layer and the guards that own them, and the write of a text with
// its tail, to a pipe whose reader keeps up and to a non-blocking one whose reader comes late.
#include "platform/thread_guard.hpp"

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.hpp"

namespace trelquin {
namespace {

// A guard left by an exception joins its thread: what the thread did is done, and the
// thread no longer touches what its owner kept.
TEST(ThreadGuard, JoinsWhenItsOwnerEndsByAnException) {
    std::atomic<int> done{0};
    try {
        std::vector<thread_guard> threads;
        for (int i = 0; i < 4; ++i)
            threads.emplace_back([&done] { done.fetch_add(1); });
        throw std::runtime_error("the owner fails");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(done.load(), 4);
}

// The small stack still holds a frame of a few tens of KiB, as a loop over a block needs at
// most.
TEST(ThreadGuard, StackHoldsWhatTheLoopsNeed) {
    std::size_t sum = 0;
    {
        thread_guard t([&sum] {
            volatile unsigned char frame[64 << 10];
            for (std::size_t i = 0; i < sizeof frame; ++i)
                frame[i] = 1;
            for (std::size_t i = 0; i < sizeof frame; ++i)
                sum += frame[i];
        });
    }
    EXPECT_EQ(sum, std::size_t{64} << 10);
}

TEST(ThreadGuard, MovedGuardOwnsTheThread) {
    std::atomic<bool> ran{false};
    thread_guard a([&ran] { ran = true; });
    thread_guard b(std::move(a));
    EXPECT_FALSE(a.running());
    EXPECT_TRUE(b.running());
    b.join();
    EXPECT_FALSE(b.running());
    EXPECT_TRUE(ran.load());
}

#if !defined(_WIN32)
// A text and its tail, of sizes around the capacity of a pipe, arrive whole and in order.
TEST(WriteAll, TextAndTailTogether) {
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{65535}, std::size_t{65536},
                             std::size_t{300000}}) {
        int p[2];
        ASSERT_EQ(pipe(p), 0);
        const std::string text(size, 'x');
        std::string got;
        thread_guard reader([&] {
            char buffer[4096];
            for (ssize_t n; (n = read(p[0], buffer, sizeof buffer)) > 0;)
                got.append(buffer, static_cast<std::size_t>(n));
        });
        EXPECT_TRUE(platform::write_all(p[1], text.data(), text.size(), "\r\n", 2));
        close(p[1]);
        reader.join();
        close(p[0]);
        EXPECT_EQ(got, text + "\r\n") << size;
    }
}

// A non-blocking pipe (a parent may hand one over as standard output) that fills before its
// reader comes: the write waits for it, as a blocking one would, and everything arrives.
TEST(WriteAll, NonBlockingPipeWhoseReaderComesLate) {
    for (bool with_tail : {false, true}) {
        int p[2];
        ASSERT_EQ(pipe(p), 0);
        ASSERT_EQ(fcntl(p[1], F_SETFL, fcntl(p[1], F_GETFL) | O_NONBLOCK), 0);
        std::string text(300000, 'x');
        for (std::size_t i = 0; i < text.size(); i += 97)
            text[i] = static_cast<char>('a' + i % 26);
        std::string got;
        thread_guard reader([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            char buffer[4096];
            for (ssize_t n; (n = read(p[0], buffer, sizeof buffer)) > 0;)
                got.append(buffer, static_cast<std::size_t>(n));
        });
        EXPECT_TRUE(with_tail ? platform::write_all(p[1], text.data(), text.size(), "\r\n", 2)
                              : platform::write_all(p[1], text.data(), text.size()));
        close(p[1]);
        reader.join();
        close(p[0]);
        const std::string want = with_tail ? text + "\r\n" : text;
        EXPECT_EQ(got.size(), want.size()) << (with_tail ? "with" : "without") << " a tail";
        EXPECT_TRUE(got == want) << (with_tail ? "with" : "without") << " a tail";
    }
}
#endif

}  // namespace
}  // namespace trelquin
