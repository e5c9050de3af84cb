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
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "sweep_support.hpp"

namespace {

using namespace faults;

struct sweep_case {
    std::size_t scene;
    std::size_t function;
};

void PrintTo(const sweep_case& c, std::ostream* os) {
    *os << scene_names[c.scene] << ", " << functions[c.function].name;
}

class fault_sweep : public testing::TestWithParam<sweep_case> {};

TEST_P(fault_sweep, EveryCallFailsOnceAndFromItOn) {
    const sweep_scene& s = scenes()[GetParam().scene];
    const shimmed_function& f = functions[GetParam().function];
    if (sanitized && f.allocator) GTEST_SKIP() << "the sanitizer's runtime owns the allocator";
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

// Reads and writes interrupted (EINTR) and cut short, about half of them, under 24 seeds (8
// with a sanitizer): the output is the same to the byte.
class jitter_sweep : public testing::TestWithParam<std::size_t> {};

TEST_P(jitter_sweep, InterruptedAndShortReadsAndWritesChangeNothing) {
    const sweep_scene& s = scenes()[GetParam()];
    std::vector<std::string> seeds;
    for (int seed = 1; seed <= (sanitized ? 8 : 24); ++seed)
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
    for (std::size_t scene : {0, 1}) {
        const sweep_scene& s = scenes()[scene];
        for (int n = 1; n <= 5; ++n) {
            const child_result r =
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
    const child_result r = run_scene(s, {"TRELQUIN_FAULT=malloc:1+@t"});
    ASSERT_EQ(problem_of(r, s.built.expected, out_of_memory), "");
    if (r.status == 0) return;  // nothing off the main thread needed memory after all
    const std::string first_objects = s.built.output_of_first(s.built.closes[1799].brace + 1);
    EXPECT_GE(r.out.size(), first_objects.size())
        << "the lines of the first 1800 objects are missing";
}

// A write that fails part way through the output, whichever it is: what was written ends on a
// whole line, even where a texture line is longer than the output buffer.
TEST(FaultRegression, FailedWriteLeavesWholeLines) {
    static const sweep_scene s =
        make_scene("LongLines", build_sweep_scene(std::size_t{3} << 20, 100, 1000), false, 0, 0);
    const unsigned long long calls = calls_of(s).at("write");
    ASSERT_GT(calls, 4u);
    sweep(s, functions[2], sweep_points(calls, std::size_t(-1), 0));
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
