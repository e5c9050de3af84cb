#!/usr/bin/env bash
# Turns a raw triangle file back into a pov mesh of triangles, on standard output.
#   raw_to_mesh.sh [--textures] FILE.raw
#
# Every triangle line becomes one triangle of the mesh, its nine numbers taken as they stand.
# With --textures, every texture line becomes a declared texture (its closing brace on a line
# of its own, since the text may end in a line comment), and each triangle after it
# takes that texture up to the next texture line: a raw file does not tell a triangle without
# a texture from one that repeats the texture of the triangle before it, so both get the
# texture of the last texture line. Without --textures the mesh has no texture of its own and
# the scene that includes it decides how it looks. A triangle line holding INF or NAN has no
# pov form and is left out; a file without triangles gives no mesh.
set -u
textures=0
if [[ ${1-} == --textures ]]; then
    textures=1
    shift
fi
if [[ $# -ne 1 ]]; then
    echo "usage: raw_to_mesh.sh [--textures] FILE.raw" >&2
    exit 2
fi

awk -v textures="$textures" -v source="$1" '
    function kind(word) {
        if (word ~ /^-?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?$/) return "finite"
        if (word ~ /^[-+](INF|NAN)$/) return "special"
        return "text"
    }
    {
        sub(/\r$/, "")
        # Nine numbers make a triangle line; any other line is a texture line.
        numbers = (NF == 9)
        special = 0
        for (i = 1; numbers && i <= 9; i++) {
            k = kind($i)
            if (k == "text") numbers = 0
            if (k == "special") special = 1
        }
        if (!numbers) {
            if (textures) {
                n_textures++
                declarations = declarations "#declare Trelquin_texture_" n_textures \
                               " = texture { " $0 "\n}\n"
                current = " texture { Trelquin_texture_" n_textures " }"
            }
            next
        }
        if (special) { skipped++; next }
        triangles = triangles sprintf("  triangle { <%s, %s, %s>, <%s, %s, %s>, <%s, %s, %s>%s }\n",
                                      $1, $2, $3, $4, $5, $6, $7, $8, $9, current)
        n_triangles++
    }
    END {
        printf "// %d triangles made from %s", n_triangles, source
        if (skipped) printf "; %d with INF or NAN left out", skipped
        printf "\n%s", declarations
        if (n_triangles) printf "mesh {\n%s}\n", triangles
    }' "$1"
