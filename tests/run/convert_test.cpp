#include "run/run.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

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

const std::string one =
    "1.000000 1.000000 1.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000\r\n";

TEST(Convert, CompleteRun) {
    std::string in = "{triangle{<1,1,1>}} {triangle{<1,1,1>}";
    memory_reader reader(in.data(), in.size());
    string_writer out;
    EXPECT_EQ(convert(reader, out), run_outcome::complete);
    EXPECT_EQ(out.text, one);  // the second group never closed
}

TEST(Convert, ReadFailureKeepsTheClosedGroups) {
    std::string in = "{triangle{<1,1,1>}} {triangle{<1,1,1>}} {triangle{<1,1,1>}}";
    for (std::size_t n = 0; n <= in.size(); ++n) {
        failing_reader reader(in, n);
        string_writer out;
        EXPECT_EQ(convert(reader, out), run_outcome::read_failed) << n;
        // Closed groups: those whose closing brace lies within the first n bytes.
        std::string expect;
        for (std::size_t at : {18u, 38u, 58u})
            if (n > at) expect += one;
        EXPECT_EQ(out.text, expect) << n;
    }
}

class refusing_writer final : public byte_writer {
  public:
    void write_all(const char*, std::size_t) override { throw write_failure(); }
};

TEST(Convert, WriteFailure) {
    std::string in = "{triangle{<1,1,1>}}";
    memory_reader reader(in.data(), in.size());
    refusing_writer out;
    EXPECT_EQ(convert(reader, out), run_outcome::write_failed);
}

TEST(Convert, NothingWrittenIsNoWriteFailure) {
    std::string in = "sphere { <0,0,0>, 1 }";
    memory_reader reader(in.data(), in.size());
    refusing_writer out;
    EXPECT_EQ(convert(reader, out), run_outcome::complete);
}

}  // namespace
}  // namespace trelquin
