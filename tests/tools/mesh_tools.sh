#!/usr/bin/env bash
# A scene's output converted by trelquin-mesh into OBJ, STL and PLY and opened with the
# tools users open: assimp must read each file with one face for each triangle line of the
# raw output, and meshio (mesh_check.py) must read back every triangle's corners, exactly for
# OBJ and as floats for STL and PLY. The same OBJ must come from the filter pipeline
# "trelquin SCENE | trelquin-mesh - OUT.obj".
#   mesh_tools.sh TRELQUIN TRELQUIN-MESH ASSIMP PYTHON SCENE
#
# Readers drop a triangle with two equal corners: an output that holds one is exempt from the
# face count (assimp may then find no mesh at all), but must still convert and read back.
set -u
# A cross build runs the binaries under the emulator in TRELQUIN_EMULATOR (qemu, wine).
read -ra emulator <<<"${TRELQUIN_EMULATOR:-}"
trelquin=$1
mesh=$2
assimp=$3
python=$4
scene=$5
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! "${emulator[@]}" "$trelquin" "$scene" >"$work/scene.raw"; then
    echo "trelquin failed on $scene"
    exit 1
fi
for format in obj stl ply; do
    if ! "${emulator[@]}" "$mesh" "$work/scene.raw" "$work/scene.$format"; then
        echo "trelquin-mesh could not convert the output of $scene into $format"
        exit 1
    fi
done
mkdir "$work/piped"
if ! "${emulator[@]}" "$trelquin" "$scene" | "${emulator[@]}" "$mesh" - "$work/piped/scene.obj"; then
    echo "the pipeline trelquin | trelquin-mesh - scene.obj failed on $scene"
    exit 1
fi
if ! cmp "$work/scene.obj" "$work/piped/scene.obj"; then
    echo "the pipeline gives another OBJ than the raw file"
    exit 1
fi
if [[ -e $work/scene.mtl ]] && ! cmp "$work/scene.mtl" "$work/piped/scene.mtl"; then
    echo "the pipeline gives another material file than the raw file"
    exit 1
fi

# The triangle lines, and whether one of them has two corners of equal floats.
read -r triangles exempt < <("$python" "$here/mesh_check.py" --count "$work/scene.raw") || exit 1
for format in obj stl ply; do
    "$assimp" info "$work/scene.$format" >"$work/info" 2>&1
    faces=$(sed -n 's/^Faces: *\([0-9][0-9]*\).*/\1/p' "$work/info")
    if ((triangles == 0)); then
        echo "$format: no triangle (assimp finds no mesh in an empty file)"
        continue
    fi
    if ((exempt)); then
        echo "$format: assimp counts ${faces:-no} faces (exempt: $triangles triangle lines, some with two equal corners)"
        continue
    fi
    if [[ $faces != "$triangles" ]]; then
        echo "assimp counts ${faces:-no} faces in $format, the raw output has $triangles triangle lines"
        grep -E 'ERROR|Error' "$work/info"
        exit 1
    fi
    echo "$format: assimp counts $faces faces"
done
"$python" "$here/mesh_check.py" "$work/scene.raw" "$work/scene.obj" "$work/scene.stl" \
    "$work/scene.ply"
