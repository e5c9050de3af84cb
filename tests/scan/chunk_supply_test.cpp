// Chunks made ready on a thread of their own: whole, each handed out once, none made before
// a group asks for one.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.hpp"
#include "scan/chunk_supply.hpp"
#include "scan/triangle_table.hpp"

namespace {

using trelquin::triangle_group;

// Asks for chunks and takes them until `count` were had, waiting a little where none was
// ready; fewer when the supply makes none within half a minute.
std::vector<void*> take_chunks(trelquin::chunk_supply& supply, std::size_t count) {
    std::vector<void*> taken;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    supply.want_one();
    while (taken.size() < count && std::chrono::steady_clock::now() < deadline) {
        if (void* chunk = supply.take()) {
            taken.push_back(chunk);
            supply.want_one();
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return taken;
}

TEST(ChunkSupply, MakesNoneBeforeAskedThenWholeChunksEachOnce) {
    constexpr std::size_t bytes = std::size_t{1} << 21;
    trelquin::chunk_supply supply(bytes, 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(supply.take(), nullptr);  // nothing was asked for
    const std::vector<void*> taken = take_chunks(supply, 5);
    ASSERT_EQ(taken.size(), 5u);
    // Every byte of each is written, so that a short chunk shows under AddressSanitizer;
    // a chunk handed out twice would keep only the last fill.
    for (std::size_t i = 0; i < taken.size(); ++i)
        std::memset(taken[i], static_cast<int>(i + 1), bytes);
    for (std::size_t i = 0; i < taken.size(); ++i) {
        const auto* p = static_cast<const unsigned char*>(taken[i]);
        EXPECT_EQ(p[0], i + 1) << i;
        EXPECT_EQ(p[bytes / 2], i + 1) << i;
        EXPECT_EQ(p[bytes - 1], i + 1) << i;
    }
    for (void* chunk : taken)
        trelquin::platform::free_large(chunk);
    // Released, the supply keeps none ready; asked again, it makes one more.
    supply.release();
    EXPECT_EQ(supply.take(), nullptr);
    const std::vector<void*> again = take_chunks(supply, 1);
    ASSERT_EQ(again.size(), 1u);
    trelquin::platform::free_large(again[0]);
    supply.want_one();
    // A chunk still ready goes with the supply (LeakSanitizer sees one left behind).
}

// A group that takes some of its chunks from a supply and allocates the others keeps every
// record where it put it, in this group and in the next, and each record starts zeroed
// although a chunk from the supply has been written. Sealing the group releases the supply.
TEST(ChunkSupply, RecordsOfAGroupKeepTheirPlaces) {
    trelquin::chunk_supply supply(triangle_group::large_chunk_bytes, 1);
    triangle_group g;
    g.use_supply(&supply);
    constexpr std::uint64_t mask = (std::uint64_t{1} << 48) - 1;
    const std::int64_t n =
        triangle_group::first_chunk_records + 4 * triangle_group::large_chunk_records + 5;
    for (int round = 0; round < 2; ++round) {
        for (std::int64_t i = 0; i < n; ++i) {
            // A pause now and then at a chunk's end, so that the next one has been made.
            if (i % triangle_group::large_chunk_records == 0 &&
                (i / triangle_group::large_chunk_records) % 2 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            g.append();
            for (int k = 0; k < 9; ++k)
                EXPECT_EQ(g.back().slot(k), 0u) << i;
            EXPECT_EQ(g.back().texture_text, trelquin::no_texture);
            g.back().set_slot(0, static_cast<std::uint64_t>(i + round));
            g.back().set_slot(8, ~static_cast<std::uint64_t>(i) & mask);
        }
        g.seal();
        EXPECT_EQ(supply.take(), nullptr);  // what was ready went back at the seal
        std::int64_t i = 0;
        g.for_each_record(0, n, [&](const trelquin::triangle_rec& rec) {
            EXPECT_EQ(rec.slot(0), static_cast<std::uint64_t>(i + round)) << i;
            EXPECT_EQ(rec.slot(8), ~static_cast<std::uint64_t>(i) & mask) << i;
            ++i;
        });
        EXPECT_EQ(i, n);
        g.clear();
    }
}

}  // namespace
