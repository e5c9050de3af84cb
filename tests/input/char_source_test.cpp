#include "input/char_source.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace trelquin {
namespace {

// Hands out the given pieces one read at a time, then either ends or fails.
class scripted_reader final : public byte_reader {
  public:
    scripted_reader(std::vector<std::string> pieces, bool fail_at_end)
        : pieces_(std::move(pieces)), fail_at_end_(fail_at_end) {}
    std::size_t read_some(unsigned char* buffer, std::size_t capacity) override {
        if (next_ == pieces_.size()) {
            if (fail_at_end_) throw read_failure();
            ++reads_after_end;
            return 0;
        }
        const std::string& piece = pieces_[next_++];
        EXPECT_LE(piece.size(), capacity);
        std::copy(piece.begin(), piece.end(), buffer);
        return piece.size();
    }
    // Read ahead on a thread of its own when the source is made with read-ahead.
    bool never_waits() const override { return true; }
    int reads_after_end = 0;

  private:
    std::vector<std::string> pieces_;
    std::size_t next_ = 0;
    bool fail_at_end_;
};

std::string read_all(char_source& src) {
    std::string out;
    for (int c; (c = read_char(src)) != end_of_input;)
        out.push_back(static_cast<char>(c));
    return out;
}

std::string deliver(const std::string& bytes, std::size_t block_size, bool ahead = false) {
    memory_reader reader(bytes.data(), bytes.size());
    char_source src(reader, {block_size, ahead});
    return read_all(src);
}

TEST(CharSource, TextModeDropsCarriageReturnsAndStopsAtCtrlZ) {
    struct row {
        std::string in, out;
    } rows[] = {
        {"a\r\nb\r\n", "a\nb\n"},
        {"tri\rangle", "triangle"},
        {"\r\r\r", ""},
        {"{ <1,2,3> \x1A }", "{ <1,2,3> "},
        {"\x1A\x1A x", ""},
        {"ab\x1A\r\ncd\x1A", "ab"},
        {std::string("a\0b\x80\xff", 5), std::string("a\0b\x80\xff", 5)},
    };
    for (const row& r : rows) {
        // Every block size, so that each change also lands on a block boundary.
        for (std::size_t block = 1; block <= r.in.size() + 1; ++block) {
            EXPECT_EQ(deliver(r.in, block), r.out) << "block " << block << " input " << r.in;
            EXPECT_EQ(deliver(r.in, block, true), r.out) << "ahead, block " << block;
        }
    }
}

TEST(CharSource, RandomCarriageReturnsAreAllDropped) {
    // Runs of carriage returns of every density against large and odd block sizes; the
    // expected bytes are the input with each carriage return left out, byte by byte.
    std::mt19937_64 rng(7);
    for (int round = 0; round < 300; ++round) {
        const int density = static_cast<int>(rng() % 64) + 1;  // one in `density` bytes
        std::string in;
        const std::size_t n = rng() % 5000;
        for (std::size_t i = 0; i < n; ++i)
            in.push_back(rng() % static_cast<unsigned>(density) == 0
                             ? '\r'
                             : static_cast<char>('a' + rng() % 26));
        std::string expected;
        for (char c : in)
            if (c != '\r') expected.push_back(c);
        for (std::size_t block : {std::size_t{4096}, static_cast<std::size_t>(rng() % 300 + 1)}) {
            ASSERT_EQ(deliver(in, block), expected) << "block " << block << " round " << round;
            ASSERT_EQ(deliver(in, block, true), expected) << "ahead " << block << " " << round;
        }
    }
}

TEST(CharSource, LinesEndingInCarriageReturnAndLineFeedOfEveryLength) {
    // As a file saved on Windows holds them: one carriage return every L + 2 bytes, so that
    // it falls at every place of the sixteen bytes taken at a time, with none, one or two of
    // them in the sixteen; runs of lines of one length, then of mixed lengths. The expected
    // bytes are the same lines ending in a line feed alone.
    std::string in, expected;
    for (std::size_t length = 0; length <= 40; ++length)
        for (int line = 0; line < 40; ++line) {
            const std::string text(length, static_cast<char>('a' + length % 26));
            in += text + "\r\n";
            expected += text + "\n";
        }
    std::mt19937_64 rng(11);
    for (int line = 0; line < 2000; ++line) {
        const std::string text(rng() % 60, 'z');
        in += text + "\r\n";
        expected += text + "\n";
    }
    for (std::size_t block : {std::size_t{65536}, std::size_t{4096}, std::size_t{333}}) {
        EXPECT_EQ(deliver(in, block), expected) << "block " << block;
        EXPECT_EQ(deliver(in, block, true), expected) << "ahead, block " << block;
    }
}

TEST(CharSource, BlockOfCarriageReturnsOnlyDoesNotEndTheInput) {
    for (bool ahead : {false, true}) {
        scripted_reader reader({"ab", "\r\r\r\r", "\r", "cd"}, false);
        char_source src(reader, {8, ahead});
        EXPECT_EQ(read_all(src), "abcd");
    }
}

TEST(CharSource, NothingIsReadAfterCtrlZ) {
    for (bool ahead : {false, true}) {
        scripted_reader reader({"x\x1Ay", "never"}, true);
        char_source src(reader, {8, ahead});
        EXPECT_EQ(read_all(src), "x");  // a read after the Ctrl-Z would throw
        EXPECT_EQ(read_char(src), end_of_input);
    }
}

// Read ahead, the scan still takes the blocks in order, and a read that ends the input
// is made once only.
TEST(CharSource, ReadAheadDeliversEveryBlockInOrder) {
    std::vector<std::string> pieces;
    std::string expected;
    for (int i = 0; i < 200; ++i) {
        pieces.push_back(std::to_string(i) + (i % 7 == 0 ? "\r" : "") + ",");
        expected += std::to_string(i) + ",";
    }
    scripted_reader reader(pieces, false);
    char_source src(reader, {8, true});
    EXPECT_EQ(read_all(src), expected);
    EXPECT_EQ(read_char(src), end_of_input);
    EXPECT_EQ(reader.reads_after_end, 1);
}

// Every block starts at the start of a page, read ahead or not, whatever its size: the
// system's copy of a read into it slows down several times over on some processors where
// the target starts a few bytes past a page boundary, as a large allocation does.
TEST(CharSource, BlocksStartAtTheStartOfAPage) {
    const std::string text(std::size_t{1} << 20, 'x');
    for (bool ahead : {false, true}) {
        for (std::size_t block : {std::size_t{100}, std::size_t{1} << 16, std::size_t{1} << 17}) {
            memory_reader reader(text.data(), text.size());
            char_source src(reader, {block, ahead});
            for (int i = 0; i < 20 && src.refill(); ++i) {
                EXPECT_EQ(reinterpret_cast<std::uintptr_t>(src.pos()) % 4096, 0u)
                    << block << (ahead ? " ahead" : "");
                src.advance_to(src.end());
            }
        }
    }
}

// A pace that lets a finder get ahead and pass over blocks: one block more of lead each
// time the scan overtakes it, up to half the slots; after a block found in nothing, twice as
// many blocks passed over as the time before, until it is told to look again.
class growing_pace final : public finder_pace {
  public:
    std::uint64_t first_block(std::uint64_t taken) const override { return taken + lead_; }
    void done(std::uint64_t block, std::uint64_t taken) override {
        if (taken > block && lead_ < read_ahead_slots / 2) ++lead_;
    }
    std::uint64_t passes_after(std::size_t found, std::size_t) override {
        pass_ = found != 0 ? 0 : pass_ == 0 ? 1 : std::min<std::uint64_t>(2 * pass_, 1u << 30);
        return pass_;
    }
    void look_again() override { pass_ = 0; }

  private:
    std::uint64_t lead_ = 1;
    std::uint64_t pass_ = 0;
};

// Blocks of `block_size` read ahead and searched on `threads` threads, without waiting for
// the finds.
source_options searched_ahead(block_finder& finder, int threads, std::size_t block_size) {
    source_options options;
    options.block_size = block_size;
    options.read_ahead = true;
    options.finder = &finder;
    options.finder_threads = threads;
    return options;
}

// Writes into its slot the block it looked at; finds every other block dense and the others
// empty, and takes its time over some.
class stamping_finder final : public block_finder {
  public:
    std::size_t find_in(std::size_t slot, const unsigned char* first, const unsigned char* last,
                        const search_watch&) noexcept override {
        const std::size_t n = static_cast<std::size_t>(last - first);
        stamps[slot].assign(reinterpret_cast<const char*>(first), n);
        if (first[0] % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
        return first[0] % 2 == 0 ? n : 0;
    }
    std::string stamps[read_ahead_slots];
};

// Without awaiting the finds, the scan gets every block in order, and a block said to
// be searched holds what its finder looked at, however the threads are scheduled.
TEST(CharSource, FindsTakenWithoutWaitingBelongToTheirBlock) {
    std::string bytes;
    for (int i = 0; i < 20000; ++i)
        bytes.push_back(static_cast<char>('0' + (i * 7 + i / 13) % 64));
    for (int threads : {1, 2, 3}) {
        for (int round = 0; round < 5; ++round) {
            memory_reader reader(bytes.data(), bytes.size());
            stamping_finder finder;
            char_source src(reader, searched_ahead(finder, threads, 16));
            std::string out;
            while (src.refill()) {
                const std::string block(reinterpret_cast<const char*>(src.pos()),
                                        static_cast<std::size_t>(src.end() - src.pos()));
                if (src.block_searched()) {
                    ASSERT_EQ(finder.stamps[src.block_slot()], block);
                    ASSERT_EQ(block[0] % 2, 0);
                }
                out += block;
                // Now and then the scan says it read a block's bodies itself, which sends
                // the finders back to the blocks right after it.
                if (!src.block_searched() && block[0] % 5 == 0) src.note_read_itself(16);
                // A slow scan here and there, so that the finders get ahead.
                if (out.size() % 3 == 0) std::this_thread::yield();
                src.advance_to(src.end());
            }
            ASSERT_EQ(out, bytes) << threads;
        }
    }
}

// The number a block starts with, in six digits.
std::size_t block_number_at(const unsigned char* block) {
    return std::stoul(std::string(reinterpret_cast<const char*>(block), 6));
}

// Counts its looks at each block, the number at the start of the block. It finds nothing in
// every third block, so that it passes over the next ones, and waits on every fifth until
// the scan takes it (a millisecond at most), so that its lead grows.
class counting_finder final : public block_finder {
  public:
    std::unique_ptr<finder_pace> new_pace() const override {
        return std::make_unique<growing_pace>();
    }
    explicit counting_finder(std::size_t blocks) : looks(blocks), at_work(blocks) {}
    std::size_t find_in(std::size_t, const unsigned char* first, const unsigned char* last,
                        const search_watch& watch) noexcept override {
        const std::size_t id = block_number_at(first);
        looks[id].fetch_add(1);
        at_work[id].store(true);
        if (id % 5 == 0) {
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
            while (!watch.overtaken() && std::chrono::steady_clock::now() < give_up)
                std::this_thread::yield();
        }
        at_work[id].store(false);
        return id % 3 == 0 ? 0 : static_cast<std::size_t>(last - first);
    }
    std::vector<std::atomic<int>> looks;
    std::vector<std::atomic<bool>> at_work;
};

// The scan says it read the bodies of every block not searched itself, which sends the
// finders back to the blocks right after it, while their leads have grown and they have
// looked at blocks further on. None looks at a block twice: the scan may be taking it as
// searched meanwhile, and would read what is being written.
TEST(CharSource, AFinderSentBackLooksAtNoBlockTwice) {
    constexpr std::size_t block = 16, blocks = 3000;
    std::string bytes;
    for (std::size_t i = 0; i < blocks; ++i) {
        const std::string id = std::to_string(i);
        bytes += std::string(6 - id.size(), '0') + id + std::string(block - 6, 'x');
    }
    for (int threads : {1, 2, 3}) {
        for (int round = 0; round < 4; ++round) {
            memory_reader reader(bytes.data(), bytes.size());
            counting_finder finder(blocks);
            std::size_t taken = 0;
            {
                char_source src(reader, searched_ahead(finder, threads, block));
                while (src.refill()) {
                    const std::size_t id = block_number_at(src.pos());
                    ASSERT_EQ(id, taken);
                    if (src.block_searched())
                        EXPECT_FALSE(finder.at_work[id].load()) << "block " << id;
                    else
                        src.note_read_itself(block);
                    // Now and then a slow scan, so that the finders get ahead.
                    if (id % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(30));
                    ++taken;
                    src.advance_to(src.end());
                }
            }
            ASSERT_EQ(taken, blocks);
            int twice = 0;
            for (std::size_t i = 0; i < blocks; ++i)
                if (finder.looks[i].load() > 1) ++twice;
            EXPECT_EQ(twice, 0) << threads << " threads, round " << round;
        }
    }
}

// Finds nothing in blocks that start with 'a', and the whole of the others, which it counts.
class sparse_then_dense_finder final : public block_finder {
  public:
    std::unique_ptr<finder_pace> new_pace() const override {
        return std::make_unique<growing_pace>();
    }
    std::size_t find_in(std::size_t, const unsigned char* first, const unsigned char* last,
                        const search_watch&) noexcept override {
        if (first[0] == 'a') return 0;
        dense_looks.fetch_add(1);
        return static_cast<std::size_t>(last - first);
    }
    std::atomic<int> dense_looks{0};
};

// After a long stretch of blocks where it found nothing, a finder passes over so many
// that it would look again only past the end of the input; the scan, reading the bodies of
// the blocks after that stretch itself, says so, and the finder looks at the next blocks
// again. The scan takes its time over the first stretch, so that the finder gets ahead
// of it, and at the first block it reads itself waits (ten seconds at most) for the
// finder to look at a block of the second.
TEST(CharSource, FindersComeBackWhenTheScanReadsBodiesItself) {
    constexpr std::size_t block = 16;
    const std::string bytes = std::string(600 * block, 'a') + std::string(300 * block, 'b');
    memory_reader reader(bytes.data(), bytes.size());
    sparse_then_dense_finder finder;
    char_source src(reader, searched_ahead(finder, 1, block));
    int dense = 0;
    bool waited = false;
    while (src.refill()) {
        if (*src.pos() == 'a') {
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        } else {
            ++dense;
            if (!src.block_searched()) src.note_read_itself(block);
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!waited && finder.dense_looks.load() == 0 &&
                   std::chrono::steady_clock::now() < give_up)
                std::this_thread::yield();
            waited = true;
        }
        src.advance_to(src.end());
    }
    EXPECT_EQ(dense, 300);
    // Without being told, the finder would look at none of them.
    EXPECT_GT(finder.dense_looks.load(), 0);
}

// Waits on every block until the scan has taken it, or gives up after ten seconds, and
// writes down which of the two it was.
class overtaken_finder final : public block_finder {
  public:
    std::size_t find_in(std::size_t, const unsigned char* first, const unsigned char* last,
                        const search_watch& watch) noexcept override {
        working.store(true);
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!watch.overtaken() && std::chrono::steady_clock::now() < give_up)
            std::this_thread::yield();
        (watch.overtaken() ? overtaken : timed_out).fetch_add(1);
        return static_cast<std::size_t>(last - first);
    }
    std::atomic<bool> working{false};
    std::atomic<int> overtaken{0};
    std::atomic<int> timed_out{0};
};

// A finder learns that the scan has taken the block it is at work on, and the scan,
// which never waits for it, takes such a block as not searched.
TEST(CharSource, AFinderLearnsThatTheScanOvertookItsBlock) {
    std::string bytes(4000, 'x');
    for (int threads : {1, 3}) {
        memory_reader reader(bytes.data(), bytes.size());
        overtaken_finder finder;
        std::size_t read = 0;
        {
            char_source src(reader, searched_ahead(finder, threads, 100));
            bool first = true;
            while (src.refill()) {
                EXPECT_FALSE(src.block_searched());
                read += static_cast<std::size_t>(src.end() - src.pos());
                // On the first block the scan lets a finder start on a later one.
                const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (first && !finder.working.load() &&
                       std::chrono::steady_clock::now() < give_up)
                    std::this_thread::yield();
                first = false;
                src.advance_to(src.end());
            }
        }
        EXPECT_EQ(read, bytes.size());
        EXPECT_GT(finder.overtaken.load(), 0) << threads;
        EXPECT_EQ(finder.timed_out.load(), 0) << threads;
    }
}

TEST(CharSource, EndStateIsFinal) {
    scripted_reader reader({"a"}, false);
    char_source src(reader, {4});
    EXPECT_EQ(read_char(src), 'a');
    EXPECT_EQ(read_char(src), end_of_input);
    EXPECT_EQ(src.current_char, end_of_input);
    unread_char(src, end_of_input);
    EXPECT_EQ(read_char(src), end_of_input);
    EXPECT_EQ(read_char(src), end_of_input);
    EXPECT_EQ(reader.reads_after_end, 1);
}

TEST(CharSource, PushBackDeliversTheCharacterAgainAndKeepsCurrentChar) {
    for (std::size_t block : {1, 2, 3, 64}) {
        memory_reader reader("abc", 3);
        char_source src(reader, {block});
        EXPECT_EQ(read_char(src), 'a');
        EXPECT_EQ(read_char(src), 'b');
        unread_char(src, 'b');
        EXPECT_EQ(src.current_char, 'b');
        EXPECT_EQ(read_char(src), 'b');
        EXPECT_EQ(read_char(src), 'c');
        unread_char(src, 'c');
        EXPECT_EQ(read_char(src), 'c');
        EXPECT_EQ(read_char(src), end_of_input);
    }
}

TEST(CharSource, MatchRest) {
    struct row {
        const char* in;
        bool matched;
        int current;
        std::string rest;
    } rows[] = {
        {"iangle{", true, 'e', "{"},    {"ianx{", false, 'x', "{"},
        {"iAngle", false, 'A', "ngle"}, {"ian", false, end_of_input, ""},
        {"", false, end_of_input, ""},
    };
    for (const row& r : rows) {
        memory_reader reader(r.in, std::char_traits<char>::length(r.in));
        char_source src(reader, {3});
        EXPECT_EQ(match_rest(src, "iangle"), r.matched) << r.in;
        EXPECT_EQ(src.current_char, r.current) << r.in;
        EXPECT_EQ(read_all(src), r.rest) << r.in;
    }
}

TEST(CharSource, ReadFailureIsNoEndOfInput) {
    for (bool ahead : {false, true}) {
        scripted_reader reader({"abc", "de"}, true);
        char_source src(reader, {4, ahead});
        std::string got;
        EXPECT_THROW(
            {
                for (;;)
                    got.push_back(static_cast<char>(read_char(src)));
            },
            read_failure);
        EXPECT_EQ(got, "abcde");
    }
}

TEST(CharSource, ClassesIgnoreTheLocale) {
    int spaces = 0, letters = 0;
    for (int c = -1; c < 256; ++c) {
        spaces += is_whitespace(c);
        letters += is_letter(c);
    }
    EXPECT_EQ(spaces, 6);
    EXPECT_EQ(letters, 52);
    EXPECT_FALSE(is_letter('_'));
    EXPECT_FALSE(is_letter(0xE9));
    EXPECT_FALSE(is_whitespace(0xA0));
}

}  // namespace
}  // namespace trelquin
