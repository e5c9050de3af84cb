#!/usr/bin/env bash
# POV-Ray parses and renders the example at 8 by 6 pixels, without a display or an image
# file, and reports no parse warning: the examples are real scenes.
#   povray_example.sh POVRAY SCENE.pov
set -u
povray=$1
scene=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A private home keeps a user's own POV-Ray settings out of the test.
cd "$work" || exit 1
HOME=$work "$povray" +W8 +H6 -D -F +I"$scene" >"$work/log" 2>&1
status=$?
if [[ $status -ne 0 ]]; then
    echo "povray ended with status $status:"
    grep -iE -A3 'error' "$work/log" || tail -20 "$work/log"
    exit 1
fi
if grep -qE 'Parse Warning|Possible Parse Error' "$work/log"; then
    echo "povray warned about the scene:"
    grep -E -A4 'Parse Warning|Possible Parse Error' "$work/log"
    exit 1
fi
exit 0
