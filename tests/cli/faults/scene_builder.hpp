// Scenes made for the fault tests, each written together with the exact output that the rules
// give for it: every coordinate is one of a few number texts whose output text is known, every
// texture body is written with single blanks, so that its text is the body itself, and the
// texture lines follow the rule of the triangle written last. Where each group closes is kept,
// so that the output of a read that fails after n bytes is known too.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace faults {

// A coordinate: its text in the scene and its text in the output.
struct coordinate {
    std::string_view in;
    std::string_view out;
};

// Number texts of the forms that scenes hold, none near a rounding boundary of the sixth
// decimal.
inline constexpr coordinate number_forms[] = {
    {"0", "0.000000"},
    {"-0", "-0.000000"},
    {"1", "1.000000"},
    {".5", "0.500000"},
    {"-.25", "-0.250000"},
    {"3.", "3.000000"},
    {"1e2", "100.000000"},
    {"2.5E-1", "0.250000"},
    {"1.5e+3", "1500.000000"},
    {"-7.125", "-7.125000"},
    {"0.000001", "0.000001"},
    {"123456.75", "123456.750000"},
    {"1234567", "1234567.000000"},
    {"-42", "-42.000000"},
    {"9.87654321", "9.876543"},
    {"-3.14159", "-3.141590"},
    {"12345678.123456789", "12345678.123457"},
    {"0.1", "0.100000"},
};
inline constexpr std::size_t number_form_count = sizeof number_forms / sizeof number_forms[0];

struct scene_triangle {
    std::array<std::string, 9> in;
    std::array<std::string, 9> out;
    int layout = 0;                  // how the three vectors are spaced (0 to 4)
    std::optional<std::string> own;  // a texture body inside the triangle, after its vectors
};

// A small deterministic generator, the same on every platform.
class draw {
  public:
    explicit draw(std::uint64_t seed) : state_(seed * 2 + 1) {}
    std::uint64_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }

  private:
    std::uint64_t state_;
};

class scene_builder {
  public:
    std::string scene;
    std::string expected;
    // For each top-level group that closes: the offset of its closing brace in the scene and
    // the size of the expected output once its lines are written.
    struct close_point {
        std::size_t brace;
        std::size_t output;
    };
    std::vector<close_point> closes;

    // The expected output of a conversion that reads the first n bytes of the scene only.
    std::string output_of_first(std::size_t n) const {
        std::size_t size = 0;
        for (const close_point& c : closes)
            if (c.brace < n) size = c.output;
        return expected.substr(0, size);
    }

    // A triangle of number forms drawn by `d`, its first coordinate the whole number i.
    static scene_triangle triangle(draw& d, std::int64_t i, int layout) {
        scene_triangle t;
        for (std::size_t k = 0; k < 9; ++k) {
            const coordinate& c = number_forms[d.below(number_form_count)];
            t.in[k] = c.in;
            t.out[k] = c.out;
        }
        t.in[0] = std::to_string(i);
        t.out[0] = std::to_string(i) + ".000000";
        t.layout = layout;
        return t;
    }

    // A texture body of about `size` bytes (at least 64, or a few under 16) that tells `id`
    // apart; its text is the body itself.
    static std::string texture_body(std::int64_t id, std::size_t size) {
        if (size < 16) return "T" + std::to_string(id) + " ";
        std::string body = "pigment { color rgb <0." + std::to_string(id) +
                           ", 0.5, 1> } finish { ambient 0.1 diffuse 0.7 }";
        static constexpr std::string_view words[] = {"normal", "{", "bumps", "0.4", "scale",
                                                     "0.2",    "}", "phong", "1",   "#if"};
        std::size_t w = 0;
        // The words go on to a whole round of ten, or at least past the brace they open.
        for (; body.size() < size || (w % 10 >= 2 && w % 10 <= 6); ++w) {
            body += ' ';
            body += words[w % 10];
        }
        body += ' ';
        return body;
    }

    // A top-level group: `wrapper` { the triangles, then a texture body for every triangle
    // without one } with the triangles inside an inner object when `nested`.
    void group(std::string_view wrapper, const std::vector<scene_triangle>& triangles,
               const std::optional<std::string>& group_texture = std::nullopt,
               bool nested = false) {
        scene += wrapper;
        scene += " {\n";
        if (nested) scene += "  object {\n";
        for (const scene_triangle& t : triangles) {
            scene += "  triangle { ";
            scene += vectors(t);
            if (t.own) {
                scene += " texture {";
                scene += *t.own;
                scene += "}";
            }
            scene += " }\n";
        }
        if (nested) scene += "  }\n";
        if (group_texture) {
            scene += "  texture {";
            scene += *group_texture;
            scene += "}\n";
        }
        closes.push_back({scene.size(), 0});
        scene += "}\n";
        for (const scene_triangle& t : triangles)
            line(t, t.own ? t.own : group_texture);
        closes.back().output = expected.size();
    }

    // Text that gives no line: comments, a directive with braces, objects without triangles.
    void filler(draw& d) {
        switch (d.below(5)) {
            case 0:
                scene += "// a line comment: triangle { <9, 9, 9>, <9, 9, 9>, <9, 9, 9> } }\n";
                break;
            case 1:
                scene += "/* a block comment { triangle { <1, 2, 3> } texture { T } ** */\r\n";
                break;
            case 2:
                scene += "#declare Red = texture { pigment { rgb <1, 0, 0> } }\n";
                break;
            case 3:
                scene += "sphere { <1, 2, 3>, 4 texture { pigment { rgb 1 } } }\n";
                break;
            default:
                scene += "box { <0, 0, 0>, <1, 1, 1> } /* 1 } */ camera { location <0, 2, -3> }\n";
                break;
        }
    }

    // Groups of every kind, drawn by `d`, until the scene holds `size` bytes.
    void mixed_groups(draw& d, std::size_t size, std::int64_t& counter) {
        static constexpr std::string_view wrappers[] = {"union", "mesh", "object", "merge"};
        while (scene.size() < size) {
            filler(d);
            std::vector<scene_triangle> triangles;
            const std::size_t n = 1 + d.below(12);
            const std::string shared = texture_body(counter % 7, 40);
            for (std::size_t k = 0; k < n; ++k) {
                scene_triangle t = triangle(d, counter++, static_cast<int>(d.below(5)));
                // Some texts shared, some repeated from the group before, some none.
                switch (d.below(4)) {
                    case 0:
                        t.own = shared;
                        break;
                    case 1:
                        t.own = texture_body(counter, 30 + d.below(200));
                        break;
                    default:
                        break;
                }
                triangles.push_back(std::move(t));
            }
            std::optional<std::string> after;
            if (d.below(3) == 0) after = texture_body(counter % 5, 60);
            group(wrappers[d.below(4)], triangles, after, d.below(4) == 0);
        }
    }

  private:
    static std::string vectors(const scene_triangle& t) {
        const auto& c = t.in;
        auto v = [&](int k, std::string_view sep) {
            return "<" + c[3 * k] + std::string(sep) + c[3 * k + 1] + std::string(sep) +
                   c[3 * k + 2] + ">";
        };
        switch (t.layout) {
            case 1:
                return v(0, ",") + v(1, ",") + v(2, ",");
            case 2:
                return "\n    " + v(0, ", ") + ",\n    " + v(1, ", ") + ",\r\n    " + v(2, ", ") +
                       "\n  ";
            case 3:
                return "< " + c[0] + " , " + c[1] + " , " + c[2] + " > , < " + c[3] + " , " + c[4] +
                       " , " + c[5] + " > , < " + c[6] + " , " + c[7] + " , " + c[8] + " >";
            case 4:
                return v(0, ",\t") + "\t" + v(1, ", ") + "\t" + v(2, ", ");
            default:
                return v(0, ", ") + ", " + v(1, ", ") + ", " + v(2, ", ");
        }
    }

    // The lines of one triangle: its texture line unless the triangle written just before
    // carried the same text, then its nine coordinates.
    void line(const scene_triangle& t, const std::optional<std::string>& text) {
        if (text && (!last_text_ || *last_text_ != *text)) {
            expected += *text;
            expected += "\r\n";
        }
        last_text_ = text;
        for (std::size_t k = 0; k < 9; ++k) {
            expected += t.out[k];
            expected += k == 8 ? "\r\n" : " ";
        }
    }

    std::optional<std::string> last_text_;
};

// The scene the sweeps run on: a run of one-triangle objects with long texture texts, a mesh
// big enough to be formatted in slices, a few texture lines about as long as the output
// buffer, and groups of every kind; `size` bytes or a little more.
inline scene_builder build_sweep_scene(std::size_t size, std::int64_t objects, std::int64_t mesh,
                                       bool long_texts = true) {
    scene_builder b;
    draw d(size);
    std::int64_t counter = 0;
    for (std::int64_t i = 0; i < objects; ++i) {
        scene_triangle t = scene_builder::triangle(d, counter++, 0);
        b.group("object", {t}, scene_builder::texture_body(i, 250));
    }
    std::vector<scene_triangle> triangles;
    for (std::int64_t i = 0; i < mesh; ++i)
        triangles.push_back(scene_builder::triangle(d, counter++, static_cast<int>(i % 5)));
    b.group("mesh", triangles, scene_builder::texture_body(-1, 30));
    // Texture lines around the size of the output buffer (256 KiB), and past it.
    for (std::size_t long_text :
         long_texts ? std::vector<std::size_t>{std::size_t{1} << 17, (std::size_t{1} << 18) - 3,
                                               (std::size_t{1} << 18) + 5000}
                    : std::vector<std::size_t>{}) {
        scene_triangle t = scene_builder::triangle(d, counter++, 0);
        t.own = scene_builder::texture_body(counter, long_text);
        b.group("union", {t, scene_builder::triangle(d, counter++, 1)});
    }
    b.mixed_groups(d, size, counter);
    return b;
}

}  // namespace faults
