// Failures of the platform, through the built binary: each ends with its one message on
// standard error and status 1, and the lines of the groups closed before the failure are
// written all the same.
#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "../../scratch_dir.hpp"

#include "../child_process.hpp"
#include "run/run.hpp"
#include "sanitized.hpp"

namespace {

namespace fs = std::filesystem;
using child::child_result;
using child::child_setup;
using child::emulated;
using child::on_windows;
using child::output_to;
using child::run_child;

constexpr const char* binary = TRELQUIN_BINARY;
constexpr const char* fault_shim = TRELQUIN_FAULT_SHIM_IO;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::string one_triangle = "triangle { <1, 2, 3>, <4, 5, 6>, <7, 8, 9> }\n";
const std::string one_triangle_line =
    "1.000000 2.000000 3.000000 4.000000 5.000000 6.000000 7.000000 8.000000 9.000000\r\n";

// --- Standard output that cannot be written ------------------------------------------------

struct write_case {
    const char* name;
    output_to out;
    std::string scene;
    int status;
    const char* err;
};

void PrintTo(const write_case& c, std::ostream* os) {
    *os << c.name;
}

class write_failure_test : public testing::TestWithParam<write_case> {};

TEST_P(write_failure_test, ReportsOnlyWhenThereWasSomethingToWrite) {
    const write_case& c = GetParam();
    if (on_windows && c.out == output_to::dev_full) GTEST_SKIP() << "Windows has no full device";
    scratch_dir dir("faults");
    child_setup setup;
    setup.args = {dir.write("scene.pov", c.scene)};
    setup.out = c.out;
    child_result r = run_child(binary, setup);
    ASSERT_TRUE(r.exited) << r.how();
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
}

// With standard output closed, the scene itself is opened as descriptor 1, so a write goes
// to a descriptor open for reading only.
INSTANTIATE_TEST_SUITE_P(
    Output, write_failure_test,
    testing::Values(
        write_case{"DevFull", output_to::dev_full, one_triangle, 1, "Cannot write output.\r\n"},
        write_case{"Closed", output_to::closed, one_triangle, 1, "Cannot write output.\r\n"},
        write_case{"DevFullNothingToWrite", output_to::dev_full, "mesh { <1, 2, 3> }\n", 0, ""},
        write_case{"ClosedNothingToWrite", output_to::closed, "mesh { <1, 2, 3> }\n", 0, ""}),
    [](const testing::TestParamInfo<write_case>& info) { return info.param.name; });

// The output file may take 100,000 bytes only: those are the first 100,000 bytes of the
// output, then the write fails.
TEST(WriteFailure, BytesWrittenBeforeTheFailureStay) {
    if (on_windows) GTEST_SKIP() << "Windows has no limit on the size of a file written";
    scratch_dir dir("faults");
    std::string scene, expected;
    for (int i = 0; i < 20000; ++i) {
        scene += "triangle { <" + std::to_string(i) + ", 1, 2> <3, 4, 5> <6, 7, 8> }\n";
        expected += std::to_string(i) +
                    ".000000 1.000000 2.000000 3.000000 4.000000 5.000000 6.000000 7.000000 "
                    "8.000000\r\n";
    }
    child_setup setup;
    setup.args = {dir.write("scene.pov", scene)};
    setup.out = output_to::file;
    setup.out_file = (dir.path() / "out.raw").string();
    setup.file_size = 100000;
    child_result r = run_child(binary, setup);
    ASSERT_TRUE(r.exited) << r.how();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Cannot write output.\r\n");
    std::string written = read_file(setup.out_file);
    ASSERT_EQ(written.size(), 100000u);
    EXPECT_TRUE(written == expected.substr(0, 100000));
}

// A pipe whose reader has gone: the program ends on SIGPIPE, like any filter. Windows has no
// such signal: the write fails, and is reported as any failed write.
TEST(WriteFailure, PipeWithoutReaderEndsOnSigpipe) {
    scratch_dir dir("faults");
    child_setup setup;
    setup.args = {dir.write("scene.pov", one_triangle)};
    setup.out = output_to::pipe_without_reader;
    child_result r = run_child(binary, setup);
#if defined(_WIN32)
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Cannot write output.\r\n");
#else
    EXPECT_FALSE(r.exited) << r.how();
    EXPECT_EQ(r.signal, SIGPIPE) << r.how();
#endif
}

// --- Input that cannot be read --------------------------------------------------------------

TEST(OpenFailure, DirectoryAsTheInput) {
    scratch_dir dir("faults");
    for (const std::string& path : {dir.path().string(), std::string("/")}) {
        child_setup setup;
        setup.args = {path};
        child_result r = run_child(binary, setup);
        ASSERT_TRUE(r.exited) << r.how();
        EXPECT_EQ(r.status, 1) << path;
        EXPECT_EQ(r.out, "") << path;
        EXPECT_EQ(r.err, "Cannot open input file.\r\n") << path;
    }
}

// Two groups: the first closes at its last brace, the second carries a texture.
const std::string first_group = "union { triangle { <1, 2, 3>, <4, 5, 6>, <7, 8, 9> } }\n";
const std::string second_group =
    "mesh { triangle { <-1, .5, 2e1> } texture { pigment { rgb 1 } } }\n";
const std::string two_groups = first_group + second_group;
const std::string first_group_lines = one_triangle_line;
const std::string second_group_lines =
    "pigment { rgb 1 } \r\n"
    "-1.000000 0.500000 20.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000\r\n";
// The closing brace of each group, as offsets into two_groups.
const std::size_t first_close = first_group.size() - 2;
const std::size_t second_close = first_group.size() + second_group.size() - 2;

// What a conversion whose reads deliver the first n bytes of two_groups and then fail
// writes: the groups whose closing brace is among those bytes.
std::string lines_before(std::size_t n) {
    std::string lines;
    if (n > first_close) lines += first_group_lines;
    if (n > second_close) lines += second_group_lines;
    return lines;
}

// Delivers the first `good` bytes of the data in pieces of 7, then fails.
class failing_reader final : public trelquin::byte_reader {
  public:
    failing_reader(std::string_view data, std::size_t good) : data_(data.substr(0, good)) {}
    std::size_t read_some(unsigned char* buffer, std::size_t capacity) override {
        if (data_.empty()) throw trelquin::read_failure();
        std::size_t n = std::min({capacity, data_.size(), std::size_t{7}});
        data_.copy(reinterpret_cast<char*>(buffer), n);
        data_.remove_prefix(n);
        return n;
    }

  private:
    std::string_view data_;
};

TEST(ReadFailure, InProcessAfterEveryByteCount) {
    for (std::size_t n = 0; n < two_groups.size(); ++n) {
        failing_reader in(two_groups, n);
        trelquin::string_writer out;
        EXPECT_EQ(trelquin::convert(in, out, trelquin::thread_budget{true, 2, 3, 1}),
                  trelquin::run_outcome::read_failed)
            << n;
        EXPECT_EQ(out.text, lines_before(n)) << n;
    }
}

class read_failure_test : public testing::TestWithParam<std::size_t> {};

// The shim makes read() fail once n bytes of the scene file have been read; with more than
// the file holds, the end of the file comes first.
TEST_P(read_failure_test, ThroughTheBinary) {
    if (on_windows) GTEST_SKIP() << "Windows loads no library ahead of a program";
    if (emulated) GTEST_SKIP() << "the binary of a cross build is static: nothing is loaded ahead";
    const std::size_t n = GetParam();
    scratch_dir dir("faults");
    child_setup setup;
    setup.args = {dir.write("scene.pov", two_groups)};
    std::string asan_options = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    setup.env = {std::string("LD_PRELOAD=") + fault_shim,
                 "TRELQUIN_FAULT_READ_BYTES=" + std::to_string(n),
                 // A sanitized binary would refuse a library loaded ahead of its runtime.
                 "ASAN_OPTIONS=" + asan_options + ":verify_asan_link_order=0"};
    child_result r = run_child(binary, setup);
    ASSERT_TRUE(r.exited) << r.how();
    if (n <= two_groups.size()) {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Cannot read input file.\r\n");
        EXPECT_EQ(r.out, lines_before(n));
    } else {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, first_group_lines + second_group_lines);
    }
}

INSTANTIATE_TEST_SUITE_P(AfterBytes, read_failure_test,
                         testing::Values(std::size_t{0}, first_close, first_close + 1,
                                         first_group.size() + 10, second_close, second_close + 1,
                                         two_groups.size(), two_groups.size() + 1));

// --- Memory -----------------------------------------------------------------------------------

// Feeds the scene through a pipe: the first group, then a second one far larger than the
// address space allowed, made of `piece` repeated until the program stops reading.
std::function<std::string()> scene_feed(std::string head, std::string opening, std::string piece) {
    struct state {
        std::string head, opening, piece;
        int step = 0;
        std::size_t pieces_sent = 0;
    };
    auto s = std::make_shared<state>(state{std::move(head), std::move(opening), std::move(piece)});
    return [s]() -> std::string {
        constexpr std::size_t limit = std::size_t{1} << 30;  // a gibibyte at the very most
        if (s->step == 0) {
            s->step = 1;
            return s->head + s->opening;
        }
        if (s->pieces_sent * s->piece.size() >= limit) return {};
        std::string chunk;
        while (chunk.size() < 65536)
            chunk += s->piece;
        s->pieces_sent += chunk.size() / s->piece.size();
        return chunk;
    };
}

struct memory_case {
    const char* name;
    std::string opening;
    std::string piece;
};

void PrintTo(const memory_case& c, std::ostream* os) {
    *os << c.name;
}

class out_of_memory_test : public testing::TestWithParam<memory_case> {};

TEST_P(out_of_memory_test, FirstGroupStaysWritten) {
    if (sanitized) GTEST_SKIP() << "a sanitizer reserves more address space than any useful limit";
    if (emulated) GTEST_SKIP() << "the emulator needs more address space than any useful limit";
    if (on_windows)
        GTEST_SKIP() << "Windows has no address-space limit and no path for standard input";
    const memory_case& c = GetParam();
    child_setup setup;
    setup.args = {"/dev/stdin"};
    setup.address_space = std::uint64_t{64} << 20;
    setup.feed = scene_feed(first_group, c.opening, c.piece);
    child_result r = run_child(binary, setup);
    ASSERT_TRUE(r.exited) << r.how();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Out of memory.\r\n");
    EXPECT_EQ(r.out, first_group_lines);
}

// 64 MiB: millions of triangles in one group, or one texture body of as many bytes.
INSTANTIATE_TEST_SUITE_P(
    AddressSpaceLimit, out_of_memory_test,
    testing::Values(memory_case{"ManyTriangles", "union {\n", "triangle { <1, 2, 3> }\n"},
                    memory_case{"HugeTexture", "mesh { triangle { } texture { ",
                                "pigment { rgb 1 } "}),
    [](const testing::TestParamInfo<memory_case>& info) { return info.param.name; });

}  // namespace
