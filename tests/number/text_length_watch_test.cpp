#include "number/number_text.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace trelquin {
namespace {

// Reads one window of 32 bodies, all its long texts in the first body, with the lengths
// `during` throughout; returns the lengths the watch gives for the next window.
text_lengths read_window(text_length_watch& watch, unsigned long_texts, text_lengths during) {
    for (int b = 0; b < text_length_watch::window; ++b) {
        EXPECT_EQ(watch.lengths(), during) << "body " << b << " of a window with " << long_texts;
        watch.body_read(b == 0 ? long_texts : 0);
    }
    return watch.lengths();
}

// 288 texts in a window: one in 32 is 9, a tenth 28.8, nine tenths 259.2.
TEST(TextLengthWatch, StartsWithSixDecimalsAndTurnsToSteadyLengthsAtMoreThanOneTextIn32) {
    text_length_watch watch;
    EXPECT_EQ(watch.lengths(), text_lengths::six_decimals);
    // "%.6f" and "%g": none declined; then one in 32 declined, which it bears.
    for (unsigned declined : {0U, 0U, 9U, 1U})
        ASSERT_EQ(read_window(watch, declined, text_lengths::six_decimals),
                  text_lengths::six_decimals)
            << declined;
    ASSERT_EQ(read_window(watch, 10, text_lengths::six_decimals), text_lengths::steady);
}

TEST(TextLengthWatch, TurnsToMixedLengthsWhereATenthToNineTenthsOfTheTextsRunLong) {
    text_length_watch watch;
    ASSERT_EQ(read_window(watch, 288, text_lengths::six_decimals), text_lengths::steady);
    struct step {
        unsigned long_texts;  // in the window just read
        text_lengths next;
    };
    const std::vector<step> steps = {
        {0, text_lengths::steady},    // "%.9g": none long
        {28, text_lengths::steady},   // just under a tenth
        {288, text_lengths::steady},  // repr: all long
        {260, text_lengths::steady},  // just over nine tenths
        {29, text_lengths::mixed},    // a tenth
    };
    for (const step& s : steps)
        ASSERT_EQ(read_window(watch, s.long_texts, text_lengths::steady), s.next) << s.long_texts;
    // The mixed lengths hold for 15 windows, whatever is counted meanwhile; then one window
    // is read with steady lengths, and 259 long texts (nine tenths) turn it back to mixed.
    for (int w = 0; w < text_length_watch::mixed_windows - 1; ++w)
        ASSERT_EQ(read_window(watch, 0, text_lengths::mixed), text_lengths::mixed) << w;
    ASSERT_EQ(read_window(watch, 0, text_lengths::mixed), text_lengths::steady);
    EXPECT_EQ(read_window(watch, 259, text_lengths::steady), text_lengths::mixed);
}

// After 127 windows read with steady or mixed lengths, a steady window that does not turn
// to mixed lengths is followed by one with six decimals; the windows that turn to mixed
// lengths put it off.
TEST(TextLengthWatch, LooksForSixDecimalsAgainAfter127WindowsReadOtherwise) {
    text_length_watch watch;
    ASSERT_EQ(read_window(watch, 100, text_lengths::six_decimals), text_lengths::steady);
    for (int w = 0; w < text_length_watch::six_decimals_retry - 1; ++w)
        ASSERT_EQ(read_window(watch, 0, text_lengths::steady), text_lengths::steady) << w;
    // The 127th: due now, but this window turns to mixed lengths.
    ASSERT_EQ(read_window(watch, 100, text_lengths::steady), text_lengths::mixed);
    for (int w = 0; w < text_length_watch::mixed_windows - 1; ++w)
        ASSERT_EQ(read_window(watch, 0, text_lengths::mixed), text_lengths::mixed) << w;
    ASSERT_EQ(read_window(watch, 0, text_lengths::mixed), text_lengths::steady);
    ASSERT_EQ(read_window(watch, 0, text_lengths::steady), text_lengths::six_decimals);
    // None declined: it stays so.
    EXPECT_EQ(read_window(watch, 0, text_lengths::six_decimals), text_lengths::six_decimals);
}

}  // namespace
}  // namespace trelquin
