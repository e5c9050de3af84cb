#include "mesh/mesh_main.hpp"
#include "platform/platform.hpp"

int main(int argc, char** argv) {
    return trelquin::mesh::mesh_main(trelquin::platform::utf8_arguments(argc, argv));
}
