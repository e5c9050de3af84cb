#!/usr/bin/env bash
# Converts one example scene and compares the output with the raw file beside it, byte
# for byte. The raw files were worked out by hand.
#   convert_example.sh TRELQUIN SCENE.pov
set -u
# A cross build runs the binary under the emulator in TRELQUIN_EMULATOR (qemu, wine).
read -ra emulator <<<"${TRELQUIN_EMULATOR:-}"
trelquin=$1
scene=$2
expected=${scene%.pov}.raw
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [[ ! -f $expected ]]; then
    echo "missing $expected: every example needs its raw output beside it"
    exit 1
fi

"${emulator[@]}" "$trelquin" "$scene" >"$work/out.raw" 2>"$work/err"
status=$?
fail=0
if [[ $status -ne 0 ]]; then
    echo "exit status $status, expected 0"
    fail=1
fi
if [[ -s $work/err ]]; then
    echo "unexpected output on standard error:"
    cat "$work/err"
    fail=1
fi
if ! cmp "$expected" "$work/out.raw"; then
    echo "output differs from $expected (- expected, + actual; ^M is a carriage return):"
    diff <(cat -A "$expected") <(cat -A "$work/out.raw") | sed -n '1,40p'
    fail=1
fi
exit $fail
