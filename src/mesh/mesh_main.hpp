// The program trelquin-mesh: reads the command line, converts, and alone reports a failure, as
// "trelquin-mesh: PATH: what is wrong" on standard error. Returns the exit status: 0 done,
// 1 a failure (nothing written), 2 a wrong command line.
#pragma once

#include <string>
#include <vector>

namespace trelquin::mesh {

// `arguments`: argument 0 first, as UTF-8.
int mesh_main(const std::vector<std::string>& arguments);

}  // namespace trelquin::mesh
