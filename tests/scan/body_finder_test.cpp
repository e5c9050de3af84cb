#include "scan/body_finder.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace trelquin {
namespace {

using detail::text_lengths;

// Windows of 32 bodies, each window with all its long texts in one body: the lengths the
// watch gives for the next window after each one. 288 texts in a window; a tenth is 28.8,
// nine tenths 259.2.
TEST(TextLengthWatch, TurnsToMixedLengthsWhereATenthToNineTenthsOfTheTextsRunLong) {
    struct step {
        unsigned long_texts;  // in the window just read
        text_lengths next;
    };
    const std::vector<step> steps = {
        {0, text_lengths::steady},    // "%.6f": none long
        {28, text_lengths::steady},   // just under a tenth
        {288, text_lengths::steady},  // repr: all long
        {260, text_lengths::steady},  // just over nine tenths
        {29, text_lengths::mixed},    // a tenth
    };
    text_length_watch watch;
    for (const step& s : steps) {
        ASSERT_EQ(watch.lengths(), text_lengths::steady);
        watch.body_read(s.long_texts);
        for (int b = 1; b < text_length_watch::window; ++b) {
            ASSERT_EQ(watch.lengths(), text_lengths::steady) << s.long_texts;
            watch.body_read(0);
        }
        ASSERT_EQ(watch.lengths(), s.next) << s.long_texts;
    }
    // The mixed lengths hold for 15 windows, whatever is counted meanwhile; then one window
    // is read with steady lengths, and 259 long texts (nine tenths) turn it back to mixed.
    for (int w = 0; w < text_length_watch::mixed_windows; ++w)
        for (int b = 0; b < text_length_watch::window; ++b) {
            ASSERT_EQ(watch.lengths(), text_lengths::mixed) << w << " " << b;
            watch.body_read(0);
        }
    ASSERT_EQ(watch.lengths(), text_lengths::steady);
    for (int b = 0; b < text_length_watch::window; ++b)
        watch.body_read(b == 0 ? 259 : 0);
    EXPECT_EQ(watch.lengths(), text_lengths::mixed);
}

}  // namespace
}  // namespace trelquin
