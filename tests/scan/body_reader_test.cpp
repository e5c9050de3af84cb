#include "scan/body_reader.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "../number/number_faces.hpp"

namespace trelquin {
namespace {

// A body read as its turns read it, each number by the rule: where the run stops and the
// slots and doubles it leaves. A number the rule does not read to its end within the block,
// or that no face must take, stops the run before it.
struct body_model {
    detail::body_outcome outcome;
    std::vector<std::uint64_t> slots;
    std::vector<coordinate_word> doubles;
};

const unsigned char* skip(const unsigned char* p) {
    while (*p == ' ' || *p == ',' || *p == '\t' || *p == '\n')
        ++p;
    return p;
}

body_model read_by_the_turns(const unsigned char* p, const unsigned char* e) {
    body_model m{{p, 0, 0, 0, false}, {}, {}};
    const unsigned char* resume = p;
    auto stop = [&](int vertex, int component, bool in_angle) {
        m.outcome = {resume, 0, static_cast<std::uint8_t>(vertex),
                     static_cast<std::uint8_t>(component), in_angle};
        return m;
    };
    for (int vertex = 0; vertex < 3; ++vertex) {
        const unsigned char* q = skip(resume);
        if (*q != '<') return stop(vertex, 0, false);
        resume = q + 1;
        for (int component = 0; component < 3; ++component) {
            q = skip(resume);
            const faces::rule_reading r = faces::read_by_the_rule(q, e);
            if (!r.must_take) return stop(vertex, component, true);
            if (is_decimal_word(r.word)) {
                m.slots.push_back(r.word & ((std::uint64_t{1} << 48) - 1));
            } else {
                m.doubles.push_back(r.word);
                m.slots.push_back(record_slot::of_double(m.doubles.size() - 1));
            }
            resume = r.stop;
        }
        q = skip(resume);
        if (*q != '>') return stop(vertex, 3, true);
        resume = q + 1;
    }
    return stop(3, 0, false);
}

std::string random_number(std::mt19937_64& rng) {
    static const char* const odd[] = {"17592186.044416",
                                      "-5.64383e+07",
                                      "1e12",
                                      "4e400",
                                      "-INF",
                                      "1.0000005",
                                      "-.5",
                                      "5.",
                                      "2.5e-7",
                                      "3.0616169978683826e-17",
                                      "-",
                                      "."};
    std::uniform_int_distribution<int> ten(0, 9);
    if (ten(rng) == 0) return odd[rng() % std::size(odd)];
    std::string n = ten(rng) < 4 ? "-" : "";
    for (int i = static_cast<int>(rng() % 6); i > 0; --i)
        n += static_cast<char>('0' + ten(rng));
    if (ten(rng) < 9) {
        n += '.';
        // Six decimals mostly, as exporters write them; seven and eight (a tie now and then),
        // and the long ones of the shortest round trip.
        static const int lengths[] = {6, 6, 6, 1, 3, 7, 8, 9, 13, 16, 17, 25};
        const int decimals = lengths[rng() % std::size(lengths)];
        for (int i = 0; i < decimals; ++i)
            n += static_cast<char>('0' + ten(rng));
        if (decimals >= 7 && ten(rng) < 3) n[n.size() - 1] = '5';
    }
    if (n.empty() || n == "-") n += '0';
    return n;
}

// Every face of the body reader (one for each configuration of the number lexer) reads a
// body as its turns read it: random bodies in the common form, with numbers of every style
// and now and then a character that stops the run, the block ending anywhere in them.
TEST(BodyReader, EveryFaceReadsABodyAsItsTurns) {
    std::mt19937_64 rng(36);
    static const char* const separators[] = {" ", ", ", ",", "\n    ", "\t", "", ",\n"};
    static const char* const stoppers[] = {"}", "x", "+1", "/", "<"};
    for (int round = 0; round < 20000; ++round) {
        std::string text = " ";
        for (int v = 0; v < 3; ++v) {
            text += std::string(separators[rng() % std::size(separators)]) + "<";
            for (int k = 0; k < 3; ++k) {
                text += separators[rng() % std::size(separators)];
                text += random_number(rng);
                if (k < 2) text += ',';
            }
            text += std::string(separators[rng() % std::size(separators)]) + ">";
            if (rng() % 40 == 0) text += stoppers[rng() % std::size(stoppers)];
        }
        text += " }";
        std::vector<unsigned char> block(text.begin(), text.end());
        // The block ends after the body mostly, else anywhere in it.
        const std::size_t end = rng() % 4 == 0 ? rng() % text.size() : text.size();
        block.resize(text.size() + block_padding);
        std::fill(block.begin() + static_cast<std::ptrdiff_t>(end), block.end(), 0);
        const unsigned char* p = block.data();
        const body_model expected = read_by_the_turns(p, p + end);
        faces::for_each_lexer([&]<lexer_config C>() {
            unsigned char slots[sizeof triangle_rec::slots] = {};
            std::vector<coordinate_word> doubles;
            const detail::body_outcome b = detail::read_body<C>(p, p + end, slots, doubles);
            const std::string where = faces::name_of(C) + "\n" + text.substr(0, end);
            ASSERT_EQ(b.resume - p, expected.outcome.resume - p) << where;
            ASSERT_EQ(b.vertex, expected.outcome.vertex) << where;
            ASSERT_EQ(b.component, expected.outcome.component) << where;
            ASSERT_EQ(b.in_angle, expected.outcome.in_angle) << where;
            for (std::size_t k = 0; k < expected.slots.size(); ++k) {
                const std::uint64_t slot = load_little_64(slots + triangle_rec::slot_bytes * k) &
                                           ((std::uint64_t{1} << 48) - 1);
                ASSERT_EQ(slot, expected.slots[k]) << "slot " << k << ", " << where;
            }
            ASSERT_EQ(doubles, expected.doubles) << where;
        });
    }
}

}  // namespace
}  // namespace trelquin
