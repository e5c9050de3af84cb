#!/usr/bin/env bash
# Renders a scene as it is written, and the mesh made from Trelquin's output of it with the
# output's texture lines as textures, from the scene's camera and under its lights: the two
# pictures of docs/output.md (docs/pictures/). Not a test.
#   render_pair.sh TRELQUIN POVRAY SCENE.pov OUTDIR   writes OUTDIR/NAME-scene.png and
#                                                      OUTDIR/NAME-mesh.png
set -eu
trelquin=$1
povray=$2
scene=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
outdir=$(mkdir -p "$4" && cd "$4" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
name=$(basename "$scene" .pov)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$trelquin" "$scene" >"$work/out.raw"
{
    printf '%s\n' '#version 3.7;' 'global_settings { assumed_gamma 1.0 }'
    awk -v keep=view -f "$here/flat_scene.awk" "$scene"
    bash "$here/raw_to_mesh.sh" --textures "$work/out.raw"
} >"$work/mesh.pov"

render() {
    (cd "$work" && HOME=$work "$povray" +W240 +H180 +A0.1 +R3 -D +FN8 +I"$1" +O"$2") \
        >"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
}
render "$scene" "$outdir/$name-scene.png"
render "$work/mesh.pov" "$outdir/$name-mesh.png"
