// Groups written on threads of their own: the same bytes as groups written at once, batches
// and slices of any size, and failures of the output.
#include "output/group_writer.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "scan/scanner.hpp"

namespace trelquin {
namespace {

// Takes `room` bytes, then fails every write; what it took is kept.
class limited_writer final : public byte_writer {
  public:
    explicit limited_writer(std::size_t room) : room_(room) {}
    void write_all(const char* data, std::size_t size) override {
        const std::size_t n = size < room_ ? size : room_;
        text.append(data, n);
        room_ -= n;
        if (n != size) throw write_failure();
    }
    std::string text;

  private:
    std::size_t room_;
};

// Converts the scene with the given writer setup; returns what the sink took, and whether
// the output failed.
bool convert_with(const std::string& scene, int threads, group_writer_sizes sizes,
                  byte_writer& sink) {
    memory_reader in(scene.data(), scene.size());
    char_source src(in, {4096});
    raw_writer out(sink, raw_writer::min_capacity);
    scan_state st;
    try {
        group_writer groups(out, threads, sizes);
        scan_scene(src, st, groups);
        groups.finish(st.group);
        out.flush();
    } catch (const write_failure&) {
        return false;
    }
    return true;
}

std::string convert_with(const std::string& scene, int threads, group_writer_sizes sizes) {
    string_writer sink;
    EXPECT_TRUE(convert_with(scene, threads, sizes, sink));
    return sink.text;
}

std::string line(int a) {
    std::string n = std::to_string(a) + ".000000";
    std::string s;
    for (int k = 0; k < 9; ++k)
        s += n + (k < 8 ? " " : "\r\n");
    return s;
}

std::string triangle(int a, const std::string& texture = "") {
    std::string n = std::to_string(a);
    std::string v = "<" + n + "," + n + "," + n + ">";
    return "triangle{" + v + v + v + texture + "}";
}

// Every one of these in its own batch, and all in one: the text carried from batch to
// batch decides the texture lines.
TEST(GroupWriter, TextureLinesAcrossBatches) {
    const std::string scene = "union{" + triangle(1, "texture{T}") + "}" +           // T, 1
                              "union{" + triangle(2, "texture{T}") + "}" +           // 2
                              "union{" + triangle(3) + "}" +                         // 3
                              "union{" + triangle(4) + "texture{T}}" +               // T, 4
                              "union{" + triangle(5) + triangle(6) + "texture{U}}";  // U, 5, 6
    const std::string expect =
        "T\r\n" + line(1) + line(2) + line(3) + "T\r\n" + line(4) + "U\r\n" + line(5) + line(6);
    for (std::int64_t batch : {1, 2, 3, 100}) {
        for (int threads : {0, 1, 3}) {
            EXPECT_EQ(convert_with(scene, threads, {batch, 2, 1}), expect)
                << batch << " " << threads;
        }
    }
}

// What a scene can hold that matters to the output: groups of any size, textures in some
// triangles and after the triangles of others, the same text again, groups without
// triangles, and a last group that never closes.
std::string random_scene(std::mt19937& rng, bool may_stay_open = true) {
    std::uniform_int_distribution<int> pick(0, 99);
    const char* textures[] = {"texture{A}", "texture{B}", "texture{ A }", "texture{x{y}z}"};
    std::string s;
    const int groups = pick(rng) % 40;
    for (int g = 0; g < groups; ++g) {
        s += "union{";
        const int size = pick(rng) < 10 ? pick(rng) * 5 : pick(rng) % 6;
        for (int i = 0; i < size; ++i)
            s += triangle(pick(rng), pick(rng) < 30 ? textures[pick(rng) % 4] : "");
        if (pick(rng) < 40) s += textures[pick(rng) % 4];
        s += "}\n";
    }
    if (may_stay_open && pick(rng) < 50) s += "union{" + triangle(7) + triangle(8);
    return s;
}

TEST(GroupWriter, SameBytesAsWrittenAtOnce) {
    std::mt19937 rng(20261222);
    for (int round = 0; round < 300; ++round) {
        const std::string scene = random_scene(rng);
        const std::string expect = convert_with(scene, 0, {});
        std::uniform_int_distribution<std::int64_t> size(1, 64);
        const group_writer_sizes sizes{size(rng), size(rng), size(rng)};
        const int threads = 1 + round % 5;
        ASSERT_EQ(convert_with(scene, threads, sizes), expect)
            << "round " << round << " threads " << threads << " sizes " << sizes.batch_records
            << "/" << sizes.parallel_records << "/" << sizes.slice_records << "\n"
            << scene;
    }
}

// A failing output ends the run with a failure, and what went out is the start of the
// whole output, whether the batch was written in slices or not.
TEST(GroupWriter, WriteFailureKeepsAPrefix) {
    std::mt19937 rng(7);
    std::string scene;
    while (scene.size() < 20000)
        scene += random_scene(rng, false);
    const std::string whole = convert_with(scene, 0, {});
    ASSERT_GT(whole.size(), 20000u);
    for (int threads : {1, 4}) {
        for (std::size_t room : {std::size_t{0}, std::size_t{1}, std::size_t{900}, whole.size() / 3,
                                 whole.size() - 1}) {
            for (group_writer_sizes sizes : {group_writer_sizes{}, group_writer_sizes{8, 16, 4},
                                             group_writer_sizes{1, 1, 1}}) {
                limited_writer sink(room);
                EXPECT_FALSE(convert_with(scene, threads, sizes, sink)) << threads << " " << room;
                EXPECT_EQ(sink.text, whole.substr(0, sink.text.size()));
            }
        }
    }
}

// Takes every write whole until the `fails`-th, which it refuses whole, as a write(2) that
// fails does; every later one is refused too. A long line with its line end is one write,
// as for the standard output.
class failing_writer final : public byte_writer {
  public:
    explicit failing_writer(int fails) : left_(fails) {}
    void write_all(const char* data, std::size_t size) override {
        if (--left_ <= 0) throw write_failure();
        text.append(data, size);
    }
    void write_long_line(const char* data, std::size_t size) override {
        if (--left_ <= 0) throw write_failure();
        text.append(data, size).append("\r\n");
    }
    std::string text;

  private:
    int left_;
};

// Whichever write fails, what went out ends on a line end, also where texture lines are
// longer than the buffer (1 KiB here) or fill it but for a byte or two.
TEST(GroupWriter, FailedWriteLeavesWholeLines) {
    std::string scene;
    for (int g = 0; g < 24; ++g) {
        const std::size_t text = g % 3 == 0 ? 3000 + g : g % 3 == 1 ? 1022 - g % 5 : 10;
        scene += "union{" + triangle(g) + triangle(g + 1) +
                 triangle(g + 2, "texture{" + std::string(text, 'x') + "}") + "}\n";
    }
    const std::string whole = convert_with(scene, 0, {});
    for (int threads : {0, 1, 4}) {
        for (group_writer_sizes sizes : {group_writer_sizes{}, group_writer_sizes{2, 4, 2}}) {
            bool completed = false;
            for (int fails = 1; !completed; ++fails) {
                failing_writer sink(fails);
                completed = convert_with(scene, threads, sizes, sink);
                EXPECT_EQ(sink.text, whole.substr(0, sink.text.size())) << threads << " " << fails;
                if (!completed) {
                    EXPECT_TRUE(sink.text.empty() || sink.text.ends_with("\r\n"))
                        << threads << " " << fails << ": " << sink.text.size() << " bytes";
                }
            }
        }
    }
}

}  // namespace
}  // namespace trelquin
