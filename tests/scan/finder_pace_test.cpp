#include "scan/body_finder.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace trelquin {
namespace {

// After each block found in less than an eighth, one more block is passed over than the
// time before, twice as many up to the longest pass; a block found in more ends the passing.
TEST(SparseBlocks, PassesGrowAfterBlocksFoundInLittleAndEndAfterOneFoundInMuch) {
    struct step {
        std::size_t found;
        std::uint64_t passed;
    };
    const step steps[] = {{800, 0}, {127, 1}, {0, 2},   {127, 4},  {5, 8}, {5, 16},
                          {5, 32},  {5, 64},  {128, 0}, {1000, 0}, {0, 1}};
    sparse_blocks sparse;
    int n = 0;
    for (const step& s : steps)
        EXPECT_EQ(sparse.looked_at(s.found, 1024), s.passed) << "step " << n++;
}

TEST(FinderLead, GrowsWhereTheScanOvertakesAndShrinksWhereItLagsTwoBlocks) {
    // Each step: the block the finder is done with, the blocks the scan has taken by then,
    // and the lead and first block it may start afterwards (the scan still at `taken`).
    struct step {
        std::uint64_t block, taken, lead;
    };
    const step steps[] = {
        {5, 5, 1},    // the scan holds block 4: not overtaken, and no lag of two blocks
        {6, 7, 2},    // overtaken
        {9, 10, 3},   // overtaken
        {12, 11, 3},  // the scan holds block 10, one block before 11: the lead stays
        {15, 13, 2},  // the scan has not taken block 14 yet
        {18, 10, 1},  // far behind
        {19, 10, 1},  // at 1 it stays
    };
    finder_lead lead;
    EXPECT_EQ(lead.first_block(3), 4u);
    int n = 0;
    for (const step& s : steps) {
        lead.done(s.block, s.taken);
        EXPECT_EQ(lead.lead(), s.lead) << "step " << n;
        EXPECT_EQ(lead.first_block(s.taken), s.taken + s.lead) << "step " << n++;
    }
    // Overtaken block after block, it grows up to half the slots and no further.
    for (std::uint64_t b = 100; b < 140; ++b)
        lead.done(b, b + 1);
    EXPECT_EQ(lead.lead(), read_ahead_slots / 2);
}

// The pace of a body finder's thread is those two.
TEST(BodyFinderPace, PassesAsSparseBlocksAndLeadsAsFinderLead) {
    body_finder finder;
    const auto pace = finder.new_pace();
    EXPECT_EQ(pace->first_block(3), 4u);
    pace->done(6, 7);  // overtaken
    EXPECT_EQ(pace->first_block(7), 9u);
    EXPECT_EQ(pace->passes_after(0, 1024), 1u);
    EXPECT_EQ(pace->passes_after(0, 1024), 2u);
    pace->look_again();
    EXPECT_EQ(pace->passes_after(0, 1024), 1u);
    EXPECT_EQ(pace->passes_after(128, 1024), 0u);
}

}  // namespace
}  // namespace trelquin
