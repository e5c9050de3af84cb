// The 8 MiB scene through the binary with every thread running (the shim shows the process 8
// CPUs), from its file and through a pipe: its output on /dev/full, closed, on a pipe whose
// reader goes away early, or on a non-blocking pipe whose reader comes late, and its reads
// failing after n bytes. Then the linear-time guarantee: hostile inputs of 8 MiB take no more
// than a few times as long as the 8 MiB scene.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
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
        for (stdout_to out : {stdout_to::dev_full, stdout_to::closed}) {
            spawn_setup setup;
            setup.out = out;
            const spawn_result r = run_scene(*s, {}, setup);
            const char* where = out == stdout_to::dev_full ? "/dev/full" : "closed";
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
            spawn_setup setup;
            setup.close_output_after = bytes;
            const spawn_result r = run_scene(*s, {}, setup);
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
        const spawn_result r = run_scene(s, {"TRELQUIN_FAULT_READ_BYTES=" + std::to_string(n)});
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

// --- A non-blocking pipe on standard output ----------------------------------------------

// The binary on the 8 MiB scene, its standard output a pipe whose file description is
// non-blocking, as some runtimes hand their children, and read only from `late` on; the shim
// preloaded with these settings. Standard error goes to a file of its own (`name`).
spawn_result run_on_nonblocking_pipe(const std::string& name, std::chrono::milliseconds late,
                                     std::vector<std::string> env) {
    spawn_result result;
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    fcntl(p[1], F_SETFL, fcntl(p[1], F_GETFL) | O_NONBLOCK);
    const std::string err_path = (scratch() / (name + ".err")).string();
    env.push_back(std::string("LD_PRELOAD=") + shim);
    env.push_back("TRELQUIN_FAULT_CPUS=8");
    const char* asan = std::getenv("ASAN_OPTIONS");
    env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0");
    std::vector<std::string> arg_text{binary, big().path};
    std::vector<std::string> env_text = detail::environment_with(env);
    std::vector<char*> argv = detail::pointers(arg_text), envp = detail::pointers(env_text);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, p[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid;
    const int spawned = posix_spawn(&pid, binary, &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(p[1]);
    if (spawned != 0) {
        ::close(p[0]);
        throw std::runtime_error(std::string("posix_spawn: ") + strerror(spawned));
    }
    std::this_thread::sleep_for(late);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(sanitized ? 600 : 120);
    char buffer[65536];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd wanted{p[0], POLLIN, 0};
        if (left.count() <= 0 || (::poll(&wanted, 1, static_cast<int>(left.count())) == 0)) {
            ::kill(pid, SIGKILL);
            result.timed_out = true;
            break;
        }
        const ssize_t n = ::read(p[0], buffer, sizeof buffer);
        if (n > 0)
            result.out.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(p[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    result.exited = !result.timed_out && WIFEXITED(status);
    result.status = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) && !result.timed_out ? WTERMSIG(status) : 0;
    std::ifstream err(err_path, std::ios::binary);
    result.err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    return result;
}

// The reader comes half a second late: the pipe is full long before, and each write that
// finds it full waits until it can go on, as a blocking write would. The whole output comes,
// with status 0, and the shim counts the waits.
TEST(BigScene, NonBlockingOutputPipeWhoseReaderComesLate) {
    const std::string report = (scratch() / "nonblocking.calls").string();
    const spawn_result r = run_on_nonblocking_pipe("nonblocking", std::chrono::milliseconds(500),
                                                   {"TRELQUIN_FAULT_REPORT=" + report});
    EXPECT_EQ(problem_of(r, big().built.expected, nullptr), "");
    std::ifstream in(report);
    std::string name;
    unsigned long long n, polls = 0;
    while (in >> name >> n)
        if (name == "poll") polls = n;
    EXPECT_GT(polls, 0u) << "no write found the pipe full";
}

// The same with reads and writes interrupted and shortened and the waits interrupted: the
// same output. And with a wait that fails (once, or from the first, second or tenth on):
// `Cannot write output.` and status 1, the output a start of the whole (here a write may
// have ended inside a line before the wait).
TEST(BigScene, NonBlockingOutputPipeWithJitterAndFailedWaits) {
    std::vector<std::string> settings;
    for (int seed = 1; seed <= 4; ++seed)
        settings.push_back("TRELQUIN_FAULT_JITTER=" + std::to_string(seed));
    for (const char* fault : {"poll:1", "poll:1+", "poll:2+", "poll:10+"})
        settings.push_back(std::string("TRELQUIN_FAULT=") + fault);
    const std::vector<std::string> problems = run_all(settings, [&](std::size_t i) {
        const bool jitter = settings[i].starts_with("TRELQUIN_FAULT_JITTER");
        const spawn_result r = run_on_nonblocking_pipe(
            "nonblocking-" + std::to_string(i), std::chrono::milliseconds(200), {settings[i]});
        if (jitter) return problem_of(r, big().built.expected, nullptr);
        if (!r.exited || r.status != 1 || r.err != cannot_write)
            return r.how() + " with " + testing::PrintToString(r.err.substr(0, 200));
        if (!big().built.expected.starts_with(r.out))
            return "an output of " + std::to_string(r.out.size()) + " bytes, no start of the whole";
        return std::string();
    });
    EXPECT_TRUE(problems.empty()) << summary(problems);
}

// --- Linear time --------------------------------------------------------------------------

// The CPU time of the fastest of three conversions (all threads counted).
double cpu_seconds_of(const std::string& path, const std::string& expected) {
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        const spawn_result r = run_binary(path, nullptr, {});
        EXPECT_EQ(problem_of(r, expected, nullptr), "") << path;
        best = std::min(best, r.cpu_seconds);
    }
    return best;
}

struct hostile_case {
    const char* name;
    const char* head;   // once, at the start
    const char* piece;  // repeated to 8 MiB
    // Or, for a scene whose groups close: writes the scene, `size` bytes or a little more,
    // and its output.
    void (*make)(std::size_t size, std::string& scene, std::string& expected) = nullptr;
};

// The line of "triangle { <i, 2, 3>, <4, 5, 6>, <7, 8, 9> }".
std::string triangle_line(std::size_t i) {
    return std::to_string(i) +
           ".000000 2.000000 3.000000 4.000000 5.000000 6.000000 7.000000 8.000000 9.000000\r\n";
}

std::string triangle_text(std::size_t i) {
    return "triangle { <" + std::to_string(i) + ", 2, 3>, <4, 5, 6>, <7, 8, 9> }";
}

// A texture after each triangle of one mesh, the short form of a union of parts: each text
// goes to the one triangle before it, and each is a span of its own. With `distinct`, every
// text differs from the one before.
void texture_after_each_triangle(std::size_t size, std::string& scene, std::string& expected,
                                 bool distinct) {
    scene = "mesh {\n";
    for (std::size_t i = 0; scene.size() < size; ++i) {
        const std::string text = distinct ? "T" + std::to_string(i) : "T";
        scene += "  " + triangle_text(i) + " texture {" + text + "}\n";
        if (distinct || i == 0) expected += text + "\r\n";
        expected += triangle_line(i);
    }
    scene += "}\n";
}

// One top-level union of inlined parts, each a mesh and its texture, as exporters of brick
// models and CAD assemblies write them; no two parts in a row alike. Parts of two triangles,
// so that 8 MiB holds enough of them (43,000) to tell quadratic time from linear.
void union_of_inlined_parts(std::size_t size, std::string& scene, std::string& expected) {
    scene = "union {\n";
    for (std::size_t part = 0, i = 0; scene.size() < size; ++part) {
        scene += "  object {\n    mesh {\n";
        for (int k = 0; k < 2; ++k, ++i)
            scene += "      " + triangle_text(i) + "\n";
        const std::string text =
            "pigment { color rgb <0." + std::to_string(part % 7) + ", 0.5, 1> } ";
        scene += "    }\n    texture { " + text + "}\n  }\n";
        expected += text + "\r\n";
        for (std::size_t j = i - 2; j < i; ++j)
            expected += triangle_line(j);
    }
    scene += "}\n";
}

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
    {"TextureAfterEachTriangle", "", "",
     [](std::size_t size, std::string& scene, std::string& expected) {
         texture_after_each_triangle(size, scene, expected, false);
     }},
    {"DistinctTextureAfterEachTriangle", "", "",
     [](std::size_t size, std::string& scene, std::string& expected) {
         texture_after_each_triangle(size, scene, expected, true);
     }},
    {"UnionOfInlinedParts", "", "", union_of_inlined_parts},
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
    std::string text = c.head, expected;
    if (c.make != nullptr) {
        c.make(size, text, expected);
    } else {
        while (text.size() < size)
            text += c.piece;
        text.resize(size);  // none of these closes a group that holds a triangle
    }
    const std::string path = (scratch() / (std::string(c.name) + ".pov")).string();
    std::ofstream(path, std::ios::binary)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
    const double hostile = cpu_seconds_of(path, expected);
    std::printf("[ linear   ] %s: %.3f s against %.3f s\n", c.name, hostile, ordinary);
    EXPECT_LE(hostile, 20 * std::max(ordinary, 0.01));
}

INSTANTIATE_TEST_SUITE_P(EightMiB, linear_time, testing::ValuesIn(hostile_cases),
                         [](const testing::TestParamInfo<hostile_case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
