#!/usr/bin/env bash
# Speed and memory of trelquin against the plain port and cat, on 1, 2, 4 and all CPUs.
#
#   bench/run.sh [SIZE_MB]        (default 100: objects and textheavy scenes of about 100 MB)
#
# Builds trelquin (CMake, Release) and the plain port in bench/naive, generates the scenes
# outside the repository, checks once per scene that trelquin's output is byte-identical to
# the plain port's (and to a reference build's, if REFERENCE names one), then times `cat FILE`,
# the plain port and trelquin on each scene and set of CPUs, all interleaved: one warm-up
# round, then ROUNDS rounds, each running every program on every scene and set of CPUs in turn
# (the scenes in an order that turns by one from round to round; cat, trelquin and the
# reference build in changing order, the plain port last), output to /dev/null. So the
# medians of all scenes come from the same stretch of time, and a ratio between two scenes
# (a style's MB/s over that of "%.6f") does not move with the machine between them.
# Prints per scene and set of CPUs the median wall time, MB/s of input, nanoseconds per
# triangle, peak resident memory and the ratios, then one summary table in Markdown and the
# ratios that the speed targets are about.
#
# Scenes (SCENES, a space-separated list; the default is the first ten):
#   mesh-STYLE       one mesh of MESH_TRIANGLES (default 1,000,000) triangles in one group, its
#                    coordinates in STYLE: f6 ("%.6f"), g ("%g"), g9 ("%.9g"), g17 ("%.17g"),
#                    repr (Python's shortest round trip), mixed (f6, g, g9 and repr in turn)
#                    or short (at most six decimals, trailing zeros dropped)
#   objects-STYLE    top-level unions of 1 to 20 triangles with textures and comments, SIZE_MB
#   textheavy[-COMMENTS]
#                    objects without triangles and long comments, a small union of triangles
#                    every few kilobytes, SIZE_MB; COMMENTS is plain (the default), starred
#                    (every comment line begins with " * ") or line ("//" comments)
#   mesh, objects    the short style, SIZE_MB; mesh1m is mesh-short
# Every scene is generated with --skip-near-half: the few coordinates where a C library's
# six-decimal rounding may part from trelquin's are left out, so that the plain port's output
# can be compared byte for byte.
#
# Environment:
#   BUILD_DIR      CMake build directory (default: build-bench in the repository)
#   BENCH_DIR      where the scenes go (default: ${TMPDIR:-/tmp}/trelquin-bench); scenes already
#                  there with the same settings are reused
#   SEED           generator seed (default 1)
#   ROUNDS         timed rounds after the warm-up (default 5)
#   SCENES         which scenes (see above)
#   CPUS           the sets of CPUs, as counts or "all" (default "1 2 4 all"): the first N of
#                  the CPUs this script may use, set with sched_setaffinity by the launcher
#   MESH_TRIANGLES triangles of the mesh-STYLE scenes (default 1000000)
#   TRELQUIN       path of a trelquin binary to measure instead of building one
#   REFERENCE      path of another trelquin binary (a build of main, say): its output must be
#                  byte-identical to trelquin's on every scene, and it is timed beside trelquin
#                  in the same rounds (the column "vs reference" is its time over trelquin's)
#   NO_TRELQUIN    set to 1 to measure only cat and the plain port
#   SETTLE         seconds to wait before each timed run of trelquin and the reference build
#                  (default 0): with 3, in a virtual machine that hands free memory back to
#                  its host, each starts with cold memory, as a run on its own mostly does
#   JOBS           parallel build jobs (default: the CPU count, at most 8)
#
# Units: MB = 10^6 bytes, MiB = 2^20 bytes. The exit status is 1 when a build fails, a program
# fails, or outputs differ.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/.." && pwd)
size_mb=${1:-100}
build_dir=${BUILD_DIR:-$repo/build-bench}
bench_dir=${BENCH_DIR:-${TMPDIR:-/tmp}/trelquin-bench}
seed=${SEED:-1}
rounds=${ROUNDS:-5}
scenes=${SCENES:-mesh-f6 mesh-g mesh-g9 mesh-g17 mesh-repr mesh-mixed objects-g9 textheavy textheavy-starred textheavy-line}
cpus=${CPUS:-1 2 4 all}
mesh_triangles=${MESH_TRIANGLES:-1000000}
no_trelquin=${NO_TRELQUIN:-0}
reference=${REFERENCE:-}
jobs=${JOBS:-$(n=$(nproc); echo $((n < 8 ? n : 8)))}

if ! [[ $size_mb =~ ^[0-9]+([.][0-9]+)?$ ]]; then
    echo "usage: bench/run.sh [SIZE_MB]" >&2
    exit 2
fi
case $bench_dir in
    "$repo" | "$repo"/*)
        echo "run.sh: BENCH_DIR must lie outside the repository" >&2
        exit 2
        ;;
esac

# ---- build ------------------------------------------------------------------------------------
trelquin=${TRELQUIN:-}
if [[ $no_trelquin == 1 ]]; then
    trelquin=
    reference=
elif [[ -z $trelquin ]]; then
    echo "== building trelquin (Release) in $build_dir"
    cmake -S "$repo" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DTRELQUIN_BUILD_TESTS=OFF >/dev/null
    cmake --build "$build_dir" -j"$jobs" --target trelquin >/dev/null
    trelquin=$build_dir/trelquin
fi
for binary in "$trelquin" "$reference"; do
    if [[ -n $binary && ! -x $binary ]]; then
        echo "run.sh: no trelquin binary at $binary" >&2
        exit 1
    fi
done

echo "== building the plain port"
mkdir -p "$build_dir"
"$here/naive/build.sh" "$build_dir/naive"
naive=$build_dir/naive

# The launcher (bench_spawn.c) times one run and reports the peak resident size of that
# program alone; it pins itself to the CPUs asked for.
${CC:-gcc} -O2 -o "$build_dir/bench-spawn" "$here/bench_spawn.c"
spawn=$build_dir/bench-spawn

# ---- scenes -----------------------------------------------------------------------------------
mkdir -p "$bench_dir"
size_bytes=$(python3 -c "print(int(float('$size_mb') * 1000000))")
scene_args=()
for scene in $scenes; do
    [[ $scene == mesh1m ]] && scene=mesh-short
    kind=${scene%%-*}
    rest=${scene#"$kind"}
    rest=${rest#-}
    numbers=short
    comments=plain
    for word in ${rest//-/ }; do
        case $word in
            short | f6 | g | g9 | g17 | repr | mixed) numbers=$word ;;
            plain | starred | line) comments=$word ;;
            *)
                echo "run.sh: unknown scene $scene" >&2
                exit 2
                ;;
        esac
    done
    case $kind in
        mesh)
            if [[ -n $rest ]]; then
                name=mesh-$numbers-${mesh_triangles}t-s$seed
                gen=(mesh --triangles "$mesh_triangles")
            else
                name=mesh-$numbers-${size_mb}MB-s$seed
                gen=(mesh --size "$size_bytes")
            fi
            ;;
        objects | textheavy)
            name=$kind-$numbers-$comments-${size_mb}MB-s$seed
            gen=("$kind" --size "$size_bytes" --comments "$comments")
            ;;
        *)
            echo "run.sh: unknown scene $scene" >&2
            exit 2
            ;;
    esac
    gen+=(--numbers "$numbers" --skip-near-half)
    file=$bench_dir/$name.pov
    meta=$bench_dir/$name.json
    # The summary is written last, after the scene is complete: a scene without one, or with
    # one for other settings, is made again.
    if [[ -f $file && -f $meta ]] && python3 -c '
import json, os, sys
m = json.load(open(sys.argv[1]))
ok = (m["seed"] == int(sys.argv[3]) and m["bytes"] == os.path.getsize(sys.argv[2])
      and m.get("numbers") == sys.argv[4] and m.get("skip_near_half") is True)
sys.exit(0 if ok else 1)
' "$meta" "$file" "$seed" "$numbers"; then
        echo "== reusing $file"
    else
        echo "== generating $file"
        rm -f "$meta"
        python3 "$here/gen_scene.py" "${gen[@]}" --seed "$seed" --out "$file.tmp" --meta "$meta.tmp"
        mv "$file.tmp" "$file"
        mv "$meta.tmp" "$meta"
    fi
    scene_args+=("$scene" "$file" "$meta")
done

# ---- measure ----------------------------------------------------------------------------------
exec python3 "$here/measure.py" "$rounds" "$spawn" "$naive" "${trelquin:-}" "${reference:-}" \
    "$bench_dir" "$cpus" "${scene_args[@]}"
