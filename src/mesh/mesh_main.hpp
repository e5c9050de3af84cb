// The program trelquin-mesh: reads the command line, converts, and alone reports a failure, as
// "trelquin-mesh: PATH: what is wrong" on standard error. Returns the exit status: 0 done,
// 1 a failure (nothing written), 2 a wrong command line.
#pragma once

namespace trelquin::mesh {

// `argv`: argc arguments, argument 0 first, the paths as open_input takes them; null when
// there was no memory for them.
int mesh_main(int argc, char** argv);

}  // namespace trelquin::mesh
