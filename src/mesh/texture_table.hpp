// The distinct texture texts of one input, numbered from 0 in the order they first come, each
// with its plain colour (texture_colour.hpp).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "mesh/texture_colour.hpp"

namespace trelquin::mesh {

struct texture_entry {
    std::string text;
    std::optional<colour> plain;
};

class texture_table {
  public:
    // The number of `text`, taken in when it is new.
    std::size_t add(std::string_view text);

    const texture_entry& operator[](std::size_t i) const { return entries_[i]; }
    std::size_t size() const { return entries_.size(); }

  private:
    std::vector<texture_entry> entries_;
    std::unordered_map<std::string, std::size_t> numbers_;
};

}  // namespace trelquin::mesh
