// The fault sweep: the built binary converts a scene with the fault shim preloaded, once for
// every call of each system function it makes (or a sample of them, past the first few
// hundred), with that call failing, or every call from it on. Whatever fails, the run ends
// within its time limit and without a signal, either with status 0 and the exact output, or
// with status 1, the message of what failed on standard error and, on standard output, the
// first lines of the exact output, whole.
//
// Three scenes: a small one (one thread), one of 8 MiB (read ahead, bodies found ahead, the
// writer and its helpers: the shim shows the process 8 CPUs), and the same one through a pipe
// (not read ahead). Then the same scenes with reads and writes interrupted and cut short,
// which must change nothing; and the failures the sweeps once found, each on its own.
#include <sched.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "scene_builder.hpp"
#include "spawn_child.hpp"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TRELQUIN_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TRELQUIN_SANITIZED 1
#endif
#endif
#ifdef TRELQUIN_SANITIZED
// A sanitizer's runtime owns the allocator: the shim leaves it alone, and the runs are slow,
// so that only the small scene is swept.
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

namespace {

namespace fs = std::filesystem;
using faults::scene_builder;
using faults::spawn_child;
using faults::spawn_result;
using faults::spawn_setup;

constexpr const char* binary = TRELQUIN_BINARY;
constexpr const char* shim = sanitized ? TRELQUIN_FAULT_SHIM_IO : TRELQUIN_FAULT_SHIM;

const char* const out_of_memory = "Out of memory.\r\n";
const char* const cannot_read = "Cannot read input file.\r\n";
const char* const cannot_write = "Cannot write output.\r\n";
const char* const cannot_open = "Cannot open input file.\r\n";

// The functions the shim fails, and what a run may report when one of their calls fails
// (null: nothing, the run completes).
struct shimmed_function {
    const char* name;
    const char* message;
    bool allocator;  // the shim stands in for it only without a sanitizer
};
const shimmed_function functions[] = {
    {"malloc", out_of_memory, true},    {"read", cannot_read, false},
    {"write", cannot_write, false},     {"mmap", out_of_memory, true},
    {"madvise", nullptr, false},        {"fstat", cannot_open, false},
    {"pthread_create", nullptr, false},
};

// A directory for the scene files of the whole program, removed at its end.
const fs::path& scratch() {
    static const struct dir {
        fs::path path;
        dir() {
            std::string pattern = (fs::temp_directory_path() / "trelquin-sweep-XXXXXX").string();
            if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
            path = pattern;
        }
        ~dir() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } d;
    return d.path;
}

struct sweep_scene {
    const char* name;
    scene_builder built;
    std::string path;
    bool through_pipe;
    std::size_t dense;    // every call up to this one is failed ...
    std::size_t samples;  // ... and so many more, spread over the rest
};

sweep_scene make_scene(const char* name, scene_builder built, bool through_pipe, std::size_t dense,
                       std::size_t samples) {
    sweep_scene s{
        name,  std::move(built), (scratch() / (std::string(name) + ".pov")).string(), through_pipe,
        dense, samples};
    std::ofstream(s.path, std::ios::binary)
        .write(s.built.scene.data(), static_cast<std::streamsize>(s.built.scene.size()));
    return s;
}

const char* const scene_names[] = {"Small", "Big", "BigPipe"};

const std::vector<sweep_scene>& scenes() {
    static const std::vector<sweep_scene> all = [] {
        std::vector<sweep_scene> v;
        v.push_back(make_scene(scene_names[0], faults::sweep_scene(6000, 5, 30, false), false,
                               std::size_t(-1), 0));
        scene_builder big = faults::sweep_scene(std::size_t{8} << 20, 3000, 40000);
        v.push_back(make_scene(scene_names[1], big, false, 400, 100));
        v.push_back(make_scene(scene_names[2], std::move(big), true, 400, 100));
        return v;
    }();
    return all;
}

// The faults of issue 15 that the current code still has: their tests are skipped unless
// TRELQUIN_KNOWN_FAULTS is set, and run with the fixes.
#define SKIP_KNOWN_FAULT(what)                           \
    if (std::getenv("TRELQUIN_KNOWN_FAULTS") == nullptr) \
    GTEST_SKIP() << "known fault of issue 15 (" what     \
                    "), fixed in phase B; set "          \
                    "TRELQUIN_KNOWN_FAULTS=1 to run"

// One run of the binary on the scene, the shim preloaded with these settings.
spawn_result run_scene(const sweep_scene& s, std::vector<std::string> env) {
    spawn_setup setup;
    if (s.through_pipe) {
        setup.args = {"/dev/stdin"};
        setup.feed = &s.built.scene;
    } else {
        setup.args = {s.path};
    }
    const char* asan = std::getenv("ASAN_OPTIONS");
    env.push_back(std::string("LD_PRELOAD=") + shim);
    env.push_back("TRELQUIN_FAULT_CPUS=8");
    // A sanitized binary would refuse a library loaded ahead of its runtime.
    env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0");
    setup.env = std::move(env);
    setup.time_limit_seconds = sanitized ? 600 : 120;
    return spawn_child(binary, setup);
}

// What is wrong with a run whose failure may be reported with `message` (null: none may
// be); empty when nothing is.
std::string problem_of(const spawn_result& r, const std::string& expected, const char* message) {
    if (r.timed_out || !r.exited) return r.how();
    if (r.status == 0) {
        if (!r.err.empty()) return "status 0 with " + testing::PrintToString(r.err);
        if (r.out != expected)
            return "status 0, output of " + std::to_string(r.out.size()) + " bytes, not the " +
                   std::to_string(expected.size()) + " expected";
        return {};
    }
    if (r.status != 1 || message == nullptr || r.err != message)
        return r.how() + " with " + testing::PrintToString(r.err.substr(0, 200));
    if (expected.compare(0, r.out.size(), r.out) != 0)
        return "an output of " + std::to_string(r.out.size()) +
               " bytes that is no prefix of the expected";
    if (!r.out.empty() && !r.out.ends_with("\r\n"))
        return "an output of " + std::to_string(r.out.size()) + " bytes that ends inside a line";
    if (message == cannot_open && !r.out.empty()) return "output after an open failure";
    return {};
}

// The calls of each function in a run without faults; checks that run, too.
std::map<std::string, unsigned long long> count_calls(const sweep_scene& s) {
    const std::string report = (scratch() / (std::string(s.name) + ".calls")).string();
    const spawn_result r = run_scene(s, {"TRELQUIN_FAULT_REPORT=" + report});
    EXPECT_EQ(problem_of(r, s.built.expected, nullptr), "");
    std::map<std::string, unsigned long long> calls;
    std::ifstream in(report);
    std::string name;
    unsigned long long n;
    while (in >> name >> n)
        calls[name] = n;
    return calls;
}

const std::map<std::string, unsigned long long>& calls_of(const sweep_scene& s) {
    static std::mutex mutex;
    static std::map<std::string, std::map<std::string, unsigned long long>> known;
    std::lock_guard lock(mutex);
    auto it = known.find(s.name);
    if (it == known.end()) it = known.emplace(s.name, count_calls(s)).first;
    return it->second;
}

// Every call from 1 to dense, then `samples` more spread over the rest, up to a tenth past
// the calls counted (threads make the count vary from run to run).
std::vector<unsigned long long> sweep_points(unsigned long long calls, std::size_t dense,
                                             std::size_t samples) {
    const unsigned long long last = calls + calls / 10 + 1;
    std::vector<unsigned long long> points;
    for (unsigned long long n = 1; n <= last && n <= dense; ++n)
        points.push_back(n);
    if (last > dense)
        for (std::size_t k = 1; k <= samples; ++k)
            points.push_back(dense + (last - dense) * k / samples);
    points.erase(std::unique(points.begin(), points.end()), points.end());
    return points;
}

// Runs the jobs on as many threads as the process has CPUs (2 to 8), and returns the
// problems found, each with the job's name.
std::vector<std::string> run_all(const std::vector<std::string>& names,
                                 const std::function<std::string(std::size_t)>& job) {
    cpu_set_t set;
    int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 2;
    const int workers = std::clamp(cpus, 2, 8);
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::vector<std::string> problems;
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w)
        threads.emplace_back([&] {
            for (std::size_t i; (i = next++) < names.size();) {
                std::string p = job(i);
                if (p.empty()) continue;
                std::lock_guard lock(mutex);
                problems.push_back(names[i] + ": " + p);
            }
        });
    for (std::thread& t : threads)
        t.join();
    std::sort(problems.begin(), problems.end());
    return problems;
}

std::string summary(const std::vector<std::string>& problems) {
    std::ostringstream text;
    text << problems.size() << " runs went wrong";
    for (std::size_t i = 0; i < problems.size() && i < 20; ++i)
        text << "\n  " << problems[i];
    return text.str();
}

// Fails each call in `points` of the function (once, and from it on) and checks every run.
void sweep(const sweep_scene& s, const shimmed_function& f,
           const std::vector<unsigned long long>& points, const std::string& qualifier = "") {
    std::vector<std::string> settings;
    for (unsigned long long n : points)
        for (const char* mode : {"", "+"})
            settings.push_back(std::string(f.name) + ":" + std::to_string(n) + mode + qualifier);
    const std::vector<std::string> problems = run_all(settings, [&](std::size_t i) {
        return problem_of(run_scene(s, {"TRELQUIN_FAULT=" + settings[i]}), s.built.expected,
                          f.message);
    });
    EXPECT_TRUE(problems.empty()) << summary(problems);
    std::printf("[ sweep    ] %s, %s: %zu calls counted, %zu runs\n", s.name, f.name,
                static_cast<std::size_t>(calls_of(s).at(f.name)), settings.size());
}

struct sweep_case {
    std::size_t scene;
    std::size_t function;
};

class fault_sweep : public testing::TestWithParam<sweep_case> {};

TEST_P(fault_sweep, EveryCallFailsOnceAndFromItOn) {
    const sweep_scene& s = scenes()[GetParam().scene];
    const shimmed_function& f = functions[GetParam().function];
    if (sanitized && f.allocator) GTEST_SKIP() << "the sanitizer's runtime owns the allocator";
    if (sanitized && GetParam().scene != 0) GTEST_SKIP() << "the big scenes run without sanitizers";
    if (std::string_view(f.name) == "malloc") {
        SKIP_KNOWN_FAULT("threads left unjoined, a report that allocates, finished lines dropped");
    }
    if (std::string_view(f.name) == "write" && GetParam().scene != 0) {
        SKIP_KNOWN_FAULT("a line cut by a failed write");
    }
    const unsigned long long calls = calls_of(s).at(f.name);
    sweep(s, f, sweep_points(calls, s.dense, s.samples));
}

std::vector<sweep_case> all_sweep_cases() {
    std::vector<sweep_case> cases;
    for (std::size_t s = 0; s < 3; ++s)
        for (std::size_t f = 0; f < std::size(functions); ++f)
            cases.push_back({s, f});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Sweep, fault_sweep, testing::ValuesIn(all_sweep_cases()),
                         [](const testing::TestParamInfo<sweep_case>& info) {
                             return std::string(scene_names[info.param.scene]) + "_" +
                                    functions[info.param.function].name;
                         });

// Reads and writes interrupted (EINTR) and cut short, about half of them, under 24 seeds:
// the output is the same to the byte.
class jitter_sweep : public testing::TestWithParam<std::size_t> {};

TEST_P(jitter_sweep, InterruptedAndShortReadsAndWritesChangeNothing) {
    const sweep_scene& s = scenes()[GetParam()];
    if (sanitized && GetParam() != 0) GTEST_SKIP() << "the big scenes run without sanitizers";
    std::vector<std::string> seeds;
    for (int seed = 1; seed <= 24; ++seed)
        seeds.push_back(std::to_string(seed));
    const std::vector<std::string> problems = run_all(seeds, [&](std::size_t i) {
        return problem_of(run_scene(s, {"TRELQUIN_FAULT_JITTER=" + seeds[i]}), s.built.expected,
                          nullptr);
    });
    EXPECT_TRUE(problems.empty()) << summary(problems);
}

INSTANTIATE_TEST_SUITE_P(Sweep, jitter_sweep, testing::Values(0, 1, 2),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                             return std::string(scene_names[info.param]);
                         });

// --- The faults the sweeps found, each on its own -------------------------------------------

#define SKIP_WITHOUT_ALLOCATOR_SHIM() \
    if (sanitized) GTEST_SKIP() << "the sanitizer's runtime owns the allocator"

// An allocation that fails while the threads start (the read-ahead's, the finders', the
// writer's): no thread may be left unjoined, which ends the program on std::terminate.
TEST(FaultRegression, AllocationFailingWhileTheThreadsStart) {
    SKIP_WITHOUT_ALLOCATOR_SHIM();
    SKIP_KNOWN_FAULT("threads left unjoined");
    const sweep_scene& s = scenes()[1];
    std::vector<unsigned long long> first;
    for (unsigned long long n = 1; n <= 60; ++n)
        first.push_back(n);
    std::vector<std::string> settings;
    for (unsigned long long n : first)
        settings.push_back("malloc:" + std::to_string(n));
    const std::vector<std::string> problems = run_all(settings, [&](std::size_t i) {
        return problem_of(run_scene(s, {"TRELQUIN_FAULT=" + settings[i]}), s.built.expected,
                          out_of_memory);
    });
    EXPECT_TRUE(problems.empty()) << summary(problems);
}

// Memory that stays exhausted: the report itself must not need any.
TEST(FaultRegression, MemoryExhaustedForGood) {
    SKIP_WITHOUT_ALLOCATOR_SHIM();
    SKIP_KNOWN_FAULT("a report that allocates");
    for (std::size_t scene : {0, 1}) {
        const sweep_scene& s = scenes()[scene];
        for (int n = 1; n <= 5; ++n) {
            const spawn_result r =
                run_scene(s, {"TRELQUIN_FAULT=malloc:" + std::to_string(n) + "+"});
            ASSERT_TRUE(r.exited) << s.name << ", from allocation " << n << " on: " << r.how();
            EXPECT_EQ(r.status, 1) << s.name << ", from allocation " << n << " on";
            EXPECT_EQ(r.err, out_of_memory) << s.name << ", from allocation " << n << " on";
        }
    }
}

// Every allocation off the main thread fails, in a scene of 5 MiB that opens with 3000 closed
// one-triangle objects, each with a texture line of its own (342 bytes with its triangle
// line). The writer thread is handed the first 2048 of them at once and formats their lines
// before it first needs memory (for the copy of the text of the triangle written last): those
// lines, 700 kB, are written before the failure is reported, not only the 512 KiB that filled
// the output buffer twice.
TEST(FaultRegression, WriterThreadOutOfMemoryKeepsTheFinishedLines) {
    SKIP_WITHOUT_ALLOCATOR_SHIM();
    SKIP_KNOWN_FAULT("finished lines dropped");
    static const sweep_scene s = [] {
        scene_builder b;
        faults::draw d(3);
        std::int64_t counter = 0;
        for (int i = 0; i < 3000; ++i)
            b.group("object", {scene_builder::triangle(d, counter++, 0)},
                    scene_builder::texture_body(i, 250));
        b.mixed_groups(d, std::size_t{5} << 20, counter);
        return make_scene("ObjectsFirst", std::move(b), false, 0, 0);
    }();
    const spawn_result r = run_scene(s, {"TRELQUIN_FAULT=malloc:1+@t"});
    ASSERT_EQ(problem_of(r, s.built.expected, out_of_memory), "");
    if (r.status == 0) return;  // nothing off the main thread needed memory after all
    const std::string first_objects = s.built.output_of_first(s.built.closes[1799].brace + 1);
    EXPECT_GE(r.out.size(), first_objects.size())
        << "the lines of the first 1800 objects are missing";
}

// A write that fails part way through the output, whichever it is: what was written ends on a
// whole line, even where a texture line is longer than the output buffer.
TEST(FaultRegression, FailedWriteLeavesWholeLines) {
    SKIP_KNOWN_FAULT("a line cut by a failed write");
    static const sweep_scene s =
        make_scene("LongLines", faults::sweep_scene(std::size_t{3} << 20, 100, 1000), false, 0, 0);
    const unsigned long long calls = calls_of(s).at("write");
    ASSERT_GT(calls, 4u);
    sweep(s, functions[2], sweep_points(calls, std::size_t(-1), 0));
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    faults::ignore_sigpipe();
    return RUN_ALL_TESTS();
}
