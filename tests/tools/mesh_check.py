"""Reads trelquin-mesh's OBJ, STL and PLY files back with meshio and compares every triangle's
corners with the raw file they came from: exactly for OBJ (its coordinate texts are the raw
ones), as the float nearest to each raw value for STL and PLY.

    mesh_check.py RAW OBJ STL PLY
    mesh_check.py --count RAW     prints the triangle lines, and 1 when one of them has two
                                  corners of equal floats (0 otherwise)
"""
import sys

import numpy as np


def raw_triangles(path):
    """The triangle lines of a raw file: those whose first byte after blanks is a digit, a
    sign or a point."""
    rows = []
    with open(path, "rb") as f:
        for line in f:
            words = line.split()
            if words and words[0][:1] in b"0123456789+-.":
                rows.append([float(w) for w in words])
    return np.array(rows, dtype=np.float64).reshape(-1, 3, 3)


def same(expected, actual, what, signed=True):
    """signed: a zero keeps its sign (meshio's STL reader merges the points of 0 and -0)."""
    if expected.shape != actual.shape:
        sys.exit(f"{what}: {actual.shape[0]} triangles read back, {expected.shape[0]} expected")
    equal = (expected == actual) | (np.isnan(expected) & np.isnan(actual))
    if signed:
        equal &= np.signbit(expected) == np.signbit(actual)
    if not equal.all():
        t = int(np.argwhere(~equal)[0][0])
        sys.exit(f"{what}: triangle {t + 1} reads back as {actual[t].tolist()}, "
                 f"expected {expected[t].tolist()}")


def corners(mesh, what):
    blocks = [c for c in mesh.cells if len(c.data)]
    if not blocks:
        return np.zeros((0, 3, 3))
    if len(blocks) != 1 or blocks[0].type != "triangle":
        sys.exit(f"{what}: cells {[c.type for c in mesh.cells]}, expected triangles alone")
    return mesh.points[blocks[0].data]


def main():
    if sys.argv[1] == "--count":
        t = raw_triangles(sys.argv[2]).astype(np.float32)
        equal = ((t[:, 0] == t[:, 1]).all(axis=1) | (t[:, 1] == t[:, 2]).all(axis=1) |
                 (t[:, 0] == t[:, 2]).all(axis=1))
        print(len(t), int(equal.any()))
        return
    import meshio

    raw, obj, stl, ply = sys.argv[1:5]
    expected = raw_triangles(raw)
    # OBJ: the texts themselves, read as doubles.
    same(expected, corners(meshio.read(obj), "OBJ").astype(np.float64), "OBJ")
    as_float = expected.astype(np.float32)
    for path, what in ((stl, "STL"), (ply, "PLY")):
        mesh = meshio.read(path)
        if len(expected) and mesh.points.dtype != np.float32:
            sys.exit(f"{what}: points of {mesh.points.dtype}, expected float32")
        same(as_float, corners(mesh, what), what, signed=what != "STL")
    print(f"meshio reads back the {len(expected)} triangles of OBJ, STL and PLY")


if __name__ == "__main__":
    main()
