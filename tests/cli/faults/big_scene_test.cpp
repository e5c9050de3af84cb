// The 8 MiB scene through the binary with every thread running (the shim shows the process 8
// CPUs), from its file and through a pipe: its output on /dev/full, closed, or on a pipe whose
// reader goes away early, and its reads failing after n bytes. Then the linear-time
// guarantee: hostile inputs of 8 MiB take no more than a few times as long as the 8 MiB scene.
#include <signal.h>

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sweep_support.hpp"

namespace {

using namespace faults;

const sweep_scene& big() {
    return scenes()[1];
}
const sweep_scene& big_pipe() {
    return scenes()[2];
}

TEST(BigScene, OutputThatCannotBeWritten) {
    for (const sweep_scene* s : {&big(), &big_pipe()}) {
        for (output_to out : {output_to::dev_full, output_to::closed}) {
            child_setup setup;
            setup.out = out;
            const child_result r = run_scene(*s, {}, setup);
            const char* where = out == output_to::dev_full ? "/dev/full" : "closed";
            ASSERT_TRUE(r.exited) << s->name << ", " << where << ": " << r.how();
            EXPECT_EQ(r.status, 1) << s->name << ", " << where;
            EXPECT_EQ(r.err, cannot_write) << s->name << ", " << where;
        }
    }
}

// The reader of the output pipe reads so many bytes, then closes it: the program ends on
// SIGPIPE, like any filter, having written the first bytes of its output.
TEST(BigScene, PipeClosedEarlyEndsOnSigpipe) {
    for (const sweep_scene* s : {&big(), &big_pipe()}) {
        for (long long bytes : {1LL, 65536LL, 1LL << 20, 6LL << 20}) {
            child_setup setup;
            setup.close_output_after = bytes;
            const child_result r = run_scene(*s, {}, setup);
            EXPECT_FALSE(r.exited) << s->name << ", closed after " << bytes << ": " << r.how();
            EXPECT_EQ(r.signal, SIGPIPE)
                << s->name << ", closed after " << bytes << ": " << r.how();
            EXPECT_TRUE(s->built.expected.starts_with(r.out))
                << s->name << ", closed after " << bytes;
        }
    }
}

// The reads deliver the first n bytes of the scene, then fail: the lines of exactly the
// groups closed within those bytes are written. Past the end of the file, the end comes first.
TEST(BigScene, ReadFailingAfterSomeBytes) {
    const std::size_t size = big().built.scene.size();
    std::vector<std::size_t> points = {
        0, 1, 65535, 65536, 65537, 1u << 20, (4u << 20) + 7, size / 2, size - 1, size, size + 1};
    for (std::size_t k = 1; k <= 24; ++k)
        points.push_back(size * k / 25 + k);
    std::vector<std::string> names;
    for (const char* scene : {"Big", "BigPipe"})
        for (std::size_t n : points)
            names.push_back(std::string(scene) + " after " + std::to_string(n) + " bytes");
    const std::vector<std::string> problems = run_all(names, [&](std::size_t i) {
        const sweep_scene& s = i < points.size() ? big() : big_pipe();
        const std::size_t n = points[i % points.size()];
        const child_result r = run_scene(s, {"TRELQUIN_FAULT_READ_BYTES=" + std::to_string(n)});
        if (!r.exited) return r.how();
        if (n > size) return problem_of(r, s.built.expected, nullptr);
        if (r.status != 1 || r.err != cannot_read) return r.how() + " with " + r.err;
        if (r.out != s.built.output_of_first(n))
            return "an output of " + std::to_string(r.out.size()) + " bytes, not " +
                   std::to_string(s.built.output_of_first(n).size());
        return std::string();
    });
    EXPECT_TRUE(problems.empty()) << summary(problems);
}

// --- Linear time --------------------------------------------------------------------------

// The CPU time of the fastest of three conversions (all threads counted).
double cpu_seconds_of(const std::string& path, const std::string& expected) {
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        const child_result r = run_binary(path, nullptr, {});
        EXPECT_EQ(problem_of(r, expected, nullptr), "") << path;
        best = std::min(best, r.cpu_seconds);
    }
    return best;
}

struct hostile_case {
    const char* name;
    const char* head;   // once, at the start
    const char* piece;  // repeated to 8 MiB
};

const hostile_case hostile_cases[] = {
    {"Texture", "", "texture{"},
    {"TextureInGroup", "union { triangle { <1, 2, 3> } ", "texture{"},
    {"Triangle", "", "triangle{"},
    {"TriangleInGroup", "union { triangle { <1, 2, 3> } ", "triangle{"},
    {"Brace", "", "{"},
    {"BraceInGroup", "union { triangle { <1, 2, 3> } ", "{"},
    {"Angle", "", "<"},
    {"AngleInTriangle", "union { triangle { ", "<"},
    {"Comment", "", "/*"},
    {"Directive", "", "#"},
    {"DirectiveInGroup", "union { triangle { <1, 2, 3> } ", "#"},
    {"Digits", "", "0123456789"},
    {"DigitsInVector", "union { triangle { <", "0123456789"},
    {"TextureBodyNeverClosed", "mesh { triangle { <1, 2, 3> } texture { ", "pigment { rgb 1 } "},
    {"NestedBodyNeverClosed", "mesh { triangle { <1, 2, 3> } texture { ", "{ "},
};

void PrintTo(const hostile_case& c, std::ostream* os) {
    *os << c.name;
}

class linear_time : public testing::TestWithParam<hostile_case> {};

// Within 20 times the CPU time of the ordinary 8 MiB scene: a pass that goes back over the
// block for each of its bytes takes hundreds of times as long.
TEST_P(linear_time, HostileInputWithinAFewTimesAnOrdinaryScene) {
    const hostile_case& c = GetParam();
    static const double ordinary = cpu_seconds_of(big().path, big().built.expected);
    const std::size_t size = std::size_t{8} << 20;
    std::string text = c.head;
    while (text.size() < size)
        text += c.piece;
    text.resize(size);
    const std::string path = (scratch() / (std::string(c.name) + ".pov")).string();
    std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(size));
    // None of them closes a group that holds a triangle.
    const double hostile = cpu_seconds_of(path, "");
    std::printf("[ linear   ] %s: %.3f s against %.3f s\n", c.name, hostile, ordinary);
    EXPECT_LE(hostile, 20 * std::max(ordinary, 0.01));
}

INSTANTIATE_TEST_SUITE_P(EightMiB, linear_time, testing::ValuesIn(hostile_cases),
                         [](const testing::TestParamInfo<hostile_case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
