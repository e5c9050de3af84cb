#!/usr/bin/env bash
# The geometry survives the conversion: POV-Ray renders the scene's own triangles and the
# mesh made from Trelquin's output of the scene, from the scene's camera, both in one flat
# white texture lit by ambient light alone on black, and the two silhouettes are compared
# pixel by pixel.
#   render_compare.sh TRELQUIN POVRAY SCENE.pov   a scene whose triangles stand where they
#                                                  are written (no transformation applies)
#   render_compare.sh TRELQUIN POVRAY generated   the mesh that gen_mesh.awk writes
#
# Without antialiasing each pixel is one ray through its centre, and with ambient light only
# a pixel is white (255) where the ray meets a triangle and black (0) where it does not: the
# pictures are the silhouettes themselves. The two scenes hold the same triangles up to the
# output's rounding to six decimals, 0.0000005 at most, which is under 0.00002 of a pixel at
# these scales (a scene unit spans 24 to 40 pixels). A pixel can come out differently only
# where its ray passes that close to an edge, or where POV-Ray's mesh and triangle tests round
# a ray that grazes an edge apart: over the few thousand pixels of edges in these pictures,
# well under one pixel is expected, and none differs when measured. The threshold,
# max_differing pixels of the 160 by 120, leaves room for a few such grazing rays and stays
# far below what a lost, added or misplaced triangle changes: every pixel that the triangle
# covers, and the smallest triangle here covers about 33 (one of the generated mesh, from its
# projected corners; the examples' triangles cover 300 to 800). To show that the comparison sees
# such a fault, it is made once more against the mesh without its last triangle, and must
# then fail (measured: 800, 300 and 41 pixels differ for textured_mesh, nested_textures and
# the generated mesh).
#
# Given trelquin-mesh as a fourth argument, the output also goes through its OBJ form: the
# triangles its "v" and "f" lines make are rendered too, and must give the same silhouette.
#   render_compare.sh TRELQUIN POVRAY SCENE.pov|generated TRELQUIN-MESH
set -u
# A cross build runs the binary under the emulator in TRELQUIN_EMULATOR (qemu, wine).
read -ra emulator <<<"${TRELQUIN_EMULATOR:-}"
trelquin=$1
povray=$2
scene=$3
mesh=${4-}
here=$(cd "$(dirname "$0")" && pwd)
width=160
height=120
max_differing=4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [[ $scene == generated ]]; then
    scene=$work/generated.pov
    awk -f "$here/gen_mesh.awk" >"$scene"
fi

if ! "${emulator[@]}" "$trelquin" "$scene" >"$work/out.raw"; then
    echo "trelquin failed on $scene"
    exit 1
fi

# The flat look: white, lit by the ambient light alone, on black.
flat_header() {
    printf '%s\n' \
        '#version 3.7;' \
        'global_settings { assumed_gamma 1.0 ambient_light rgb <1, 1, 1> }' \
        'background { color rgb <0, 0, 0> }' \
        '#default { texture { pigment { color rgb <1, 1, 1> } finish { ambient 1 diffuse 0 } } }'
}
{
    flat_header
    awk -v keep=objects -f "$here/flat_scene.awk" "$scene"
} >"$work/original.pov"
{
    flat_header
    awk -v keep=camera -f "$here/flat_scene.awk" "$scene"
    bash "$here/raw_to_mesh.sh" "$work/out.raw"
} >"$work/mesh.pov"
sed '$d' "$work/out.raw" >"$work/short.raw"
{
    flat_header
    awk -v keep=camera -f "$here/flat_scene.awk" "$scene"
    bash "$here/raw_to_mesh.sh" "$work/short.raw"
} >"$work/short.pov"

pictures=(original mesh short)
if [[ -n $mesh ]]; then
    if ! "${emulator[@]}" "$mesh" "$work/out.raw" "$work/out.obj"; then
        echo "trelquin-mesh failed on the output of $scene"
        exit 1
    fi
    # Each face's three corners, from the vertices its indices name, as a raw line.
    awk '$1 == "v" { v[++n] = $2 " " $3 " " $4 } $1 == "f" { print v[$2], v[$3], v[$4] }' \
        "$work/out.obj" >"$work/obj.raw"
    {
        flat_header
        awk -v keep=camera -f "$here/flat_scene.awk" "$scene"
        bash "$here/raw_to_mesh.sh" "$work/obj.raw"
    } >"$work/obj.pov"
    pictures+=(obj)
fi

# render NAME: NAME.pov to NAME.ppm; a private home keeps a user's own settings out.
render() {
    (cd "$work" && HOME=$work "$povray" +W$width +H$height -A -D +FP +I"$1.pov" +O"$1.ppm") \
        >"$work/$1.log" 2>&1
    local status=$?
    if [[ $status -ne 0 || ! -s $work/$1.ppm ]]; then
        echo "povray failed on $1.pov (status $status):"
        grep -iE -A3 'error' "$work/$1.log" || tail -20 "$work/$1.log"
        exit 1
    fi
}

# silhouette NAME: one line per pixel, 1 where it is lit, 0 where it is not. The pixels are
# the last width * height * 3 bytes of the binary PPM file, whatever its header says.
silhouette() {
    tail -c $((width * height * 3)) "$work/$1.ppm" | od -An -v -tu1 |
        awk '{ for (i = 1; i <= NF; i++) { sum += $i; if (++n % 3 == 0) { print (sum > 382 ? 1 : 0); sum = 0 } } }' \
        >"$work/$1.pixels"
}

# compare A B: prints the number of lit pixels of A and of B and the pixels that differ.
compare() {
    paste "$work/$1.pixels" "$work/$2.pixels" |
        awk '{ a += $1; b += $2; if ($1 != $2) d++ } END { print a + 0, b + 0, d + 0 }'
}

for name in "${pictures[@]}"; do
    render "$name"
    silhouette "$name"
done

fail=0
read -r lit_original lit_mesh differing < <(compare original mesh)
pixels=$((width * height))
echo "$(basename "$scene"): $lit_original of $pixels pixels lit in the scene, $lit_mesh in the" \
     "mesh of the output, $differing differ (at most $max_differing allowed)"
if [[ $lit_original -lt $((pixels / 100)) || $lit_original -gt $((pixels * 99 / 100)) ]]; then
    echo "the scene's silhouette covers $lit_original pixels: the camera does not frame it"
    fail=1
fi
if [[ $differing -gt $max_differing ]]; then
    echo "the silhouettes differ in $differing pixels"
    fail=1
fi
if [[ -n $mesh ]]; then
    read -r _ lit_obj differing_obj < <(compare original obj)
    echo "through OBJ: $lit_obj pixels lit, $differing_obj differ (at most $max_differing allowed)"
    if [[ $differing_obj -gt $max_differing ]]; then
        echo "the silhouette of the OBJ file differs in $differing_obj pixels"
        fail=1
    fi
fi
read -r _ lit_short differing_short < <(compare original short)
echo "without its last triangle the mesh differs in $differing_short pixels"
if [[ $differing_short -le $max_differing ]]; then
    echo "the comparison does not see a lost triangle: the threshold is too loose for this scene"
    fail=1
fi
exit $fail
