#!/bin/sh
# Builds the plain port used as the benchmark yardstick: bench/naive/build.sh [OUTPUT]
# (default: build-bench/naive in the repository).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/../../build-bench/naive}
mkdir -p "$(dirname "$out")"
${CC:-gcc} -O2 -std=c11 -D_POSIX_C_SOURCE=200809L -Wall -Wextra -Wpedantic -o "$out" "$here/naive.c"
