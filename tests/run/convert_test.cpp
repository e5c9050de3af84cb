#include "run/run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace trelquin {
namespace {

// Delivers the text in small reads and fails once `fail_after` bytes have been read. It is
// read ahead, as a file is.
class failing_reader final : public byte_reader {
  public:
    failing_reader(std::string text, std::size_t fail_after)
        : text_(std::move(text)), fail_after_(fail_after) {}
    bool never_waits() const override { return true; }
    std::size_t read_some(unsigned char* buffer, std::size_t capacity) override {
        if (done_ >= fail_after_) throw read_failure();
        std::size_t n = std::min({capacity, fail_after_ - done_, std::size_t{3}});
        std::memcpy(buffer, text_.data() + done_, n);
        done_ += n;
        return n;
    }

  private:
    std::string text_;
    std::size_t fail_after_;
    std::size_t done_ = 0;
};

// Every conversion is tried on one thread and with the threads of a big machine: the
// bytes and the outcome must be the same.
const thread_budget budgets[] = {{}, {true, 0, 1}, {true, 2, 3, 1}};

const std::string one =
    "1.000000 1.000000 1.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000\r\n";

TEST(Convert, CompleteRun) {
    std::string in = "{triangle{<1,1,1>}} {triangle{<1,1,1>}";
    for (const thread_budget& b : budgets) {
        memory_reader reader(in.data(), in.size());
        string_writer out;
        EXPECT_EQ(convert(reader, out, b), run_outcome::complete);
        EXPECT_EQ(out.text, one);  // the second group never closed
    }
}

TEST(Convert, ReadFailureKeepsTheClosedGroups) {
    std::string in = "{triangle{<1,1,1>}} {triangle{<1,1,1>}} {triangle{<1,1,1>}}";
    for (std::size_t n = 0; n <= 3 * in.size(); ++n) {
        const thread_budget& b = budgets[n % 3];
        failing_reader reader(in, n / 3);
        string_writer out;
        EXPECT_EQ(convert(reader, out, b), run_outcome::read_failed) << n;
        // Closed groups: those whose closing brace lies within the first n bytes.
        std::string expect;
        for (std::size_t at : {18u, 38u, 58u})
            if (n / 3 > at) expect += one;
        EXPECT_EQ(out.text, expect) << n;
    }
}

class refusing_writer final : public byte_writer {
  public:
    void write_all(const char*, std::size_t) override { throw write_failure(); }
};

TEST(Convert, WriteFailure) {
    std::string in = "{triangle{<1,1,1>}}";
    for (const thread_budget& b : budgets) {
        memory_reader reader(in.data(), in.size());
        refusing_writer out;
        EXPECT_EQ(convert(reader, out, b), run_outcome::write_failed);
    }
}

TEST(Convert, NothingWrittenIsNoWriteFailure) {
    std::string in = "sphere { <0,0,0>, 1 }";
    for (const thread_budget& b : budgets) {
        memory_reader reader(in.data(), in.size());
        refusing_writer out;
        EXPECT_EQ(convert(reader, out, b), run_outcome::complete);
    }
}

// Stretches of objects without triangles, where the finders find little and pass over
// blocks, after each a mesh, whose bodies the scan then reads itself until the finders come
// back; numbers in three styles, and textures on some triangles and some objects.
std::string sparse_and_dense_scene() {
    std::mt19937 rng(13);
    std::uniform_real_distribution<double> value(-100.0, 100.0);
    const char* const styles[] = {"%.6f", "%g", "%.17g"};
    std::string s;
    char number[40];
    for (int stretch = 0; stretch < 12; ++stretch) {
        for (int i = 0; i < 300 + 100 * (stretch % 3); ++i)
            s += i % 4 == 0 ? "sphere { <1, 2, 3>, 0.5 texture { pigment { rgb <1, 0, 0> } } }\n"
                            : "box { <0, 0, 0>, <1, 1, 1> }\n";
        s += "mesh {\n";
        const char* style = styles[stretch % 3];
        for (int t = 0; t < 500; ++t) {
            s += "  triangle { ";
            for (int v = 0; v < 3; ++v) {
                s += v == 0 ? "<" : ", <";
                for (int k = 0; k < 3; ++k) {
                    std::snprintf(number, sizeof number, style, value(rng));
                    s += k == 0 ? "" : ", ";
                    s += number;
                }
                s += ">";
            }
            if (t % 7 == 0) {
                s += " texture { T";
                s += std::to_string(t % 5);
                s += " }";
            }
            s += " }\n";
        }
        s += "  texture { M";
        s += std::to_string(stretch);
        s += " }\n}\n";
    }
    return s;
}

// The same bytes from blocks of every size with every number of finders, writers and ready
// chunks as from the scan alone: whichever blocks the finders look at, pass over or come
// back to, the scan uses what they found only in the block they found it in.
TEST(Convert, SmallBlocksWithEveryNumberOfThreadsGiveTheSameBytes) {
    const std::string in = sparse_and_dense_scene();
    memory_reader alone_reader(in.data(), in.size());
    string_writer alone;
    ASSERT_EQ(convert(alone_reader, alone, thread_budget{}), run_outcome::complete);
    // 12 meshes of 500 triangles, a line each, and the lines of their textures.
    ASSERT_GT(std::count(alone.text.begin(), alone.text.end(), '\n'), 12 * 500);
    for (std::size_t block : {std::size_t{300}, std::size_t{4096}}) {
        for (int finders = 1; finders <= 4; ++finders) {
            const thread_budget b{true, finders, finders + 1, finders % 2};
            memory_reader reader(in.data(), in.size());
            string_writer out;
            EXPECT_EQ(convert(reader, out, b, block), run_outcome::complete);
            EXPECT_TRUE(out.text == alone.text) << block << " bytes, " << finders << " finders";
        }
    }
}

// The threads follow the CPUs the process may use and the size of the input: none on one CPU
// or for a regular file under 4 MiB; otherwise the read-ahead, one to four finders (fewer
// than the CPUs), a writer with one to four helpers (no more than the CPUs) and at most one
// thread of ready chunks, 11 threads at most; more CPUs never fewer threads of any kind.
// Whatever budget the plan gives, the bytes are those of the scan alone.
TEST(ThreadBudget, FollowsTheCpusAndTheSizeAndKeepsTheBytes) {
    constexpr std::int64_t small = std::int64_t{4} << 20;
    std::vector<thread_budget> planned;
    for (const std::int64_t size : {std::int64_t{-1}, std::int64_t{0}, std::int64_t{1000},
                                    small - 1, small, std::int64_t{1} << 40}) {
        thread_budget fewer;
        for (int cpus = 1; cpus <= 64; ++cpus) {
            SCOPED_TRACE(std::to_string(cpus) + " CPUs, " + std::to_string(size) + " bytes");
            const thread_budget b = plan_threads(cpus, size);
            if (cpus == 1 || (size >= 0 && size < small)) {
                EXPECT_FALSE(b.read_ahead);
                EXPECT_EQ(b.finders + b.writers + b.ready_chunks, 0);
            } else {
                EXPECT_TRUE(b.read_ahead);
                EXPECT_GE(b.finders, 1);
                EXPECT_LE(b.finders, std::min(cpus - 1, 4));
                EXPECT_GE(b.writers, 2);
                EXPECT_LE(b.writers - 1, std::min(cpus, 4));
                EXPECT_LE(b.ready_chunks, 1);
                EXPECT_LE(1 + b.finders + b.writers + b.ready_chunks, 11);
            }
            EXPECT_GE(b.read_ahead, fewer.read_ahead);
            EXPECT_GE(b.finders, fewer.finders);
            EXPECT_GE(b.writers, fewer.writers);
            EXPECT_GE(b.ready_chunks, fewer.ready_chunks);
            fewer = b;
            const auto same = [&](const thread_budget& o) {
                return o.read_ahead == b.read_ahead && o.finders == b.finders &&
                       o.writers == b.writers && o.ready_chunks == b.ready_chunks;
            };
            if (std::none_of(planned.begin(), planned.end(), same)) planned.push_back(b);
        }
    }
    const std::string in = sparse_and_dense_scene();
    memory_reader alone_reader(in.data(), in.size());
    string_writer alone;
    ASSERT_EQ(convert(alone_reader, alone, thread_budget{}), run_outcome::complete);
    for (const thread_budget& b : planned) {
        memory_reader reader(in.data(), in.size());
        string_writer out;
        EXPECT_EQ(convert(reader, out, b), run_outcome::complete);
        EXPECT_TRUE(out.text == alone.text) << b.finders << " finders, " << b.writers
                                            << " writers, " << b.ready_chunks << " ready chunks";
    }
}

}  // namespace
}  // namespace trelquin
