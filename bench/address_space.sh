#!/usr/bin/env bash
# The address space a conversion needs: the smallest limit on it (RLIMIT_AS, to the MiB) under
# which the conversion of a scene still completes with the same output, on one CPU and on the
# CPUs given (the thread budget follows the CPUs the process may use).
#
#   bench/address_space.sh BINARY SCENE [CPU_LIST]
#
# CPU_LIST is a taskset list (default: every CPU of the machine). Each limit is found by
# bisection between 1 MiB and 4 GiB, a conversion per step.
set -euo pipefail

binary=${1:?usage: bench/address_space.sh BINARY SCENE [CPU_LIST]}
scene=${2:?usage: bench/address_space.sh BINARY SCENE [CPU_LIST]}
cpus=${3:-0-$(($(nproc --all) - 1))}

reference=$("$binary" "$scene" | sha256sum)

completes() {  # completes CPU_LIST LIMIT_MIB
    local out
    out=$(prlimit --as=$(($2 << 20)) taskset -c "$1" "$binary" "$scene" 2>/dev/null | sha256sum) &&
        [ "$out" = "$reference" ]
}

smallest() {  # smallest CPU_LIST
    local low=1 high=4096
    while [ $((high - low)) -gt 1 ]; do
        local mid=$(((low + high) / 2))
        if completes "$1" "$mid"; then high=$mid; else low=$mid; fi
    done
    echo "$high"
}

one=$(smallest 0)
all=$(smallest "$cpus")
echo "$(basename "$scene"): one CPU $one MiB, CPUs $cpus $all MiB ($(awk "BEGIN { printf \"%.2f\", $all / $one }") times)"
