// The entry of trelquin-mesh. On Windows it takes the command line in UTF-16 (wmain), so that
// a path in any script reaches the program; the platform layer hands the arguments on as
// bytes.
#include "mesh/mesh_main.hpp"

#if defined(_WIN32)
#include "platform/platform.hpp"

int wmain(int argc, wchar_t** argv) {
    return trelquin::mesh::mesh_main(argc, trelquin::platform::narrow_arguments(argc, argv));
}
#else
int main(int argc, char** argv) {
    return trelquin::mesh::mesh_main(argc, argv);
}
#endif
