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

# The launcher times one run and reports the peak resident size of that program alone. (A
# child spawned straight from Python would report the interpreter's size as its peak, since
# the peak survives exec; GNU time costs several milliseconds per run, which is a fair part of
# a run of cat.) It pins itself to the CPUs asked for, which the child inherits, and spawns
# with posix_spawn, which shares the launcher's small address space until the exec.
cat >"$build_dir/bench-spawn.c" <<'EOF_C'
#define _GNU_SOURCE
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

extern char **environ;

/* bench-spawn RESULT OUTPUT CPUS PROGRAM [ARG...]: runs PROGRAM on the CPUS (a list such as
 * 0-3,6, or "all" for no change) with standard output on OUTPUT and writes
 * "wall_seconds peak_kib exit_code" to RESULT. */
int main(int argc, char **argv) {
    posix_spawn_file_actions_t actions;
    struct timespec t0, t1;
    struct rusage usage;
    int status;
    pid_t pid;
    FILE *result;
    if (argc < 5) return 2;
    if (strcmp(argv[3], "all") != 0) {
        cpu_set_t set;
        char *p = argv[3];
        CPU_ZERO(&set);
        while (*p) {
            long a = strtol(p, &p, 10), b = a;
            if (*p == '-') b = strtol(p + 1, &p, 10);
            for (; a <= b; ++a) CPU_SET((int)a, &set);
            if (*p == ',') ++p;
            else if (*p) return 2;
        }
        if (sched_setaffinity(0, sizeof set, &set) != 0) return 2;
    }
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    clock_gettime(CLOCK_MONOTONIC, &t0);
    if (posix_spawn(&pid, argv[4], &actions, NULL, argv + 4, environ) != 0) return 2;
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
exec python3 - "$rounds" "$spawn" "$naive" "${trelquin:-}" "${reference:-}" "$bench_dir" "$cpus" \
    "${scene_args[@]}" <<'EOF'
import json, os, platform, statistics, subprocess, sys, time

rounds = int(sys.argv[1])
spawn, naive, trelquin, reference, work, cpu_words = sys.argv[2:8]
rest = sys.argv[8:]
scenes = [rest[i:i + 3] for i in range(0, len(rest), 3)]
cat = "/bin/cat"
settle = float(os.environ.get("SETTLE", "0") or 0)
failed = False
result_file = os.path.join(work, "run-result.txt")

usable = sorted(os.sched_getaffinity(0))
cpu_sets = []  # (label, CPU list for the launcher)
for word in cpu_words.split():
    if word == "all":
        cpu_sets.append((str(len(usable)), ",".join(map(str, usable))))
        continue
    n = int(word)
    if n > len(usable):
        print("== skipping %d CPUs: only %d usable" % (n, len(usable)))
        continue
    cpu_sets.append((str(n), ",".join(map(str, usable[:n]))))
# The same count twice (4 and all on a 4-CPU machine) is measured once.
seen = set()
cpu_sets = [c for c in cpu_sets if not (c[0] in seen or seen.add(c[0]))]


def run(argv, cpus="all", out="/dev/null"):
    """Wall seconds, peak resident KiB and exit status of one run on `cpus`."""
    subprocess.run([spawn, result_file, out, cpus] + argv, check=True)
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


def load():
    return "load average %.2f %.2f %.2f" % os.getloadavg()


def same_output(label_a, exe_a, label_b, exe_b, path):
    """Runs both on the scene and compares their outputs byte for byte; prints the verdict."""
    global failed
    a = os.path.join(work, "out.a.raw")
    b = os.path.join(work, "out.b.raw")
    _, _, sa = run([exe_a, path], out=a)
    _, _, sb = run([exe_b, path], out=b)
    same = subprocess.run(["cmp", a, b], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True)
    out_bytes = os.path.getsize(a)
    os.remove(a)
    os.remove(b)
    if sa != 0 or sb != 0:
        print("   exit status: %s %d, %s %d: FAILED" % (label_a, sa, label_b, sb))
        failed = True
    if same.returncode == 0:
        print("   outputs: %s and %s byte-identical (%s bytes)"
              % (label_a, label_b, f"{out_bytes:,}"))
        return True
    failed = True
    print("   outputs of %s and %s DIFFER: %s" % (label_a, label_b, same.stdout.strip()))
    return False


programs = [("cat", cat), ("naive", naive)]
if trelquin:
    programs.append(("trelquin", trelquin))
if trelquin and reference:
    programs.append(("reference", reference))


def round_order(r):
    """The programs in the order of round r: cat first, the plain port last, and trelquin and
    the reference build in between, which goes first changing from round to round. How fast a
    program's fresh memory is depends on what ran before it: in a virtual machine that gives
    the memory left free for a second or two back to its host, memory freed just before is
    touched ten times as fast as memory freed earlier. A build measured right after the other
    build gets its memory warm; after cat, which follows the plain port (its memory freed
    after a run of seconds), mostly cold. SETTLE makes it cold for every measured build."""
    mine = [p for p in programs if p[0] in ("trelquin", "reference")]
    if r % 2 == 1:
        mine.reverse()
    return [p for p in programs if p[0] == "cat"] + mine + [p for p in programs if p[0] == "naive"]

print("== %s, %d CPUs (%d usable), %s; %d timed rounds after one warm-up"
      % (cpu_model(), os.cpu_count(), len(usable), platform.platform(), rounds))
print("== CPU sets: %s" % ", ".join("%s: %s" % c for c in cpu_sets))
print("== at the start: %s" % load())
if settle > 0:
    print("== %.1f s of rest before each timed run of a trelquin build" % settle)
summary = []
infos = []  # (scene, path, bytes, triangles, identical)
for scene, path, meta_path in scenes:
    meta = json.load(open(meta_path))
    size = meta["bytes"]
    tris = meta["triangles"]
    print()
    print("== %s (%s): %s bytes (%.1f MB), %d triangles"
          % (scene, os.path.basename(path), f"{size:,}", size / 1e6, tris))
    identical = None
    if trelquin:
        identical = same_output("trelquin", trelquin, "naive", naive, path)
        if reference:
            identical = same_output("trelquin", trelquin, "reference", reference, path) and identical
    infos.append((scene, path, size, tris, identical))

# Every round runs every scene, so that the medians of all scenes are taken over the same
# stretch of time: a machine that slows down for a few minutes slows every scene alike,
# instead of the one measured then. The scenes take turns at going first.
times = {(s, c, p): [] for s, *_ in infos for c, _ in cpu_sets for p, _ in programs}
peaks = {(s, c, p): [] for s, *_ in infos for c, _ in cpu_sets for p, _ in programs}
print()
for r in range(rounds + 1):
    turn = r % len(infos)
    order = infos[turn:] + infos[:turn]
    print("== round %d of %d%s, from %s; %s"
          % (r, rounds, " (warm-up)" if r == 0 else "", order[0][0], load()), flush=True)
    for scene, path, *_ in order:
        for c, cpu_list in cpu_sets:
            for label, exe in round_order(r):
                if settle > 0 and label in ("trelquin", "reference"):
                    time.sleep(settle)
                t, rss, st = run([exe, path], cpu_list)
                if st != 0:
                    print("   %s exited with status %d on %s" % (label, st, scene))
                    failed = True
                if r > 0:
                    times[scene, c, label].append(t)
                    peaks[scene, c, label].append(rss)

for scene, path, size, tris, identical in infos:
    print()
    print("== %s (%s): %s bytes (%.1f MB), %d triangles"
          % (scene, os.path.basename(path), f"{size:,}", size / 1e6, tris))
    print("   %-5s %-9s %10s %10s %9s %10s %8s" % ("CPUs", "program", "median s", "MB/s",
                                                  "ns/tri", "peak MiB", "spread"))
    for c, _ in cpu_sets:
        row = {"scene": scene, "file": os.path.basename(path), "mb": size / 1e6, "tris": tris,
               "cpus": c, "identical": identical, "med": {}, "peak": {}, "spread": {},
               "times": {}}
        for label, _ in programs:
            ts = times[scene, c, label]
            t = statistics.median(ts)
            row["med"][label] = t
            row["times"][label] = ts
            row["peak"][label] = max(peaks[scene, c, label]) / 1024
            row["spread"][label] = (max(ts) - min(ts)) / t if t > 0 else 0.0
            ns = "-" if label == "cat" or tris == 0 else "%.0f" % (t / tris * 1e9)
            print("   %-5s %-9s %10.3f %10.1f %9s %10.1f %7.0f%%"
                  % (c, label, t, size / t / 1e6, ns, row["peak"][label],
                     100 * row["spread"][label]))
        if trelquin:
            row["speedup"] = row["med"]["naive"] / row["med"]["trelquin"]
            row["vs_cat"] = row["med"]["trelquin"] / row["med"]["cat"]
            print("   %-5s speedup naive/trelquin: %.1fx    trelquin/cat time: %.1fx"
                  % (c, row["speedup"], row["vs_cat"]))
        if reference:
            row["vs_reference"] = row["med"]["reference"] / row["med"]["trelquin"]
            print("   %-5s reference/trelquin time: %.2fx" % (c, row["vs_reference"]))
        summary.append(row)

print()
print("== at the end: %s" % load())
with open(os.path.join(work, "run-results.json"), "w") as f:
    json.dump(summary, f, indent=1)

print()
print("== summary (medians of %d rounds; MB = 10^6 bytes, memory = peak resident MiB)" % rounds)
if not trelquin:
    print("| scene | MB | triangles | CPUs | cat s | naive s | naive MB/s | naive MiB |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|")
    for r in summary:
        m = r["med"]
        print("| %s | %.1f | %s | %s | %.3f | %.3f | %.1f | %.1f |"
              % (r["scene"], r["mb"], f"{r['tris']:,}", r["cpus"], m["cat"], m["naive"],
                 r["mb"] / m["naive"], r["peak"]["naive"]))
    sys.exit(1 if failed else 0)

base = {r["cpus"]: r for r in summary if r["scene"] == "mesh-f6"}
ref_head = " reference s | reference MiB | vs reference |" if reference else ""
print("| scene | MB | triangles | CPUs | cat s | naive s | trelquin s | MB/s | ns/tri "
      "| of mesh-f6 | trelquin MiB | naive MiB | speedup | trelquin/cat | spread |%s identical |"
      % ref_head)
print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|%s---|"
      % ("---:|---:|---:|" if reference else ""))
for r in summary:
    m = r["med"]
    mbs = r["mb"] / m["trelquin"]
    b = base.get(r["cpus"]) if r["scene"].startswith("mesh") else None
    of_f6 = "%.0f%%" % (100 * mbs / (b["mb"] / b["med"]["trelquin"])) if b else "-"
    ns = "%.0f" % (m["trelquin"] / r["tris"] * 1e9) if r["tris"] else "-"
    ref = (" %.3f | %.1f | %.2fx |" % (m["reference"], r["peak"]["reference"],
                                        r["vs_reference"]) if reference else "")
    print("| %s | %.1f | %s | %s | %.3f | %.3f | %.3f | %.0f | %s | %s | %.1f | %.1f | %.1fx "
          "| %.1fx | %.0f%% |%s %s |"
          % (r["scene"], r["mb"], f"{r['tris']:,}", r["cpus"], m["cat"], m["naive"],
             m["trelquin"], mbs, ns, of_f6, r["peak"]["trelquin"], r["peak"]["naive"],
             r["speedup"], r["vs_cat"], 100 * r["spread"]["trelquin"], ref,
             "yes" if r["identical"] else "NO"))

# More CPUs never slower: each set's time over the time on the next smaller set, beside the
# spread of the two (the larger of their spreads, as a fraction of the time).
print()
print("== more CPUs: trelquin time on each set over the time on the set before it "
      "(within the spread when at most 1 + spread)")
for scene in dict.fromkeys(r["scene"] for r in summary):
    rows = [r for r in summary if r["scene"] == scene]
    parts = []
    for a, b in zip(rows, rows[1:]):
        ratio = b["med"]["trelquin"] / a["med"]["trelquin"]
        spread = max(a["spread"]["trelquin"], b["spread"]["trelquin"])
        verdict = "ok" if ratio <= 1 else ("within spread" if ratio <= 1 + spread else "SLOWER")
        parts.append("%s/%s %.2f (spread %.0f%%, %s)"
                     % (b["cpus"], a["cpus"], ratio, 100 * spread, verdict))
    print("   %-20s %s" % (scene, "; ".join(parts) if parts else "-"))
print("== lowest speedup over the plain port: %.1fx; highest peak on a mesh: %.1f MiB"
      % (min(r["speedup"] for r in summary),
         max([r["peak"]["trelquin"] for r in summary if r["scene"].startswith("mesh")] or [0])))
sys.exit(1 if failed else 0)
EOF
