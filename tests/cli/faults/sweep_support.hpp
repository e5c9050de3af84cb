// What the fault tests that run the binary with the fault shim share: the scenes and their
// files, a run of the binary on one of them, the check of a run that may have failed, and
// runs side by side.
#pragma once

#include <sched.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../child_process.hpp"
#include "sanitized.hpp"
#include "scene_builder.hpp"

namespace faults {

namespace fs = std::filesystem;
using child::child_result;
using child::child_setup;
using child::output_to;

inline constexpr const char* binary = TRELQUIN_BINARY;
inline constexpr const char* shim = sanitized ? TRELQUIN_FAULT_SHIM_IO : TRELQUIN_FAULT_SHIM;

inline const char* const out_of_memory = "Out of memory.\r\n";
inline const char* const cannot_read = "Cannot read input file.\r\n";
inline const char* const cannot_write = "Cannot write output.\r\n";
inline const char* const cannot_open = "Cannot open input file.\r\n";

// The functions the shim fails, and what a run may report when one of their calls fails
// (null: nothing, the run completes).
struct shimmed_function {
    const char* name;
    const char* message;
    bool allocator;  // the shim stands in for it only without a sanitizer
};
inline const shimmed_function functions[] = {
    {"malloc", out_of_memory, true},    {"read", cannot_read, false},
    {"write", cannot_write, false},     {"mmap", out_of_memory, true},
    {"madvise", nullptr, false},        {"fstat", cannot_open, false},
    {"pthread_create", nullptr, false},
};

// A directory for the scene files of the whole program, removed at its end.
inline const fs::path& scratch() {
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

inline sweep_scene make_scene(const char* name, scene_builder built, bool through_pipe,
                              std::size_t dense, std::size_t samples) {
    sweep_scene s{
        name,  std::move(built), (scratch() / (std::string(name) + ".pov")).string(), through_pipe,
        dense, samples};
    std::ofstream(s.path, std::ios::binary)
        .write(s.built.scene.data(), static_cast<std::streamsize>(s.built.scene.size()));
    return s;
}

inline const char* const scene_names[] = {"Small", "Big", "BigPipe"};

inline const std::vector<sweep_scene>& scenes() {
    static const std::vector<sweep_scene> all = [] {
        std::vector<sweep_scene> v;
        v.push_back(make_scene(scene_names[0], build_sweep_scene(6000, 5, 30, false), false,
                               std::size_t(-1), 0));
        scene_builder big = build_sweep_scene(std::size_t{8} << 20, 3000, 40000);
        const std::size_t dense = sanitized ? 40 : 400, samples = sanitized ? 20 : 100;
        v.push_back(make_scene(scene_names[1], big, false, dense, samples));
        v.push_back(make_scene(scene_names[2], std::move(big), true, dense, samples));
        return v;
    }();
    return all;
}

// One run of the binary on a scene file, or on these bytes through a pipe, the shim preloaded
// with these settings; `setup` says where standard output goes.
inline child_result run_binary(const std::string& path, const std::string* through_pipe,
                               std::vector<std::string> env, child_setup setup = {}) {
    if (through_pipe != nullptr) {
        setup.args = {"/dev/stdin"};
        setup.feed = child::feed_once(*through_pipe);
    } else {
        setup.args = {path};
    }
    const char* asan = std::getenv("ASAN_OPTIONS");
    env.push_back(std::string("LD_PRELOAD=") + shim);
    env.push_back("TRELQUIN_FAULT_CPUS=8");
    // A sanitized binary would refuse a library loaded ahead of its runtime.
    env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0");
    setup.env = std::move(env);
    setup.time_limit_seconds = sanitized ? 600 : 120;
    return child::run_child(binary, setup);
}

inline child_result run_scene(const sweep_scene& s, std::vector<std::string> env,
                              child_setup setup = {}) {
    return run_binary(s.path, s.through_pipe ? &s.built.scene : nullptr, std::move(env),
                      std::move(setup));
}

// What is wrong with a run whose failure may be reported with `message` (null: none may
// be); empty when nothing is.
inline std::string problem_of(const child_result& r, const std::string& expected,
                              const char* message) {
    if (r.timed_out || !r.exited) return r.how();
    if (r.status == 0) {
        if (!r.err.empty()) return "status 0 with " + testing::PrintToString(r.err);
        if (r.out != expected)
            return "status 0, output of " + std::to_string(r.out.size()) + " bytes, not the " +
                   std::to_string(expected.size()) + " expected";
        return {};
    }
    if (r.status != 1 || message == nullptr || r.err != message) {
        // A sanitizer's report whole, with the other thread's stack; of anything else the
        // start, which says what it is.
        if (r.err.find("Sanitizer") != std::string::npos) return r.how() + " with\n" + r.err;
        return r.how() + " with " + testing::PrintToString(r.err.substr(0, 200));
    }
    if (expected.compare(0, r.out.size(), r.out) != 0)
        return "an output of " + std::to_string(r.out.size()) +
               " bytes that is no prefix of the expected";
    if (!r.out.empty() && !r.out.ends_with("\r\n"))
        return "an output of " + std::to_string(r.out.size()) + " bytes that ends inside a line";
    if (message == cannot_open && !r.out.empty()) return "output after an open failure";
    return {};
}

// The calls of each function in a run without faults; checks that run, too.
inline std::map<std::string, unsigned long long> count_calls(const sweep_scene& s) {
    const std::string report = (scratch() / (std::string(s.name) + ".calls")).string();
    const child_result r = run_scene(s, {"TRELQUIN_FAULT_REPORT=" + report});
    EXPECT_EQ(problem_of(r, s.built.expected, nullptr), "");
    std::map<std::string, unsigned long long> calls;
    std::ifstream in(report);
    std::string name;
    unsigned long long n;
    while (in >> name >> n)
        calls[name] = n;
    return calls;
}

inline const std::map<std::string, unsigned long long>& calls_of(const sweep_scene& s) {
    static std::mutex mutex;
    static std::map<std::string, std::map<std::string, unsigned long long>> known;
    std::lock_guard lock(mutex);
    auto it = known.find(s.name);
    if (it == known.end()) it = known.emplace(s.name, count_calls(s)).first;
    return it->second;
}

// Every call from 1 to dense, then `samples` more spread over the rest, up to a tenth past
// the calls counted (threads make the count vary from run to run).
inline std::vector<unsigned long long> sweep_points(unsigned long long calls, std::size_t dense,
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
inline std::vector<std::string> run_all(const std::vector<std::string>& names,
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

inline std::string summary(const std::vector<std::string>& problems) {
    std::ostringstream text;
    text << problems.size() << " runs went wrong";
    for (std::size_t i = 0; i < problems.size() && i < 20; ++i)
        text << "\n  " << problems[i];
    return text.str();
}

// Fails each call in `points` of the function (once, and from it on) and checks every run.
inline void sweep(const sweep_scene& s, const shimmed_function& f,
                  const std::vector<unsigned long long>& points,
                  const std::string& qualifier = "") {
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

}  // namespace faults
