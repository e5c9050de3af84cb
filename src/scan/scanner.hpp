// The scanner: one pass over the scene, one action per character.
#pragma once

#include "input/char_source.hpp"
#include "scan/scan_state.hpp"

namespace trelquin {

// Where the scanner hands each group it closes. The output implements it.
class group_sink {
  public:
    virtual ~group_sink() = default;
    // At the closing brace that brings the depth to 0 while the group exists: the group is
    // written (now or later) and `group` left without an open group.
    virtual void close_group(triangle_group& group) = 0;
};

// Runs the main loop until end of input. Closed groups go to `out`. Reports nothing;
// failures of the platform (read_failure, the sink's write failures, std::bad_alloc) pass
// through.
void scan_scene(char_source& src, scan_state& st, group_sink& out);

}  // namespace trelquin
