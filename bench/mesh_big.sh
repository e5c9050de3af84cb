#!/usr/bin/env bash
# trelquin-mesh on a raw file of about 1 GB: a grid of 2000 by 3000 cells, two triangles a
# cell in "%f" texts, a texture line of one of 16 colours ahead of each row, CR LF line ends
# (12 million triangles, 6 million distinct coordinate texts). Converts it into STL, OBJ and
# PLY once each and prints the time and peak memory of each run from /usr/bin/time -v.
#   bench/mesh_big.sh TRELQUIN-MESH [WORKDIR]     (WORKDIR needs about 2.5 GB free)
set -euo pipefail
mesh=$1
work=${2:-build-mesh-big}
mkdir -p "$work"
raw=$work/grid.raw
if [[ ! -s $raw ]]; then
    python3 - >"$raw" <<'PY'
import sys
R, C = 2000, 3000
out = sys.stdout
def v(i, j):
    return "%f %f %f" % (i * 0.01, j * 0.01, ((i * 7 + j * 13) % 1000) * 0.001)
for i in range(R):
    out.write("pigment { color rgb <%g, 0.5, 0> } \r\n" % ((i % 16) / 16))
    row0 = [v(i, j) for j in range(C + 1)]
    row1 = [v(i + 1, j) for j in range(C + 1)]
    lines = []
    for j in range(C):
        lines.append("%s %s %s\r\n" % (row0[j], row0[j + 1], row1[j]))
        lines.append("%s %s %s\r\n" % (row0[j + 1], row1[j + 1], row1[j]))
    out.write("".join(lines))
PY
fi
bytes=$(stat -c %s "$raw")
echo "input: $bytes bytes"
for format in stl obj ply; do
    /usr/bin/time -v "$mesh" "$raw" "$work/out.$format" 2>"$work/time.$format"
    seconds=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.$format")
    peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.$format")
    echo "$format: $seconds elapsed, peak $peak KiB, output $(stat -c %s "$work/out.$format") bytes"
    rm -f "$work/out.$format" "$work/out.mtl"
done
