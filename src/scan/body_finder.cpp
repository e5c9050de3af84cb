#include "scan/body_finder.hpp"

namespace trelquin {

bool body_finder::annotate(std::size_t slot, const unsigned char* first,
                           const unsigned char* last) noexcept {
    block_finds& f = finds_[slot];
    try {
        find_bodies(first, last, f.bodies);
        find_textures(first, last, f.textures, f.texts);
        return true;
    } catch (...) {
        // Without room for what was found, the scan reads the block itself.
        f.bodies.clear();
        f.textures.clear();
        return false;
    }
}

found_cursor body_finder::cursor(std::size_t slot) const {
    const block_finds& f = finds_[slot];
    return {f.bodies.data(), f.bodies.data() + f.bodies.size(), f.textures.data(),
            f.textures.data() + f.textures.size(), f.texts.data()};
}

}  // namespace trelquin
