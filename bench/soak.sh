#!/usr/bin/env bash
# Soak run: a scene of more than 4 GiB streamed through a pipe into trelquin.
#
#   bench/soak.sh [SIZE]          (default 4.5G; suffixes K, M, G are powers of 1024)
#
# gen_scene.py writes a soak scene (many small top-level unions, one texture each) to a pipe
# that trelquin reads as /dev/stdin, and works out on the way the exact output that trelquin
# must write: its line count and SHA-256. trelquin's output goes through a second pipe into a
# checker that counts and hashes it; nothing is stored on disk. The run passes when every
# stage exits with status 0 and the output's lines, bytes and hash are the expected ones: no
# counter or offset may overflow at 2^31 or 2^32 input or output bytes.
#
# Reports the wall time of the whole pipeline with its MB/s of input (the generator may be the
# slowest stage), trelquin's CPU time with MB/s per CPU second, and trelquin's peak resident
# memory. Not part of CI: a full run takes a few minutes.
#
# Environment: BUILD_DIR (default build-bench in the repository), TRELQUIN (a binary to use
# instead of building one), SEED (default 1).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/.." && pwd)
size=${1:-4.5G}
seed=${SEED:-1}
build_dir=${BUILD_DIR:-$repo/build-bench}

if [[ ! -x /usr/bin/time ]]; then
    echo "soak.sh: needs GNU time at /usr/bin/time (Debian package time)" >&2
    exit 1
fi

trelquin=${TRELQUIN:-}
if [[ -z $trelquin ]]; then
    echo "== building trelquin (Release) in $build_dir"
    cmake -S "$repo" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DTRELQUIN_BUILD_TESTS=OFF >/dev/null
    cmake --build "$build_dir" -j"$(nproc)" --target trelquin >/dev/null
    trelquin=$build_dir/trelquin
fi
if [[ ! -x $trelquin ]]; then
    echo "soak.sh: no trelquin binary at $trelquin" >&2
    exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/trelquin-soak.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Counts and hashes standard input. Texture lines of the soak scene end in a blank (their
# texture bodies end in one), triangle lines in a digit.
checker='
import hashlib, json, sys
sha = hashlib.sha256()
lines = texture_lines = size = 0
tail = b""
read = sys.stdin.buffer.read
while True:
    block = read(1 << 22)
    if not block:
        break
    sha.update(block)
    size += len(block)
    lines += block.count(b"\n")
    texture_lines += (tail + block).count(b" \r\n")
    tail = block[-2:]
json.dump({"lines": lines, "texture_lines": texture_lines,
           "triangle_lines": lines - texture_lines, "bytes": size,
           "sha256": sha.hexdigest()}, sys.stdout)
'

echo "== soak: $size of scene (seed $seed) through a pipe into $trelquin /dev/stdin"
start=$(date +%s.%N)
set +e
python3 "$here/gen_scene.py" soak --size "$size" --seed "$seed" --expect "$work/expect.json" |
    /usr/bin/time -f '%e %U %S %M' -o "$work/time.txt" "$trelquin" /dev/stdin |
    python3 -c "$checker" >"$work/actual.json"
status=("${PIPESTATUS[@]}")
set -e
end=$(date +%s.%N)

python3 - "$work" "$start" "$end" "${status[@]}" <<'EOF'
import json, os, sys

work, start, end = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
gen_status, trelquin_status, check_status = (int(s) for s in sys.argv[4:7])
ok = True
if (gen_status, trelquin_status, check_status) != (0, 0, 0):
    print("   exit status: generator %d, trelquin %d, checker %d: FAILED"
          % (gen_status, trelquin_status, check_status))
    ok = False
try:
    expect = json.load(open(os.path.join(work, "expect.json")))
    actual = json.load(open(os.path.join(work, "actual.json")))
except (OSError, ValueError) as e:
    print("   no result to compare (%s): FAILED" % e)
    sys.exit(1)
times = open(os.path.join(work, "time.txt")).read().split()
wall, user, system, peak_kib = (float(x) for x in times[-4:])

scene = expect["scene_bytes"]
print("   scene:    %s bytes (%.2f GiB)" % (f"{scene:,}", scene / 2**30))
for key in ("lines", "triangle_lines", "texture_lines", "bytes"):
    same = actual[key] == expect[key]
    ok &= same
    print("   %-15s %15s   expected %15s   %s" % (key.replace("_", " ") + ":", f"{actual[key]:,}",
                                                 f"{expect[key]:,}", "ok" if same else "WRONG"))
same = actual["sha256"] == expect["sha256"]
ok &= same
print("   sha256:         %s   %s" % (actual["sha256"], "ok" if same else "WRONG (expected %s)"
                                      % expect["sha256"]))
pipeline = end - start
cpu = user + system
print("   pipeline: %.1f s wall, %.1f MB/s of input" % (pipeline, scene / pipeline / 1e6))
print("   trelquin: %.1f s CPU (%.1f user, %.1f system), %.1f MB/s per CPU second, "
      "peak resident %.1f MiB" % (cpu, user, system, scene / cpu / 1e6 if cpu else 0.0,
                                 peak_kib / 1024))
print("== soak %s" % ("passed" if ok else "FAILED"))
sys.exit(0 if ok else 1)
EOF
