#!/usr/bin/env bash
# Speed and memory of trelquin against the plain port and cat.
#
#   bench/run.sh [SIZE_MB]        (default 100: scenes of about 100 MB each)
#
# Builds trelquin (CMake, Release) and the plain port in bench/naive, generates the scenes
# mesh, objects and textheavy of SIZE_MB megabytes each and a mesh of one million triangles
# outside the repository, checks once per scene that trelquin's output is byte-identical to
# the plain port's, then times `cat FILE`, the plain port and trelquin in turn, interleaved:
# one warm-up round, then ROUNDS rounds, output to /dev/null. Prints per scene the median
# wall time, MB/s of input, million triangles per second, peak resident memory and the ratios,
# and at the end one summary table in Markdown.
#
# Environment:
#   BUILD_DIR    CMake build directory (default: build-bench in the repository)
#   BENCH_DIR    where the scenes go (default: ${TMPDIR:-/tmp}/trelquin-bench); scenes already
#                there with the same kind, size and seed are reused
#   SEED         generator seed (default 1)
#   ROUNDS       timed rounds after the warm-up (default 5)
#   SCENES       which scenes, a space-separated subset of "mesh objects textheavy mesh1m"
#   TRELQUIN     path of a trelquin binary to measure instead of building one
#   NO_TRELQUIN  set to 1 to measure only cat and the plain port
#
# Units: MB = 10^6 bytes, MiB = 2^20 bytes. The exit status is 1 when a build fails, a program
# fails, or the outputs differ.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/.." && pwd)
size_mb=${1:-100}
build_dir=${BUILD_DIR:-$repo/build-bench}
bench_dir=${BENCH_DIR:-${TMPDIR:-/tmp}/trelquin-bench}
seed=${SEED:-1}
rounds=${ROUNDS:-5}
scenes=${SCENES:-mesh objects textheavy mesh1m}
no_trelquin=${NO_TRELQUIN:-0}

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
elif [[ -z $trelquin ]]; then
    echo "== building trelquin (Release) in $build_dir"
    cmake -S "$repo" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DTRELQUIN_BUILD_TESTS=OFF >/dev/null
    cmake --build "$build_dir" -j"$(nproc)" --target trelquin >/dev/null
    trelquin=$build_dir/trelquin
fi
if [[ -n $trelquin && ! -x $trelquin ]]; then
    echo "run.sh: no trelquin binary at $trelquin" >&2
    exit 1
fi

echo "== building the plain port"
mkdir -p "$build_dir"
"$here/naive/build.sh" "$build_dir/naive"
naive=$build_dir/naive

# The launcher times one run and reports the peak resident size of that program alone. (A
# child spawned straight from Python would report the interpreter's size as its peak, since
# the peak survives exec; GNU time costs several milliseconds per run, which is a fair part of
# a run of cat.) It spawns with posix_spawn, which shares the launcher's small address space
# until the exec.
cat >"$build_dir/bench-spawn.c" <<'EOF_C'
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

extern char **environ;

/* bench-spawn RESULT OUTPUT PROGRAM [ARG...]: runs PROGRAM with standard output on OUTPUT and
 * writes "wall_seconds peak_kib exit_code" to RESULT. */
int main(int argc, char **argv) {
    posix_spawn_file_actions_t actions;
    struct timespec t0, t1;
    struct rusage usage;
    int status;
    pid_t pid;
    FILE *result;
    if (argc < 4) return 2;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    clock_gettime(CLOCK_MONOTONIC, &t0);
    if (posix_spawn(&pid, argv[3], &actions, NULL, argv + 3, environ) != 0) return 2;
    if (wait4(pid, &status, 0, &usage) != pid) return 2;
    clock_gettime(CLOCK_MONOTONIC, &t1);
    result = fopen(argv[1], "w");
    if (result == NULL) return 2;
    fprintf(result, "%.6f %ld %d\n",
            (double)(t1.tv_sec - t0.tv_sec) + (double)(t1.tv_nsec - t0.tv_nsec) / 1e9,
            usage.ru_maxrss,
            WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return fclose(result) == 0 ? 0 : 2;
}
EOF_C
${CC:-gcc} -O2 -o "$build_dir/bench-spawn" "$build_dir/bench-spawn.c"
spawn=$build_dir/bench-spawn

# ---- scenes -----------------------------------------------------------------------------------
mkdir -p "$bench_dir"
size_bytes=$(python3 -c "print(int(float('$size_mb') * 1000000))")
scene_args=()
for scene in $scenes; do
    case $scene in
        mesh | objects | textheavy)
            name=$scene-${size_mb}MB-s$seed
            gen=("$scene" --size "$size_bytes")
            ;;
        mesh1m)
            name=mesh1m-s$seed
            gen=(mesh --triangles 1000000)
            ;;
        *)
            echo "run.sh: unknown scene $scene" >&2
            exit 2
            ;;
    esac
    file=$bench_dir/$name.pov
    meta=$bench_dir/$name.json
    # The summary is written last, after the scene is complete: a scene without one, or with
    # one for other settings, is made again.
    if [[ -f $file && -f $meta ]] && python3 -c '
import json, os, sys
m = json.load(open(sys.argv[1]))
sys.exit(0 if m["seed"] == int(sys.argv[3]) and m["bytes"] == os.path.getsize(sys.argv[2]) else 1)
' "$meta" "$file" "$seed"; then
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
exec python3 - "$rounds" "$spawn" "$naive" "${trelquin:-}" "$bench_dir" "${scene_args[@]}" <<'EOF'
import json, os, platform, statistics, subprocess, sys, time

rounds = int(sys.argv[1])
spawn, naive, trelquin, work = sys.argv[2:6]
rest = sys.argv[6:]
scenes = [rest[i:i + 3] for i in range(0, len(rest), 3)]
cat = "/bin/cat"
failed = False


result_file = os.path.join(work, "run-result.txt")


def run(argv, out="/dev/null"):
    """Wall seconds, peak resident KiB and exit status of one run, output to `out`."""
    subprocess.run([spawn, result_file, out] + argv, check=True)
    with open(result_file) as f:
        wall, peak, status = f.read().split()
    return float(wall), int(peak), int(status)


def cpu_model():
    try:
        for line in open("/proc/cpuinfo"):
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown CPU"


programs = [("cat", cat), ("naive", naive)]
if trelquin:
    programs.append(("trelquin", trelquin))

print("== %s, %d CPUs, %s; %d timed rounds after one warm-up"
      % (cpu_model(), os.cpu_count(), platform.platform(), rounds))
summary = []
for kind, path, meta_path in scenes:
    meta = json.load(open(meta_path))
    size = meta["bytes"]
    tris = meta["triangles"]
    name = os.path.basename(path)
    print()
    print("== %s: %s bytes (%.1f MB), %d triangles" % (name, f"{size:,}", size / 1e6, tris))

    identical = None
    if trelquin:
        a = os.path.join(work, "out.trelquin.raw")
        b = os.path.join(work, "out.naive.raw")
        _, _, sa = run([trelquin, path], a)
        _, _, sb = run([naive, path], b)
        same = subprocess.run(["cmp", a, b], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              text=True)
        out_bytes = os.path.getsize(b)
        if sa != 0 or sb != 0:
            print("   exit status: trelquin %d, naive %d: FAILED" % (sa, sb))
            failed = True
        if same.returncode == 0:
            identical = True
            print("   outputs: trelquin and naive byte-identical (%s bytes)" % f"{out_bytes:,}")
        else:
            identical = False
            failed = True
            print("   outputs DIFFER: " + same.stdout.strip())
        os.remove(a)
        os.remove(b)

    times = {p: [] for p, _ in programs}
    peaks = {p: [] for p, _ in programs}
    for r in range(rounds + 1):
        for label, exe in programs:
            t, rss, st = run([exe, path])
            if st != 0:
                print("   %s exited with status %d" % (label, st))
                failed = True
            if r > 0:
                times[label].append(t)
                peaks[label].append(rss)

    med = {p: statistics.median(times[p]) for p, _ in programs}
    peak = {p: max(peaks[p]) / 1024 for p, _ in programs}
    print("   %-9s %10s %10s %9s %10s %9s" % ("program", "median s", "MB/s", "Mtri/s",
                                              "peak MiB", "spread"))
    for label, _ in programs:
        t = med[label]
        spread = (max(times[label]) - min(times[label])) / t * 100 if t > 0 else 0.0
        mtri = "-" if label == "cat" else "%.2f" % (tris / t / 1e6)
        print("   %-9s %10.3f %10.1f %9s %10.1f %8.0f%%" % (label, t, size / t / 1e6, mtri,
                                                          peak[label], spread))
    row = {"scene": kind, "file": name, "mb": size / 1e6, "tris": tris, "med": med,
           "peak": peak, "identical": identical}
    if trelquin:
        speedup = med["naive"] / med["trelquin"]
        vs_cat = med["trelquin"] / med["cat"]
        row.update(speedup=speedup, vs_cat=vs_cat)
        print("   speedup naive/trelquin: %.1fx    trelquin/cat time: %.1fx" % (speedup, vs_cat))
    else:
        print("   trelquin not measured; naive/cat time: %.1fx" % (med["naive"] / med["cat"]))
    summary.append(row)

print()
print("== summary (medians of %d rounds; MB = 10^6 bytes, memory = peak resident MiB)" % rounds)
if trelquin:
    print("| scene | MB | triangles | cat s | naive s | trelquin s | trelquin MB/s | Mtri/s "
          "| naive MiB | trelquin MiB | speedup | trelquin/cat | identical |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|")
    for r in summary:
        m = r["med"]
        print("| %s | %.1f | %s | %.3f | %.3f | %.3f | %.0f | %.2f | %.1f | %.1f | %.1fx | %.1fx "
              "| %s |" % (r["scene"], r["mb"], f"{r['tris']:,}", m["cat"], m["naive"],
                          m["trelquin"], r["mb"] / m["trelquin"], r["tris"] / m["trelquin"] / 1e6,
                          r["peak"]["naive"], r["peak"]["trelquin"], r["speedup"], r["vs_cat"],
                          "yes" if r["identical"] else "NO"))
else:
    print("| scene | MB | triangles | cat s | naive s | naive MB/s | naive Mtri/s | naive MiB |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|")
    for r in summary:
        m = r["med"]
        print("| %s | %.1f | %s | %.3f | %.3f | %.1f | %.2f | %.1f |"
              % (r["scene"], r["mb"], f"{r['tris']:,}", m["cat"], m["naive"],
                 r["mb"] / m["naive"], r["tris"] / m["naive"] / 1e6, r["peak"]["naive"]))
sys.exit(1 if failed else 0)
EOF
