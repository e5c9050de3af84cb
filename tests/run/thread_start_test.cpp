// Memory that runs out while the threads of a conversion start is no failure: the source and
// the group writer go on with fewer threads, or none, and the bytes are the same. This program
// replaces operator new, so that an allocation can be made to fail; under ThreadSanitizer,
// whose runtime defines operator new itself, these tests are skipped.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "input/char_source.hpp"
#include "output/group_writer.hpp"
#include "output/raw_writer.hpp"
#include "scan/body_finder.hpp"
#include "scan/scan_state.hpp"
#include "scan/scanner.hpp"

#if defined(__SANITIZE_THREAD__)
#define TRELQUIN_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TRELQUIN_TSAN 1
#endif
#endif

namespace {

// While armed: the allocations counted from the arming, and from which one on they fail
// (every one after it too, or that one only).
std::atomic<bool> armed{false};
std::atomic<long long> allocations{0};
long long fail_at = 0;
bool fail_from_on = false;
bool off_main_only = false;  // only the allocations of other threads count, and fail
const std::thread::id main_thread = std::this_thread::get_id();

[[maybe_unused]] void* allocate(std::size_t size) {
    if (armed.load(std::memory_order_relaxed) &&
        !(off_main_only && std::this_thread::get_id() == main_thread)) {
        const long long n = allocations.fetch_add(1) + 1;
        if (fail_from_on ? n >= fail_at : n == fail_at) throw std::bad_alloc();
    }
    if (void* p = std::malloc(size != 0 ? size : 1)) return p;
    throw std::bad_alloc();
}

// The same for the forms that ask for an alignment (a source's blocks start on a page): the
// pointer that allocate gave is kept just before the aligned room.
[[maybe_unused]] void* allocate_aligned(std::size_t size, std::align_val_t alignment) {
    const auto a = static_cast<std::size_t>(alignment);
    auto* raw = static_cast<unsigned char*>(allocate(size + a + sizeof(void*)));
    const auto after_raw = reinterpret_cast<std::uintptr_t>(raw + sizeof(void*));
    unsigned char* p = raw + sizeof(void*) + (a - after_raw % a) % a;
    std::memcpy(p - sizeof(void*), &raw, sizeof raw);
    return p;
}

[[maybe_unused]] void free_aligned(void* p) noexcept {
    if (p == nullptr) return;
    void* raw;
    std::memcpy(&raw, static_cast<unsigned char*>(p) - sizeof(void*), sizeof raw);
    std::free(raw);
}

void arm(long long at, bool from_on, bool off_main = false) {
    fail_at = at;
    fail_from_on = from_on;
    off_main_only = off_main;
    allocations = 0;
    armed = true;
}

void disarm() {
    armed = false;
}

}  // namespace

#ifndef TRELQUIN_TSAN
void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocate_aligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocate_aligned(size, alignment);
}
void operator delete(void* p, std::align_val_t) noexcept {
    free_aligned(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    free_aligned(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    free_aligned(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    free_aligned(p);
}
constexpr bool can_fail = true;
#else
constexpr bool can_fail = false;
#endif

#define SKIP_UNLESS_NEW_CAN_FAIL() \
    if (!can_fail) GTEST_SKIP() << "the ThreadSanitizer runtime defines operator new itself"

namespace trelquin {
namespace {

// Groups of one triangle with a short texture text (no allocation to keep it), and a mesh
// big enough to be written in slices.
std::string scene() {
    std::string s;
    for (int i = 0; i < 3000; ++i)
        s += "union { triangle { <" + std::to_string(i) +
             ", 1, 2>, <3, 4, 5>, <6, 7, 8> } texture { T" + std::to_string(i % 7) + " } }\n";
    s += "mesh {\n";
    for (int i = 0; i < 5000; ++i)
        s += "triangle { <" + std::to_string(i) + ", 1, 2>, <3, 4, 5>, <6, 7, 8> }\n";
    return s + "texture { M } }\n";
}

// The source reads ahead with its bodies found by three threads. Its first allocation is the
// block it reads into, without which it cannot be; past that, whichever allocation fails, and
// every one after it, it is made and reads the same characters.
TEST(ThreadStart, SourceGoesOnWithFewerThreads) {
    SKIP_UNLESS_NEW_CAN_FAIL();
    const std::string text = scene();
    for (bool from_on : {false, true}) {
        for (long long at = 2; at <= 40; ++at) {
            memory_reader reader(text.data(), text.size());
            body_finder finder;
            arm(at, from_on);
            try {
                char_source src(reader, {4096, true, &finder, 3});
                disarm();
                std::string read;
                for (int c; (c = read_char(src)) != end_of_input;)
                    read.push_back(static_cast<char>(c));
                EXPECT_TRUE(read == text) << at << (from_on ? " on" : "");
            } catch (const std::bad_alloc&) {
                disarm();
                ADD_FAILURE() << "allocation " << at << (from_on ? " on" : "")
                              << " failed the source";
            }
        }
    }
}

std::string write_scene(const std::string& text, int threads, long long fail, bool from_on,
                        bool during_scan = false) {
    memory_reader reader(text.data(), text.size());
    char_source src(reader, {4096});
    string_writer sink;
    sink.text.reserve(std::size_t{8} << 20);  // the output grows without allocating
    raw_writer out(sink);
    scan_state st;
    if (fail > 0) arm(fail, from_on, during_scan);
    group_writer groups(out, threads, {2048, 1024, 256});
    if (!during_scan) disarm();
    scan_scene(src, st, groups);
    groups.finish(st.group);
    disarm();
    out.flush();
    return sink.text;
}

// The writer thread and its helpers: whichever allocation of their start fails, the groups
// are written all the same, on the scan's thread when the writer's could not start.
TEST(ThreadStart, GroupWriterGoesOnWithFewerThreads) {
    SKIP_UNLESS_NEW_CAN_FAIL();
    const std::string text = scene();
    const std::string expect = write_scene(text, 0, 0, false);
    for (bool from_on : {false, true})
        for (long long at = 1; at <= 5; ++at)
            EXPECT_TRUE(write_scene(text, 4, at, from_on) == expect)
                << at << (from_on ? " on" : "");
}

}  // namespace
}  // namespace trelquin

namespace trelquin {
namespace {

// Every allocation off the scan's thread fails: the writer thread then starts no helpers,
// and has room for none of their texts, and writes every batch alone.
TEST(ThreadStart, WriterGoesOnWithoutHelpers) {
    SKIP_UNLESS_NEW_CAN_FAIL();
    const std::string text = scene();
    const std::string expect = write_scene(text, 0, 0, false);
    for (long long at : {1, 2, 3, 5, 8})
        EXPECT_TRUE(write_scene(text, 4, at, true, true) == expect) << at;
}

}  // namespace
}  // namespace trelquin
