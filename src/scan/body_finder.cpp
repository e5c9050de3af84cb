/*
 * Searches one block for triangle and texture bodies, keeps them in the block's slot, and lends
 * out pointers into that slot, good only until it is searched again.
 */
#include "scan/body_finder.hpp"

namespace trelquin {

std::size_t body_finder::find_in(std::size_t slot, const unsigned char* first,
                                 const unsigned char* last, const search_watch& watch) noexcept {
    block_finds& f = finds_[slot];
    try {
        find_bodies(first, last, f.bodies, f.doubles, &watch, &f.lengths);
        // Overtaken: the scan reads the block itself.
        if (watch.overtaken()) {
            // The textures are still those of the slot's previous search, as find_textures has not
            // run yet; left in place, they would pass for this block's.
            f.bodies.clear();
            f.textures.clear();
            return 0;
        }
        find_textures(first, last, f.textures, f.texts);
    } catch (...) {
        // Without room for what was found, the scan reads the block itself.
        f.bodies.clear();
        f.textures.clear();
        return 0;
    }
    // Counts bytes of text, not bodies: two bodies of 60 bytes and a texture of 30 give 150.
    std::size_t found = 0;
    for (const found_body& b : f.bodies)
        found += b.length;
    for (const found_texture& t : f.textures)
        found += static_cast<std::size_t>(t.end - t.start);
    return found;
}

found_cursor body_finder::cursor(std::size_t slot) const {
    const block_finds& f = finds_[slot];
    return {f.bodies.data(),   f.bodies.data() + f.bodies.size(),     f.doubles.data(),
            f.textures.data(), f.textures.data() + f.textures.size(), f.texts.data()};
}

}  // namespace trelquin
