// libFuzzer harness: the whole conversion in memory on arbitrary bytes, with the checks that
// hold whatever the input is. Any fault aborts with a message on standard error.
//
// Besides the shape of the output (raw_check.hpp), the same input is converted again in
// ways that must not change a byte of the output:
// - with its threads: read ahead in small blocks, the bodies of each found by two threads,
//   the lines written by a thread of their own and two helpers, the record chunks made
//   ready by another;
// - repeated to a quarter of a megabyte, on one thread and with all the threads of a big
//   machine, for one input in sixteen;
// - handed over in small pieces of varying size, as a pipe delivers it;
// - cut at its first Ctrl-Z, since nothing after it is ever read;
// - with every carriage return removed, since none reaches the scanner;
// and a conversion of the input cut at any point gives a prefix of the full output, since
// only groups already closed are written.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "raw_check.hpp"
#include "run/run.hpp"

namespace {

using trelquin::byte_reader;

// Hands the input over in pieces of 1 to 700 bytes, the sizes drawn from a seed.
class piecewise_reader final : public byte_reader {
  public:
    piecewise_reader(std::string_view data, std::uint32_t seed) : data_(data), state_(seed | 1) {}

    std::size_t read_some(unsigned char* buffer, std::size_t capacity) override {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        std::size_t n = (state_ % 8 == 0) ? 1 : state_ % 700 + 1;
        n = std::min({n, capacity, data_.size()});
        std::memcpy(buffer, data_.data(), n);
        data_.remove_prefix(n);
        return n;
    }

  private:
    std::string_view data_;
    std::uint32_t state_;
};

[[noreturn]] void fault(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "\n*** invariant broken: %s%s%s\n", what, detail.empty() ? "" : ": ",
                 detail.c_str());
    std::abort();
}

using trelquin::thread_budget;

// One thread unless told otherwise: everything on the scan's.
std::string convert_with(byte_reader& in, thread_budget threads = {},
                         std::size_t block_size = trelquin::default_block_size) {
    trelquin::string_writer out;
    if (trelquin::convert(in, out, threads, block_size) != trelquin::run_outcome::complete)
        fault("a conversion in memory did not complete");
    return std::move(out.text);
}

std::string convert_bytes(std::string_view data, thread_budget threads = {},
                          std::size_t block_size = trelquin::default_block_size) {
    trelquin::memory_reader in(data.data(), data.size());
    return convert_with(in, threads, block_size);
}

std::uint32_t hash_of(std::string_view data) {
    std::uint32_t h = 2166136261u;
    for (char c : data)
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    std::string_view data(reinterpret_cast<const char*>(bytes), size);
    const std::string output = convert_bytes(data);

    if (std::string problem = trelquin::check::check_raw_output(data, output); !problem.empty())
        fault("malformed output", problem);

    const std::uint32_t h = hash_of(data);

    const std::size_t block = 64 + h % 4033;
    if (convert_bytes(data, {true, 2, 3, 1}, block) != output)
        fault("the output with threads differs from the output on one thread",
              "blocks of " + std::to_string(block) + " bytes");

    if (h % 16 == 0 && size != 0) {
        std::string big;
        while (big.size() < (std::size_t{1} << 18))
            big += data;
        if (convert_bytes(big, {true, 4, 5, 1}, 4096) != convert_bytes(big))
            fault("the output with threads differs from the output on one thread",
                  "the input repeated " + std::to_string(big.size() / size) + " times");
    }

    piecewise_reader pieces(data, h);
    if (convert_with(pieces, {false, 0, 3}) != output)
        fault("the output depends on how the input is read");

    if (std::size_t z = data.find('\x1a'); z != std::string_view::npos) {
        if (convert_bytes(data.substr(0, z)) != output)
            fault("bytes after the first Ctrl-Z changed the output");
    }

    if (data.find('\r') != std::string_view::npos) {
        std::string without;
        for (char c : data)
            if (c != '\r') without.push_back(c);
        if (convert_bytes(without) != output) fault("a carriage return changed the output");
    }

    if (size != 0) {
        const std::string head = convert_bytes(data.substr(0, (h >> 8) % size));
        if (output.compare(0, head.size(), head) != 0)
            fault("the output of a cut input is not a prefix of the full output");
    }
    return 0;
}
