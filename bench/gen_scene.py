#!/usr/bin/env python3
"""Seeded, deterministic scene generator for the benchmarks and the soak run.

    gen_scene.py KIND (--size BYTES | --triangles N) [--seed N] [--out FILE]
                 [--numbers STYLE] [--large] [--comments STYLE] [--skip-near-half]
                 [--meta FILE] [--expect FILE]

KIND is one of:
  mesh       one mesh block of N triangles, then one texture block inside the mesh after the
             triangles;
  objects    many top-level unions of 1 to 20 triangles, textures inside some triangles and
             after the triangles of other unions, line and block comments, #declare lines,
             a third of the lines ending in CR LF;
  textheavy  long comments, spheres, boxes and other objects full of numbers outside any
             triangle, and a small union of triangles every few kilobytes;
  soak       many small top-level unions with one texture each after their triangles; simple
             enough that the generator knows the converter's exact output (see --expect).

BYTES takes the suffixes K, M and G (powers of 1024); the scene ends at the first object
boundary at or past that size. --triangles N (mesh and soak only) writes exactly N triangles
instead. The scene goes to --out FILE, or to standard output.

--numbers STYLE says how the coordinates inside triangles are written (mesh, objects and
textheavy; the soak scene keeps the short style):
  short      6 to 8 significant digits, at most six decimals, trailing zeros dropped, a
             magnitude below 10^4 (the default);
  f6         "%.6f" of a drawn double;
  g          "%g" (six significant digits, an exponent for the smallest values);
  g9         "%.9g";
  g17        "%.17g";
  repr       Python's repr: the shortest text that reads back as the same double;
  mixed      each number in one of f6, g, g9 and repr, drawn in turn.
The styles other than short write drawn doubles: most of magnitude 0.1 to 10^4, a few small
integers (zero and negative zero among them) and a few of magnitude 10^-17 to 10^-5, about
three in ten negative. "%.6f", "%g", "%.9g" and "%.17g" may also be given for f6, g, g9, g17.
--large draws them of magnitude 10^5 to 10^9 instead, as in scenes measured in millimetres or
laid out on a map projection: most are too large for the six decimals to be kept as digits,
and their records keep the double.

--comments STYLE says how the long comments are written (objects and textheavy): plain
(a "/*" line, indented lines, a "*/" at the end of the last; the default), starred (every line
of the comment begins with " * ", and " */" ends it on a line of its own) or line (each line
a "//" comment).

--skip-near-half leaves out every coordinate whose value times 10^6 lies within 2^-62 of
itself of a halfway point between two integers, without being one (a text that stops at the
seventh decimal with a 5, for instance, when the nearest double lies very close to it). Only
there may the six-decimal text of a C library differ from the converter's, which rounds the
product to a 64-bit significand first; everywhere else they agree to the byte, and this is
what bench/run.sh uses to compare the converter with the plain port. Scenes for the
converter's own tests are made without it.

--meta FILE writes a JSON summary (kind, seed, bytes, triangles). --expect FILE (mesh and soak
only) writes a JSON record of the exact output the converter must produce for this scene: its
number of lines, of texture lines and of triangle lines, its byte count and its SHA-256.

In the short style every coordinate has at most six decimals and a magnitude below 10^4, so
its "%f" text is its own digits padded with zeros. In the other styles the generator works out
each coordinate's "%f" text as the converter makes it (the value times 10^6 rounded to a 64-bit
significand, ties to even, then to an integer, ties to even). Every triangle has exactly three
vectors of three numbers. The same arguments give the same bytes on every run and every
Python 3 version (the generator draws only on getrandbits and uses only exact arithmetic).

Standard library only.
"""

import argparse
import array
import hashlib
import json
import math
import sys

# ---- random numbers -------------------------------------------------------------------------


class Rng:
    """Mersenne Twister draws that are stable across Python versions."""

    def __init__(self, seed):
        import random

        self._r = random.Random(seed)
        self.bits = self._r.getrandbits

    def below(self, n):
        """Uniform integer in [0, n)."""
        if n <= 1:
            return 0
        k = (n - 1).bit_length()
        while True:
            v = self.bits(k)
            if v < n:
                return v

    def between(self, lo, hi):
        """Uniform integer in [lo, hi]."""
        return lo + self.below(hi - lo + 1)

    def chance(self, num, den):
        return self.below(den) < num

    def choice(self, seq):
        return seq[self.below(len(seq))]

    def indices16(self, count):
        """`count` uniform integers in [0, 65536), drawn in bulk."""
        raw = self.bits(16 * count).to_bytes(2 * count, "little")
        a = array.array("H")
        a.frombytes(raw)
        if sys.byteorder == "big":
            a.byteswap()
        return a


# ---- numbers --------------------------------------------------------------------------------


def coordinate(rng):
    """A coordinate of 6 to 8 significant digits: (scene text, expected "%f" text)."""
    sig = rng.between(6, 8)
    int_digits = rng.between(sig - 6, 4)  # at most six decimals, magnitude below 10^4
    decimals = sig - int_digits
    mantissa = rng.between(10 ** (sig - 1), 10**sig - 1)
    whole, frac = divmod(mantissa, 10**decimals)
    sign = "-" if rng.chance(3, 10) else ""
    text = "%s%d.%0*d" % (sign, whole, decimals, frac)
    return text, text + "0" * (6 - decimals)


NUMBER_STYLES = ("short", "f6", "g", "g9", "g17", "repr", "mixed")
STYLE_ALIASES = {"%.6f": "f6", "%g": "g", "%.9g": "g9", "%.17g": "g17"}
MIXED_STYLES = ("f6", "g", "g9", "repr")


def draw_value(rng, large=False):
    """A double as exporters write them: mostly 0.1 to 10^4, a few small integers (zero
    included) and a few near zero; about three in ten negative. Only exact integer
    arithmetic and correctly rounded integer division, so every platform draws the same.
    Large: of magnitude 10^5 to 10^9."""
    form = rng.below(100)
    negative = rng.chance(3, 10)
    if large:
        n = (1 << 53) + rng.below(9 << 53)
        v = n * 10 ** rng.between(5, 8) / (1 << 53)
    elif form < 3:
        v = float(rng.below(11))
    elif form < 5:
        n = (1 << 52) + rng.bits(52)
        v = n / ((1 << 52) * 10 ** rng.between(5, 17))
    else:
        n = (1 << 53) + rng.below(9 << 53)
        k = rng.between(-1, 3)
        v = n * 10**k / (1 << 53) if k >= 0 else n / ((1 << 53) * 10**-k)
    return -v if negative else v


def style_text(v, style):
    if style == "f6":
        return "%.6f" % v
    if style == "g":
        return "%g" % v
    if style == "g9":
        return "%.9g" % v
    if style == "g17":
        return "%.17g" % v
    return repr(v)


def _scaled(v):
    """|v| * 10^6 as an exact fraction (numerator, denominator)."""
    n, d = abs(v).as_integer_ratio()
    return n * 10**6, d


def _round_half_even(num, den):
    q, r = divmod(num, den)
    if 2 * r > den or (2 * r == den and q & 1):
        q += 1
    return q


def coordinate_text(v):
    """The converter's "%f" text of the double v (|v| below 10^12): R = |v| * 10^6 rounded to
    a 64-bit significand, ties to even, then to an integer, ties to even."""
    sign = "-" if math.copysign(1.0, v) < 0 else ""
    num, den = _scaled(v)
    if num == 0:
        r = 0
    else:
        # The binary exponent e with 2^63 <= num / den / 2^e < 2^64.
        t = num.bit_length() - den.bit_length()
        if (num << max(0, -t)) < (den << max(0, t)):
            t -= 1
        e = t - 63
        num_e, den_e = (num, den << e) if e >= 0 else (num << -e, den)
        m = _round_half_even(num_e, den_e)
        if m == 1 << 64:
            m, e = 1 << 63, e + 1
        r = m << e if e >= 0 else _round_half_even(m, 1 << -e)
    whole, frac = divmod(r, 10**6)
    return "%s%d.%06d" % (sign, whole, frac)


def near_half(v):
    """Whether |v| * 10^6 lies within 2^-62 of itself of a halfway point between two
    integers without being one: only there can the 64-bit rounding of the product and the
    exact rounding of a C library part."""
    num, den = _scaled(v)
    off = abs(2 * (num % den) - den)  # |frac - 1/2| * 2 den
    return off != 0 and off << 62 <= 2 * num


def styled_coordinate(rng, style, skip_near_half, large=False):
    """(scene text, expected "%f" text) of one drawn double in the given style."""
    if style == "mixed":
        style = MIXED_STYLES[rng.below(len(MIXED_STYLES))]
    while True:
        text = style_text(draw_value(rng, large), style)
        v = float(text)  # the double the converter reads from the text
        if skip_near_half and near_half(v):
            continue
        fmt = coordinate_text(v)
        if skip_near_half and fmt != "%.6f" % v:
            raise AssertionError("C library and converter part at %r" % text)
        return text, fmt


class CoordinatePool:
    """65536 coordinates, drawn once, indexed by 16-bit draws."""

    def __init__(self, rng, style="short", skip_near_half=False, large=False):
        if style == "short":
            pairs = [coordinate(rng) for _ in range(65536)]
        else:
            pairs = [styled_coordinate(rng, style, skip_near_half, large) for _ in range(65536)]
        self.text = [p[0] for p in pairs]
        self.fmt = [p[1] for p in pairs]


def loose_number(rng):
    """A number as scene files write them outside triangles (any form: these are skipped)."""
    form = rng.below(6)
    if form == 0:
        return str(rng.below(100))
    if form == 1:
        return "%d.%d" % (rng.below(10), rng.below(100))
    if form == 2:
        return "-%d.%02d" % (rng.below(50), rng.below(100))
    if form == 3:
        return ".%d" % rng.between(1, 999)
    if form == 4:
        return "%d.%de-%d" % (rng.between(1, 9), rng.below(10), rng.between(1, 4))
    return "%d.%03d" % (rng.below(1000), rng.below(1000))


def loose_vector(rng):
    return "<%s, %s, %s>" % (loose_number(rng), loose_number(rng), loose_number(rng))


def colour(rng):
    return "<%d.%d, %d.%d, %d.%d>" % tuple(rng.below(10) if i % 2 else rng.below(2) for i in range(6))


# ---- output ---------------------------------------------------------------------------------


class Sink:
    """Buffered ASCII output that counts what it has written."""

    def __init__(self, stream):
        self.stream = stream
        self.parts = []
        self.pending = 0
        self.bytes = 0

    def write(self, s):
        self.parts.append(s)
        n = len(s)
        self.pending += n
        self.bytes += n
        if self.pending >= 1 << 20:
            self.flush()

    def flush(self):
        if self.parts:
            self.stream.write("".join(self.parts).encode("ascii"))
            self.parts = []
            self.pending = 0

    def write_bytes(self, b):
        self.flush()
        self.stream.write(b)
        self.bytes += len(b)


class Expected:
    """The converter's output for the scene, kept as a count and a running SHA-256."""

    def __init__(self):
        self.sha = hashlib.sha256()
        self.parts = []
        self.pending = 0
        self.bytes = 0
        self.texture_lines = 0
        self.triangle_lines = 0
        self.last_texture = None

    def add_bytes(self, b):
        """Output bytes whose lines the caller counts itself."""
        self.flush()
        self.sha.update(b)
        self.bytes += len(b)

    def _add(self, s):
        self.parts.append(s)
        self.pending += len(s)
        if self.pending >= 1 << 20:
            self.flush()

    def flush(self):
        if self.parts:
            data = "".join(self.parts).encode("ascii")
            self.sha.update(data)
            self.bytes += len(data)
            self.parts = []
            self.pending = 0

    def triangle(self, coords_fmt, texture):
        """One triangle as written, with its texture text or None."""
        if texture is not None and texture != self.last_texture:
            self._add(texture + "\r\n")
            self.texture_lines += 1
        self._add(" ".join(coords_fmt) + "\r\n")
        self.triangle_lines += 1
        self.last_texture = texture

    def summary(self):
        self.flush()
        return {
            "lines": self.texture_lines + self.triangle_lines,
            "texture_lines": self.texture_lines,
            "triangle_lines": self.triangle_lines,
            "bytes": self.bytes,
            "sha256": self.sha.hexdigest(),
        }


WHITESPACE = " \t\n\v\f\r"


def texture_text(body):
    """The text the converter keeps of a texture body (the part between its braces, which
    holds no comment): carriage returns gone, leading whitespace dropped, every other run
    of whitespace folded into one blank."""
    body = body.replace("\r", "").lstrip(WHITESPACE)
    out = []
    in_blank = False
    for ch in body:
        if ch in WHITESPACE:
            if not in_blank:
                out.append(" ")
            in_blank = True
        else:
            out.append(ch)
            in_blank = False
    return "".join(out)


# ---- words for comments and names -----------------------------------------------------------

WORDS = (
    "the scene holds a light over water and two boxes near the wall while the camera looks "
    "down from above so that every surface shows its colour under soft shadows with radiosity "
    "off and a little fog in the far distance where the hills meet the sky at dusk modelled "
    "from survey data at scale one to fifty revised for version 3 with new material values "
    "and smoothed normals exported by hand from the original files kept in the archive"
).split()

TEXTURE_NAMES = ["T_Stone", "T_Wood_Dark", "T_Gold_Metal", "T_Glass", "T_Chrome", "T_Brick"]

PIGMENTS = [
    "pigment { color rgb <0.8, 0.6, 0.2> }",
    "pigment { color rgb <1, 1, 1> } finish { phong 0.5 }",
    "pigment { checker color rgb <0, 0, 0> color rgb <1, 1, 1> scale 0.25 }",
    "pigment { color rgbf <0.9, 0.9, 1, 0.8> } finish { reflection 0.2 }",
    "pigment { granite scale 2 } normal { bumps 0.3 scale 0.1 }",
    "pigment { color rgb <0.25, 0.5, 0.75> } finish { ambient 0.1 diffuse 0.7 }",
]


def sentence(rng, n):
    return " ".join(rng.choice(WORDS) for _ in range(n))


# ---- mesh -----------------------------------------------------------------------------------

MESH_TEXTURE_BODY = "\n    pigment { color rgb <0.8, 0.6, 0.2> }\n    finish { ambient 0.1 phong 0.4 }\n  "


def gen_mesh(rng, sink, expected, size, triangles, pool):
    footer = "  texture {%s}\n}\n" % MESH_TEXTURE_BODY
    tex = texture_text(MESH_TEXTURE_BODY)
    sink.write("// generated mesh scene\nmesh {\n")
    line = "  triangle { <%s, %s, %s>, <%s, %s, %s>, <%s, %s, %s> }\n"
    text, fmt = pool.text, pool.fmt
    written = 0
    batch = 4096
    done = False
    while not done:
        n = batch if triangles is None else min(batch, triangles - written)
        if n <= 0:
            break
        idx = rng.indices16(9 * n)
        for t in range(n):
            i = idx[9 * t : 9 * t + 9]
            sink.write(line % tuple(text[k] for k in i))
            if expected is not None:
                expected.triangle([fmt[k] for k in i], tex)
            written += 1
            if size is not None and sink.bytes + len(footer) >= size:
                done = True
                break
    sink.write(footer)
    return written


# ---- objects --------------------------------------------------------------------------------


class Lines:
    """Collects lines and ends a third of them with CR LF."""

    def __init__(self, rng, sink, crlf=True):
        self.rng = rng
        self.sink = sink
        self.crlf = crlf

    def __call__(self, s):
        if self.crlf and self.rng.below(3) == 0:
            self.sink.write(s + "\r\n")
        else:
            self.sink.write(s + "\n")


def triangle_lines(rng, pool, inner_texture, indent):
    """The lines of one triangle object with exact coordinates."""
    v = [pool.text[rng.bits(16)] for _ in range(9)]
    vecs = ["<%s, %s, %s>" % tuple(v[3 * c : 3 * c + 3]) for c in range(3)]
    if rng.chance(1, 2):
        tail = " texture { %s }" % inner_texture if inner_texture else ""
        return [indent + "triangle { %s, %s, %s%s }" % (vecs[0], vecs[1], vecs[2], tail)]
    out = [indent + "triangle {"]
    out.append(indent + "  " + vecs[0] + ",")
    out.append(indent + "  " + vecs[1] + ",")
    out.append(indent + "  " + vecs[2])
    if inner_texture:
        out.append(indent + "  texture { %s }" % inner_texture)
    out.append(indent + "}")
    return out


COMMENT_STYLES = ("plain", "starred", "line")


def long_comment(body, style):
    """The lines of a comment of several lines of text, in the given style."""
    if style == "line":
        return ["// " + b for b in body]
    if style == "starred":
        return ["/*"] + [" * " + b for b in body] + [" */"]
    return ["/*"] + ["   " + b for b in body] + ["*/"]


def comment_lines(rng, style):
    if rng.chance(1, 2):
        return ["// " + sentence(rng, rng.between(3, 12))]
    n = rng.between(1, 3)
    body = [sentence(rng, rng.between(4, 10)) for _ in range(n)]
    if style == "line":
        return ["// " + b for b in body]
    if style == "starred":
        if n == 1:
            return ["/** " + body[0] + " */"]
        return ["/**"] + [" * " + b for b in body] + [" */"]
    if n == 1:
        return ["/* " + body[0] + " */"]
    return ["/* " + body[0]] + ["   " + b for b in body[1:-1]] + ["   " + body[-1] + " */"]


def declare_lines(rng, pool, k):
    form = rng.below(3)
    if form == 0:
        return ["#declare Scale_%d = %s;" % (k, loose_number(rng))]
    if form == 1:
        return [
            "#declare %s_%d = texture {" % (rng.choice(TEXTURE_NAMES), k),
            "  " + rng.choice(PIGMENTS),
            "}",
        ]
    # A declared triangle: the converter writes it like any other group.
    return ["#declare Tri_%d =" % k] + triangle_lines(rng, pool, None, "  ")


def gen_objects(rng, sink, size, pool, comments):
    out = Lines(rng, sink)
    out("// generated scene of many objects")
    out('#include "colors.inc"')
    count = 0
    k = 0
    while sink.bytes < size:
        k += 1
        if rng.chance(1, 4):
            for s in comment_lines(rng, comments):
                out(s)
        if rng.chance(1, 10):
            lines = declare_lines(rng, pool, k)
            count += sum(1 for s in lines if "triangle {" in s)
            for s in lines:
                out(s)
        out("union {")
        n = rng.between(1, 20)
        per_triangle = rng.chance(1, 3)
        for _ in range(n):
            inner = None
            if per_triangle and rng.chance(1, 2):
                inner = rng.choice(TEXTURE_NAMES) if rng.chance(1, 2) else rng.choice(PIGMENTS)
            for s in triangle_lines(rng, pool, inner, "  "):
                out(s)
            if rng.chance(1, 16):
                for s in comment_lines(rng, comments):
                    out("  " + s)
        count += n
        if rng.chance(1, 2):
            out("  texture {")
            out("    " + rng.choice(PIGMENTS))
            out("  }")
        if rng.chance(1, 3):
            out("  translate " + loose_vector(rng))
        if rng.chance(1, 4):
            out("  rotate <0, %d, 0>" % rng.below(360))
        out("}")
    sink.flush()
    return count


# ---- text-heavy -----------------------------------------------------------------------------


def object_lines(rng):
    form = rng.below(6)
    tex = "texture { %s }" % rng.choice(PIGMENTS)
    if form == 0:
        return [
            "sphere {",
            "  %s, %s" % (loose_vector(rng), loose_number(rng)),
            "  " + tex,
            "  translate %s" % loose_vector(rng),
            "}",
        ]
    if form == 1:
        return [
            "box { %s, %s" % (loose_vector(rng), loose_vector(rng)),
            "  rotate %s scale %s" % (loose_vector(rng), loose_number(rng)),
            "  pigment { color rgb %s } finish { ambient %s diffuse %s }"
            % (colour(rng), loose_number(rng), loose_number(rng)),
            "}",
        ]
    if form == 2:
        return [
            "cylinder { %s, %s, %s" % (loose_vector(rng), loose_vector(rng), loose_number(rng)),
            "  " + tex,
            "}",
        ]
    if form == 3:
        return [
            "cone { %s, %s, %s, %s open"
            % (loose_vector(rng), loose_number(rng), loose_vector(rng), loose_number(rng)),
            "  pigment { color rgb %s }" % colour(rng),
            "}",
        ]
    if form == 4:
        return [
            "light_source { %s color rgb %s" % (loose_vector(rng), colour(rng)),
            "  area_light %s, %s, 4, 4 adaptive 1 jitter" % (loose_vector(rng), loose_vector(rng)),
            "}",
        ]
    return [
        "height_field { png \"terrain_%d.png\" smooth" % rng.below(100),
        "  scale %s translate %s" % (loose_vector(rng), loose_vector(rng)),
        "  " + tex,
        "}",
    ]


def gen_textheavy(rng, sink, size, pool, comments):
    out = Lines(rng, sink, crlf=False)
    out("// generated text-heavy scene")
    out("camera { location <0, 2, -10> look_at <0, 1, 0> angle 35 }")
    count = 0
    next_union = sink.bytes + rng.between(2048, 6144)
    while sink.bytes < size:
        form = rng.below(4)
        if form == 0:
            # A long comment, a few kilobytes.
            body = [sentence(rng, rng.between(6, 14)) for _ in range(rng.between(10, 50))]
            for s in long_comment(body, comments):
                out(s)
        elif form == 1:
            for _ in range(rng.between(2, 8)):
                out("// " + sentence(rng, rng.between(4, 12)))
        else:
            for s in object_lines(rng):
                out(s)
        if sink.bytes >= next_union:
            out("union {")
            n = rng.between(1, 4)
            for _ in range(n):
                for s in triangle_lines(rng, pool, None, "  "):
                    out(s)
            count += n
            out("  texture { %s }" % rng.choice(PIGMENTS))
            out("}")
            next_union = sink.bytes + rng.between(2048, 6144)
    sink.flush()
    return count


# ---- soak -----------------------------------------------------------------------------------


class SoakGroup:
    """One top-level union with its scene text and what the converter writes for it."""

    def __init__(self, rng, pool):
        n = rng.between(1, 6)
        lines = []
        if rng.chance(1, 16):
            lines.append("// " + sentence(rng, rng.between(3, 8)))
        lines.append("union {")
        coords = []
        for _ in range(n):
            i = [rng.bits(16) for _ in range(9)]
            lines.append(
                "  triangle { <%s, %s, %s>, <%s, %s, %s>, <%s, %s, %s> }"
                % tuple(pool.text[k] for k in i)
            )
            coords.append([pool.fmt[k] for k in i])
        if rng.chance(7, 8):
            body = " %s " % rng.choice(PIGMENTS)
            lines.append("  texture {%s}" % body)
            self.texture = texture_text(body)
        else:
            self.texture = None
        lines.append("}")
        self.text = "".join(s + ("\r\n" if rng.below(3) == 0 else "\n") for s in lines)
        # Every triangle of the group carries the group's texture (or none), so a texture line
        # comes only before the first one, and only when the text differs from that of the
        # triangle written before it.
        self.out_plain = "".join(" ".join(c) + "\r\n" for c in coords)
        self.out_textured = self.out_plain
        if self.texture is not None:
            self.out_textured = self.texture + "\r\n" + self.out_plain
        self.triangles = n

    def output(self, last_texture):
        """What the converter writes for this group after a triangle with `last_texture`."""
        if self.texture is None or self.texture == last_texture:
            return self.out_plain, 0
        return self.out_textured, 1


class SoakBlock:
    """A run of 16 groups, with its scene bytes and its output bytes pre-joined. Only the first
    group's texture line depends on what came before the block."""

    def __init__(self, rng, groups):
        members = [groups[rng.below(len(groups))] for _ in range(16)]
        self.scene = "".join(g.text for g in members).encode("ascii")
        self.triangles = sum(g.triangles for g in members)
        self.first = members[0]
        last = members[0].texture
        rest = []
        self.rest_texture_lines = 0
        for g in members[1:]:
            out, t = g.output(last)
            rest.append(out)
            self.rest_texture_lines += t
            last = g.texture
        self.last_texture = last
        rest = "".join(rest)
        self.out_plain = (self.first.out_plain + rest).encode("ascii")
        self.out_textured = (self.first.out_textured + rest).encode("ascii")


def gen_soak(rng, sink, expected, size, triangles):
    pool = CoordinatePool(rng)
    groups = [SoakGroup(rng, pool) for _ in range(4096)]
    blocks = [SoakBlock(rng, groups) for _ in range(4096)]
    sink.write("// generated soak scene\n")
    sink.flush()
    count = 0
    written = sink.bytes
    last = None
    texture_lines = 0
    done = triangles == 0
    while not done:
        scene = []
        out = []
        for i in rng.indices16(256):
            b = blocks[i & 4095]
            if triangles is not None and count + b.triangles > triangles:
                done = True
                break
            scene.append(b.scene)
            written += len(b.scene)
            count += b.triangles
            first = b.first
            if first.texture is None or first.texture == last:
                out.append(b.out_plain)
            else:
                out.append(b.out_textured)
                texture_lines += 1
            texture_lines += b.rest_texture_lines
            last = b.last_texture
            if (size is not None and written >= size) or count == triangles:
                done = True
                break
        sink.write_bytes(b"".join(scene))
        if expected is not None:
            expected.add_bytes(b"".join(out))
    if expected is not None:
        expected.last_texture = last
        expected.texture_lines += texture_lines
        expected.triangle_lines += count
    if triangles is not None:
        # Top up with one-triangle groups to the exact count.
        while count < triangles:
            i = [rng.bits(16) for _ in range(9)]
            sink.write(
                "union { triangle { <%s, %s, %s>, <%s, %s, %s>, <%s, %s, %s> } }\n"
                % tuple(pool.text[k] for k in i)
            )
            if expected is not None:
                expected.triangle([pool.fmt[k] for k in i], None)
            count += 1
    return count


# ---- command line ---------------------------------------------------------------------------


def parse_size(text):
    t = text.strip().upper().removesuffix("B").removesuffix("I")
    scale = 1
    for suffix, factor in (("K", 1 << 10), ("M", 1 << 20), ("G", 1 << 30)):
        if t.endswith(suffix):
            t, scale = t[:-1], factor
            break
    try:
        value = float(t)
    except ValueError:
        raise argparse.ArgumentTypeError("not a size: %r" % text)
    if value < 0:
        raise argparse.ArgumentTypeError("negative size: %r" % text)
    return int(value * scale)


def number_style(text):
    style = STYLE_ALIASES.get(text, text)
    if style not in NUMBER_STYLES:
        raise argparse.ArgumentTypeError(
            "not a number style: %r (one of %s)" % (text, ", ".join(NUMBER_STYLES)))
    return style


def main(argv=None):
    ap = argparse.ArgumentParser(
        description="Write a seeded, deterministic benchmark scene.",
        epilog="Sizes take the suffixes K, M and G (powers of 1024).",
    )
    ap.add_argument("kind", choices=["mesh", "objects", "textheavy", "soak"])
    which = ap.add_mutually_exclusive_group(required=True)
    which.add_argument("--size", type=parse_size, help="approximate scene size in bytes")
    which.add_argument("--triangles", type=int, help="exact triangle count (mesh, soak)")
    ap.add_argument("--seed", type=int, default=1, help="random seed (default 1)")
    ap.add_argument("--out", help="scene file (default: standard output)")
    ap.add_argument("--numbers", type=number_style, default="short",
                    help="how coordinates are written: %s (default short)" % ", ".join(NUMBER_STYLES))
    ap.add_argument("--large", action="store_true",
                    help="draw coordinates of magnitude 10^5 to 10^9 (styles other than short)")
    ap.add_argument("--comments", choices=COMMENT_STYLES, default="plain",
                    help="how long comments are written (default plain)")
    ap.add_argument("--skip-near-half", action="store_true",
                    help="leave out coordinates near a halfway point of the sixth decimal")
    ap.add_argument("--meta", help="write a JSON summary of the scene here")
    ap.add_argument("--expect", help="write the expected output's line counts and SHA-256 here")
    args = ap.parse_args(argv)

    if args.triangles is not None and args.kind not in ("mesh", "soak"):
        ap.error("--triangles is for the mesh and soak kinds")
    if args.triangles is not None and args.triangles < 0:
        ap.error("--triangles must not be negative")
    if args.expect and args.kind not in ("mesh", "soak"):
        ap.error("--expect is for the mesh and soak kinds")
    if args.large and args.numbers == "short":
        ap.error("--large is for the styles other than short")

    rng = Rng(args.seed)
    stream = open(args.out, "wb") if args.out else sys.stdout.buffer
    sink = Sink(stream)
    expected = Expected() if args.expect else None
    try:
        if args.kind != "soak":
            pool = CoordinatePool(rng, args.numbers, args.skip_near_half, args.large)
        if args.kind == "mesh":
            count = gen_mesh(rng, sink, expected, args.size, args.triangles, pool)
        elif args.kind == "objects":
            count = gen_objects(rng, sink, args.size, pool, args.comments)
        elif args.kind == "textheavy":
            count = gen_textheavy(rng, sink, args.size, pool, args.comments)
        else:
            count = gen_soak(rng, sink, expected, args.size, args.triangles)
        sink.flush()
        stream.flush()
    except BrokenPipeError:
        sys.stderr.write("gen_scene.py: output pipe closed after %d bytes\n" % sink.bytes)
        return 1
    finally:
        if args.out:
            stream.close()

    meta = {
        "kind": args.kind,
        "seed": args.seed,
        "numbers": args.numbers,
        "comments": args.comments,
        "skip_near_half": args.skip_near_half,
        "large": args.large,
        "size": args.size,
        "triangles_requested": args.triangles,
        "bytes": sink.bytes,
        "triangles": count,
    }
    if args.meta:
        with open(args.meta, "w") as f:
            json.dump(meta, f, indent=1)
            f.write("\n")
    if expected is not None:
        summary = expected.summary()
        summary["scene_bytes"] = sink.bytes
        with open(args.expect, "w") as f:
            json.dump(summary, f, indent=1)
            f.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
