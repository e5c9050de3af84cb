/*
 * Numbers texts through a hash map that holds each one's index in entries_, reading the colour
 * only when a text is new.
 */
#include "mesh/texture_table.hpp"

namespace trelquin::mesh {

std::size_t texture_table::add(std::string_view text) {
    const auto [at, fresh] = numbers_.try_emplace(std::string(text), entries_.size());
    if (fresh) entries_.push_back({std::string(text), plain_colour(text)});
    return at->second;
}

}  // namespace trelquin::mesh
