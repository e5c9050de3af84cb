// Writing finished groups in the raw format.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "output/raw_writer.hpp"
#include "scan/triangle_table.hpp"

namespace trelquin {

// At the closing brace that brings the depth to 0 while a group exists: writes each
// triangle of the group, preceded by its texture line unless the triangle written just
// before carried the same text (`last_texture`, which it then updates), then releases the
// group. Every line ends in a carriage return and a line feed.
void flush_group(triangle_group& group, std::optional<std::string>& last_texture, raw_writer& out);

// Where the texture lines of a run of records stand before its first record: the text
// written last (nullptr: none, or the triangle before carried none) and the handle of the
// record just before within the same stored group (no_texture: none).
struct texture_line_state {
    std::string_view last;  // none when its data() is null
    texture_ref previous = no_texture;
};

// The state before the first closed record, from the text of the triangle written last.
texture_line_state texture_state_at_start(const std::optional<std::string>& last_texture);

// The state after record i - 1 of `group`, for a run that starts at record i > 0.
texture_line_state texture_state_before(const triangle_group& group, std::int64_t i);

// Writes the closed groups of `group` (not the open one) as flush_group does, starting
// from the text of the triangle written last, which it then updates.
void write_closed_groups(const triangle_group& group, std::optional<std::string>& last_texture,
                         raw_writer& out);

// The text of the triangle written last after a run that ended in `state`.
void keep_last_texture(std::optional<std::string>& last_texture, texture_line_state state);

// Writes records [begin, end) of `group` (counted from its first closed record) as
// flush_group does; returns the state after them.
texture_line_state write_records(const triangle_group& group, std::int64_t begin, std::int64_t end,
                                 texture_line_state state, raw_writer& out);

}  // namespace trelquin
