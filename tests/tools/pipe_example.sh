#!/usr/bin/env bash
# Reading the scene from standard input through /dev/stdin, redirected from a file and
# from a pipe, gives the same bytes as reading the file by name.
#   pipe_example.sh TRELQUIN SCENE.pov
set -u
# A cross build runs the binary under the emulator in TRELQUIN_EMULATOR (qemu, wine).
read -ra emulator <<<"${TRELQUIN_EMULATOR:-}"
trelquin=$1
scene=$2
expected=${scene%.pov}.raw
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail=0
"${emulator[@]}" "$trelquin" /dev/stdin <"$scene" >"$work/redirected.raw"
status=$?
if [[ $status -ne 0 ]]; then
    echo "trelquin /dev/stdin < scene: exit status $status, expected 0"
    fail=1
fi
if ! cmp "$expected" "$work/redirected.raw"; then
    echo "trelquin /dev/stdin < scene: output differs from $expected"
    fail=1
fi

cat "$scene" | "${emulator[@]}" "$trelquin" /dev/stdin >"$work/piped.raw"
status=${PIPESTATUS[1]}
if [[ $status -ne 0 ]]; then
    echo "cat scene | trelquin /dev/stdin: exit status $status, expected 0"
    fail=1
fi
if ! cmp "$expected" "$work/piped.raw"; then
    echo "cat scene | trelquin /dev/stdin: output differs from $expected"
    fail=1
fi
exit $fail
