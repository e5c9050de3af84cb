/*
 * Hands the command line to trelquin::run and returns its exit status.
 */
#include "run/run.hpp"

int main(int argc, char** argv) {
    return trelquin::run(argc, argv);
}
