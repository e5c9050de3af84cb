#!/usr/bin/env bash
# Converts one example scene and compares the output with the raw file beside it, byte
# for byte. The raw files were worked out by hand.
#   convert_example.sh TRELQUIN SCENE.pov
set -u
source "$(dirname "$0")/converted.sh"
trelquin=$1
scene=$2
expected=${scene%.pov}.raw

if [[ ! -f $expected ]]; then
    echo "missing $expected: every example needs its raw output beside it"
    exit 1
fi

convert "$trelquin" "$scene" "$work/out.raw"
if ! cmp "$expected" "$work/out.raw"; then
    echo "output differs from $expected (- expected, + actual; ^M is a carriage return):"
    diff <(cat -A "$expected") <(cat -A "$work/out.raw") | sed -n '1,40p'
    fail=1
fi
exit $fail
