// The number functions against the C library on typical coordinates: 6 to 9 significant
// digits, up to four digits before the point, about a third of them negative.
//
// Every benchmark works through the same 4096 numbers per iteration; the counter
// time_per_number is the time of one number.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "number/format_coordinate.hpp"
#include "number/number_text.hpp"

namespace {

constexpr int number_count = 4096;

struct coordinates {
    std::vector<double> values;
    std::string text;  // the number texts, each followed by one blank
};

const coordinates& sample() {
    static const coordinates c = [] {
        coordinates out;
        std::mt19937_64 random(1);
        for (int i = 0; i < number_count; ++i) {
            int digits = 6 + static_cast<int>(random() % 4);  // significant digits
            int whole = static_cast<int>(random() % 5);       // digits before the point
            if (whole > digits) whole = digits;
            std::string s;
            if (random() % 3 == 0) s += '-';
            if (whole == 0) s += "0";
            for (int k = 0; k < digits; ++k) {
                if (k == whole) s += '.';
                s += static_cast<char>((k == 0 ? '1' + random() % 9 : '0' + random() % 10));
            }
            out.values.push_back(std::strtod(s.c_str(), nullptr));
            out.text += s;
            out.text += ' ';
        }
        out.text.append(trelquin::number_lookahead, '\0');  // room for the look ahead
        return out;
    }();
    return c;
}

void per_number(benchmark::State& state) {
    state.counters["time_per_number"] = benchmark::Counter(
        number_count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_format_coordinate(benchmark::State& state) {
    const auto& values = sample().values;
    char buffer[64];
    for (auto _ : state) {
        for (double v : values) {
            std::size_t n = trelquin::format_coordinate(v, buffer);
            benchmark::DoNotOptimize(n);
            benchmark::DoNotOptimize(buffer);
        }
    }
    per_number(state);
}
BENCHMARK(BM_format_coordinate);

// As a group is written: most coordinates are kept as the digits of their number text (at
// most five before the point and six after it), the others as scaled integers or doubles;
// each is written with the blank after it.
void BM_format_coordinate_word(benchmark::State& state) {
    static const std::vector<trelquin::coordinate_word> words = [] {
        std::vector<trelquin::coordinate_word> out;
        const std::string& text = sample().text;
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        const auto* end = p + text.size() - trelquin::number_lookahead;
        while (p != end) {
            if (*p == ' ') {
                ++p;
                continue;
            }
            trelquin::number_reader r;
            p = trelquin::read_number_text(r, p, end);
            out.push_back(trelquin::number_word(r));
        }
        return out;
    }();
    char buffer[64];
    for (auto _ : state) {
        for (trelquin::coordinate_word w : words) {
            char* end = trelquin::put_coordinate(w, buffer);
            benchmark::DoNotOptimize(end);
            benchmark::DoNotOptimize(buffer);
        }
    }
    per_number(state);
}
BENCHMARK(BM_format_coordinate_word);

void BM_snprintf_f6(benchmark::State& state) {
    const auto& values = sample().values;
    char buffer[64];
    for (auto _ : state) {
        for (double v : values) {
            int n = std::snprintf(buffer, sizeof buffer, "%.6f", v);
            benchmark::DoNotOptimize(n);
            benchmark::DoNotOptimize(buffer);
        }
    }
    per_number(state);
}
BENCHMARK(BM_snprintf_f6);

// As the scanner reads: the fast face first, the rule for what it leaves; the blank after
// each number is passed over by the next turn.
void BM_read_number(benchmark::State& state) {
    const std::string& text = sample().text;
    for (auto _ : state) {
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        const auto* end = p + text.size() - trelquin::number_lookahead;
        std::uint64_t sum = 0;
        while (p != end) {
            if (*p == ' ') {
                ++p;
                continue;
            }
            trelquin::coordinate_word w;
            if (const unsigned char* stop = trelquin::scan_number_word(p, end, w)) {
                p = stop;
            } else {
                trelquin::number_reader r;
                p = trelquin::read_number_text(r, p, end);
                w = trelquin::number_word(r);
            }
            sum += w;
        }
        benchmark::DoNotOptimize(sum);
    }
    per_number(state);
}
BENCHMARK(BM_read_number);

void BM_strtod(benchmark::State& state) {
    const std::string text = sample().text.c_str();
    for (auto _ : state) {
        const char* p = text.c_str();
        double sum = 0;
        while (*p != '\0') {
            char* end;
            sum += std::strtod(p, &end);
            p = end;
            while (*p == ' ')
                ++p;
        }
        benchmark::DoNotOptimize(sum);
    }
    per_number(state);
}
BENCHMARK(BM_strtod);

}  // namespace

BENCHMARK_MAIN();
