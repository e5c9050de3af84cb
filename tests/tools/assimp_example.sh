#!/usr/bin/env bash
# The raw output of an example, read by assimp's raw reader, holds the expected number of
# faces.
#   assimp_example.sh TRELQUIN ASSIMP SCENE.pov FACES
#
# assimp names a group after the first word of each line that does not begin like a number
# (a texture line). Its raw reader (5.2.5 in Debian 12) fails on a file of more than one
# group ("Validation failed: A node of the scene-graph is nullptr"), so the output is cut
# where assimp starts a group, each piece is read on its own and the faces are added up.
set -u
# A cross build runs the binary under the emulator in TRELQUIN_EMULATOR (qemu, wine).
read -ra emulator <<<"${TRELQUIN_EMULATOR:-}"
trelquin=$1
assimp=$2
scene=$3
expected_faces=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! "${emulator[@]}" "$trelquin" "$scene" >"$work/out.raw"; then
    echo "trelquin failed on $scene"
    exit 1
fi

# A new piece begins at every line whose first character after blanks is not a digit, '-'
# or '+' (and is not the line end): that is where assimp starts a group.
awk -v dir="$work" '
    BEGIN { n = 1 }
    {
        line = $0
        sub(/\r$/, "", line)
        sub(/^[ \t]+/, "", line)
        if (line != "" && line !~ /^[-+0-9]/ && lines > 0) { n++; lines = 0 }
        print $0 > (dir "/piece" n ".raw")
        lines++
    }' "$work/out.raw"

total=0
for piece in "$work"/piece*.raw; do
    [[ -e $piece ]] || continue
    # "assimp info" reports a mesh only for a piece that holds a triangle line.
    if ! grep -qE '^[[:blank:]]*[-+0-9]' "$piece"; then continue; fi
    if ! "$assimp" info "$piece" >"$work/info" 2>&1; then
        echo "assimp could not read a piece of the output:"
        cat -A "$piece"
        grep -E 'ERROR|Error' "$work/info"
        exit 1
    fi
    faces=$(sed -n 's/^Faces: *\([0-9][0-9]*\).*/\1/p' "$work/info")
    if [[ -z $faces ]]; then
        echo "assimp info printed no face count for a piece:"
        cat -A "$piece"
        cat "$work/info"
        exit 1
    fi
    total=$((total + faces))
done

if [[ $total -ne $expected_faces ]]; then
    echo "assimp counts $total faces in the output of $scene, expected $expected_faces"
    exit 1
fi
exit 0
