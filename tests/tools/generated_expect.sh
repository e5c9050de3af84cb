#!/usr/bin/env bash
# Generates a mesh with bench/gen_scene.py, whose expected output the generator works out on
# its own in exact arithmetic, and compares Trelquin's output with it: line counts, bytes and
# SHA-256.
#   generated_expect.sh TRELQUIN PYTHON GEN_SCENE STYLE [--large]
set -u
source "$(dirname "$0")/converted.sh"
trelquin=$1
python=$2
generator=$3
style=$4
shift 4

# 40,000 triangles: more than 4 MiB, so the threads of a many-CPU machine take part.
if ! "$python" "$generator" mesh --triangles 40000 --seed 7 --numbers "$style" "$@" \
    --out "$work/scene.pov" --expect "$work/expect.json"; then
    echo "the generator failed"
    exit 1
fi
convert "$trelquin" "$work/scene.pov" "$work/out.raw"
"$python" - "$work/out.raw" "$work/expect.json" <<'PY' || fail=1
import hashlib, json, sys
out = open(sys.argv[1], "rb").read()
expect = json.load(open(sys.argv[2]))
got = {
    "bytes": len(out),
    "lines": out.count(b"\r\n"),
    "sha256": hashlib.sha256(out).hexdigest(),
}
bad = [k for k in got if k in expect and got[k] != expect[k]]
if bad:
    print("differs from the generator's expectation in", ", ".join(bad))
    print("expected", {k: expect[k] for k in got if k in expect})
    print("got     ", got)
    sys.exit(1)
PY
exit $fail
