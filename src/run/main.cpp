// The entry. On Windows it takes the command line in UTF-16 (wmain), so that a path in any
// script reaches the program, whatever the ANSI code page; the platform layer hands the
// arguments on as bytes.
#include "run/run.hpp"

#if defined(_WIN32)
#include "platform/platform.hpp"

int wmain(int argc, wchar_t** argv) {
    return trelquin::run(argc, trelquin::platform::narrow_arguments(argc, argv));
}
#else
int main(int argc, char** argv) {
    return trelquin::run(argc, argv);
}
#endif
