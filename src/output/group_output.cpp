#include "output/group_output.hpp"

#include "number/format_coordinate.hpp"
#include "scan/record_slot.hpp"

namespace trelquin {

namespace {

constexpr std::size_t max_triangle_line = 9 * (max_coordinate_text + 1) + 1;
static_assert(max_triangle_line <= raw_writer::min_capacity);

void write_triangle_line(raw_writer& out, const triangle_group& group, const triangle_rec& rec) {
    char* p = out.reserve(max_triangle_line);
#pragma GCC unroll 9
    for (int k = 0; k < 9; ++k) {
        const std::uint64_t slot = rec.slot(k);
        p = record_slot::holds_digit_word(slot) ? put_digit_word(slot, p)
                                                : put_coordinate(group.coordinate(rec, k), p);
    }
    // The line end takes the place of the last coordinate's blank.
    out.commit(put_line_end(p - 1));
}

}  // namespace

texture_line_state texture_state_at_start(const std::optional<std::string>& last_texture) {
    return {last_texture ? std::string_view(*last_texture) : std::string_view(), no_texture};
}

texture_line_state texture_state_before(const triangle_group& group, std::int64_t i) {
    const texture_ref ref = group.texture_of(i - 1);
    return {ref != no_texture ? group.text(ref) : std::string_view(), ref};
}

texture_line_state write_records(const triangle_group& group, std::int64_t begin, std::int64_t end,
                                 texture_line_state state, raw_writer& out) {
    // `last` is where the text of the triangle written last is kept; when a record holds
    // the same handle as the one before, its text is that one.
    std::string_view last = state.last;
    texture_ref previous = state.previous;
    group.for_each_record_and_text(begin, end, [&](const triangle_rec& rec, texture_ref ref) {
        if (ref != no_texture) {
            if (ref != previous) {
                const std::string_view text = group.text(ref);
                if (last.data() == nullptr || last != text)
                    out.write_line(text.data(), text.size());
                last = text;
            }
        } else {
            last = std::string_view();
        }
        previous = ref;
        write_triangle_line(out, group, rec);
    });
    return {last, previous};
}

void keep_last_texture(std::optional<std::string>& last_texture, texture_line_state state) {
    if (state.last.data() == nullptr)
        last_texture.reset();
    else if (!last_texture || state.last.data() != last_texture->data())
        last_texture = std::string(state.last);
}

void write_closed_groups(const triangle_group& group, std::optional<std::string>& last_texture,
                         raw_writer& out) {
    // The text of the triangle written last: last_texture until a record changes it, then
    // the group's own copy, taken over at the end.
    const texture_line_state state =
        write_records(group, 0, group.sealed(), texture_state_at_start(last_texture), out);
    keep_last_texture(last_texture, state);
}

void flush_group(triangle_group& group, std::optional<std::string>& last_texture, raw_writer& out) {
    group.seal();
    write_closed_groups(group, last_texture, out);
    group.clear();
}

}  // namespace trelquin
