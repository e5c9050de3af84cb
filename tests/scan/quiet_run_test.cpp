// The run of scene text passed over outside triangle bodies ends where the turns, taken one
// at a time, would first meet a character that may change the state.
#include "scan/quiet_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "input/char_source.hpp"

namespace trelquin {
namespace {

// The turns one at a time from p, as the main loop takes them while no triangle is open and
// no number is stored: a brace, '#', '/' or 't' as a turn's character ends the run; a word is
// one turn, and one that reaches the end of the block ends it too, at its first letter;
// every other character is a turn that changes nothing.
std::size_t by_turns(const std::string& text, std::size_t p) {
    std::size_t q = p;
    while (q < text.size()) {
        const auto c = static_cast<unsigned char>(text[q]);
        if (c == '{' || c == '}' || c == '#' || c == '/' || c == 't') return q;
        if (word_chars[c]) {
            std::size_t r = q;
            while (r < text.size() && word_chars[static_cast<unsigned char>(text[r])])
                ++r;
            if (r == text.size()) return q;
            q = r;
            continue;
        }
        ++q;
    }
    return text.size();
}

// The text as a block with the padding after it, in an allocation of its own, so that the
// sanitizers see any read before it; or, with `before` from 0 up, after one byte that must
// not count.
struct block_after {
    block_after(const std::string& text, int before) {
        const std::size_t front = before < 0 ? 0 : 1;
        bytes.assign(front + text.size() + block_padding, 0);
        if (front != 0) bytes[0] = static_cast<unsigned char>(before);
        std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(front));
        first = bytes.data() + front;
        last = first + text.size();
    }
    std::vector<unsigned char> bytes;
    const unsigned char* first;
    const unsigned char* last;
};

// 1 to max_runs runs of a character of `alphabet`: mostly of one, now and then of 1 to
// `longest`, so that long words and long gaps occur.
std::string random_runs(std::mt19937_64& random, const std::string& alphabet, std::size_t max_runs,
                        std::size_t longest) {
    std::string text;
    const std::size_t n = 1 + random() % max_runs;
    for (std::size_t k = 0; k < n; ++k) {
        const char c = alphabet[random() % alphabet.size()];
        text.append(random() % 8 == 0 ? 1 + random() % longest : 1, c);
    }
    return text;
}

// The four answers: the narrow reader's, the wide one's on the machine's lanes (SSE2 where
// the build has it) and on the scalar lanes, and the one the build uses.
struct ends {
    std::size_t narrow, wide, wide_scalar, used;
};

using native_lanes = simd::u8x16<true>;
using scalar_lanes = simd::u8x16<false>;

ends run_ends(const std::string& text, std::size_t p, int before = -1) {
    const block_after block(text, before);
    const unsigned char* first = block.first;
    const unsigned char* last = block.last;
    ends r{};
    const auto at = [&](const unsigned char* q) { return static_cast<std::size_t>(q - first); };
    r.narrow = at(detail::quiet_run_end_narrow(first + p, last));
    r.wide = at(detail::quiet_run_end_wide<native_lanes>(first + p, last));
    r.wide_scalar = at(detail::quiet_run_end_wide<scalar_lanes>(first + p, last));
    r.used = static_cast<std::size_t>(quiet_run_end(first + p, last) - first);
    return r;
}

TEST(QuietRun, EndsWhereATurnMayMatter) {
    struct row {
        std::string text;
        std::size_t end;
    } rows[] = {
        {"abc t", 4},  // a 't' after a blank begins a keyword
        {"tx", 0},     // so does one where the turns begin
        {"at ,", 4},   // a 't' inside a word goes with it
        {"_t ,", 4},   // '_' is part of words
        {"Tt ,", 4},   // as are capital letters
        {"1t", 1},     // digits end words: the number characters are turns of their own
        {"-.5t", 3},   // so do points and minus signs
        {"\xE9t", 1},  // and bytes from 0x80 up
        {"x{", 1},
        {"  }", 2},
        {"a, b # c", 5},
        {"12 / 3", 3},
        {"<1, 2, 3> > <", 13},  // angle brackets do nothing while no triangle is open
        {"sphere <1, 2, 3>, 4 translate", 20},
        {"xyz", 0},  // a word that reaches the end of the block may go on in the next
        {"a b cd", 4},
        {"words,", 6},  // nothing that matters: the whole block
        {"", 0},
        {std::string(40, ' ') + "t", 40},  // past the first sixteen bytes
        {std::string(40, 'a') + "t", 0},
        {std::string(33, 'a') + " " + std::string(20, 'b'), 34},
        {std::string(31, '.') + "#", 31},
        {std::string("\0t", 2), 1},  // the zero byte is a character like any other
    };
    for (const row& r : rows) {
        if (r.text.empty()) continue;
        ASSERT_EQ(by_turns(r.text, 0), r.end) << r.text;  // the model itself
        const ends e = run_ends(r.text, 0);
        EXPECT_EQ(e.narrow, r.end) << r.text;
        EXPECT_EQ(e.wide, r.end) << r.text;
        EXPECT_EQ(e.wide_scalar, r.end) << r.text;
        EXPECT_EQ(e.used, r.end) << r.text;
    }
}

TEST(QuietRun, TheByteBeforeTheStartIsNotLookedAt) {
    // Wherever the run starts, a turn begins there, whatever came before.
    for (unsigned char before : {'a', ' ', '_', 't'}) {
        const ends e = run_ends("t x", 0, before);
        EXPECT_EQ(e.narrow, 0u);
        EXPECT_EQ(e.wide, 0u);
        EXPECT_EQ(e.wide_scalar, 0u);
    }
}

TEST(QuietRun, RandomTextsAgreeWithTheTurns) {
    std::mt19937_64 random(31);
    const std::string alphabet = "tttteexurianglTE_ab  \n\t,;<>{}#/*-.0123456789\"\xE9\x80";
    for (int i = 0; i < 200000; ++i) {
        const std::string text = random_runs(random, alphabet, 80, 20);
        const std::size_t p = random() % text.size();
        const std::size_t expected = by_turns(text, p);
        const ends e = run_ends(text, p, random() % 2 == 0 ? -1 : alphabet[random() % 8]);
        ASSERT_EQ(e.narrow, expected) << p << " in \"" << text << '"';
        ASSERT_EQ(e.wide, expected) << p << " in \"" << text << '"';
        ASSERT_EQ(e.wide_scalar, expected) << p << " in \"" << text << '"';
    }
}

// The same turns while besides no group exists, nothing is pending and no directive is in
// force: a brace only moves the depth and ends no run. Returns the end and what the braces
// before it did to the depth.
struct counted_run {
    std::size_t end;
    std::int64_t depth;
    bool operator==(const counted_run&) const = default;
};

counted_run by_turns_counting_braces(const std::string& text, std::size_t p) {
    std::int64_t depth = 0;
    std::size_t q = p;
    while (q < text.size()) {
        const auto c = static_cast<unsigned char>(text[q]);
        if (c == '#' || c == '/' || c == 't') return {q, depth};
        if (word_chars[c]) {
            std::size_t r = q;
            while (r < text.size() && word_chars[static_cast<unsigned char>(text[r])])
                ++r;
            if (r == text.size()) return {q, depth};
            q = r;
            continue;
        }
        depth += (c == '{') - (c == '}');
        ++q;
    }
    return {text.size(), depth};
}

std::ostream& operator<<(std::ostream& out, const counted_run& r) {
    return out << "end " << r.end << ", depth " << r.depth;
}

// The four answers while braces only count, as run_ends gives them.
struct counted_ends {
    counted_run narrow, wide, wide_scalar, used;
};

counted_ends counted_run_ends(const std::string& text, std::size_t p, int before = -1) {
    const block_after block(text, before);
    const unsigned char* first = block.first;
    const unsigned char* last = block.last;
    const auto at = [&](const unsigned char* q) { return static_cast<std::size_t>(q - first); };
    counted_ends r{};
    r.narrow.end =
        at(detail::quiet_run_end_counting_braces_narrow(first + p, last, r.narrow.depth));
    r.wide.end =
        at(detail::quiet_run_end_counting_braces_wide<native_lanes>(first + p, last, r.wide.depth));
    r.wide_scalar.end = at(detail::quiet_run_end_counting_braces_wide<scalar_lanes>(
        first + p, last, r.wide_scalar.depth));
    r.used.end = at(quiet_run_end_counting_braces(first + p, last, r.used.depth));
    return r;
}

TEST(QuietRun, BracesThatOnlyCountEndNoRun) {
    const std::string opens(5000, '{');
    struct row {
        std::string text;
        counted_run run;
    } rows[] = {
        {"{ } { t", {6, 1}},
        {"{{{#", {3, 3}},
        {"}}/{", {2, -2}},
        {"{#{{{", {1, 1}},  // the braces after the end, in the same sixteen, do not count
        {"a{b}t", {4, 0}},  // a word ends at a brace
        {"{at{", {4, 2}},   // a 't' inside a word goes with it
        {"{ xyz", {2, 1}},  // a word that reaches the end of the block
        {"<1, {2}, 3> {", {13, 1}},
        {std::string(40, ' ') + "{" + std::string(40, ' ') + "t", {81, 1}},
        {opens + "#", {5000, 5000}},  // counts of more than 255 in one place
        {std::string(4100, '}') + std::string(10, '{'), {4110, -4090}},
        {std::string(17, '{') + "}", {18, 16}},
    };
    for (const row& r : rows) {
        ASSERT_EQ(by_turns_counting_braces(r.text, 0), r.run) << r.text;  // the model itself
        const counted_ends e = counted_run_ends(r.text, 0);
        EXPECT_EQ(e.narrow, r.run) << r.text;
        EXPECT_EQ(e.wide, r.run) << r.text;
        EXPECT_EQ(e.wide_scalar, r.run) << r.text;
        EXPECT_EQ(e.used, r.run) << r.text;
    }
}

TEST(QuietRun, RandomTextsWithBracesThatOnlyCountAgreeWithTheTurns) {
    std::mt19937_64 random(47);
    const std::string alphabet = "{{{{}}}}tttexuriangl_ab  \n,<>#/*-.019\"\xE9";
    for (int i = 0; i < 200000; ++i) {
        const std::string text = random_runs(random, alphabet, 120, 40);
        const std::size_t p = random() % text.size();
        const counted_run expected = by_turns_counting_braces(text, p);
        const counted_ends e =
            counted_run_ends(text, p, random() % 2 == 0 ? -1 : alphabet[random() % 12]);
        ASSERT_EQ(e.narrow, expected) << p << " in \"" << text << '"';
        ASSERT_EQ(e.wide, expected) << p << " in \"" << text << '"';
        ASSERT_EQ(e.wide_scalar, expected) << p << " in \"" << text << '"';
        ASSERT_EQ(e.used, expected) << p << " in \"" << text << '"';
    }
}

// A text of 1 to max_size characters drawn from `alphabet`.
std::string random_text(std::mt19937_64& random, const std::string& alphabet,
                        std::size_t max_size) {
    std::string text;
    const std::size_t n = 1 + random() % max_size;
    for (std::size_t k = 0; k < n; ++k)
        text.push_back(alphabet[random() % alphabet.size()]);
    return text;
}

// A long comment: up to `max_lines` lines of up to 80 characters of `filler`, each line
// after a line feed beginning with `leader`, and at a place drawn at random (or nowhere,
// past the end) `end` put in, which may stand across a line feed. The scans of the ends of
// comments pass over most of such a text in their widest steps.
std::string comment_lines(std::mt19937_64& random, const std::string& leader,
                          const std::string& filler, const std::string& end,
                          std::size_t max_lines) {
    std::string text;
    const std::size_t lines = 1 + random() % max_lines;
    for (std::size_t line = 0; line < lines; ++line) {
        text += leader;
        const std::size_t n = random() % 81;
        for (std::size_t k = 0; k < n; ++k)
            text.push_back(filler[random() % filler.size()]);
        text.push_back('\n');
    }
    const std::size_t at = random() % (text.size() + text.size() / 4 + 1);
    if (at < text.size()) text.replace(at, end.size(), end);
    return text;
}

// The text as a block in an allocation of its own, so that the sanitizers see any read
// before it, followed by `at_end` and padding of '/'; places in it as offsets from its start.
struct padded_block {
    padded_block(const std::string& text, unsigned char at_end)
        : bytes(text.size() + block_padding, '/') {
        std::copy(text.begin(), text.end(), bytes.begin());
        bytes[text.size()] = at_end;
        first = bytes.data();
        last = first + text.size();
    }
    std::size_t at(const unsigned char* q) const {
        return q == nullptr ? std::string::npos : static_cast<std::size_t>(q - first);
    }
    std::vector<unsigned char> bytes;
    const unsigned char* first;
    const unsigned char* last;
};

// The end of a block comment, by each face, against the first "*/" of the text from p: both
// characters before the end, none found when the text ends between them. Blocks in an
// allocation of their own, so that the sanitizers see any read before them.
TEST(CommentClose, RandomTextsFindTheFirstStarSlash) {
    std::mt19937_64 random(37);
    const auto check = [](const std::string& text, std::size_t p) {
        const std::size_t found = text.find("*/", p);
        const padded_block block(text, 0);
        const unsigned char* first = block.first;
        const unsigned char* last = block.last;
        const auto at = [&](const unsigned char* q) { return block.at(q); };
        ASSERT_EQ(at(detail::comment_close_narrow(first + p, last)), found) << p << " " << text;
        ASSERT_EQ(at(detail::comment_close_wide<native_lanes>(first + p, last)), found)
            << p << " " << text;
        ASSERT_EQ(at(detail::comment_close_wide<scalar_lanes>(first + p, last)), found)
            << p << " " << text;
        ASSERT_EQ(at(comment_close(first + p, last)), found) << p << " " << text;
    };
    const std::string alphabet = "*****///  a\n";
    for (int i = 0; i < 200000; ++i) {
        const std::string text = random_text(random, alphabet, 70);
        check(text, random() % (text.size() + 1));
        if (HasFatalFailure()) return;
    }
    // Comments of many lines that each begin with a star, the end anywhere in them or
    // nowhere, and searched from near their start.
    for (int i = 0; i < 20000; ++i) {
        const std::string text = comment_lines(random, " * ", "ab */*", "*/", 12);
        check(text, random() % std::min<std::size_t>(text.size() + 1, 40));
        if (HasFatalFailure()) return;
    }
}

// Past a run of line comments, by each face, against the line feeds of the text one at a
// time: the first from p whose next two characters are not "//" before the end ends the run;
// where none does, the search goes on in the next block from after the last "//" passed.
TEST(LineComments, RandomTextsEndAtTheFirstLineFeedWithoutACommentAfterIt) {
    std::mt19937_64 random(41);
    const auto check = [](const std::string& text, std::size_t p) {
        std::size_t expected = std::string::npos;
        std::size_t inside = p;
        for (std::size_t h = text.find('\n', p); h != std::string::npos;
             h = text.find('\n', h + 1)) {
            if (h + 2 < text.size() && text[h + 1] == '/' && text[h + 2] == '/') {
                inside = h + 3;
                continue;
            }
            expected = h + 1;
            break;
        }
        // The padding, and the byte at the end too, hold what would continue a comment,
        // were they looked at.
        const padded_block block(text, '/');
        const unsigned char* first = block.first;
        const unsigned char* last = block.last;
        const auto at = [&](const unsigned char* q) { return block.at(q); };
        const unsigned char* from = nullptr;
        ASSERT_EQ(at(detail::line_comments_end_narrow(first + p, last, from)), expected)
            << p << " " << text;
        if (expected == std::string::npos) {
            ASSERT_EQ(at(from), inside) << p << " " << text;
        }
        ASSERT_EQ(at(detail::line_comments_end_wide<native_lanes>(first + p, last, from)), expected)
            << p << " " << text;
        if (expected == std::string::npos) {
            ASSERT_EQ(at(from), inside) << p << " " << text;
        }
        ASSERT_EQ(at(detail::line_comments_end_wide<scalar_lanes>(first + p, last, from)), expected)
            << p << " " << text;
        if (expected == std::string::npos) {
            ASSERT_EQ(at(from), inside) << p << " " << text;
        }
        ASSERT_EQ(at(line_comments_end(first + p, last, from)), expected) << p << " " << text;
    };
    const std::string alphabet = "\n\n\n////  a*t{";
    for (int i = 0; i < 200000; ++i) {
        const std::string text = random_text(random, alphabet, 90);
        check(text, random() % (text.size() + 1));
        if (HasFatalFailure()) return;
    }
    // Runs of many line comments, broken anywhere or nowhere by a line feed that no "//"
    // follows (a single '/' and a letter, or the rest of a line put in after it); searched
    // from near their start. The line feed that ends the text ends the run too.
    for (int i = 0; i < 20000; ++i) {
        const std::string text = comment_lines(random, "//", "ab /", i % 2 ? "\n/x" : "\n", 12);
        check(text, random() % std::min<std::size_t>(text.size() + 1, 40));
        if (HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace trelquin
